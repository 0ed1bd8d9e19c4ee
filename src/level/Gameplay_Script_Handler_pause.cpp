// Pause, resume and the cutscene skip.
#include "audio/SoundManager_Script.h"
#include "framework/FPSPlayer.h"
#include "level/Gameplay_Script_Handler.h"
#include "level/Level_EventHandler.h"
#include "level/level_common.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "weapons/PlayerWeapons.h"

namespace {

constexpr double kPauseAdDelay = 0.5;  // scaled seconds into the pause
constexpr int kPausePlacement = 3;
constexpr double kSkipButtonDelay = 2.0;  // the length of the loading screen
constexpr int kSkipWeaponSlot = 1;

using level::isRainLevel;
using level::setActive;

// The player the pause shields: the level's own player, or in survival (which has no level handler) the
// framework's live player, so that a paused survival player is not hurt either.
FPSPlayer* pausedPlayer(Gameplay_Script_Handler& gsh) {
    if (gsh.isInSurvivalMode) return FPSPlayer::fps_script.get();
    Level_EventHandler* handler = gsh.currentLevelHandler();
    cf::Entity* body = handler ? handler->fpsPlayer.get() : nullptr;
    return body ? body->get<FPSPlayer>() : nullptr;
}

}  // namespace

void Gameplay_Script_Handler::pause_game_play() {
    if (auto* sm = SoundManager_Script::instance.get()) {
        sm->buttonClickSound();
        sm->gp_Sound_Stop();
        if (isRainLevel(selectedLevel_Prefs)) sm->StopRainEffectSounds();
    }
    hide_all_game_play_buttons();
    // Each pause asks again, also while already paused: the back key is never blocked.
    cf::startSequence(*this, delayedTimeScaler_Pause());
    setActive(pause_dailoug, true);
    // Play goes on behind the dialog (the time scale is left alone), silent and harmless.
    cf::engine().listenerVolume = 0.0f;
    if (FPSPlayer* player = pausedPlayer(*this)) player->invulnerable = true;
}

void Gameplay_Script_Handler::onApplicationPause(bool paused) {
    if (!paused) return;
    const cf::Entity* dialog = pause_dailoug.get();
    if (dialog && dialog->activeSelf()) return;
    pause_game_play();
}

cf::Seq Gameplay_Script_Handler::delayedTimeScaler_Pause() {
    co_await cf::waitSeconds(kPauseAdDelay);
    cf::logLine("Interstitial Call Sent Now Show Ad = Pause Interstitial");
    cf::ads().showInterstitial(kPausePlacement);
}

void Gameplay_Script_Handler::resume_game_play() {
    if (auto* sm = SoundManager_Script::instance.get()) {
        sm->buttonClickSound();
        sm->gp_Sound_Resume();
        if (isRainLevel(selectedLevel_Prefs)) sm->RainEffectSounds();
    }
    show_all_game_play_buttons();  // stays hidden once an outcome dialog opened
    // The revive offer's freeze is lifted by its own buttons only: a pause opened over the offer and
    // resumed would otherwise run the level on under it, the player's body switched off.
    const cf::Entity* revive = RevivePlayerDialog.get();
    if (!revive || !revive->activeInHierarchy()) cf::engine().setTimeScale(1.0);
    setActive(pause_dailoug, false);
    cf::engine().listenerVolume = 1.0f;
    if (FPSPlayer* player = pausedPlayer(*this)) player->invulnerable = false;
}

cf::Seq Gameplay_Script_Handler::cutSceneSkipButton() {
    co_await cf::waitSeconds(kSkipButtonDelay);
    setActive(skipButton, true);
}

void Gameplay_Script_Handler::skipButtonPressed() {
    SoundManager_Script::buttonClickIfPresent();
    // Deactivating the cutscene ends the sequences running on it: none of its own steps follow.
    if (Level_EventHandler* handler = currentLevelHandler()) {
        setActive(handler->cutScene, false);
        setActive(handler->cutScenePart2, false);
    }
    show_all_game_play_buttons();
    initializeObjective_Text();
    setActive(skipButton, false);
    PlayerWeapons* weapons = pw.get();
    if (!weapons) weapons = cf::engine().findComponent<PlayerWeapons>();
    if (weapons) {
        cf::startSequence(*this, weapons->SelectWeapon(kSkipWeaponSlot, false, false));
    } else {
        cf::logf("{}: no PlayerWeapons in the scene; the skip draws no weapon", entity().path());
    }
}
