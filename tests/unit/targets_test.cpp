// Level targets, enemies and allies: allies created at the level start with the escort-level rules and one
// shared route, the AI pause at start, waking the enemy groups, and the bomb's completion on its own
// (inactive level, timer panel). The end step by number and mode is played on the gameplay fixture
// (tests/scenarios/gameplay/targets_*.scn).
//
// A level scene built in code: the controller is inactive with its fields set by hand and published in
// gsh, so what runs is the level handler's own work and the framework's NPCs.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/AI.h"
#include "framework/CharacterDamage.h"
#include "framework/NPCRegistry.h"
#include "framework/WaypointGroup.h"
#include "level/Gameplay_Script_Handler.h"
#include "level/Level_EventHandler.h"
#include "level/TimeScript.h"
#include "platform/describe.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/trace.h"
#include "platform/ui.h"

using namespace cf;

namespace {

// TargetsRig builds an inactive level with its handler, a test fills in the handler's lists, and
// startLevel activates the level so the handler's timed start begins. One second later the
// player's placement creates the allies and starts the AI pause, so tests step frames to just
// before and just after such moments. Results are read from the entities, the handler's fields and
// the log records. Every field a test needs has to be set before startLevel or the call that uses
// it.
constexpr double kDt = 1.0 / 60.0;

// An ally template: an NPC that follows the player with 100 hit points and, optionally, its own route.
class AllyTemplate : public Template {
  public:
    AllyTemplate(std::string name, Ref<WaypointGroup> route) : name_(std::move(name)), route_(route) {}
    const std::string& templateName() const override { return name_; }
    // Each call creates a new entity under the template's name, which is how TargetsRig::ally
    // finds it again at the root.
    Entity* build(Engine& engine, Entity* parent) const override {
        Entity& root = engine.createEntity(name_, parent);
        AI& ai = root.add<AI>();
        // Following with 100 hit points is the opposite of the escort rule, standing with 200, so
        // a test can tell whether the handler changed the ally.
        ai.followPlayer = true;
        ai.factionNum = 1;
        ai.waypointGroup = route_;
        root.add<CharacterDamage>().hitPoints = 100;
        return &root;
    }

  private:
    std::string name_;
    Ref<WaypointGroup> route_;
};

// The engine owns the entities and components; the pointers here are plain views that hold while
// it lives. The trace is declared first and so outlasts the engine.
struct TargetsRig {
    Trace trace{"", true};
    Engine engine;
    Gameplay_Script_Handler* gsh = nullptr;
    NPCRegistry* registry = nullptr;
    Entity* levelComplete = nullptr;
    Entity* gp1 = nullptr;
    Entity* level = nullptr;
    Level_EventHandler* handler = nullptr;
    Entity* player = nullptr;
    std::vector<WaypointGroup*> routes;  // the level's wayPoints
    WaypointGroup* templateRoute = nullptr;

    explicit TargetsRig(int levelNumber, bool missions = false) {
        setLogToStderr(false);
        // Each rig brings its own store, so nothing saved in one test reaches the next.
        engine.addSystem<PrefsSystem>(std::filesystem::path());
        // The fog density lives on the device and not in the rig, so it is reset here and again in
        // the destructor.
        device().fogDensity = 0;

        Entity& controller = engine.createEntity("Controller");
        controller.setActive(false);
        gsh = &controller.add<Gameplay_Script_Handler>();
        // The controller is inactive and never starts, so the level number and the mode have to be
        // written directly.
        gsh->selectedLevel_Prefs = levelNumber;
        gsh->isInStoryMode = missions;
        Entity& hud = engine.createEntity("Hud");
        gp1 = &engine.createEntity("GP1", &hud);
        gsh->gp_1 = gp1;
        gsh->joystick = &engine.createEntity("Joystick", gp1);
        gsh->sprintButton = &engine.createEntity("Sprint", gp1);
        gsh->granade = &engine.createEntity("Grenade", &hud);
        gsh->TargetsKilled = &engine.createEntity("Kills", &hud).add<Text>();
        levelComplete = &engine.createEntity("LevelComplete", &hud);
        levelComplete->setActive(false);
        gsh->level_complete = levelComplete;
        Entity& sun = engine.createEntity("Sun");
        sun.add<Light>();
        gsh->directionalLight = &sun;

        Entity& npcs = engine.createEntity("NPCRegistry");
        registry = &npcs.add<NPCRegistry>();

        Entity& rig = engine.createEntity("PlayerRig");
        rig.setActive(false);
        player = &engine.createEntity("Player", &rig);

        Entity& routeRoot = engine.createEntity("Routes");
        for (int i = 0; i < 5; ++i) {
            routes.push_back(
                &engine.createEntity("Route" + std::to_string(i), &routeRoot).add<WaypointGroup>());
        }
        // A route that is not in routes, so an ally that kept its template's route can't be
        // mistaken for one that was given entry 0 to 4.
        templateRoute = &engine.createEntity("TemplateRoute", &routeRoot).add<WaypointGroup>();

        level = &engine.createEntity("Level");
        // The level stays inactive so that a test can finish the handler's lists before its start
        // reads them.
        level->setActive(false);
        handler = &level->add<Level_EventHandler>();
        handler->fpsPlayer = player;
        handler->playerSpawnPosition = &engine.createEntity("Spawn", level);
        handler->npcReg = registry;
        handler->totalEnemies = 3;  // targets standing: the end step stays out of the way
        handler->RemainingNoEnemies = 3;

        for (Entity* root : {&controller, &hud, &sun, &npcs, &rig, &routeRoot, level}) engine.spawn(*root);
        // An inactive controller does not publish itself, so the static reference is set by hand,
        // before any test can start the level.
        Gameplay_Script_Handler::gsh = gsh;
    }
    ~TargetsRig() {
        // The static references outlive the rig. They are cleared in the destructor's body, which
        // runs before the engine member is destroyed, so they don't carry over to the next rig.
        Gameplay_Script_Handler::gsh.reset();
        Level_EventHandler::level_Handler_Script.reset();
        device().fogDensity = 0;
        setLogToStderr(true);
    }

    // Ally i: a spawn point below the level at (i, 0, 5) facing 30 i degrees, and its template.
    void addAlly(int i, bool withSpawnPoint = true, bool withTemplate = true) {
        // A missing point is still added as an empty entry, because spawn point i and template i
        // belong together by position.
        Entity* point = nullptr;
        if (withSpawnPoint) {
            point = &engine.createEntity("AllySpawn" + std::to_string(i), level);
            point->setLocalPosition({float(i), 0, 5});
            point->setLocalEulerAngles({0, 30.0f * float(i), 0});
        }
        handler->alliesSpawningArea.push_back(point);
        // Nothing is added for a missing template, so the templates of later allies would move
        // down one place. Leave it out for the last ally only.
        if (withTemplate) {
            handler->allies.push_back(
                TemplateRef{std::make_shared<AllyTemplate>("Ally" + std::to_string(i), templateRoute)});
        }
    }
    void useRoutes(size_t count) {
        // The count may be at most 5, the number of routes built. It is also the first index that
        // wayPoints does not have.
        handler->wayPoints.assign(routes.begin(), routes.begin() + long(count));
        // One entry is enough: the allies are given routes only when this list is not empty.
        handler->alliesWayPoints = {routes[0]};
    }

    // Scene objects added by a test after the rig was brought to life.
    Entity& spawnRoot(const std::string& name, bool active) {
        Entity& e = engine.createEntity(name);
        e.setActive(active);
        engine.spawn(e);
        return e;
    }
    void startLevel() { level->setActive(true); }
    void run(double seconds) {
        // Rounding keeps the frame count exact where the division falls just short: 0.9 s is 54
        // frames and 1.1 s is 66.
        for (long i = std::lround(seconds / kDt); i > 0; --i) engine.frame(kDt);
    }
    // Gives null both before the ally is created and when it was skipped, so tests also use it to
    // show absence.
    AI* ally(int i) const {
        Entity* e = engine.find("/Ally" + std::to_string(i));
        return e ? e->get<AI>() : nullptr;
    }
    int logsContaining(const std::string& part) const {
        return int(std::count_if(trace.records().begin(), trace.records().end(), [&](const TraceRecord& r) {
            return r.kind == "log" && r.name.find(part) != std::string::npos;
        }));
    }
};

// ---- allies ---------------------------------------------------------------------------------------------

TEST(TargetsAllies, CreatedAtTheLevelStartWhereTheirSpawnPointsStand) {
    // Escort levels keep their allies in place with 200 hit points; elsewhere they follow with their own.
    for (int n : {9, 12, 15, 22, 23, 7, 10, 24}) {
        // Both modes are run because the escort rule goes by the level number alone.
        for (bool missions : {false, true}) {
            SCOPED_TRACE(fmt::format("{} {}", missions ? "mission" : "level", n));
            const bool escort = n == 9 || n == 12 || n == 15 || n == 22 || n == 23;
            TargetsRig r(n, missions);
            r.addAlly(0);
            r.addAlly(1);
            r.startLevel();
            r.run(0.9);
            EXPECT_EQ(r.ally(0), nullptr) << "allies come with the player's placement, after 1 s";
            // Now 1.1 s after the start, past the placement at 1 s.
            r.run(0.2);
            EXPECT_EQ(r.handler->alliesSpawned, 2);
            for (int i : {0, 1}) {
                AI* ai = r.ally(i);
                ASSERT_NE(ai, nullptr) << "ally " << i;
                EXPECT_EQ(ai->followPlayer, !escort) << "ally " << i;
                EXPECT_FLOAT_EQ(ai->entity().get<CharacterDamage>()->hitPoints, escort ? 200.0f : 100.0f);
                // The pose is compared with the spawn point itself: ally 1 stands at (1, 0, 5) and
                // faces 30 degrees.
                const Entity& point = *r.handler->alliesSpawningArea[size_t(i)];
                EXPECT_LT(glm::length(ai->entity().position() - point.position()), 1e-4f);
                EXPECT_NEAR(ai->entity().yaw(), point.yaw(), 1e-3f);
            }
        }
    }
}

// The index is the number of allies spawned and not the ally's own: with three allies, allies 0, 1
// and 2 all get routes[3].
TEST(TargetsAllies, EveryAllyGetsTheRouteAtTheSpawnCount) {
    TargetsRig r(7);
    for (int i = 0; i < 3; ++i) r.addAlly(i);
    // Entry 3 needs at least four routes.
    r.useRoutes(5);
    r.startLevel();
    r.run(1.1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(r.ally(i), nullptr);
        EXPECT_EQ(r.ally(i)->waypointGroup.get(), r.routes[3])
            << "ally " << i << " gets entry 3 of wayPoints";
    }
}

TEST(TargetsAllies, ARouteIndexPastTheEndLeavesTheRoutesAndLogsOnce) {
    // Three routes is the nearest miss, with 2 as the last index; one route is far short. Both
    // must end the same way.
    for (size_t routes : {size_t(3), size_t(1)}) {
        SCOPED_TRACE(std::to_string(routes) + " routes");
        TargetsRig r(7);
        for (int i = 0; i < 3; ++i) r.addAlly(i);
        r.useRoutes(routes);
        r.startLevel();
        r.run(1.1);
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(r.ally(i), nullptr);
            // The ally keeps the route its template was built with instead of being left without
            // one.
            EXPECT_EQ(r.ally(i)->waypointGroup.get(), r.templateRoute) << "ally " << i;
        }
        // All three allies meet the same missing entry, yet it is logged once for the group.
        EXPECT_EQ(r.logsContaining("wayPoints has no entry 3"), 1);
    }
}

TEST(TargetsAllies, WithoutAllyRoutesTheTemplatesRoutesStay) {
    TargetsRig r(7);
    for (int i = 0; i < 3; ++i) r.addAlly(i);
    r.useRoutes(5);
    // wayPoints still has its entry 3, so the empty alliesWayPoints is the only reason to leave
    // the routes alone.
    r.handler->alliesWayPoints.clear();
    r.startLevel();
    r.run(1.1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.ally(i)->waypointGroup.get(), r.templateRoute);
    // Having no ally routes is a valid setup and is not logged, unlike an index past the end.
    EXPECT_EQ(r.logsContaining("wayPoints"), 0);
}

TEST(TargetsAllies, AnAllyWithoutSpawnPointOrTemplateIsSkippedAlone) {
    // Level 9 is an escort level, so the one ally that is created must show 200 hit points.
    TargetsRig r(9);
    r.addAlly(0);
    r.addAlly(1, /*withSpawnPoint=*/false);
    r.addAlly(2, true, /*withTemplate=*/false);  // allies is one entry short
    r.startLevel();
    r.run(1.1);
    // The counter moves on for skipped allies too: three spawn points were handled, though one
    // ally exists.
    EXPECT_EQ(r.handler->alliesSpawned, 3);
    ASSERT_NE(r.ally(0), nullptr);
    EXPECT_FLOAT_EQ(r.ally(0)->entity().get<CharacterDamage>()->hitPoints, 200);
    EXPECT_EQ(r.ally(1), nullptr);
    EXPECT_EQ(r.logsContaining("ally 1 has no spawn point"), 1);
    EXPECT_EQ(r.logsContaining("ally 2 has no template"), 1);

    r.handler->spawnAlliesNPC();  // all spawn points are used up
    // Counting under every root would also catch an ally created twice, which a search by name
    // could miss.
    std::vector<AI*> all;
    for (Entity* root : r.engine.roots()) root->getAllInChildren<AI>(all, true);
    EXPECT_EQ(all.size(), 1u);
}

// ---- the AI pause at start ------------------------------------------------------------------------------

TEST(TargetsAiPause, RegisteredNpcsStopAfterOneAndAHalfSecondsForFour) {
    TargetsRig r(7);
    // A single route is enough to make the level pause its NPCs; no allies are needed.
    r.useRoutes(1);
    std::vector<AI*> npcs;
    for (int i = 0; i < 3; ++i) {
        Entity& e = r.engine.createEntity("Enemy" + std::to_string(i));
        e.setLocalPosition({float(i) * 3, 0, 20});
        npcs.push_back(&e.add<AI>());
        // The killed NPC is still read through its pointer after its death, so its body has to
        // remain.
        e.add<CharacterDamage>().bodyRemovalTime = -1;
        r.engine.spawn(e);
    }
    // Spawning enters an NPC in the registry, and the pause reaches only registered ones. Without
    // this check the rest could fail for the wrong reason.
    ASSERT_EQ(r.registry->Npcs.size(), 3u);
    auto enabled = [&] {
        std::vector<bool> out;
        for (AI* ai : npcs) out.push_back(ai->enabled());
        return out;
    };

    r.startLevel();  // the pause is started with the player's placement, 1 s in
    // Placement at 1 s plus 1.5 s puts the pause at 2.5 s, and four more seconds end it at 6.5 s.
    // The checks at 2.3 and 2.7 s enclose the start, those at 6.3 and 6.7 s the end.
    r.run(2.3);
    EXPECT_EQ(enabled(), std::vector<bool>(3, true));
    r.run(0.4);
    EXPECT_EQ(enabled(), std::vector<bool>(3, false));

    // Killed while paused: it leaves the registry and is not woken with the others.
    npcs[1]->entity().get<CharacterDamage>()->ApplyDamage(500, {0, 0, 1}, {0, 0, 0}, EntityRef(), true, false,
                                                          {}, 0);
    r.run(3.6);
    EXPECT_EQ(enabled(), std::vector<bool>(3, false));
    r.run(0.4);
    // The middle NPC was killed at 2.7 s. Waking it would set a dead enemy's AI running again.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true}));
}

TEST(TargetsAiPause, ALevelWithoutRoutesDoesNotPause) {
    TargetsRig r(7);
    Entity& e = r.engine.createEntity("Enemy");
    AI& ai = e.add<AI>();
    r.engine.spawn(e);
    r.startLevel();
    // Samples every half second up to 4 s. A pause would begin at 2.5 s and last four seconds, so
    // several samples would fall inside it.
    for (int i = 0; i < 8; ++i) {
        r.run(0.5);
        EXPECT_TRUE(ai.enabled()) << "at " << (i + 1) * 0.5 << " s";
    }
}

// ---- enemies --------------------------------------------------------------------------------------------

TEST(TargetsEnemies, EnableEnemiesWakesEveryGroupAndSkipsEmptyEntries) {
    TargetsRig r(7);
    Entity& a = r.spawnRoot("GroupA", false);
    Entity& b = r.spawnRoot("GroupB", false);
    // The empty entry stands between the groups, so a loop that ended at it would leave GroupB
    // asleep.
    r.handler->enemies = {&a, EntityRef(), &b};
    r.startLevel();
    // One frame of the started level shows that starting alone does not wake the groups.
    r.run(kDt);
    EXPECT_FALSE(a.activeInHierarchy());
    r.handler->enableEnemies();
    EXPECT_TRUE(a.activeInHierarchy());
    EXPECT_TRUE(b.activeInHierarchy());
}

// ---- the bomb's completion ------------------------------------------------------------------------------

TEST(TargetsBombCompletion, SwapsTheSceneryHidesTheTimerPanelAndCompletesThreeSecondsLater) {
    TargetsRig r(11);
    Entity& original = r.spawnRoot("Original", true);
    Entity& destroyed = r.spawnRoot("Destroyed", false);
    // The swap of scenery depends on this flag; filled lists alone do not cause it.
    r.handler->hasEndDestruction = true;
    r.handler->_originalStuff = {&original};
    r.handler->_destructiveStuff = {&destroyed};
    Entity& timer = r.engine.createEntity("Timer");
    Entity& panel = r.engine.createEntity("Panel", &timer);
    // The handler gets from the timer to its TimeScript, then to the text and the text's parent.
    // The text must therefore sit below the panel that is to be hidden.
    timer.add<TimeScript>().TimerText = &r.engine.createEntity("TimerText", &panel).add<Text>();
    r.engine.spawn(timer);
    r.handler->TimeHandler = &timer;
    r.startLevel();
    // Half a second past the placement, so the level's start is over when the targets are
    // completed.
    r.run(1.5);

    r.handler->CompletedAllTargets();
    EXPECT_TRUE(r.handler->onceUpdate);
    EXPECT_FALSE(original.activeSelf());
    EXPECT_TRUE(destroyed.activeSelf());
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_TRUE(timer.activeSelf()) << "only the panel of the timer text";
    EXPECT_FALSE(r.gp1->activeSelf()) << "the HUD buttons hide at once";
    // The level completes 3 s after the call, so 2.9 s is just before it and the next step, to 3.1
    // s, just after.
    r.run(2.9);
    EXPECT_FALSE(r.gsh->level_complete_or_fail_event);
    r.run(0.2);
    EXPECT_TRUE(r.gsh->level_complete_or_fail_event);
    EXPECT_TRUE(r.levelComplete->activeSelf());
}

TEST(TargetsBombCompletion, ATimerWithoutItsScriptIsSaidAndTheLevelStillCompletes) {
    TargetsRig r(11);
    Entity& timer = r.engine.createEntity("Timer");
    Entity& panel = r.engine.createEntity("Panel", &timer);
    r.engine.spawn(timer);
    // The handler is given an entity that has no TimeScript, so there is no text to lead it to a
    // panel.
    r.handler->TimeHandler = &panel;
    r.startLevel();
    r.run(1.5);
    r.handler->CompletedAllTargets();
    // Without the script nothing is hidden, not even the entity the handler was given.
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_EQ(r.logsContaining("no TimeScript with a TimerText"), 1);
    // The missing script must not stop the handler before it starts the three-second wait.
    r.run(3.1);
    EXPECT_TRUE(r.gsh->level_complete_or_fail_event);
}

TEST(TargetsBombCompletion, OnAnInactiveLevelOnlyTheSceneryChanges) {
    TargetsRig r(11);
    Entity& original = r.spawnRoot("Original", true);
    Entity& destroyed = r.spawnRoot("Destroyed", false);
    r.handler->hasEndDestruction = true;
    // The trailing empty entry has to be skipped for the swap to go through.
    r.handler->_originalStuff = {&original, EntityRef()};
    r.handler->_destructiveStuff = {&destroyed};

    r.handler->CompletedAllTargets();  // the level entity was never activated
    EXPECT_TRUE(r.handler->onceUpdate);
    EXPECT_FALSE(original.activeSelf());
    EXPECT_TRUE(destroyed.activeSelf());
    // Well past the 3 s wait: the delayed completion does not run for a level that is not active.
    r.run(4);
    EXPECT_FALSE(r.gsh->level_complete_or_fail_event);
}

TEST(TargetsBombCompletion, WithoutDestructionTheSceneryStays) {
    TargetsRig r(11);
    Entity& original = r.spawnRoot("Original", true);
    Entity& destroyed = r.spawnRoot("Destroyed", false);
    // Both lists are filled and hasEndDestruction is left at its default, so the flag alone keeps
    // the scenery as it is.
    r.handler->_originalStuff = {&original};
    r.handler->_destructiveStuff = {&destroyed};
    r.startLevel();
    // The call comes before the placement at 1 s, and the completion still arrives 3 s after the
    // call.
    r.run(0.5);
    r.handler->CompletedAllTargets();
    EXPECT_TRUE(original.activeSelf());
    EXPECT_FALSE(destroyed.activeSelf());
    r.run(3.1);
    EXPECT_TRUE(r.gsh->level_complete_or_fail_event);
}

}  // namespace
