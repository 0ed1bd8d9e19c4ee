#include "level/Gameplay_Script_Handler.h"

#include "framework/AI.h"
#include "platform/describe.h"
#include "platform/registry.h"
#include "weapons/PlayerWeapons.h"

CF_REGISTER_COMPONENT(Gameplay_Script_Handler);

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

void Gameplay_Script_Handler::awake() {
    // BODY: Gameplay_Script_Handler::awake
}

void Gameplay_Script_Handler::start() {
    // BODY: Gameplay_Script_Handler::start
}

void Gameplay_Script_Handler::lateUpdate() {
    // BODY: Gameplay_Script_Handler::lateUpdate
}

void Gameplay_Script_Handler::loadNextLevel(int /*n*/) {
    // BODY: Gameplay_Script_Handler::loadNextLevel
}

cf::Seq Gameplay_Script_Handler::loadScreenDisplay() {
    // BODY: Gameplay_Script_Handler::loadScreenDisplay
    co_return;
}

void Gameplay_Script_Handler::initializeObjective_Text() {
    // BODY: Gameplay_Script_Handler::initializeObjective_Text
}

void Gameplay_Script_Handler::objective_text(std::string /*text*/) {
    // BODY: Gameplay_Script_Handler::objective_text
}

void Gameplay_Script_Handler::openSecondaryObjective(int /*i*/) {
    // BODY: Gameplay_Script_Handler::openSecondaryObjective
}

void Gameplay_Script_Handler::objective_textSec(int /*i*/) {
    // BODY: Gameplay_Script_Handler::objective_textSec
}

void Gameplay_Script_Handler::Ok_dailoug_pressed() {
    // BODY: Gameplay_Script_Handler::Ok_dailoug_pressed
}

void Gameplay_Script_Handler::Ok_dailoug_pressedSec() {
    // BODY: Gameplay_Script_Handler::Ok_dailoug_pressedSec
}

cf::Seq Gameplay_Script_Handler::enableEnemies() {
    // BODY: Gameplay_Script_Handler::enableEnemies
    co_return;
}

void Gameplay_Script_Handler::show_all_game_play_buttons() {
    // BODY: Gameplay_Script_Handler::show_all_game_play_buttons
}

void Gameplay_Script_Handler::hide_all_game_play_buttons() {
    // BODY: Gameplay_Script_Handler::hide_all_game_play_buttons
}

cf::Seq Gameplay_Script_Handler::disable_game_play_buttons_on_start(float /*seconds*/) {
    // BODY: Gameplay_Script_Handler::disable_game_play_buttons_on_start
    co_return;
}

void Gameplay_Script_Handler::UpdateTotalKills(int /*TotalNoEnemies*/, int /*RemainingNoEnemies*/) {
    // BODY: Gameplay_Script_Handler::UpdateTotalKills
}

void Gameplay_Script_Handler::callEnemyDeath_Handler() {
    // BODY: Gameplay_Script_Handler::callEnemyDeath_Handler
}

void Gameplay_Script_Handler::callEnemyDeathWaveHandler() {
    // BODY: Gameplay_Script_Handler::callEnemyDeathWaveHandler
}

void Gameplay_Script_Handler::assignNewWaypointGeneral() {
    // BODY: Gameplay_Script_Handler::assignNewWaypointGeneral
}

cf::Seq Gameplay_Script_Handler::delayedAIEnabler(cf::Ref<AI> /*ai*/) {
    // BODY: Gameplay_Script_Handler::delayedAIEnabler
    co_return;
}

void Gameplay_Script_Handler::bloodHitEffectManager() {
    // BODY: Gameplay_Script_Handler::bloodHitEffectManager
}

cf::Seq Gameplay_Script_Handler::BloodManager() {
    // BODY: Gameplay_Script_Handler::BloodManager
    co_return;
}

void Gameplay_Script_Handler::CharacterMovement(bool /*b*/) {
    // BODY: Gameplay_Script_Handler::CharacterMovement
}

float Gameplay_Script_Handler::GetYRotation() {
    // BODY: Gameplay_Script_Handler::GetYRotation
    return 0.0f;
}

void Gameplay_Script_Handler::noDropAbleWeapon() {
    // BODY: Gameplay_Script_Handler::noDropAbleWeapon
}
