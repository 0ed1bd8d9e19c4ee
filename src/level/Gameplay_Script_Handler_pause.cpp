// Pause, resume and the cutscene skip.
#include "level/Gameplay_Script_Handler.h"
#include "framework/AI.h"
#include "platform/describe.h"
#include "platform/registry.h"
#include "weapons/PlayerWeapons.h"

void Gameplay_Script_Handler::pause_game_play() {
    // BODY: Gameplay_Script_Handler::pause_game_play
}

cf::Seq Gameplay_Script_Handler::delayedTimeScaler_Pause() {
    // BODY: Gameplay_Script_Handler::delayedTimeScaler_Pause
    co_return;
}

void Gameplay_Script_Handler::resume_game_play() {
    // BODY: Gameplay_Script_Handler::resume_game_play
}

cf::Seq Gameplay_Script_Handler::cutSceneSkipButton() {
    // BODY: Gameplay_Script_Handler::cutSceneSkipButton
    co_return;
}

void Gameplay_Script_Handler::skipButtonPressed() {
    // BODY: Gameplay_Script_Handler::skipButtonPressed
}
