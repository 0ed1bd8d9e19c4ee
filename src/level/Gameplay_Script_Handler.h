#pragma once
// The gameplay controller: one per gameplay scene (levels, missions, survival). It owns the scene's HUD,
// dialogs and screen effects, starts the saved level, and ends it in exactly one outcome dialog. Scripts
// reach it only through `gsh`.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/image_effects.h"
#include "platform/sequence.h"
#include "platform/ui.h"

class PlayerWeapons;
class AI;
class Level_EventHandler;

class Gameplay_Script_Handler : public cf::Behaviour {
  public:
    CF_COMPONENT(Gameplay_Script_Handler);

    static inline cf::Ref<Gameplay_Script_Handler> gsh;  // set at creation; empty once the scene is gone

    cf::EntityRef objective_dailoug;         // its child 1's child 0 carries the objective text
    cf::EntityRef secObjective_dailoug;      // same layout as objective_dailoug
    std::vector<std::string> objectiveText;  // objective of level n at index n - 1
    std::vector<std::string> secObjective;
    cf::EntityRef gp_1;
    cf::EntityRef gp_2;
    cf::EntityRef gp_3;
    cf::EntityRef loadingScreenObject;
    cf::EntityRef pause_dailoug;
    cf::EntityRef level_fail;
    cf::EntityRef level_complete;
    std::vector<cf::EntityRef> totalLevels;     // level entities indexed by level number
    cf::EntityRef totalLevels_Parent;           // child n is level n
    bool level_complete_or_fail_event = false;  // an outcome dialog opened: no second outcome, no HUD
    bool displayAdsOnce = false;
    bool level_complete_test = false;  // designer switches, consumed by the next late step
    bool level_fail_test = false;
    cf::EntityRef rate_us_dialoug;
    int selectedLevel_Prefs = 1;  // the level number; survival keeps the scene's value
    int unlockedLevel_Prefs = 1;
    cf::EntityRef winterIsComing;  // environment sets switched by level number
    cf::EntityRef destructiveCity;
    int weaponPickUpNumber = 0;      // first-pickup rule of level 1
    cf::EntityRef directionalLight;  // carries the scene's directional cf::Light
    cf::EntityRef joystick;
    cf::EntityRef granade;  // grenade button
    cf::EntityRef sprintButton;
    cf::EntityRef fadeImage;
    bool isInSurvivalMode = false;  // mode flags: set per scene, never by code
    bool isInStoryMode = false;     // story = missions mode
    cf::Ref<PlayerWeapons> pw;
    cf::EntityRef skipButton;
    cf::EntityRef buyAmmo;  // in-level ammunition and grenade shop dialog
    cf::Ref<cf::Text> levelCompleteCash_Text;
    cf::Ref<cf::Text> granadeText;
    int coinPerLevel = 0;  // wallet total right after the level reward, not the reward alone
    cf::Ref<cf::RainEffect> rainEffect;
    cf::Ref<cf::CrackedGlassEffect> brokenGlassEffect;
    cf::Ref<cf::BloodHitEffect> bloodHitEffect;
    cf::Ref<cf::BloodOverlayEffect> bloodHitEffect2;
    cf::Ref<cf::BulletHoleGlassEffect> bulletsBrokenGlassEffect;
    cf::Ref<cf::Text> TargetsKilled;
    cf::EntityRef TargetBG;
    cf::EntityRef HealthBG;
    cf::EntityRef RevivePlayerDialog;
    cf::EntityRef DoubleCash;  // the double-cash button's entity (carries a cf::Button)
    cf::EntityRef Animation_Cash;

    void describe(cf::Describer& d) override;

    void awake() override;
    void start() override;
    void lateUpdate() override;
    // The player looked away (focus lost, minimised, backgrounded): the level pauses as the back key
    // would pause it, unless the pause dialog is already open; coming back leaves it paused.
    void onApplicationPause(bool paused) override;

    // Level entry, objective, HUD, kill counter, damage effects, enemy deaths.
    void loadNextLevel(int n);
    cf::Seq loadScreenDisplay();
    void initializeObjective_Text();
    void objective_text(std::string text);
    void openSecondaryObjective(int i);
    void objective_textSec(int i);
    void Ok_dailoug_pressed();
    void Ok_dailoug_pressedSec();
    // 1 s after the objective is confirmed, wakes the level handler's enemies.
    cf::Seq enableEnemies();
    void show_all_game_play_buttons();
    void hide_all_game_play_buttons();
    cf::Seq disable_game_play_buttons_on_start(float seconds);
    void UpdateTotalKills(int TotalNoEnemies, int RemainingNoEnemies);
    void callEnemyDeath_Handler();
    void callEnemyDeathWaveHandler();
    void assignNewWaypointGeneral();
    cf::Seq delayedAIEnabler(cf::Ref<AI> ai);
    // A new blood sequence replaces one still running.
    void bloodHitEffectManager();
    cf::Seq BloodManager();
    void CharacterMovement(bool b);
    // Degrees; 0 in survival mode.
    float GetYRotation();
    void noDropAbleWeapon();

    // Level outcome, revive and rewards.
    // true: complete.
    void levelComplete_FailStatus(bool temp);
    cf::Seq delayedLevelStatusFail(bool temp);
    void level_complete_dailoug();
    void level_fail_dailoug();
    cf::Seq delayedCoinTextShower();
    cf::Seq delayedTimeScaler_CompleteFail();
    void showAds();
    void next_button_pressed();
    void restart_game_play();
    void home();
    void GoingToStore();
    void rateUSButton();
    void Dislike();
    void not_now_rate();
    void Revive_Player_Back();
    void close_revive_dialog();
    void Double_Cash_Reward();

    // Pause, resume and cutscene skip.
    void pause_game_play();
    cf::Seq delayedTimeScaler_Pause();
    void resume_game_play();
    cf::Seq cutSceneSkipButton();
    void skipButtonPressed();

    // The level handler of the level being played (entry selectedLevel_Prefs of totalLevels), or nullptr
    // when that number has no level entity; the first miss is logged, so callers simply skip.
    Level_EventHandler* currentLevelHandler();

  private:
    // Entry n of totalLevels when n names a level entity (numbers count from 1), else nullptr (logged once).
    cf::Entity* levelEntity(int n);
    void noteMissingLevel(int n, const char* why);

    cf::SeqRef bloodSequence_;         // the blood sequence still running, replaced by the next hit
    bool missingLevelLogged_ = false;  // a scene without the saved level says so once, not per call
    // Outcome: the level's reward as paid at completion, so that double cash adds that reward once more.
    int levelReward_ = 0;
    bool levelRewardPaid_ = false;
    cf::SeqRef countUp_;  // the coin count-up, ended by double cash so the new total stays shown
    void destroyRegisteredNpcs();
};
