// The gameplay controller's level entry, HUD, kill counter, enemy-death entry points and damage effects,
// driven on a small scene built in code: a controller with its HUD, dialogs and effects, and a parent of
// level entities each carrying a level handler.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/MyGameConstants.h"
#include "core/SavedKeys.h"
#include "framework/AI.h"
#include "framework/WaypointGroup.h"
#include "level/Gameplay_Script_Handler.h"
#include "level/Level_EventHandler.h"
#include "level/NPC_WaveManager.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/image_effects.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/trace.h"
#include "platform/ui.h"

using namespace cf;

namespace {

// Drives Gameplay_Script_Handler on a scene built in code and checks what it leaves in entities,
// effects, saved values and trace records. A test first stores the progress it wants, then calls
// build(), which wires the controller to its scene and spawns the tree last, so the creation step
// finds everything in place. Time moves only through frames(), in steps of 1/60 s, which lets
// delays be checked a frame or so on either side: 2 s is 120 frames, tested at 119 and 121. Tests
// that build several scenes share one engine and one trace, so they destroy the root between
// cases.
constexpr double kDt = 1.0 / 60.0;
// Levels are numbered 1 to 25, so 26 is the first number past the end, and the list of level
// entities holds 26 entries because of the placeholder at 0.
constexpr int kLevels = 25;

// build() turns this into the controller's two mode flags: Missions sets isInStoryMode, Survival
// sets isInSurvivalMode, and Levels leaves both off.
enum class Mode { Levels, Missions, Survival };

struct SceneOptions {
    Mode mode = Mode::Levels;
    // Outside survival the saved level, or 1 when none is saved, replaces this number during
    // creation, so it matters to the outcome only in survival.
    int sceneLevel = 1;               // selectedLevel_Prefs as the scene sets it
    std::vector<int> cutScenes;       // level numbers whose handler has a cutscene
    bool environmentsActive = false;  // both environment sets start active in the scene
};

// The raw pointers refer to the scene of the latest build() and are filled again by the next one;
// after engine.destroy(root) they must not be used until then.
struct GameplayController : ::testing::Test {
    // Declared ahead of the engine, so it is constructed first and destroyed last, and covers
    // everything the engine does in between.
    Trace trace{"", true};
    Engine engine;
    Gameplay_Script_Handler* gsh = nullptr;
    Entity* root = nullptr;
    Entity* levelsParent = nullptr;
    std::vector<Entity*> levels;  // index = level number; 0 is the parent's placeholder child
    Entity* loading = nullptr;
    Entity* objective = nullptr;
    Entity* secObjective = nullptr;
    Text* objectiveLabel = nullptr;
    Text* secObjectiveLabel = nullptr;
    Entity* gp[3] = {nullptr, nullptr, nullptr};
    Entity* targetBG = nullptr;
    Entity* healthBG = nullptr;
    Entity* skip = nullptr;
    Entity* pause = nullptr;
    Entity* complete = nullptr;
    Entity* joystick = nullptr;
    Entity* winter = nullptr;
    Entity* city = nullptr;
    Text* kills = nullptr;
    RainEffect* rain = nullptr;
    BloodHitEffect* blood = nullptr;
    BulletHoleGlassEffect* glass = nullptr;
    TouchInput* input = nullptr;

    void SetUp() override {
        setLogToStderr(false);
        // Systems go in before any build(), since the controller already asks for the banner to be
        // hidden while it is being created.
        input = &engine.addSystem<TouchInput>();
        engine.addSystem<AdNetwork>();
        // The store is reached through a global function and is not part of the fixture, so the
        // keys are removed both before and after a test. Tests that expect an empty store depend
        // on it.
        for (const std::string& key :
             {MyGameConstants::currentLevel, MyGameConstants::unlockedLevels, SavedKeys::chartBoastPart}) {
            prefs().deleteKey(key);
        }
    }
    void TearDown() override {
        for (const std::string& key :
             {MyGameConstants::currentLevel, MyGameConstants::unlockedLevels, SavedKeys::chartBoastPart}) {
            prefs().deleteKey(key);
        }
        setLogToStderr(true);
    }

    // The active flag is set before the entity is spawned. Entities made before the end of build()
    // are spawned with the root; several tests that add some later call engine.spawn on them.
    Entity& child(const char* name, Entity* parent, bool active = true) {
        Entity& e = engine.createEntity(name, parent);
        e.setActive(active);
        return e;
    }
    // The objective dialogs' layout: the text sits on child 1's child 0.
    Text* dialog(const char* name, Entity*& out) {
        // Creation order fixes the child indices: Title becomes child 0 and Body child 1, and the
        // label is Body's child 0. Swapping the two would move the text away from where the
        // controller looks for it.
        out = &child(name, root, false);
        child("Title", out);
        Entity& holder = child("Body", out);
        return &child("Label", &holder).add<Text>();
    }

    void build(const SceneOptions& o = {}) {
        root = &engine.createEntity("Gameplay");
        Entity& controller = child("Controller", root);
        gsh = &controller.add<Gameplay_Script_Handler>();
        gsh->isInStoryMode = o.mode == Mode::Missions;
        gsh->isInSurvivalMode = o.mode == Mode::Survival;
        gsh->selectedLevel_Prefs = o.sceneLevel;

        objectiveLabel = dialog("Objective", objective);
        secObjectiveLabel = dialog("SecObjective", secObjective);
        gsh->objective_dailoug = objective;
        gsh->secObjective_dailoug = secObjective;
        // Entry 0 reads "Objective 1", so level n finds its text at n - 1.
        for (int n = 1; n <= kLevels; ++n) gsh->objectiveText.push_back("Objective " + std::to_string(n));
        gsh->secObjective = {"Second A", "Second B"};

        loading = &child("Loading", root, false);
        gsh->loadingScreenObject = loading;
        for (int i = 0; i < 3; ++i) gp[i] = &child(("gp_" + std::to_string(i + 1)).c_str(), root, false);
        gsh->gp_1 = gp[0];
        gsh->gp_2 = gp[1];
        gsh->gp_3 = gp[2];
        targetBG = &child("TargetBG", root, false);
        healthBG = &child("HealthBG", root, false);
        gsh->TargetBG = targetBG;
        gsh->HealthBG = healthBG;
        skip = &child("Skip", root, false);
        gsh->skipButton = skip;
        pause = &child("Pause", root, false);
        complete = &child("LevelComplete", root, false);
        gsh->pause_dailoug = pause;
        gsh->level_complete = complete;
        joystick = &child("Joystick", root);
        gsh->joystick = joystick;
        winter = &child("Winter", root, o.environmentsActive);
        city = &child("City", root, o.environmentsActive);
        gsh->winterIsComing = winter;
        gsh->destructiveCity = city;
        kills = &child("Kills", root).add<Text>();
        gsh->TargetsKilled = kills;

        Entity& camera = child("Camera", root);
        rain = &camera.add<RainEffect>();
        blood = &camera.add<BloodHitEffect>();
        glass = &camera.add<BulletHoleGlassEffect>();
        // The three effects start switched off, so one found enabled later was enabled by the
        // controller.
        rain->setEnabled(false);
        blood->setEnabled(false);
        glass->setEnabled(false);
        gsh->rainEffect = rain;
        gsh->bloodHitEffect = blood;
        gsh->bulletsBrokenGlassEffect = glass;

        levelsParent = &child("Levels", root);
        gsh->totalLevels_Parent = levelsParent;
        // assign() drops the entities of an earlier build(), and the placeholder takes index 0, so
        // levels[n] is level n in every scene. It has no level handler.
        levels.assign(1, &child("Placeholder", levelsParent, false));
        gsh->totalLevels.push_back(levels[0]);
        for (int n = 1; n <= kLevels; ++n) {
            Entity& level = child(("Level" + std::to_string(n)).c_str(), levelsParent, false);
            auto& handler = level.add<Level_EventHandler>();
            // Targets left standing: the level's end step must not fire while the controller is tested.
            handler.totalEnemies = 10;
            // Both counts start at 10, which is where the "/ 10" of the kill counter comes from in
            // the enemy-death test.
            handler.RemainingNoEnemies = 10;
            for (int c : o.cutScenes) {
                if (c == n) {
                    handler.containsCutScene = true;
                    handler.cutScene = &child("CutScene", &level, false);
                }
            }
            levels.push_back(&level);
            gsh->totalLevels.push_back(&level);
        }
        // Must stay last: spawning runs the controller's creation step, which reads the saved
        // progress and uses the references wired above. For the same reason tests write their
        // saved values before calling build().
        engine.spawn(*root);
    }

    // Valid for 1 to 25 only. Index 0 is the placeholder, whose lookup would give null to
    // dereference, and the index itself is not checked.
    Level_EventHandler& handler(int n) { return *levels[size_t(n)]->get<Level_EventHandler>(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(kDt);
    }
    // Returns names in the order they were recorded since the fixture began, across all scenes of
    // the test. A test with several builds therefore looks at the last entry or counts from a
    // remembered size.
    std::vector<std::string> traced(const std::string& kind) const {
        std::vector<std::string> out;
        for (const auto& r : trace.records()) {
            if (r.kind == kind) out.push_back(r.name);
        }
        return out;
    }
    int logsContaining(const std::string& part) const {
        int n = 0;
        // The comparison adds 0 or 1, so a line counts once however often it contains the text.
        for (const std::string& line : traced("log")) n += line.find(part) != std::string::npos;
        return n;
    }
    std::vector<int> activeLevels() const {
        std::vector<int> out;
        // Starts at 0 so that a wrongly activated placeholder shows up too.
        for (size_t n = 0; n < levels.size(); ++n) {
            if (levels[n]->activeSelf()) out.push_back(int(n));
        }
        return out;
    }
    // The kill counter's background is left out because survival treats it differently; tests
    // check targetBG on its own.
    bool hudShown() const {
        return gp[0]->activeSelf() && gp[1]->activeSelf() && gp[2]->activeSelf() && healthBG->activeSelf();
    }
    // Not the opposite of hudShown(): with only some of the groups visible both return false, so a
    // half-switched HUD fails either check.
    bool hudHidden() const {
        return !gp[0]->activeSelf() && !gp[1]->activeSelf() && !gp[2]->activeSelf() &&
               !healthBG->activeSelf();
    }
};

// ---- creation step ----------------------------------------------------------------------------------------

struct EnvironmentCase {
    Mode mode;
    int level;
    bool winter;
    bool city;
};

// In levels mode some numbers want winter, some the city and some both: 3 gives winter only, 4
// both, 5 the city only. Missions switch on both whatever the number, survival neither.
TEST_F(GameplayController, EnvironmentSetsFollowTheLevelNumberAndTheMode) {
    const EnvironmentCase cases[] = {
        {Mode::Levels, 1, true, false},  {Mode::Levels, 3, true, false},   {Mode::Levels, 4, true, true},
        {Mode::Levels, 5, false, true},  {Mode::Levels, 9, true, true},    {Mode::Levels, 10, false, true},
        {Mode::Levels, 17, true, true},  {Mode::Levels, 19, true, true},   {Mode::Levels, 23, false, true},
        {Mode::Levels, 24, true, false}, {Mode::Levels, 25, true, true},   {Mode::Missions, 1, true, true},
        {Mode::Missions, 5, true, true}, {Mode::Missions, 24, true, true}, {Mode::Survival, 5, false, false},
    };
    for (const EnvironmentCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(int(c.mode)) + " level " + std::to_string(c.level));
        prefs().setInt(MyGameConstants::currentLevel, c.level);
        // The level is given both as saved value and as scene value, so survival, which keeps the
        // scene's number, is tested with the same level as the other modes.
        build({c.mode, c.level});
        EXPECT_EQ(winter->activeSelf(), c.winter);
        EXPECT_EQ(city->activeSelf(), c.city);
        // The saved level's entity, and only it, is activated; survival activates none.
        EXPECT_EQ(activeLevels(), c.mode == Mode::Survival ? std::vector<int>{} : std::vector<int>{c.level});
        // The old scene is destroyed and the engine given a frame before the next case builds its
        // own, since all cases run in the same engine.
        engine.destroy(root);
        frames(1);
    }
}

TEST_F(GameplayController, EnvironmentSetsAreOnlySwitchedOn) {
    // Level 1 asks for winter alone and level 5 for the city alone, so in each case one set is not
    // asked for. Having started active, it must still be active afterwards.
    for (int n : {1, 5}) {
        SCOPED_TRACE(n);
        prefs().setInt(MyGameConstants::currentLevel, n);
        SceneOptions o;
        o.environmentsActive = true;
        build(o);
        EXPECT_TRUE(winter->activeSelf());
        EXPECT_TRUE(city->activeSelf());
        engine.destroy(root);
        frames(1);
    }
}

TEST_F(GameplayController, CreationReadsTheSavedProgressAndReportsTheLevelStart) {
    prefs().setInt(MyGameConstants::currentLevel, 5);
    prefs().setInt(MyGameConstants::unlockedLevels, 7);
    // A time scale of 0.5 and a muted listener stand for what an earlier scene may have left
    // behind; creation has to put both back to 1.
    engine.setTimeScale(0.5);
    engine.listenerVolume = 0;
    // The scene says level 1 and the store says 5, so the checks below can tell which of them won.
    build({Mode::Levels, 1});
    EXPECT_EQ(Gameplay_Script_Handler::gsh.get(), gsh);
    EXPECT_EQ(gsh->selectedLevel_Prefs, 5);
    EXPECT_EQ(gsh->unlockedLevel_Prefs, 7);
    EXPECT_EQ(engine.time().timeScale, 1.0);
    EXPECT_EQ(engine.listenerVolume, 1.0f);
    EXPECT_EQ(prefs().getInt(SavedKeys::chartBoastPart), 1);
    EXPECT_EQ(traced("analytics"), std::vector<std::string>{"level_started_CompaignMode_5"});
    EXPECT_EQ(traced("ad"), std::vector<std::string>{"hide-banner"});
}

TEST_F(GameplayController, AnEmptyStoreStartsLevelOneWithLevelOneUnlocked) {
    // The scene's 9 must not show through: with no saved level the controller falls back to 1, not
    // to the number the scene was set up with.
    build({Mode::Missions, 9});
    EXPECT_EQ(gsh->selectedLevel_Prefs, 1);
    EXPECT_EQ(gsh->unlockedLevel_Prefs, 1);
    EXPECT_EQ(activeLevels(), std::vector<int>{1});
    EXPECT_EQ(traced("analytics"), std::vector<std::string>{"level_started_StoryMode_1"});
}

TEST_F(GameplayController, SurvivalNeverReadsTheSelectedLevel) {
    prefs().setInt(MyGameConstants::currentLevel, 3);
    // Saved 3 and scene 7 differ in their effect as well: rain belongs to 7 but not to 3, so the
    // rain check below shows which number is really in use.
    build({Mode::Survival, 7});
    EXPECT_EQ(gsh->selectedLevel_Prefs, 7);
    EXPECT_EQ(traced("analytics"), std::vector<std::string>{"level_started_SurvivalMode_Level"});
    EXPECT_TRUE(activeLevels().empty());
    frames(1);
    EXPECT_TRUE(rain->enabled()) << "the rain test uses the survival scene's own number 7";

    // Its loading screen closes without an objective or a level handler.
    EXPECT_TRUE(loading->activeSelf());
    // Together with the frame already run this makes 126 frames, or 2.1 s, just past the two
    // seconds of the loading screen.
    frames(125);
    EXPECT_FALSE(loading->activeSelf());
    EXPECT_FALSE(objective->activeSelf());
    EXPECT_EQ(gsh->GetYRotation(), 0.0f);
}

TEST_F(GameplayController, RainStartsOnTheFirstFrameOfLevelsTwoSevenAndEight) {
    // Levels 1, 3, 6 and 9 sit next to the rainy ones and catch a range that is one too wide.
    for (int n : {1, 2, 3, 6, 7, 8, 9}) {
        SCOPED_TRACE(n);
        prefs().setInt(MyGameConstants::currentLevel, n);
        build();
        EXPECT_FALSE(rain->enabled()) << "not before the first frame";
        frames(1);
        EXPECT_EQ(rain->enabled(), n == 2 || n == 7 || n == 8);
        engine.destroy(root);
        frames(1);
    }
}

// ---- level without a level entity
// ---------------------------------------------------------------------------

TEST_F(GameplayController, ALevelNumberWithoutALevelEntityStartsNothingAndSaysSoOnce) {
    // Covers the placeholder's index, a negative number, the first number past the end and one far
    // beyond it. Level 0 does have an entity in the list but must still count as missing.
    for (int n : {0, -3, 26, 1000}) {
        SCOPED_TRACE(n);
        // The trace keeps the records of the earlier cases, so only lines from this position on
        // belong to the present one.
        const size_t logsBefore = traced("log").size();
        prefs().setInt(MyGameConstants::currentLevel, n);
        build();
        EXPECT_TRUE(activeLevels().empty());
        frames(125);  // the loading sequence ends without reaching a level handler
        EXPECT_FALSE(loading->activeSelf());
        EXPECT_FALSE(objective->activeSelf());

        // Everything that would reach the level handler does nothing.
        gsh->callEnemyDeath_Handler();
        gsh->assignNewWaypointGeneral();
        gsh->noDropAbleWeapon();
        EXPECT_EQ(gsh->GetYRotation(), 0.0f);
        gsh->Ok_dailoug_pressed();
        // 70 frames are about 1.17 s, long enough for the one-second step that follows a confirmed
        // objective to come due and find no level handler.
        frames(70);
        gsh->loadNextLevel(n);
        EXPECT_TRUE(activeLevels().empty());

        size_t missing = 0;
        const auto logs = traced("log");
        for (size_t i = logsBefore; i < logs.size(); ++i) {
            // The space after the number keeps it whole: "level 26 " does not match a line about
            // level 260.
            missing += logs[i].find("level " + std::to_string(n) + " ") != std::string::npos;
        }
        // Creation, the loading sequence and all the calls above meet the missing level, yet they
        // may report it only once between them.
        EXPECT_EQ(missing, 1u);
        engine.destroy(root);
        frames(1);
    }
}

// ---- loading screen and objectives
// --------------------------------------------------------------------------

TEST_F(GameplayController, LoadingScreenForTwoSecondsThenTheLevelObjective) {
    build();  // empty store: level 1
    EXPECT_TRUE(loading->activeSelf());
    // 119 frames are 1.98 s, just short of the delay; the two frames that follow bring it to 2.02
    // s.
    frames(119);
    EXPECT_TRUE(loading->activeSelf());
    EXPECT_FALSE(objective->activeSelf());
    frames(2);
    EXPECT_FALSE(loading->activeSelf());
    EXPECT_TRUE(objective->activeSelf());
    EXPECT_EQ(objectiveLabel->text, "Objective 1") << "level 1 shows entry 0";
}

TEST_F(GameplayController, ALevelWithACutscenePlaysItInsteadOfTheObjective) {
    prefs().setInt(MyGameConstants::currentLevel, 4);
    build({Mode::Levels, 1, {4}});
    // The HUD is shown first so that hiding it for the cutscene is a visible change; otherwise the
    // hidden check would pass without anything having happened.
    gsh->show_all_game_play_buttons();
    Entity* cutScene = handler(4).cutScene.get();
    ASSERT_NE(cutScene, nullptr);
    frames(121);
    EXPECT_TRUE(cutScene->activeSelf());
    EXPECT_TRUE(hudHidden());
    EXPECT_FALSE(targetBG->activeSelf());
    EXPECT_FALSE(objective->activeSelf());
    // Still empty, so the objective was not merely covered or closed again: its text was never
    // filled in.
    EXPECT_EQ(objectiveLabel->text, "");
}

TEST_F(GameplayController, ObjectiveTextIsEntryNMinusOneAndHidesTheSkipButton) {
    prefs().setInt(MyGameConstants::currentLevel, 12);
    build();
    // Switched on by hand because the scene starts with the button hidden, which would make the
    // later check pass by itself.
    skip->setActive(true);
    gsh->initializeObjective_Text();
    EXPECT_EQ(objectiveLabel->text, "Objective 12");
    EXPECT_TRUE(objective->activeSelf());
    EXPECT_FALSE(skip->activeSelf());

    // A level past the end of the list keeps the dialog's text but still opens it.
    gsh->objectiveText.resize(5);
    // With five entries left, level 12's index 11 is out of range. The dialog is closed first so
    // that its opening can be seen again.
    objective->setActive(false);
    gsh->initializeObjective_Text();
    EXPECT_EQ(objectiveLabel->text, "Objective 12");
    EXPECT_TRUE(objective->activeSelf());
}

TEST_F(GameplayController, SecondaryObjectiveOpensWithItsEntryAndCloses) {
    build();
    // This index is used as it is, unlike the level objective's: 1 is the second entry, "Second
    // B".
    gsh->openSecondaryObjective(1);
    EXPECT_TRUE(secObjective->activeSelf());
    EXPECT_EQ(secObjectiveLabel->text, "Second B");
    gsh->openSecondaryObjective(7);  // no such entry: the dialog opens with the text it had
    EXPECT_EQ(secObjectiveLabel->text, "Second B");
    gsh->Ok_dailoug_pressedSec();
    EXPECT_FALSE(secObjective->activeSelf());
}

TEST_F(GameplayController, ConfirmingTheObjectiveShowsTheHudAndWakesTheEnemiesOneSecondLater) {
    build();
    Entity& enemies = child("Enemies", levels[1], false);
    engine.spawn(enemies);
    // The list is filled after build(), which works because the controller reads it from the
    // handler when the enemies are due to wake.
    handler(1).enemies = {&enemies};
    frames(121);
    ASSERT_TRUE(objective->activeSelf());

    gsh->Ok_dailoug_pressed();
    EXPECT_FALSE(objective->activeSelf());
    EXPECT_TRUE(hudShown());
    EXPECT_TRUE(targetBG->activeSelf());
    // 59 frames are 0.98 s after the confirmation and the next two reach 1.02 s, so the wake-up is
    // pinned to one second.
    frames(59);
    EXPECT_FALSE(enemies.activeSelf());
    frames(2);
    EXPECT_TRUE(enemies.activeSelf());
}

// ---- HUD and kill counter
// -----------------------------------------------------------------------------------

TEST_F(GameplayController, HudShowsAndHidesItsGroupsWithTheKillCounterOutsideSurvival) {
    for (Mode mode : {Mode::Levels, Mode::Survival}) {
        SCOPED_TRACE(int(mode));
        build({mode, 3});
        gsh->show_all_game_play_buttons();
        EXPECT_TRUE(hudShown());
        EXPECT_EQ(targetBG->activeSelf(), mode != Mode::Survival);
        // Turned on by hand so that both modes have a counter to hide. Outside survival the hide
        // call must switch it off; in survival it must stay on.
        targetBG->setActive(true);
        gsh->hide_all_game_play_buttons();
        EXPECT_TRUE(hudHidden());
        EXPECT_EQ(targetBG->activeSelf(), mode == Mode::Survival) << "survival leaves the counter alone";
        engine.destroy(root);
        frames(1);
    }
}

TEST_F(GameplayController, OnceAnOutcomeOpenedNothingBringsTheHudBack) {
    build();
    frames(121);
    // With this flag set, neither confirming the objective nor the delayed start may show the HUD,
    // though both do so in other tests.
    gsh->level_complete_or_fail_event = true;
    gsh->Ok_dailoug_pressed();
    EXPECT_TRUE(hudHidden());
    EXPECT_FALSE(targetBG->activeSelf());
    startSequence(*gsh, gsh->disable_game_play_buttons_on_start(0.5f));
    // 40 frames are 0.67 s, so the half-second delay has run out and the sequence has had its
    // chance to show the HUD.
    frames(40);
    EXPECT_TRUE(hudHidden());

    // Hiding has no guard.
    gsh->level_complete_or_fail_event = false;
    // The flag is lowered just long enough to get the HUD on screen, then raised again before
    // hiding, so the hide call is tested with an outcome in force.
    gsh->show_all_game_play_buttons();
    gsh->level_complete_or_fail_event = true;
    gsh->hide_all_game_play_buttons();
    EXPECT_TRUE(hudHidden());
}

TEST_F(GameplayController, HudIsShownAfterTheStartDelay) {
    build();
    startSequence(*gsh, gsh->disable_game_play_buttons_on_start(1.5f));
    // 89 frames are 1.48 s and two more make 1.52 s, on either side of the 1.5 s delay.
    frames(89);
    EXPECT_TRUE(hudHidden());
    frames(2);
    EXPECT_TRUE(hudShown());
}

TEST_F(GameplayController, CharacterMovementSwitchesTheJoystick) {
    build();
    gsh->CharacterMovement(false);
    EXPECT_FALSE(joystick->activeSelf());
    gsh->CharacterMovement(true);
    EXPECT_TRUE(joystick->activeSelf());
}

TEST_F(GameplayController, KillCounterReadsKilledOfTotal) {
    build();
    const struct {
        int total, remaining;
        const char* text;
    } cases[] = {{10, 7, "3 / 10"}, {10, 10, "0 / 10"}, {10, 0, "10 / 10"}, {1, 1, "0 / 1"}, {0, 0, "0 / 0"}};
    // The first number is total minus remaining: 10 and 7 give "3 / 10". An empty level gives "0 /
    // 0", so nothing may divide by the total.
    for (const auto& c : cases) {
        gsh->UpdateTotalKills(c.total, c.remaining);
        EXPECT_EQ(kills->text, c.text);
    }
}

// ---- enemy deaths ---------------------------------------------------------------------------------------

TEST_F(GameplayController, AnEnemyDeathLowersTheLevelsCountAndRefreshesTheCounter) {
    prefs().setInt(MyGameConstants::currentLevel, 6);
    build();
    // Each call lowers totalEnemies by one, from 10 to 7 after three, and the counter then reads
    // 10 - 7 = 3 killed.
    gsh->callEnemyDeath_Handler();
    gsh->callEnemyDeath_Handler();
    gsh->callEnemyDeath_Handler();
    EXPECT_EQ(handler(6).totalEnemies, 7);
    EXPECT_EQ(handler(1).totalEnemies, 10) << "only the level being played";
    EXPECT_EQ(kills->text, "3 / 10");
}

TEST_F(GameplayController, AWaveDeathLowersTheCurrentWavesCountInLevelsModeOnly) {
    struct Case {
        Mode mode;
        bool first, second, third;
        int expect[3];
    };
    // Each row gives the spawned flags and the counts expected after one death, all starting at 5.
    // With all three flags set only the first wave drops to 4, so the first flag found decides and
    // a death is never counted twice.
    const Case cases[] = {
        {Mode::Levels, true, false, false, {4, 5, 5}},   {Mode::Levels, false, true, false, {5, 4, 5}},
        {Mode::Levels, false, false, true, {5, 5, 4}},   {Mode::Levels, false, false, false, {5, 5, 5}},
        {Mode::Levels, true, true, true, {4, 5, 5}},     {Mode::Missions, true, false, false, {5, 5, 5}},
        {Mode::Survival, true, false, false, {5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        prefs().setInt(MyGameConstants::currentLevel, 6);
        build({c.mode, 6});
        // The spawner sits on the level entity's child 2.
        child("A", levels[6]);
        child("B", levels[6]);
        // Two filler children come first, which makes this one child 2, the position where the
        // controller looks for the wave manager.
        Entity& holder = child("Waves", levels[6]);
        auto& waves = holder.add<NPC_WaveManager>();
        waves.firstWaveNumberToBeSpawned = waves.secondWaveNumberToBeSpawned =
            waves.thirdWaveNumberToBeSpawned = 5;
        waves.spawned_firstWave = c.first;
        waves.spawned_secondWave = c.second;
        waves.spawned_thirdWave = c.third;
        waves.startedSpawning = true;
        gsh->callEnemyDeathWaveHandler();
        EXPECT_EQ(waves.firstWaveNumberToBeSpawned, c.expect[0]);
        EXPECT_EQ(waves.secondWaveNumberToBeSpawned, c.expect[1]);
        EXPECT_EQ(waves.thirdWaveNumberToBeSpawned, c.expect[2]);
        engine.destroy(root);
        frames(1);
    }
}

TEST_F(GameplayController, AWaveDeathWithoutASpawnerOnChildTwoDoesNothing) {
    build();
    // The wave is set up so that a death would lower it if the manager were found. The level has
    // this one child only, so looking at child 2 must also cope with an index that does not exist.
    Entity& first = child("Waves", levels[1]);  // child 0, not 2
    auto& waves = first.add<NPC_WaveManager>();
    waves.spawned_firstWave = true;
    waves.firstWaveNumberToBeSpawned = 3;
    gsh->callEnemyDeathWaveHandler();
    EXPECT_EQ(waves.firstWaveNumberToBeSpawned, 3);
}

TEST_F(GameplayController, TheGeneralTakesItsNewRouteAfterHalfASecondPause) {
    build();
    Entity& general = child("General", levels[1]);
    AI& ai = general.add<AI>();
    ai.walkOnPatrol = true;
    Entity& route = child("Route", levels[1]);
    WaypointGroup& group = route.add<WaypointGroup>();
    engine.spawn(general);
    engine.spawn(route);
    // The handler's references are set after build() and are read when the route is assigned.
    handler(1).generalNPC = &ai;
    handler(1).generalWaypoint = &group;

    gsh->assignNewWaypointGeneral();
    EXPECT_EQ(ai.waypointGroup.get(), &group);
    EXPECT_FALSE(ai.walkOnPatrol);
    EXPECT_FALSE(ai.enabled());
    // 29 frames are 0.48 s and the two that follow reach 0.52 s. The AI takes the route at once
    // but stays disabled until the half second is over.
    frames(29);
    EXPECT_FALSE(ai.enabled());
    frames(2);
    EXPECT_TRUE(ai.enabled());

    // Without a general there is nothing to do.
    handler(1).generalNPC = nullptr;
    // Nothing is left to compare here; the call and the frame after it only have to get through
    // with a null general.
    gsh->assignNewWaypointGeneral();
    frames(1);
}

TEST_F(GameplayController, SurvivalGivesTheGeneralNoNewRoute) {
    build({Mode::Survival, 1});
    Entity& general = child("General", root);
    AI& ai = general.add<AI>();
    ai.walkOnPatrol = true;
    Entity& route = child("Route", root);
    WaypointGroup& group = route.add<WaypointGroup>();
    engine.spawn(general);
    engine.spawn(route);
    // Everything the controller would need is wired on level 1, so the mode alone is what keeps
    // the general on his patrol.
    handler(1).generalNPC = &ai;
    handler(1).generalWaypoint = &group;
    gsh->assignNewWaypointGeneral();
    EXPECT_TRUE(ai.enabled());
    EXPECT_TRUE(ai.walkOnPatrol);
    EXPECT_NE(ai.waypointGroup.get(), &group);
}

// ---- damage effects -------------------------------------------------------------------------------------

TEST_F(GameplayController, BloodHitFlashesFadesAndSwitchesOffOneSecondAfterTheFade) {
    build();
    frames(1);
    gsh->bloodHitEffectManager();
    EXPECT_TRUE(blood->enabled());
    EXPECT_TRUE(glass->enabled());
    EXPECT_NEAR(blood->lightReflect, 0.9f, 1e-5f) << "the first 0.1 goes in the same frame";
    // The call itself has already taken the first 0.1 off, so counting starts at 1.
    int fadeFrames = 1;
    // The limit of 30 ends the loop with a failed check instead of a hang if the strength never
    // reaches zero.
    while (blood->lightReflect > 0 && fadeFrames < 30) {
        frames(1);
        ++fadeFrames;
    }
    EXPECT_LE(blood->lightReflect, 0.0f);
    // Ten steps of 0.1 use up the full strength, but float rounding can leave a tiny positive rest
    // that takes an eleventh step, hence 10 or 11.
    EXPECT_GE(fadeFrames, 10);
    EXPECT_LE(fadeFrames, 11);
    frames(1);  // the loop sees the faded strength and starts its 1 s wait
    frames(59);
    EXPECT_TRUE(blood->enabled());
    EXPECT_TRUE(glass->enabled());
    frames(2);
    EXPECT_FALSE(blood->enabled());
    EXPECT_FALSE(glass->enabled());
}

TEST_F(GameplayController, ASecondHitStartsTheBloodSequenceOver) {
    build();
    frames(1);
    gsh->bloodHitEffectManager();
    // The fade takes about 10 frames and the wait 60, so one hit's sequence runs for roughly 71
    // frames. At frame 40 it is well inside the wait.
    frames(40);  // the first hit's fade is over and its 1 s wait is running
    gsh->bloodHitEffectManager();
    EXPECT_NEAR(blood->lightReflect, 0.9f, 1e-5f);
    frames(40);  // the first sequence would have switched off by now
    EXPECT_TRUE(blood->enabled());
    EXPECT_TRUE(glass->enabled());
    // Now 80 frames past the second hit, beyond the 71 or so that its own sequence needs, so the
    // effects must be off.
    frames(40);
    EXPECT_FALSE(blood->enabled());
    EXPECT_FALSE(glass->enabled());
}

TEST_F(GameplayController, EachHitShowsOneHoleOfTheSetOrLeavesTheHolesAsTheyWere) {
    build();
    const int set[] = {2, 7, 9, 10, 12};
    std::set<int> outcomes;
    // If the five draws are equally likely, 60 hits miss a given one with a chance of 0.8 to the
    // power 60, about 1.5 in a million, so the final check on all outcomes is steady without a
    // fixed seed.
    for (int hit = 0; hit < 60; ++hit) {
        // The value 0.25 is neither the 0.666 of a shown hole nor the 0 of a cleared one, so an
        // untouched hole can be told from both. It is set again before every hit to wipe out the
        // previous result.
        for (int h : set) glass->setHoleStrength(h, 0.25f);
        glass->setHoleStrength(1, 0.5f);
        gsh->bloodHitEffectManager();
        EXPECT_EQ(glass->holeStrength(1), 0.5f) << "holes outside the set are never touched";
        int shown = 0;
        int cleared = 0;
        for (int h : set) {
            if (glass->holeStrength(h) == 0.666f) shown = h;
            cleared += glass->holeStrength(h) == 0.0f;
        }
        // shown is still 0 when no hole of the set has the strength 0.666. No real hole in the set
        // has that number, so 0 can stand for the draw without a hole.
        if (shown == 0) {
            for (int h : set)
                EXPECT_EQ(glass->holeStrength(h), 0.25f) << "draw 0 leaves every hole as it was";
        } else {
            EXPECT_EQ(cleared, 4);
        }
        outcomes.insert(shown);
    }
    // Hole 2 is missing on purpose: it belongs to the set and is cleared with the others, but no
    // draw shows it.
    EXPECT_EQ(outcomes, (std::set<int>{0, 7, 9, 10, 12})) << "each of the five draws comes up";
}

TEST_F(GameplayController, SurvivalShowsNoBloodHit) {
    build({Mode::Survival, 1});
    gsh->bloodHitEffectManager();
    EXPECT_FALSE(blood->enabled());
    EXPECT_FALSE(glass->enabled());
}

// ---- late step ------------------------------------------------------------------------------------------

TEST_F(GameplayController, DesignerSwitchesOpenTheirOutcomeOnTheNextLateStep) {
    for (bool completing : {true, false}) {
        SCOPED_TRACE(completing ? "complete" : "fail");
        build();
        (completing ? gsh->level_complete_test : gsh->level_fail_test) = true;
        // Setting the switch does nothing by itself; the controller looks at it during the frame
        // that follows.
        EXPECT_FALSE(gsh->level_complete_or_fail_event);
        frames(1);
        // The controller lowers the switch once it has acted on it, so a later frame does not open
        // the outcome again.
        EXPECT_FALSE(gsh->level_complete_test);
        EXPECT_FALSE(gsh->level_fail_test);
        EXPECT_TRUE(gsh->level_complete_or_fail_event);
        const auto sent = traced("analytics");
        // The last record is the one to check, since the level start and, in the second round, the
        // first case have sent records before it.
        EXPECT_EQ(sent.back(),
                  completing ? "level_completed_Compaign_Mode__1" : "level_failed_Compaign_Mode__1");
        engine.destroy(root);
        frames(1);
    }
}

TEST_F(GameplayController, TheBackKeyPausesOverAnyDialogEachTimeItGoesDown) {
    build();
    frames(1);
    input->pressBack();
    frames(1);
    EXPECT_TRUE(pause->activeSelf());
    EXPECT_TRUE(hudHidden());
    frames(1);  // down for one frame only: no second pause

    gsh->level_complete_dailoug();
    ASSERT_TRUE(complete->activeSelf());
    input->pressBack();
    frames(1);
    // The test does not close the pause dialog after the first press, so its being active proves
    // little here. The count of two interstitial messages below is what shows that the second
    // press paused again.
    EXPECT_TRUE(pause->activeSelf());
    EXPECT_TRUE(complete->activeSelf());
    // 40 frames, about 0.67 s, leave room for the message to be logged some time after the pause.
    // A third message would mean that the idle frame above had paused as well.
    frames(40);
    EXPECT_EQ(logsContaining("Interstitial Call Sent Now Show Ad = Pause Interstitial"), 2);
}

TEST_F(GameplayController, LosingTheWindowPausesOnceAndComingBackStaysPaused) {
    build();
    frames(1);
    engine.setApplicationPaused(true);
    // Checked without running a frame: the pause has to take effect inside the call, as a game
    // that has lost its window may get no further frames.
    EXPECT_TRUE(pause->activeSelf());
    EXPECT_TRUE(hudHidden());
    engine.setApplicationPaused(false);
    EXPECT_TRUE(pause->activeSelf());   // the player presses resume
    engine.setApplicationPaused(true);  // already paused: no second pause, no second interstitial
    frames(40);
    EXPECT_EQ(logsContaining("Interstitial Call Sent Now Show Ad = Pause Interstitial"), 1);
}

// ---- other
// --------------------------------------------------------------------------------------------------

TEST_F(GameplayController, StartingYawIsTheSpawnPointsOutsideSurvival) {
    prefs().setInt(MyGameConstants::currentLevel, 2);
    build();
    Entity& spawn = child("Spawn", levels[2]);
    spawn.setEulerAngles({0, 135, 0});
    handler(2).playerSpawnPosition = &spawn;
    // The scene was built without a spawn point on the handler, so this also shows that the yaw is
    // read on each call and not kept from creation.
    EXPECT_NEAR(gsh->GetYRotation(), 135.0f, 1e-3f);
    levels[2]->setEulerAngles({0, 90, 0});  // the spawn point's world yaw counts
    // Turning the level by 90 degrees adds to the spawn point's own 135, giving 225; a local yaw
    // would still read 135.
    EXPECT_NEAR(gsh->GetYRotation(), 225.0f, 1e-3f);
    handler(2).playerSpawnPosition = nullptr;
    // Without a spawn point the yaw falls back to exactly 0, the same answer as in survival or for
    // a missing level.
    EXPECT_EQ(gsh->GetYRotation(), 0.0f);
}

TEST_F(GameplayController, NoDropAbleWeaponHidesTheLevelsWeapon) {
    build();
    // child() makes the weapon active by default, so finding it inactive at the end is the
    // controller's doing.
    Entity& weapon = child("Weapon", levels[1]);
    engine.spawn(weapon);
    handler(1).noSpawnAbleWeapon = &weapon;
    gsh->noDropAbleWeapon();
    EXPECT_FALSE(weapon.activeSelf());
}

}  // namespace
