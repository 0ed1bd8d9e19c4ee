// NPCs: the game's death rules by mode, level number, name and faction; what dying does to the NPC
// itself (registry, death event, AI, markers, body removal); and how NPCs choose whom to fight.
#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "platform/describe.h"

using namespace fwtest;

namespace {

// Counts the calls a death event binding makes.
class DeathCounter : public cf::Behaviour {
  public:
    CF_COMPONENT(DeathCounter);
    int calls = 0;
    void count() { ++calls; }
    void describe(cf::Describer& d) override {
        Behaviour::describe(d);
        // The event binding in the dead-NPC test calls this method by the string "count", so the
        // name given here and the one stored in that binding have to match.
        d.op("count", &DeathCounter::count);
    }
};

// Each case gets a fresh world in which one victim dies while a rifleman, a captain and the
// general stand by. The counters, hunt flags and HUD are checked at once, with no frame in
// between. The two dialogs are checked later, because they open after a delay.
TEST(FrameworkNpcDeath, TheGameRulesFollowModeLevelNameAndFaction) {
    struct Case {
        const char* name;
        Mode mode;
        int level;
        const char* npc;
        int faction;
        bool counted;  // callEnemyDeath_Handler: one target fewer
        bool wave;     // callEnemyDeathWaveHandler: one fewer in the current wave
        bool fails;    // the fail dialog 2 s later
        bool wins;     // the complete dialog 2 s later
        bool hunt;     // the other non-captains hunt and the general gets his new route
    };
    // Rows often differ in one input, so a failure points at one condition. Take levels 8 and 9
    // with a captain of faction 0: the first wins, the second changes nothing. Likewise faction 1
    // is a wave death on level 20 but a failure on level 9.
    const Case cases[] = {
        {"missions: every death counts", Mode::Missions, 5, "Soldier", 0, true, false, false, false, false},
        {"missions: an ally's death is no kill", Mode::Missions, 9, "Soldier", 1, false, false, false, false,
         false},
        {"missions: captain only counts", Mode::Missions, 8, "Captain", 0, true, false, false, false, false},
        {"levels 5: wave count", Mode::Levels, 5, "Soldier", 0, false, true, false, false, false},
        {"levels 21: wave count", Mode::Levels, 21, "Soldier", 0, false, true, false, false, false},
        {"levels 5: Allies spare the wave", Mode::Levels, 5, "Allies Medic", 0, false, false, false, false,
         false},
        {"levels 20: faction 1 is only a wave death", Mode::Levels, 20, "Soldier", 1, false, true, false,
         false, false},
        {"levels 9: faction 1 fails", Mode::Levels, 9, "Hostage", 1, false, false, true, false, false},
        {"levels 13: faction 1 fails", Mode::Levels, 13, "Allies Scout", 1, false, false, true, false, false},
        {"levels 22: faction 0 is nothing", Mode::Levels, 22, "Soldier", 0, false, false, false, false,
         false},
        {"survival 22: faction 1 fails", Mode::Survival, 22, "Soldier", 1, false, false, true, false, false},
        {"levels 9: a captain there is no win", Mode::Levels, 9, "Captain", 0, false, false, false, false,
         false},
        {"levels 8: the captain wins", Mode::Levels, 8, "Enemy Captain", 0, false, false, false, true, false},
        {"levels 23: the captain wins", Mode::Levels, 23, "Captain", 2, false, false, false, true, false},
        {"survival 8: no captain rule", Mode::Survival, 8, "Captain", 0, false, false, false, false, false},
        {"levels 8: a soldier sets the rest hunting", Mode::Levels, 8, "Soldier", 0, false, false, false,
         false, true},
        {"levels 14: a soldier sets the rest hunting", Mode::Levels, 14, "Soldier", 0, false, false, false,
         false, true},
        {"levels 12: no hunting rule", Mode::Levels, 12, "Soldier", 0, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.buildController(c.mode, c.level);
        w.start();
        AI& victim = w.npc(c.npc, c.faction);
        AI& rifleman = w.npc("Rifleman", 0, {5, 0, 10});
        AI& captain = w.npc("Guard Captain", 0, {-5, 0, 10});
        AI& general = w.npc("General", 0, {0, 0, 20});
        // The general starts on patrol so that the hunt has a flag to clear. With false here, the
        // check of walkOnPatrol below would fail for the rows without a hunt.
        general.walkOnPatrol = true;
        cf::Entity& routeHolder = w.child("GeneralRoute", w.controllerRoot);
        auto& route = routeHolder.add<WaypointGroup>();
        w.handler(c.level)->generalNPC = &general;
        w.handler(c.level)->generalWaypoint = &route;
        w.frame();
        // Victim, rifleman, captain and general must all be registered before the kill, or the
        // hunt checks would say nothing about the death rule.
        ASSERT_EQ(w.registry->Npcs.size(), 4u);

        // One hit of 150 exceeds the 100 hit points an NPC starts with, so this single call runs
        // the whole death path.
        victim.CharacterDamageComponent->ApplyDamage(150, {0, 0, 1}, {0, 1, 0}, cf::EntityRef(), true, false,
                                                     nullptr, 0);

        // The total starts at 10 and the current wave at 5. A counted kill leaves 9 and 5, a wave
        // kill 10 and 4, and the other rows leave both alone.
        EXPECT_EQ(w.handler(c.level)->totalEnemies, c.counted ? 9 : 10);
        EXPECT_EQ(w.waves(c.level)->firstWaveNumberToBeSpawned, c.wave ? 4 : 5);
        EXPECT_EQ(rifleman.huntPlayer, c.hunt);
        EXPECT_EQ(general.huntPlayer, c.hunt);
        EXPECT_FALSE(captain.huntPlayer) << "captains never join the hunt";
        EXPECT_EQ(general.waypointGroup.get() == &route, c.hunt);
        EXPECT_EQ(general.walkOnPatrol, !c.hunt);
        EXPECT_EQ(w.gp1->activeSelf(), !(c.fails || c.wins)) << "a delayed outcome hides the HUD at once";

        // The two runs bracket the 2 s delay: at 1.8 s neither dialog may show, at 2.2 s exactly
        // the expected one does.
        w.runSeconds(1.8);
        EXPECT_FALSE(w.levelFail->activeSelf());
        EXPECT_FALSE(w.levelComplete->activeSelf());
        w.runSeconds(0.4);
        EXPECT_EQ(w.levelFail->activeSelf(), c.fails);
        EXPECT_EQ(w.levelComplete->activeSelf(), c.wins);
    }
}

// Follows one NPC from a wound through its death to the removal of the body, and checks that the
// effects of dying happen a single time.
TEST(FrameworkNpcDeath, ADeadNpcLeavesTheRegistryFallsAndIsRemovedLater) {
    World w;
    w.buildController(Mode::Missions, 3);
    w.start();
    AI& ai = w.npc("Soldier", 0);
    CharacterDamage& cd = *ai.CharacterDamageComponent;
    auto& counter = w.child("Counter", w.controllerRoot).add<DeathCounter>();
    w.engine.spawn(counter.entity());
    // A binding holds the component to call, the name of the operation and an optional argument,
    // left out here because count() takes none.
    cd.onDie.list.push_back({cf::Ref<cf::Component>(&counter), "count", std::nullopt});
    cf::Entity& minimap = w.child("Minimap", &ai.entity());
    cf::Entity& objective = w.child("Objective", &ai.entity());
    cd.minimapMarker = &minimap;
    cd.objectiveMarker = &objective;
    cd.bodyRemovalTime = 3;
    w.frame();
    ASSERT_EQ(w.registry->Npcs.size(), 1u);

    // The first 60 leaves 40 of 100 hit points, so the NPC must stay alive and enabled. The second
    // takes it to -20 and kills.
    cd.ApplyDamage(60, {0, 0, 1}, {}, cf::EntityRef(), true, false, nullptr, 0);
    EXPECT_FALSE(cd.dead());
    EXPECT_TRUE(ai.enabled());
    cd.ApplyDamage(60, {0, 0, 1}, {}, cf::EntityRef(), true, false, nullptr, 0);
    EXPECT_TRUE(cd.dead());
    EXPECT_TRUE(w.registry->Npcs.empty());
    EXPECT_FALSE(ai.enabled()) << "the body parts' relay tells the dead by their AI being off";
    EXPECT_FALSE(minimap.activeSelf());
    EXPECT_FALSE(objective.activeSelf());
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(w.handler(3)->totalEnemies, 9);

    // Hits on the body and a second death call count nothing more.
    cd.ApplyDamage(60, {0, 0, 1}, {}, cf::EntityRef(), true, false, nullptr, 0);
    // Calling Die() directly bypasses the damage path, so the guard against dying twice has to
    // hold here as well as in ApplyDamage.
    cd.Die();
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(w.handler(3)->totalEnemies, 9);

    // The reference turns false once the entity is gone. From then on ai and cd dangle, so the
    // last check uses only this reference.
    const cf::EntityRef corpse(&ai.entity());
    // The removal time is 3 s. The body must still be there after 2.5 s and be gone after 3.5 s.
    w.runSeconds(2.5);
    EXPECT_TRUE(corpse);
    w.runSeconds(1);
    EXPECT_FALSE(corpse) << "the body goes after its removal time";
}

// Plain subtraction would let these values do harm: -50 would heal to 150, minus infinity would
// give endless health, and NaN would stick, since no comparison with it is true and the NPC could
// never die.
TEST(FrameworkNpcDeath, BadDamageValuesAreIgnored) {
    World w;
    w.buildController(Mode::Missions, 3);
    w.start();
    AI& ai = w.npc("Soldier", 0);
    CharacterDamage& cd = *ai.CharacterDamageComponent;
    for (float bad : {-50.0f, 0.0f, std::nanf(""), -INFINITY}) {
        cd.ApplyDamage(bad, {0, 0, 1}, {}, cf::EntityRef(), true, false, nullptr, 0);
    }
    // The comparison is exact on purpose: an ignored hit leaves the value untouched, so there is
    // no rounding to allow for.
    EXPECT_EQ(cd.hitPoints, 100.0f);
    EXPECT_FALSE(cd.dead());
}

TEST(FrameworkNpcBehaviour, NpcsFightTheOtherFactionAndSpareTheirOwn) {
    World w;
    w.buildController(Mode::Levels, 3);
    w.buildPlayer(1000);
    w.start();
    AI& enemy = w.npc("Soldier", 0, {0, 0, 8});
    AI& ally = w.npc("Allies Rifleman", 1, {0, 0, -6});  // the player stands nearer to the enemies
    AI& friendOfEnemy = w.npc("Soldier B", 0, {-3, 0, 8});
    // Full accuracy makes hits dependable, while 1 damage against 1000 hit points keeps all three
    // alive for the whole run. A death would change the targets that are checked at the end.
    for (AI* a : {&enemy, &ally, &friendOfEnemy}) {
        a->accuracy = 1;
        a->shotDamage = 1;
        a->fireRate = 0.5f;
        a->CharacterDamageComponent->hitPoints = 1000;
    }
    w.runSeconds(3);

    EXPECT_LT(w.player->hitPoints, 1000.0f) << "enemies shoot the player";
    // The ally may pick either enemy, so the loss is summed over both: 2000 is their joint
    // starting health.
    const float enemiesHurt = 2000.0f - enemy.CharacterDamageComponent->hitPoints -
                              friendOfEnemy.CharacterDamageComponent->hitPoints;
    EXPECT_GT(enemiesHurt, 0.0f) << "the ally shoots back";
    EXPECT_NE(enemy.target.get(), &friendOfEnemy.entity());
    EXPECT_NE(friendOfEnemy.target.get(), &enemy.entity());
    EXPECT_NE(ally.target.get(), &w.player->entity());
}

// Two NPCs stand equally far down the z axis and differ in huntPlayer, so any approach by the
// second comes from that flag and not from having seen the player.
TEST(FrameworkNpcBehaviour, HuntersComeForThePlayerFromOutOfSight) {
    World w;
    w.buildController(Mode::Levels, 3);
    w.buildPlayer(1000);
    w.start();
    AI& idle = w.npc("Soldier", 0, {0, 0, 100});
    AI& hunter = w.npc("Soldier B", 0, {10, 0, 100});
    hunter.huntPlayer = true;
    w.runSeconds(2);
    EXPECT_NEAR(idle.entity().position().z, 100.0f, 1e-3) << "out of sight range, nobody knows he is there";
    // The hunter has to cover more than 5 m in 2 s. The bound is loose because only the approach
    // matters here, not the exact speed.
    EXPECT_LT(hunter.entity().position().z, 95.0f);
    EXPECT_EQ(hunter.target.get(), &w.player->entity());
}

// Three NPCs share one route from x = 0 to x = 4. One patrols, one keeps the default walkOnPatrol,
// and one has its AI disabled.
TEST(FrameworkNpcBehaviour, RoutesLoopOnPatrolAndEndOtherwisePausedNpcsStand) {
    World w;
    w.buildController(Mode::Levels, 3);
    w.start();
    cf::Entity& holder = w.child("Route", w.controllerRoot);
    auto& route = holder.add<WaypointGroup>();
    w.child("P0", &holder).setPosition({0, 0, 0});
    w.child("P1", &holder).setPosition({4, 0, 0});
    w.engine.spawn(holder);

    AI& patrol = w.npc("Patroller", 0, {0, 0, 0});
    patrol.waypointGroup = &route;
    patrol.walkOnPatrol = true;
    AI& walker = w.npc("Walker", 0, {0, 0, 0});
    walker.waypointGroup = &route;
    AI& paused = w.npc("Paused", 0, {0, 0, 0});
    paused.waypointGroup = &route;
    paused.walkOnPatrol = true;
    // This NPC has the same route and patrol flag as the first, so only the disabled AI can keep
    // it at its start.
    paused.setEnabled(false);

    w.runSeconds(1.0);  // 2 m/s along the first leg
    EXPECT_NEAR(patrol.entity().position().x, 2.0f, 0.3f);
    EXPECT_NEAR(walker.entity().position().x, 2.0f, 0.3f);
    // After 3 s at 2 m/s an NPC has had time for 6 m. The patrol has gone 4 m out and about 2 m
    // back, near x = 2, while the walker has stopped near x = 4.
    w.runSeconds(2.0);
    EXPECT_LT(patrol.entity().position().x, 2.5f) << "the patrol turned back to the first point";
    EXPECT_NEAR(walker.entity().position().x, 4.0f, 0.6f) << "a plain route ends at its last point";
    EXPECT_EQ(paused.entity().position().x, 0.0f);
}

}  // namespace
