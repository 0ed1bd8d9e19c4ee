// Explosive objects: a turret's health bar, its single detonation with the wreck and the kill it counts,
// the blast's damage by distance, the bomb's report after the blast, and fuses.
#include <gtest/gtest.h>

#include "framework/ExplosiveObject.h"
#include "framework_fixture.h"
#include "platform/describe.h"
#include "scripting/BombPlantedScript.h"

using namespace fwtest;

namespace {

// Sets off explosives in a small level and checks who is hurt, what is left behind and what the
// level records. A test builds the world, configures its explosives, spawns them, and then causes
// damage or lets a fuse run; the blast comes after damageDelay, so results are read once enough
// frames have passed. Level 2's handler holds the shared outcome: its enemy count starts at 10,
// and onceUpdate shows whether the level was completed. Entities that may be destroyed are watched
// through an EntityRef taken beforehand.
struct BlastWorld : World {
    void build() {
        buildController(Mode::Levels, 2);
        buildPlayer(100);
        bodyCollider();
        start();
    }
    // Returns the explosive unspawned, so a test can still change fields, add scripts or hang
    // children on it. The caller must spawn the entity afterwards.
    ExplosiveObject& explosive(const char* name, glm::vec3 at) {
        cf::Entity& e = engine.createEntity(name);
        e.setPosition(at);
        e.add<cf::BoxCollider>();
        auto& x = e.add<ExplosiveObject>();
        x.blastRadius = 10;
        x.explosionDamage = 100;
        x.damageDelay = 0.5f;
        return x;
    }
    // Unlike an explosive, this NPC is already spawned by npc(); the capsule gives the blast's
    // query a body to find.
    AI& bodyNpc(const char* name, glm::vec3 at) {
        AI& ai = npc(name, 0, at);
        auto& c = ai.entity().add<cf::CapsuleCollider>();
        c.center = {0, 1, 0};
        ai.accuracy = 0;  // harmless
        return ai;
    }
};

TEST(FrameworkExplosives, ATurretShowsItsHealthDetonatesOnceAndCountsOneKill) {
    BlastWorld w;
    w.build();
    ExplosiveObject& turret = w.explosive("Turret", {0, 0, 5});
    turret.isAntiAirTerrot = true;
    cf::Entity& model = w.child("Model", &turret.entity());
    cf::Entity& canvas = w.child("BarCanvas", &turret.entity());
    cf::Entity& frame = w.child("BarFrame", &canvas);
    auto& fill = w.child("BarFill", &frame).add<cf::Image>();
    turret.healthFiller = &fill;
    cf::Entity& wreck = w.child("Wreck", w.controllerRoot, false);
    turret.destructiveObj = &wreck;
    w.engine.spawn(turret.entity());
    w.frame();

    // 25 of damage leaves three quarters of the turret's health, and the bar shows that share as
    // its x scale.
    turret.ApplyDamage(25);
    EXPECT_FLOAT_EQ(fill.entity().localScale().x, 0.75f);
    // Two hits beyond the remaining 75 and a direct Detonate ask for three detonations before the
    // delay is over; the enemy count must still drop just once, from 10 to 9.
    turret.ApplyDamage(100);
    turret.ApplyDamage(100);
    cf::startSequence(turret, turret.Detonate());
    EXPECT_FALSE(turret.detonated) << "the blast waits for its delay";
    w.runSeconds(0.6);

    EXPECT_TRUE(turret.detonated);
    EXPECT_FALSE(model.activeSelf()) << "the model is hidden";
    EXPECT_FALSE(canvas.activeSelf()) << "the health bar's canvas goes";
    EXPECT_TRUE(wreck.activeSelf());
    EXPECT_EQ(wreck.position(), glm::vec3(0, 0, 5));
    EXPECT_EQ(w.handler(2)->totalEnemies, 9) << "one kill, however many fuses were lit";
    EXPECT_LT(w.player->hitPoints, 100.0f);
    // Gives any fuse still burning time to go off and count a second kill.
    w.runSeconds(1);
    EXPECT_EQ(w.handler(2)->totalEnemies, 9);
    EXPECT_TRUE(cf::EntityRef(&turret.entity())) << "a turret stays as its wreck";
}

TEST(FrameworkExplosives, TheBlastHurtsByDistanceAndReportsToTheBombAfterwards) {
    BlastWorld w;
    w.build();
    // The large reserve keeps the player alive, so the loss can be measured and the level can
    // complete.
    w.player->hitPoints = w.player->maximumHitPoints = 1000;
    ExplosiveObject& bomb = w.explosive("Bomb", {0, 0, 4});
    bomb.entity().add<BombPlantedScript>();
    AI& near = w.bodyNpc("Soldier Near", {0, 0, 5});
    AI& far = w.bodyNpc("Soldier Far", {0, 0, 30});
    w.engine.spawn(bomb.entity());
    w.frame();
    const cf::EntityRef bombRef(&bomb.entity());

    bomb.ApplyDamage(500);
    w.runSeconds(0.6);

    // The planted bomb's script completes the level: the player it reads after the blast is alive.
    EXPECT_TRUE(w.handler(2)->onceUpdate);
    EXPECT_LT(w.player->hitPoints, 1000.0f);
    EXPECT_GT(w.player->hitPoints, 900.0f) << "4 m from the centre of a 10 m blast takes part of 100";
    // The soldier starts with 100 and the player with 1000, so taking off 900 puts both on one
    // scale. A player left with 960 would count as 60, and the soldier 1 m from the bomb must then
    // have less than 60.
    EXPECT_LT(near.CharacterDamageComponent->hitPoints, w.player->hitPoints - 900.0f)
        << "nearer the centre hurts more";
    // This soldier stands 26 m from the bomb, well outside its 10 m radius.
    EXPECT_EQ(far.CharacterDamageComponent->hitPoints, 100.0f);
    EXPECT_EQ(w.handler(2)->totalEnemies, 10) << "only turrets count as kills";
    w.frame();
    EXPECT_FALSE(bombRef) << "a spent explosive is gone";
}

TEST(FrameworkExplosives, ABlastThatKillsThePlayerDoesNotCompleteTheLevel) {
    BlastWorld w;
    w.build();
    w.player->hitPoints = 20;  // the blast's 75 at 1 m leaves nothing, and no revive offer
    ExplosiveObject& bomb = w.explosive("Bomb", {0, 0, 1});
    bomb.entity().add<BombPlantedScript>();
    w.engine.spawn(bomb.entity());
    w.frame();
    bomb.ApplyDamage(500);
    w.runSeconds(0.6);
    EXPECT_LT(w.player->hitPoints, 1.0f);
    // The bomb carries the same script as in the previous test, so the player's death is what
    // keeps the flag unset.
    EXPECT_FALSE(w.handler(2)->onceUpdate);
}

TEST(FrameworkExplosives, AFuseGoesOffByItselfAndABlastCanSetOffAnother) {
    BlastWorld w;
    w.build();
    ExplosiveObject& grenade = w.explosive("Grenade", {0, 0, 20});
    grenade.detonateOnStart = true;
    grenade.damageDelay = 2;
    ExplosiveObject& barrel = w.explosive("Barrel", {2, 0, 20});
    // With so little health, the share of the grenade's damage that arrives from 2 m away is
    // enough to light the barrel.
    barrel.hitPoints = 10;
    w.engine.spawn(grenade.entity());
    w.engine.spawn(barrel.entity());
    const cf::EntityRef barrelRef(&barrel.entity());
    const cf::EntityRef grenadeRef(&grenade.entity());
    w.runSeconds(1.5);
    EXPECT_FALSE(grenade.detonated);
    w.runSeconds(0.6);
    EXPECT_FALSE(grenadeRef) << "the fuse ran out: exploded and spent";
    // At about 2.1 s the grenade has gone off at 2 s, but the barrel's own 0.5 s delay, lit by
    // that blast, runs until about 2.5 s. The next 0.6 s carries the test past it.
    EXPECT_TRUE(barrelRef);
    w.runSeconds(0.6);
    EXPECT_FALSE(barrelRef) << "the barrel caught the grenade's blast and went off too";
    EXPECT_EQ(w.player->hitPoints, 100.0f) << "20 m away: out of both blasts";
}

}  // namespace

TEST(FrameworkExplosives, ABlastIntoTheReviveOfferCompletesOnlyAfterTheRevive) {
    // The blast's damage 4 m from the bomb, measured on a player it cannot hurt badly.
    float damage = 0;
    {
        BlastWorld w;
        w.build();
        w.player->hitPoints = w.player->maximumHitPoints = 1000;
        ExplosiveObject& bomb = w.explosive("Bomb", {0, 0, 4});
        // This bomb has no BombPlantedScript, so the measuring run takes the damage without the
        // script acting on the level. The block ends this world before the next one is built.
        w.engine.spawn(bomb.entity());
        w.frame();
        bomb.ApplyDamage(500);
        w.runSeconds(0.6);
        damage = 1000 - w.player->hitPoints;
        ASSERT_GT(damage, 1.0f);
    }
    for (bool revived : {true, false}) {
        SCOPED_TRACE(revived ? "revived" : "declined");
        BlastWorld w;
        w.build();
        w.player->hitPoints = damage + 6;  // the blast leaves 6: the revive offer opens
        ExplosiveObject& bomb = w.explosive("Bomb", {0, 0, 4});
        bomb.entity().add<BombPlantedScript>();
        w.engine.spawn(bomb.entity());
        w.frame();
        bomb.ApplyDamage(500);
        w.runSeconds(0.6);
        ASSERT_TRUE(w.reviveDialog->activeSelf());
        EXPECT_FALSE(w.handler(2)->onceUpdate) << "nothing is decided while the offer is open";
        w.runSeconds(1);
        EXPECT_FALSE(w.handler(2)->onceUpdate);
        if (revived) {
            w.gsh->Revive_Player_Back();
        } else {
            w.gsh->close_revive_dialog();
        }
        // Leaves time for the answer to take effect. The two outcomes exclude each other: a revive
        // completes the level and a refusal shows the fail screen.
        w.runSeconds(2.5);
        EXPECT_EQ(w.handler(2)->onceUpdate, revived);
        EXPECT_EQ(w.levelFail->activeSelf(), !revived);
    }
}
