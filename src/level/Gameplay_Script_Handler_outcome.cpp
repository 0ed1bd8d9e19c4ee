// Level outcome: the complete and fail dialogs, unlocks, coins, revive and double cash.
#include <cstdint>
#include <string>
#include <vector>

#include "audio/SoundManager_Script.h"
#include "core/GameModes.h"
#include "core/MyGameConstants.h"
#include "core/SavedKeys.h"
#include "framework/AI.h"
#include "framework/FPSPlayer.h"
#include "framework/NPCRegistry.h"
#include "level/Gameplay_Script_Handler.h"
#include "level/Level_EventHandler.h"
#include "level/Survival_Script_Handler.h"
#include "level/level_common.h"
#include "menus/MyStoreHandler.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/describe.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"
#include "platform/saturating.h"
#include "platform/ui.h"
#include "weapons/PlayerWeapons.h"

namespace {

constexpr int kMenuScene = 1;
constexpr int kEndOfLevelPlacement = 2;
constexpr double kOutcomeDelay = 2.0;
constexpr double kInterstitialDelay = 1.25;
constexpr double kCountUpStepWait = 0.000001;  // one frame
constexpr int kCountUpStep = 10;
constexpr int kRateUsLevel = 3;

using level::isRainLevel;
using level::setActive;

// The outcome dialogs turn off the sound manager's own listener; nothing in the game turns it back on.
void silenceSoundManagerListener() {
    auto* sm = SoundManager_Script::instance.get();
    if (!sm) return;
    if (auto* listener = sm->entity().get<cf::AudioListener>()) listener->setEnabled(false);
}

// Every scene change leaves the frozen revive time behind.
void leaveScene(int buildIndex) {
    cf::engine().setTimeScale(1.0);
    cf::engine().loadScene(buildIndex);
}

}  // namespace

void Gameplay_Script_Handler::destroyRegisteredNpcs() {
    NPCRegistry* reg = NPCRegistry::npcReg.get();
    if (!reg) return;
    // Destruction is deferred, but the registry may still drop entries meanwhile: walk a copy.
    const std::vector<cf::Ref<AI>> npcs = reg->Npcs;
    for (const cf::Ref<AI>& npc : npcs) {
        if (AI* ai = npc.get()) cf::engine().destroy(&ai->entity());
    }
}

void Gameplay_Script_Handler::levelComplete_FailStatus(bool temp) {
    cf::startSequence(*this, delayedLevelStatusFail(temp));
}

cf::Seq Gameplay_Script_Handler::delayedLevelStatusFail(bool temp) {
    hide_all_game_play_buttons();
    co_await cf::waitSeconds(kOutcomeDelay);
    destroyRegisteredNpcs();
    if (temp) {
        level_complete_dailoug();
    } else {
        level_fail_dailoug();
    }
}

void Gameplay_Script_Handler::level_complete_dailoug() {
    // One outcome per level: whichever dialog opens first, every later call of either is ignored.
    if (level_complete_or_fail_event) return;
    level_complete_or_fail_event = true;
    cf::engine().setTimeScale(1.0);

    const GameModeInfo& mode = gameModeInfo(gameModeOf(isInStoryMode, isInSurvivalMode));
    cf::analytics().levelCompleted(
        mode.outcomeLabel, isInSurvivalMode ? std::string("Level") : std::to_string(selectedLevel_Prefs));

    // Survival has no list to unlock: a survival win must not unlock whatever level was played last.
    if (!mode.unlockKey.empty()) {
        const std::string unlockKey(mode.unlockKey);
        const int played = cf::prefs().getInt(MyGameConstants::currentLevel, SavedDefaults::selectedLevel);
        const int unlocked = cf::prefs().getInt(
            unlockKey, isInStoryMode ? SavedDefaults::unlockMissions : SavedDefaults::unlockLevel);
        // Only the highest unlocked number opens the next one; replaying an older one unlocks nothing.
        if (played == unlocked) {
            unlockedLevel_Prefs = cf::satAdd(unlocked, 1);
            cf::prefs().setInt(unlockKey, unlockedLevel_Prefs);
        }
    }

    cf::device().vibrate();

    if (auto* sm = SoundManager_Script::instance.get()) {
        sm->gp_Sound_Stop();
        if (isRainLevel(selectedLevel_Prefs)) sm->StopRainEffectSounds();
        sm->levelFail_Or_CompleteSound(sm->levelComplete);
    }

    hide_all_game_play_buttons();

    // Asked once per installation, after number 3 of either list, on top of the complete dialog.
    if (cf::prefs().getInt(MyGameConstants::currentLevel, SavedDefaults::selectedLevel) == kRateUsLevel &&
        cf::prefs().getInt(SavedKeys::rateDialougShow, SavedDefaults::rateDialougShow) != 1) {
        cf::prefs().setInt(SavedKeys::rateDialougShow, 1);
        setActive(rate_us_dialoug, true);
    }

    if (auto* wallet = MyStoreHandler::myStoreInstance.get()) {
        levelReward_ = wallet->assignCoinsPerLevel(cf::satSub(selectedLevel_Prefs, 1));
        levelRewardPaid_ = true;
        // The dialog counts up to the new wallet total, not to the reward alone.
        coinPerLevel = MyStoreHandler::addCoins(wallet->getTotalCoins(), levelReward_);
        wallet->setTotalCoins(coinPerLevel);
    }

    countUp_ = cf::startSequence(*this, delayedCoinTextShower());
    destroyRegisteredNpcs();

    setActive(level_complete, true);
    if (auto* weapons = pw.get()) {
        if (cf::Entity* rig = weapons->entity().parent()) rig->setActive(false);
    }

    silenceSoundManagerListener();
    cf::startSequence(*this, delayedTimeScaler_CompleteFail());
}

void Gameplay_Script_Handler::level_fail_dailoug() {
    if (level_complete_or_fail_event) return;

    const GameModeInfo& mode = gameModeInfo(gameModeOf(isInStoryMode, isInSurvivalMode));
    cf::analytics().levelFailed(
        mode.outcomeLabel, isInSurvivalMode ? std::string("Level") : std::to_string(selectedLevel_Prefs));

    level_complete_or_fail_event = true;

    if (auto* sm = SoundManager_Script::instance.get()) {
        sm->gp_Sound_Stop();
        if (isRainLevel(selectedLevel_Prefs)) sm->StopRainEffectSounds();
        sm->levelFail_Or_CompleteSound(sm->levelFail);
    }

    hide_all_game_play_buttons();
    cf::device().vibrate();
    cf::engine().setTimeScale(1.0);
    setActive(level_fail, true);

    destroyRegisteredNpcs();
    // Survival plays no level entity; its scene number names none to switch off. Its run ends instead.
    if (!isInSurvivalMode) {
        if (cf::Entity* level = levelEntity(selectedLevel_Prefs)) level->setActive(false);
    } else if (Survival_Script_Handler* survival = Survival_Script_Handler::ssh.get()) {
        survival->endRun();
    }

    silenceSoundManagerListener();
    cf::startSequence(*this, delayedTimeScaler_CompleteFail());
}

cf::Seq Gameplay_Script_Handler::delayedCoinTextShower() {
    // coinPerLevel is read on every step: the figure stops at the last multiple of 10 not above it. The
    // counter is wider than the wallet so that the step past a full wallet cannot wrap.
    for (int64_t i = 0; i <= coinPerLevel; i += kCountUpStep) {
        if (auto* t = levelCompleteCash_Text.get()) t->text = std::to_string(i);
        co_await cf::waitSeconds(kCountUpStepWait);
    }
}

cf::Seq Gameplay_Script_Handler::delayedTimeScaler_CompleteFail() {
    co_await cf::waitSeconds(kInterstitialDelay);
    showAds();
}

void Gameplay_Script_Handler::showAds() {
    if (displayAdsOnce) return;
    displayAdsOnce = true;
    cf::prefs().setInt(SavedKeys::chartBoastPart, 1);
    switch (gameModeOf(isInStoryMode, isInSurvivalMode)) {
        case GameMode::Missions:
            cf::analytics().designEvent("AdCall_sent_StoryMode_GP");
            break;
        case GameMode::Survival:
            cf::analytics().designEvent("AdCall_sent_SurvivalMode_GP");
            break;
        case GameMode::Levels:
            cf::analytics().designEvent("AdCall_sent_CompaignMode_GP");
            break;
    }
    cf::ads().showInterstitial(kEndOfLevelPlacement);
}

void Gameplay_Script_Handler::next_button_pressed() {
    SoundManager_Script::buttonClickIfPresent();
    if (auto* sm = SoundManager_Script::instance.get()) sm->Stop_levelFail_Or_CompleteSound();
    cf::ads().hideBigBanner();
    // The menu reopens the selection screen whenever it is next entered, also after a reload here.
    cf::prefs().setString(MyGameConstants::ComingFromGameplay, "Yes");
    cf::prefs().setInt(SavedKeys::chartBoastPart, 0);
    if (isInSurvivalMode || selectedLevel_Prefs < 0 ||
        size_t(selectedLevel_Prefs) + 1 >= totalLevels.size()) {
        leaveScene(kMenuScene);
        return;
    }
    cf::prefs().setInt(
        MyGameConstants::currentLevel,
        cf::satAdd(cf::prefs().getInt(MyGameConstants::currentLevel, SavedDefaults::selectedLevel), 1));
    // The next level starts from a fresh controller's creation step.
    leaveScene(cf::engine().activeSceneIndex());
}

void Gameplay_Script_Handler::restart_game_play() {
    SoundManager_Script::buttonClickIfPresent();
    cf::ads().hideBigBanner();
    leaveScene(cf::engine().activeSceneIndex());
}

void Gameplay_Script_Handler::home() {
    SoundManager_Script::buttonClickIfPresent();
    cf::ads().hideBigBanner();
    leaveScene(kMenuScene);
}

void Gameplay_Script_Handler::GoingToStore() {
    SoundManager_Script::buttonClickIfPresent();
    // The menu opens its store when it sees this.
    cf::prefs().setInt(MyGameConstants::goingToStore, 1);
    leaveScene(kMenuScene);
}

void Gameplay_Script_Handler::rateUSButton() {
    SoundManager_Script::buttonClickIfPresent();
    cf::analytics().designEvent(isInStoryMode ? "User_Rated_from_Gameplay_Story_Mode"
                                              : "User_Rated_from_Gameplay_Compaign_Mode");
    // Without an ad network there is no link to open; the dialog stays open either way.
    const std::string link = cf::ads().rateUsLink();
    if (!link.empty()) cf::device().openUrl(link);
}

void Gameplay_Script_Handler::Dislike() {
    SoundManager_Script::buttonClickIfPresent();
    cf::analytics().designEvent(isInStoryMode ? "User_Disliked_this_StoryMode"
                                              : "User_Disliked_this_CompaignMode");
}

void Gameplay_Script_Handler::not_now_rate() {
    SoundManager_Script::buttonClickIfPresent();
    setActive(rate_us_dialoug, false);
    setActive(level_complete, true);
}

void Gameplay_Script_Handler::Revive_Player_Back() {
    // A video that completes after the offer was declined must not bring a dead player back.
    cf::Entity* dialog = RevivePlayerDialog.get();
    if (!dialog || !dialog->activeSelf()) {
        cf::logf("{}: Revive_Player_Back without an open revive offer; nothing is revived", entity().path());
        return;
    }
    // Find everything first: a half-done revive would unfreeze the game with the player still hidden.
    Level_EventHandler* level = Level_EventHandler::level_Handler_Script.get();
    cf::Entity* body = level ? level->fpsPlayer.get() : nullptr;
    FPSPlayer* player = FPSPlayer::fps_script.get();
    if (!body || !player) {
        cf::logf("{}: Revive_Player_Back: no {}; nothing is revived", entity().path(),
                 !level  ? "level handler (Level_EventHandler.level_Handler_Script)"
                 : !body ? "player body (Level_EventHandler.fpsPlayer)"
                         : "live player (FPSPlayer.fps_script)");
        return;
    }
    cf::analytics().designEvent("User_Revived");
    cf::engine().setTimeScale(1.0);
    dialog->setActive(false);
    body->setActive(true);
    player->hitPoints = player->maximumHitPoints;
    // A zero hit refreshes the health readouts without changing health.
    player->ApplyDamage(0.0f, cf::EntityRef{}, false);
}

void Gameplay_Script_Handler::close_revive_dialog() {
    SoundManager_Script::buttonClickIfPresent();
    cf::Entity* dialog = RevivePlayerDialog.get();
    if (!dialog || !dialog->activeSelf()) {
        cf::logf("{}: close_revive_dialog without an open revive offer; the player is left alone",
                 entity().path());
        return;
    }
    FPSPlayer* player = FPSPlayer::fps_script.get();
    if (!player) {
        cf::logf("{}: close_revive_dialog: no live player (FPSPlayer.fps_script); the offer stays open",
                 entity().path());
        return;
    }
    cf::engine().setTimeScale(1.0);
    dialog->setActive(false);
    // The death routine starts the fail dialog 2 s later.
    player->Die();
}

void Gameplay_Script_Handler::Double_Cash_Reward() {
    // Double cash repeats the level's reward once; it never doubles the player's whole wallet. Granting it
    // again sets the same total, and without a paid reward there is nothing to double.
    if (!levelRewardPaid_) {
        cf::logf("{}: Double_Cash_Reward before the level paid its reward; nothing is granted",
                 entity().path());
        return;
    }
    if (auto* wallet = MyStoreHandler::myStoreInstance.get()) {
        // A count-up still running would overwrite the new total with the old one.
        cf::stopSequence(countUp_);
        wallet->setTotalCoins(MyStoreHandler::addCoins(coinPerLevel, levelReward_));
        if (auto* t = levelCompleteCash_Text.get()) t->text = std::to_string(wallet->getTotalCoins());
    }
    if (cf::Entity* button = DoubleCash.get()) {
        if (auto* b = button->get<cf::Button>()) b->interactable = false;
    }
    if (cf::Entity* anim = Animation_Cash.get()) {
        anim->setActive(true);
        if (auto* clip = anim->get<cf::KeyframeAnimation>()) clip->play();
    }
}
