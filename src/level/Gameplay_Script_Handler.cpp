/*
 * Takes a gameplay scene from its loading screen to play. The creation step picks the level
 * number, switches on the environment and the level entity, and starts a sequence that leads to
 * the objective dialog or a cutscene; confirming the objective shows the HUD and, a second later,
 * wakes the enemies. During play, other scripts report enemy deaths and player hits here, and
 * these are passed to the level's handler, its wave counters or the blood effect. Most of these
 * paths find their level through selectedLevel_Prefs, so that number must be set before any of
 * them runs. Timed steps are sequences, and they look their objects up again after a wait because
 * those may be gone by then.
 */
#include "level/Gameplay_Script_Handler.h"

#include <fmt/format.h>

#include <array>
#include <string>

#include "audio/SoundManager_Script.h"
#include "core/GameModes.h"
#include "core/LevelRules.h"
#include "core/MyGameConstants.h"
#include "core/SavedKeys.h"
#include "framework/AI.h"
#include "framework/FPSPlayer.h"
#include "framework/PlayerInput.h"
#include "level/Level_EventHandler.h"
#include "level/NPC_WaveManager.h"
#include "level/level_common.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"
#include "weapons/PlayerWeapons.h"

CF_REGISTER_COMPONENT(Gameplay_Script_Handler);

// The strings are the names scene data uses, so changing one cuts the data off from its field or
// operation even though the code still builds. Runtime state such as bloodSequence_,
// missingLevelLogged_ and levelReward_ is left out on purpose of this list: it starts fresh with
// each controller.
void Gameplay_Script_Handler::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("objective_dailoug", objective_dailoug);
    d("secObjective_dailoug", secObjective_dailoug);
    d("objectiveText", objectiveText);
    d("secObjective", secObjective);
    d("gp_1", gp_1);
    d("gp_2", gp_2);
    d("gp_3", gp_3);
    d("loadingScreenObject", loadingScreenObject);
    d("pause_dailoug", pause_dailoug);
    d("level_fail", level_fail);
    d("level_complete", level_complete);
    d("totalLevels", totalLevels);
    d("totalLevels_Parent", totalLevels_Parent);
    d("level_complete_or_fail_event", level_complete_or_fail_event);
    d("displayAdsOnce", displayAdsOnce);
    d("level_complete_test", level_complete_test);
    d("level_fail_test", level_fail_test);
    d("rate_us_dialoug", rate_us_dialoug);
    d("selectedLevel_Prefs", selectedLevel_Prefs);
    d("unlockedLevel_Prefs", unlockedLevel_Prefs);
    d("winterIsComing", winterIsComing);
    d("destructiveCity", destructiveCity);
    d("weaponPickUpNumber", weaponPickUpNumber);
    d("directionalLight", directionalLight);
    d("joystick", joystick);
    d("granade", granade);
    d("sprintButton", sprintButton);
    d("fadeImage", fadeImage);
    d("isInSurvivalMode", isInSurvivalMode);
    d("isInStoryMode", isInStoryMode);
    d("pw", pw);
    d("skipButton", skipButton);
    d("buyAmmo", buyAmmo);
    d("levelCompleteCash_Text", levelCompleteCash_Text);
    d("granadeText", granadeText);
    d("coinPerLevel", coinPerLevel);
    d("rainEffect", rainEffect);
    d("brokenGlassEffect", brokenGlassEffect);
    d("bloodHitEffect", bloodHitEffect);
    d("bloodHitEffect2", bloodHitEffect2);
    d("bulletsBrokenGlassEffect", bulletsBrokenGlassEffect);
    d("TargetsKilled", TargetsKilled);
    d("TargetBG", TargetBG);
    d("HealthBG", HealthBG);
    d("RevivePlayerDialog", RevivePlayerDialog);
    d("DoubleCash", DoubleCash);
    d("Animation_Cash", Animation_Cash);
    d.op("loadNextLevel", &Gameplay_Script_Handler::loadNextLevel);
    d.op("loadScreenDisplay", &Gameplay_Script_Handler::loadScreenDisplay);
    d.op("initializeObjective_Text", &Gameplay_Script_Handler::initializeObjective_Text);
    d.op("objective_text", &Gameplay_Script_Handler::objective_text);
    d.op("openSecondaryObjective", &Gameplay_Script_Handler::openSecondaryObjective);
    d.op("objective_textSec", &Gameplay_Script_Handler::objective_textSec);
    d.op("Ok_dailoug_pressed", &Gameplay_Script_Handler::Ok_dailoug_pressed);
    d.op("Ok_dailoug_pressedSec", &Gameplay_Script_Handler::Ok_dailoug_pressedSec);
    d.op("enableEnemies", &Gameplay_Script_Handler::enableEnemies);
    d.op("show_all_game_play_buttons", &Gameplay_Script_Handler::show_all_game_play_buttons);
    d.op("hide_all_game_play_buttons", &Gameplay_Script_Handler::hide_all_game_play_buttons);
    d.op("disable_game_play_buttons_on_start", &Gameplay_Script_Handler::disable_game_play_buttons_on_start);
    d.op("UpdateTotalKills", &Gameplay_Script_Handler::UpdateTotalKills);
    d.op("callEnemyDeath_Handler", &Gameplay_Script_Handler::callEnemyDeath_Handler);
    d.op("callEnemyDeathWaveHandler", &Gameplay_Script_Handler::callEnemyDeathWaveHandler);
    d.op("assignNewWaypointGeneral", &Gameplay_Script_Handler::assignNewWaypointGeneral);
    d.op("delayedAIEnabler", &Gameplay_Script_Handler::delayedAIEnabler);
    d.op("bloodHitEffectManager", &Gameplay_Script_Handler::bloodHitEffectManager);
    d.op("BloodManager", &Gameplay_Script_Handler::BloodManager);
    d.op("CharacterMovement", &Gameplay_Script_Handler::CharacterMovement);
    d.op("GetYRotation", &Gameplay_Script_Handler::GetYRotation);
    d.op("noDropAbleWeapon", &Gameplay_Script_Handler::noDropAbleWeapon);
    d.op("levelComplete_FailStatus", &Gameplay_Script_Handler::levelComplete_FailStatus);
    d.op("delayedLevelStatusFail", &Gameplay_Script_Handler::delayedLevelStatusFail);
    d.op("level_complete_dailoug", &Gameplay_Script_Handler::level_complete_dailoug);
    d.op("level_fail_dailoug", &Gameplay_Script_Handler::level_fail_dailoug);
    d.op("delayedCoinTextShower", &Gameplay_Script_Handler::delayedCoinTextShower);
    d.op("delayedTimeScaler_CompleteFail", &Gameplay_Script_Handler::delayedTimeScaler_CompleteFail);
    d.op("showAds", &Gameplay_Script_Handler::showAds);
    d.op("next_button_pressed", &Gameplay_Script_Handler::next_button_pressed);
    d.op("restart_game_play", &Gameplay_Script_Handler::restart_game_play);
    d.op("home", &Gameplay_Script_Handler::home);
    d.op("GoingToStore", &Gameplay_Script_Handler::GoingToStore);
    d.op("rateUSButton", &Gameplay_Script_Handler::rateUSButton);
    d.op("Dislike", &Gameplay_Script_Handler::Dislike);
    d.op("not_now_rate", &Gameplay_Script_Handler::not_now_rate);
    d.op("Revive_Player_Back", &Gameplay_Script_Handler::Revive_Player_Back);
    d.op("close_revive_dialog", &Gameplay_Script_Handler::close_revive_dialog);
    d.op("Double_Cash_Reward", &Gameplay_Script_Handler::Double_Cash_Reward);
    d.op("pause_game_play", &Gameplay_Script_Handler::pause_game_play);
    d.op("delayedTimeScaler_Pause", &Gameplay_Script_Handler::delayedTimeScaler_Pause);
    d.op("resume_game_play", &Gameplay_Script_Handler::resume_game_play);
    d.op("cutSceneSkipButton", &Gameplay_Script_Handler::cutSceneSkipButton);
    d.op("skipButtonPressed", &Gameplay_Script_Handler::skipButtonPressed);
}

namespace {

using level::isRainLevel;
using level::setActive;

// The objective dialogs carry their text on child 1's child 0.
void setDialogText(const cf::EntityRef& dialog, const std::string& text) {
    // Each step down the hierarchy may come back empty, so the chain carries nullptr along instead
    // of stopping. An unset dialog is skipped silently; a dialog that exists but lacks the
    // expected children or Text is logged, since its layout does not match.
    cf::Entity* d = dialog.get();
    cf::Entity* holder = d ? d->child(1) : nullptr;
    cf::Entity* label = holder ? holder->child(0) : nullptr;
    if (auto* t = label ? label->get<cf::Text>() : nullptr) {
        t->text = text;
    } else if (d) {
        cf::logf("{}: no Text on child 1's child 0; the objective text is not shown", d->path());
    }
}

}  // namespace

// ---- level lookup ---------------------------------------------------------------------------------------

void Gameplay_Script_Handler::noteMissingLevel(int n, const char* why) {
    // One flag covers every reason. After a first message about a missing entity, a later miss
    // with a different cause, such as an entity without a handler, leaves no trace in the log.
    if (missingLevelLogged_) return;
    missingLevelLogged_ = true;
    cf::logf("{}: level {} {}; nothing of that level is started or reached", entity().path(), n, why);
}

// With 11 entries in totalLevels, numbers 1 to 10 are accepted, while 0, -1 and 11 give nullptr.
// The n < 1 test has to come before the cast to size_t, which would turn -1 into a huge index.
cf::Entity* Gameplay_Script_Handler::levelEntity(int n) {
    // Level numbers count from 1; entry 0 of totalLevels stands for no level.
    if (n < 1 || size_t(n) >= totalLevels.size()) {
        if (!missingLevelLogged_) {
            // The flag is tested before the call so that repeated misses do not format a message
            // that would be dropped. The pointer from c_str() stays valid because the temporary
            // string lives until the whole call has ended; it must not be stored.
            noteMissingLevel(
                n, totalLevels.size() < 2
                       ? "has no level entity (totalLevels names no level)"
                       : fmt::format("is outside totalLevels (entries 1 to {})", totalLevels.size() - 1)
                             .c_str());
        }
        return nullptr;
    }
    // A number within range can still have an empty entry, so callers need the null check in
    // either case.
    cf::Entity* e = totalLevels[size_t(n)].get();
    if (!e) noteMissingLevel(n, "has no level entity in totalLevels");
    return e;
}

// Looks the handler up afresh on each call and keeps no pointer, so the result always follows the
// present value of selectedLevel_Prefs. Both an absent entity and an absent handler give nullptr.
Level_EventHandler* Gameplay_Script_Handler::currentLevelHandler() {
    cf::Entity* e = levelEntity(selectedLevel_Prefs);
    if (!e) return nullptr;
    auto* handler = e->get<Level_EventHandler>();
    if (!handler) noteMissingLevel(selectedLevel_Prefs, "has an entity without a Level_EventHandler");
    return handler;
}

// ---- creation, first frame, late step ---------------------------------------------------------------------

void Gameplay_Script_Handler::awake() {
    // Set first, so that code running when the level entity is switched on further down can
    // already reach the controller.
    gsh = this;
    cf::engine().listenerVolume = 1.0f;
    if (auto* sm = SoundManager_Script::instance.get()) sm->playMusic_Sound(sm->gpSound);

    // Survival scenes keep the number set in the scene: "Selected_level" belongs to levels and missions.
    if (!isInSurvivalMode)
        selectedLevel_Prefs = cf::prefs().getInt(MyGameConstants::currentLevel, SavedDefaults::selectedLevel);

    // This has to follow the read of the saved number above, because the number is part of the
    // report. Survival sends the fixed word "Level", as its number comes from the scene and names
    // no level being played.
    const GameModeInfo& mode = gameModeInfo(gameModeOf(isInStoryMode, isInSurvivalMode));
    cf::analytics().levelStarted(
        mode.startLabel, isInSurvivalMode ? std::string("Level") : std::to_string(selectedLevel_Prefs));
    cf::ads().hideBanner();

    unlockedLevel_Prefs = cf::prefs().getInt(MyGameConstants::unlockedLevels, SavedDefaults::unlockLevel);
    cf::engine().setTimeScale(1.0);
    cf::prefs().setInt(SavedKeys::chartBoastPart, 1);

    if (!isInSurvivalMode) {
        // The tests run in order and the first match wins. Story mode gets both sets whatever the
        // number; otherwise level 2 or 24 gets winter alone, a number in kBothSets gets both, and
        // the remaining ones get the city alone. Since 24 is tested before the list, listing it
        // there would change nothing.
        const int n = selectedLevel_Prefs;
        bool winter = false;
        bool city = false;
        if (isInStoryMode) {
            winter = city = true;
        } else if (n < 4 || n == 24) {
            winter = true;
        } else if (LevelRules::oneOf(n, LevelRules::kBothSets)) {
            winter = city = true;
        } else {
            city = true;
        }
        // Only switched on: the scene decides what starts active.
        if (winter) setActive(winterIsComing, true);
        if (city) setActive(destructiveCity, true);

        loadNextLevel(n);  // a number without a level entity starts nothing
    }

    // Stands outside the mode test because survival shows the loading screen too. The level entity
    // is already active by now, so the level is running behind that screen.
    cf::startSequence(*this, loadScreenDisplay());
}

void Gameplay_Script_Handler::start() {
    // The outcome dialogs test the same number before they stop the rain sound. If
    // selectedLevel_Prefs changed during play, the sound could be left running. The picture and
    // the sound are switched separately, so either works without the other.
    if (!isRainLevel(selectedLevel_Prefs)) return;
    if (auto* rain = rainEffect.get()) rain->setEnabled(true);
    if (auto* sm = SoundManager_Script::instance.get()) sm->RainEffectSounds();
}

namespace {
// The player's own pause control (a pause key, a pad's start), as the live player's input read it; an
// inactive player (the revive offer) keeps its last values, so it asks nothing.
bool playerPausePressed() {
    const FPSPlayer* player = FPSPlayer::fps_script.get();
    if (!player || !player->entity().activeInHierarchy()) return false;
    const PlayerInput* in = player->entity().get<PlayerInput>();
    return in && in->pausePress;
}
}  // namespace

void Gameplay_Script_Handler::lateUpdate() {
    // The back key, and the player's pause control, pause whatever dialog is open.
    if (cf::touchInput().backKeyDown() || playerPausePressed()) pause_game_play();
    // Each switch is cleared before its dialog opens, so one tick in the scene gives one call.
    // With both set in the same step the complete dialog wins, because it raises
    // level_complete_or_fail_event and the fail dialog then returns at once.
    if (level_complete_test) {
        level_complete_test = false;
        level_complete_dailoug();
    }
    if (level_fail_test) {
        level_fail_test = false;
        level_fail_dailoug();
    }
}

// ---- level entry and loading screen -------------------------------------------------------------------

void Gameplay_Script_Handler::loadNextLevel(int n) {
    // Switches on an entity of the current scene; no scene is loaded. It neither changes
    // selectedLevel_Prefs nor switches off another level, so currentLevelHandler() goes on
    // answering for the old number if n differs from it.
    cf::Entity* level = levelEntity(n);
    if (!level) return;
    level->setActive(true);
    auto* handler = level->get<Level_EventHandler>();
    // This starts the skip button's sequence only. The cutscene itself is switched on by
    // loadScreenDisplay() after its two seconds.
    if (handler && handler->containsCutScene) cf::startSequence(*this, cutSceneSkipButton());
}

cf::Seq Gameplay_Script_Handler::loadScreenDisplay() {
    setActive(loadingScreenObject, true);
    co_await cf::waitSeconds(2.0);
    setActive(loadingScreenObject, false);
    if (isInSurvivalMode) co_return;
    // Looked up after the wait, not before it: a raw pointer kept across a co_await could outlive
    // its object.
    Level_EventHandler* handler = currentLevelHandler();
    if (!handler) co_return;
    if (!handler->containsCutScene) {
        initializeObjective_Text();
    } else {
        // The objective follows when the cutscene ends or is skipped.
        setActive(handler->cutScene, true);
        // The HUD returns when the objective dialog that follows the cutscene is confirmed.
        hide_all_game_play_buttons();
    }
}

// ---- objectives -----------------------------------------------------------------------------------------

void Gameplay_Script_Handler::initializeObjective_Text() {
    // The two lists are indexed differently: level 3 is objectiveText[2] but totalLevels[3]. With
    // 10 texts, levels 1 to 10 have one.
    const int n = selectedLevel_Prefs;
    if (n >= 1 && size_t(n) <= objectiveText.size()) {
        objective_text(objectiveText[size_t(n - 1)]);
    } else {
        cf::logf("{}: objectiveText has no entry for level {}; the objective dialog keeps its text",
                 entity().path(), n);
    }
    // Opened even when no text was found, because confirming this dialog is what shows the HUD and
    // wakes the enemies; without it the level would not get going.
    setActive(objective_dailoug, true);
    // Once the objective is up the cutscene is over, so a skip button still showing has nothing
    // left to skip.
    if (cf::Entity* skip = skipButton.get(); skip && skip->activeSelf()) skip->setActive(false);
}

void Gameplay_Script_Handler::objective_text(std::string text) {
    setDialogText(objective_dailoug, text);
}

void Gameplay_Script_Handler::openSecondaryObjective(int i) {
    // The dialog opens before the index is checked, so a bad index still shows it, with its
    // earlier text.
    setActive(secObjective_dailoug, true);
    objective_textSec(i);
}

void Gameplay_Script_Handler::objective_textSec(int i) {
    // Unlike level numbers, i counts from 0: the first secondary objective is 0.
    if (i < 0 || size_t(i) >= secObjective.size()) {
        cf::logf("{}: secObjective has no entry {}; the secondary objective keeps its text", entity().path(),
                 i);
        return;
    }
    setDialogText(secObjective_dailoug, secObjective[size_t(i)]);
}

void Gameplay_Script_Handler::Ok_dailoug_pressed() {
    SoundManager_Script::buttonClickIfPresent();
    setActive(objective_dailoug, false);
    // Does nothing if an outcome dialog has already opened; the enemies' sequence below is started
    // regardless.
    show_all_game_play_buttons();
    cf::startSequence(*this, enableEnemies());
}

void Gameplay_Script_Handler::Ok_dailoug_pressedSec() {
    SoundManager_Script::buttonClickIfPresent();
    // Closing this dialog changes neither the HUD nor the enemies, unlike the main objective's.
    setActive(secObjective_dailoug, false);
}

cf::Seq Gameplay_Script_Handler::enableEnemies() {
    co_await cf::waitSeconds(1.0);
    if (Level_EventHandler* handler = currentLevelHandler()) handler->enableEnemies();
}

// ---- HUD ------------------------------------------------------------------------------------------------

void Gameplay_Script_Handler::show_all_game_play_buttons() {
    // Once an outcome dialog opened, nothing brings the HUD back over it.
    if (level_complete_or_fail_event) return;
    setActive(gp_1, true);
    setActive(gp_2, true);
    setActive(gp_3, true);
    // Survival leaves the target panel as the scene set it, here and when hiding.
    if (!isInSurvivalMode) setActive(TargetBG, true);
    setActive(HealthBG, true);
}

// Has no test of level_complete_or_fail_event, and must not get one: the outcome dialogs raise
// that flag first and then call this to clear the HUD.
void Gameplay_Script_Handler::hide_all_game_play_buttons() {
    setActive(gp_1, false);
    setActive(gp_2, false);
    setActive(gp_3, false);
    if (!isInSurvivalMode) setActive(TargetBG, false);
    setActive(HealthBG, false);
}

// Goes by the opposite of its name: it hides nothing, but shows the HUD after the given wait. If
// an outcome dialog opens in the meantime, the HUD stays hidden.
cf::Seq Gameplay_Script_Handler::disable_game_play_buttons_on_start(float seconds) {
    co_await cf::waitSeconds(seconds);
    show_all_game_play_buttons();
}

void Gameplay_Script_Handler::CharacterMovement(bool b) {
    // The joystick is switched here alone; showing or hiding the HUD does not name it.
    setActive(joystick, b);
}

void Gameplay_Script_Handler::UpdateTotalKills(int TotalNoEnemies, int RemainingNoEnemies) {
    // Takes the enemies left and shows the enemies killed: 10 in total with 3 remaining reads "7 /
    // 10".
    if (auto* t = TargetsKilled.get())
        t->text = fmt::format("{} / {}", TotalNoEnemies - RemainingNoEnemies, TotalNoEnemies);
}

// ---- enemy deaths ---------------------------------------------------------------------------------------

void Gameplay_Script_Handler::callEnemyDeath_Handler() {
    Level_EventHandler* handler = currentLevelHandler();
    if (!handler) return;
    // Lowered before UpdateTargets() runs, so that the handler already counts this death. Each
    // call takes one enemy off, so a death must be reported once.
    handler->totalEnemies -= 1;
    handler->UpdateTargets();
}

void Gameplay_Script_Handler::callEnemyDeathWaveHandler() {
    // Only levels mode has three-wave levels.
    if (isInSurvivalMode || isInStoryMode) return;
    // The wave manager is expected on child 2 of the level entity. A level without one is normal
    // and is skipped without a log line. These counters are separate from totalEnemies, which
    // callEnemyDeath_Handler() lowers.
    cf::Entity* level = levelEntity(selectedLevel_Prefs);
    cf::Entity* holder = level ? level->child(2) : nullptr;
    auto* waves = holder ? holder->get<NPC_WaveManager>() : nullptr;
    if (!waves) return;
    // The first flag found set takes the death, so an earlier wave hides a later one. With the
    // first and second flags both set, only the first wave's count falls; the second wave is
    // counted once the first flag has been cleared, which is not done here.
    if (waves->spawned_firstWave) {
        waves->firstWaveNumberToBeSpawned -= 1;
    } else if (waves->spawned_secondWave) {
        waves->secondWaveNumberToBeSpawned -= 1;
    } else if (waves->spawned_thirdWave) {
        waves->thirdWaveNumberToBeSpawned -= 1;
    }
}

void Gameplay_Script_Handler::assignNewWaypointGeneral() {
    if (isInSurvivalMode) return;
    Level_EventHandler* handler = currentLevelHandler();
    if (!handler) return;
    AI* general = handler->generalNPC.get();
    if (!general) return;
    // Both values must be in place before the restart below, which is what makes the AI take them
    // up.
    general->waypointGroup = handler->generalWaypoint;
    general->walkOnPatrol = false;
    // Passes the handle, not the raw pointer, because the general may be destroyed during the
    // sequence's wait.
    cf::startSequence(*this, delayedAIEnabler(handler->generalNPC));
}

cf::Seq Gameplay_Script_Handler::delayedAIEnabler(cf::Ref<AI> ai) {
    // Switching the AI off and on again makes it take up the new waypoint group from its start.
    if (AI* a = ai.get()) a->setEnabled(false);
    // The handle is resolved again after this half second; if the AI is gone by then, nothing is
    // switched on.
    co_await cf::waitSeconds(0.5);
    if (AI* a = ai.get()) a->setEnabled(true);
}

// ---- damage effects ------------------------------------------------------------------------------------

void Gameplay_Script_Handler::bloodHitEffectManager() {
    if (isInSurvivalMode) return;
    // Two sequences running together would both lower lightReflect, fading twice as fast, and the
    // older one would switch the effects off in the middle of the newer hit.
    cf::stopSequence(bloodSequence_);
    bloodSequence_ = cf::startSequence(*this, BloodManager());
}

cf::Seq Gameplay_Script_Handler::BloodManager() {
    if (auto* blood = bloodHitEffect.get()) blood->setEnabled(true);

    // Draw 0 leaves the holes as the last hit left them; 1 to 4 show one hole of the set and clear the rest.
    static constexpr std::array<int, 5> kHoleSet{2, 7, 9, 10, 12};
    // Indexed by the draw, without a bounds check, so the draw must stay below 5. Entry 0 is a
    // filler that the r >= 1 test keeps from being used. Draw 3 picks hole 10: it gets 0.666 while
    // 2, 7, 9 and 12 get 0. No draw picks hole 2, so it is only ever cleared.
    static constexpr std::array<int, 5> kHoleOfDraw{0, 7, 9, 10, 12};
    const int r = cf::engine().randomRange(0, 5);
    auto* glass = bulletsBrokenGlassEffect.get();
    if (r >= 1 && glass) {
        for (int hole : kHoleSet)
            glass->setHoleStrength(hole, hole == kHoleOfDraw[size_t(r)] ? 0.666f : 0.0f);
    }
    // Comes after the strengths are set, and also runs on draw 0, which shows the earlier holes
    // again.
    if (glass) glass->setEnabled(true);
    // A replaced sequence may have stopped halfway through its fade, so each hit starts again from
    // full strength.
    if (auto* blood = bloodHitEffect.get()) blood->lightReflect = 1.0f;

    for (;;) {
        auto* blood = bloodHitEffect.get();
        // Tested with <= because repeated steps of 0.1 in floating point need not land exactly on
        // 0. The handle is read anew on each pass, since the effect may vanish between frames; the
        // loop then ends and the glass is still cleaned up below.
        if (!blood || blood->lightReflect <= 0.0f) break;
        // One step per frame, so the fade from 1.0 takes about ten frames and its length depends
        // on the frame rate, not on seconds.
        blood->lightReflect -= 0.1f;
        co_await cf::nextFrame();
    }
    // Keeps both effects enabled for one more second after the fade before they are switched off.
    co_await cf::waitSeconds(1.0);
    if (auto* g = bulletsBrokenGlassEffect.get()) g->setEnabled(false);
    if (auto* blood = bloodHitEffect.get()) blood->setEnabled(false);
}

// ---- other ----------------------------------------------------------------------------------------------

float Gameplay_Script_Handler::GetYRotation() {
    if (isInSurvivalMode) return 0.0f;
    Level_EventHandler* handler = currentLevelHandler();
    cf::Entity* spawn = handler ? handler->playerSpawnPosition.get() : nullptr;
    // A missing level, handler or spawn point also gives 0, which callers cannot tell from a spawn
    // point that really faces 0 degrees.
    return spawn ? spawn->eulerAngles().y : 0.0f;
}

void Gameplay_Script_Handler::noDropAbleWeapon() {
    // Switches the handler's noSpawnAbleWeapon entity off, and nothing in this class switches it
    // on again.
    if (Level_EventHandler* handler = currentLevelHandler()) setActive(handler->noSpawnAbleWeapon, false);
}
