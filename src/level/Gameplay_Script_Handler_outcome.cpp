// Level outcome: the complete and fail dialogs, unlocks, coins, revive and double cash.
#include "level/Gameplay_Script_Handler.h"
#include "framework/AI.h"
#include "platform/describe.h"
#include "platform/registry.h"
#include "weapons/PlayerWeapons.h"

void Gameplay_Script_Handler::levelComplete_FailStatus(bool /*temp*/) {
    // BODY: Gameplay_Script_Handler::levelComplete_FailStatus
}

cf::Seq Gameplay_Script_Handler::delayedLevelStatusFail(bool /*temp*/) {
    // BODY: Gameplay_Script_Handler::delayedLevelStatusFail
    co_return;
}

void Gameplay_Script_Handler::level_complete_dailoug() {
    // BODY: Gameplay_Script_Handler::level_complete_dailoug
}

void Gameplay_Script_Handler::level_fail_dailoug() {
    // BODY: Gameplay_Script_Handler::level_fail_dailoug
}

cf::Seq Gameplay_Script_Handler::delayedCoinTextShower() {
    // BODY: Gameplay_Script_Handler::delayedCoinTextShower
    co_return;
}

cf::Seq Gameplay_Script_Handler::delayedTimeScaler_CompleteFail() {
    // BODY: Gameplay_Script_Handler::delayedTimeScaler_CompleteFail
    co_return;
}

void Gameplay_Script_Handler::showAds() {
    // BODY: Gameplay_Script_Handler::showAds
}

void Gameplay_Script_Handler::next_button_pressed() {
    // BODY: Gameplay_Script_Handler::next_button_pressed
}

void Gameplay_Script_Handler::restart_game_play() {
    // BODY: Gameplay_Script_Handler::restart_game_play
}

void Gameplay_Script_Handler::home() {
    // BODY: Gameplay_Script_Handler::home
}

void Gameplay_Script_Handler::GoingToStore() {
    // BODY: Gameplay_Script_Handler::GoingToStore
}

void Gameplay_Script_Handler::rateUSButton() {
    // BODY: Gameplay_Script_Handler::rateUSButton
}

void Gameplay_Script_Handler::Dislike() {
    // BODY: Gameplay_Script_Handler::Dislike
}

void Gameplay_Script_Handler::not_now_rate() {
    // BODY: Gameplay_Script_Handler::not_now_rate
}

void Gameplay_Script_Handler::Revive_Player_Back() {
    // BODY: Gameplay_Script_Handler::Revive_Player_Back
}

void Gameplay_Script_Handler::close_revive_dialog() {
    // BODY: Gameplay_Script_Handler::close_revive_dialog
}

void Gameplay_Script_Handler::Double_Cash_Reward() {
    // BODY: Gameplay_Script_Handler::Double_Cash_Reward
}
