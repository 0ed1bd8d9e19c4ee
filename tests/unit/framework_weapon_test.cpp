// The player's weapons: shots that ray-cast on the physics engine and hit through the body-part relay,
// clips and reloads from the reserve, the shop when a weapon is empty, the ready time and its cues, and
// the offhand grenade throw and bomb placement that report back to the inventory.
#include <gtest/gtest.h>

#include "framework/ExplosiveObject.h"
#include "framework_fixture.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "weapons/LocationDamageModified.h"

using namespace fwtest;

namespace {

// Extends the common world with an inventory, guns and a target. Tests call build() first, then
// gun() to create a weapon and draw() to make it the current one. targetHealth() may be called
// only after dummy() has set the target.
struct WeaponWorld : World {
    PlayerWeapons* pw = nullptr;  // data only: the flags the weapons read and write
    AI* target = nullptr;
    cf::Entity* torso = nullptr;

    void build(int level = 3) {
        buildController(Mode::Levels, level);
        buildPlayer(100);
        bodyCollider();
        pw = &weaponRoot->add<PlayerWeapons>();
        // Disabled, the inventory runs no updates of its own, so flags such as switching and
        // offhandThrowActive keep the values a test gives them.
        pw->setEnabled(false);
        start();
    }
    // A clip of 0 makes a weapon that fires straight from its reserve. By default a reload step
    // loads a full clip, and zero spread sends each shot straight ahead, so hits are repeatable.
    WeaponBehavior& gun(int number, int clip = 30, int left = 30, int ammo = 60) {
        // The gun is created inactive and stays so until draw(), which lets a test add components
        // and change fields before the weapon comes up.
        cf::Entity& e = child(("Gun" + std::to_string(number)).c_str(), weaponRoot, false);
        auto& w = e.add<WeaponBehavior>();
        w.weaponNumber = number;
        w.haveWeapon = true;
        w.bulletsPerClip = clip;
        w.bulletsToReload = clip;
        w.bulletsLeft = left;
        w.ammo = ammo;
        w.spread = 0;
        w.fireRate = 0.1f;
        w.readyTime = 0.3f;
        w.reloadTime = 1.0f;
        engine.spawn(e);
        return w;
    }
    // What the inventory's switch does with the weapon it draws.
    void draw(WeaponBehavior& w) {
        // Player and sights are pointed at the weapon before InitializeWeapon runs, so whatever it
        // reads or sets through them concerns this weapon and not an earlier one.
        player->WeaponBehaviorComponent = &w;
        sights->WeaponBehaviorComponent = &w;
        sights->gunObj = &w.entity();
        w.entity().setActive(true);
        w.InitializeWeapon();
    }
    // An NPC of the player's side (it does not shoot back) with one body part that relays hits.
    AI& dummy(glm::vec3 at) {
        cf::Entity& e = engine.createEntity("Target");
        e.setPosition(at);
        auto& cd = e.add<CharacterDamage>();
        auto& ai = e.add<AI>();
        ai.factionNum = 1;
        ai.CharacterDamageComponent = &cd;
        torso = &child("Torso", &e);
        // Centred 1 m up with a height of 2, the capsule covers 0 to 2 m above the target's feet,
        // and its radius of 0.4 gives level shots some width to hit.
        auto& c = torso->add<cf::CapsuleCollider>();
        c.center = {0, 1, 0};
        c.radius = 0.4f;
        c.height = 2;
        torso->add<LocationDamageModified>().AIComponent = &ai;
        engine.spawn(e);
        target = &ai;
        return ai;
    }
    float targetHealth() const { return target->CharacterDamageComponent->hitPoints; }
    // The button is taken by reference, so the weapon sees the change in the input itself. The
    // extra frame after release lets the code run once with the button up before the caller checks
    // anything.
    void hold(bool& button, double seconds) {
        button = true;
        runSeconds(seconds);
        button = false;
        frame();
    }
};

// Starts with 2 of 5 bullets in the clip and 7 in reserve. Two shots empty the clip, then the
// reload moves 5 over and leaves 2.
TEST(FrameworkWeapons, ShotsSpendTheClipHitThroughTheBodyPartAndReloadFromTheReserve) {
    WeaponWorld w;
    w.build();
    w.dummy({0, 0, 10});
    auto& ammoText = w.child("Ammo", w.rig).add<cf::Text>();
    w.player->ammoText = &ammoText;
    cf::Entity& marker = w.child("HitMarker", w.rig, false);
    w.player->hitMarker = &marker;
    WeaponBehavior& rifle = w.gun(3, 5, 2, 7);
    w.draw(rifle);
    EXPECT_EQ(ammoText.text, "2 / 7");
    // Waits past the 0.3 s ready time from gun(), since a shot asked for earlier would not be
    // fired. The other firing tests wait for the same reason.
    w.runSeconds(0.4);

    w.input->fireHold = true;
    w.frame();
    EXPECT_TRUE(rifle.shooting);
    EXPECT_EQ(w.torso->tag(), "Flesh");
    EXPECT_TRUE(marker.activeSelf());
    w.runSeconds(0.4);  // the second shot empties the clip; the rest of the hold waits for the reload
    w.input->fireHold = false;
    w.frame();
    EXPECT_FLOAT_EQ(w.targetHealth(), 80.0f) << "two hits of 10, passed on unchanged";
    EXPECT_FLOAT_EQ(rifle.damageAmt, 10.0f);
    EXPECT_EQ(rifle.bulletsLeft, 0);
    EXPECT_TRUE(rifle.reloadingNow());
    EXPECT_TRUE(w.sights->reloading);
    // The clip is empty but the reserve is not, so the weapon reloads and must not open the shop.
    EXPECT_FALSE(w.shop->activeSelf());

    // The reload began during the hold, so another full second is enough for the 1.0 s reload time
    // to run out.
    w.runSeconds(1.0);
    EXPECT_EQ(rifle.bulletsLeft, 5);
    EXPECT_EQ(rifle.ammo, 2);
    EXPECT_FALSE(w.sights->reloading);
    EXPECT_EQ(ammoText.text, "5 / 2");
    w.runSeconds(0.3);
    EXPECT_FALSE(marker.activeSelf()) << "the hit marker shows briefly";
}

TEST(FrameworkWeapons, AShotInBulletTimeSkipsTheRelayButStillHurts) {
    WeaponWorld w;
    w.build();
    w.dummy({0, 0, 10});
    WeaponBehavior& rifle = w.gun(3);
    w.draw(rifle);
    w.runSeconds(0.4);
    w.player->bulletTimeActive = true;
    w.input->fireHold = true;
    w.frame();
    EXPECT_TRUE(rifle.isBulletTime);
    // The damage must be the same 10 that a relayed hit does, taking the target from 100 to 90.
    EXPECT_FLOAT_EQ(w.targetHealth(), 90.0f);
}

TEST(FrameworkWeapons, AnEmptyWeaponOffersTheShop) {
    struct Case {
        const char* name;
        int clip, left, ammo;
        bool semiAuto;
        bool shop;
        int shots;  // bullets that left during the hold; -1: some, the hold ends first
    };
    // The columns after the name are clip size, bullets in the clip and reserve. With 30, 2, 0 an
    // automatic fires twice in the hold and then offers the shop. The semi-automatic fires once
    // and offers it with a bullet still loaded, because the reserve is empty.
    const Case cases[] = {
        {"empty clip, empty reserve", 30, 0, 0, false, true, 0},
        {"empty clip with a reserve reloads instead", 30, 0, 4, false, false, 0},
        {"no clip, no bullets", 0, 0, 0, false, true, 0},
        {"no clip, bullets", 0, 0, 40, false, false, -1},
        {"no clip, running dry", 0, 0, 2, false, true, 2},
        {"semi-automatic waiting for release, empty reserve", 30, 2, 0, true, true, 1},
        {"semi-automatic waiting for release, with a reserve", 30, 2, 10, true, false, 1},
        {"clip with an empty reserve", 30, 20, 0, false, false, -1},
        {"clip running dry with an empty reserve", 30, 2, 0, false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeaponWorld w;
        w.build();
        WeaponBehavior& weapon = w.gun(3, c.clip, c.left, c.ammo);
        weapon.semiAuto = c.semiAuto;
        w.draw(weapon);
        w.runSeconds(0.4);
        w.hold(w.input->fireHold, 0.5);
        EXPECT_EQ(w.shop->activeSelf(), c.shop);
        // A weapon with a clip spends from the clip, one without spends from the reserve. In the
        // reload row the 1.0 s reload outlasts the 0.5 s hold, so the clip still reads 0 and
        // nothing counts as spent.
        const int spent = c.clip > 0 ? c.left - weapon.bulletsLeft : c.ammo - weapon.ammo;
        if (c.shots >= 0) {
            EXPECT_EQ(spent, c.shots);
        } else {
            // More than one bullet shows that the weapon kept firing, without tying the test to
            // the exact number of frames in the hold.
            EXPECT_GT(spent, 1);
        }
    }
}

// The test sets nothing but the text of the count label, so the shop decision has to come from
// that text.
TEST(FrameworkWeapons, TheGrenadeInputOffersTheShopWhenTheCountReadsZero) {
    for (const char* count : {"0", "3"}) {
        SCOPED_TRACE(count);
        WeaponWorld w;
        w.build();
        w.grenadeCount->text = count;
        w.hold(w.input->grenadeHold, 0.1);
        EXPECT_EQ(w.shop->activeSelf(), std::string(count) == "0");
    }
}

TEST(FrameworkWeapons, ReloadsSwapTheMagazineOrLoadRoundByRound) {
    struct Case {
        const char* name;
        int clip, perStep, left, ammo;
        int steps;  // reload steps until it is over
        int leftAfter, ammoAfter;
    };
    // The last row shows the cap on a step: 1 becomes 3, then 5, then 6, as the third step has
    // room for one round only. Five rounds leave the reserve, 10 to 5. In the row before it the
    // reserve runs out first, after three steps with 5 of 6 loaded.
    const Case cases[] = {
        {"magazine", 30, 30, 0, 45, 1, 30, 15},
        {"magazine with a short reserve", 30, 30, 10, 5, 1, 15, 0},
        {"one round per step", 6, 1, 2, 3, 3, 5, 0},
        {"two rounds per step", 6, 2, 1, 10, 3, 6, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeaponWorld w;
        w.build();
        WeaponBehavior& weapon = w.gun(3, c.clip, c.left, c.ammo);
        weapon.bulletsToReload = c.perStep;
        weapon.reloadTime = 0.5f;
        w.draw(weapon);
        w.runSeconds(0.4);
        w.input->reloadPress = true;
        w.frame();
        w.input->reloadPress = false;
        ASSERT_TRUE(weapon.reloadingNow());
        // Brackets the last step. With three steps of 0.5 s the checks fall at 1.4 s, still
        // loading, and at 1.6 s, done.
        w.runSeconds(0.5 * c.steps - 0.1);
        EXPECT_TRUE(weapon.reloadingNow()) << "still loading before the last step";
        w.runSeconds(0.2);
        EXPECT_FALSE(weapon.reloadingNow());
        EXPECT_EQ(weapon.bulletsLeft, c.leftAfter);
        EXPECT_EQ(weapon.ammo, c.ammoAfter);
        // The per-reload counter has to be back at 0, or the next round-by-round reload would
        // start from a stale count.
        EXPECT_EQ(weapon.bulletsReloaded, 0);
    }
}

TEST(FrameworkWeapons, PuttingTheWeaponAwayMidReloadClearsTheReloadState) {
    WeaponWorld w;
    w.build();
    WeaponBehavior& weapon = w.gun(3, 30, 0, 60);
    w.draw(weapon);
    w.runSeconds(0.4);
    weapon.startReload();
    ASSERT_TRUE(w.sights->reloading);
    // No frame runs between this and the checks, so the reload state must be cleared by the
    // deactivation itself and not by a later update.
    weapon.entity().setActive(false);
    EXPECT_FALSE(w.sights->reloading);
    EXPECT_FALSE(weapon.reloadingNow());
    EXPECT_EQ(weapon.bulletsLeft, 0) << "no bullets arrive from an interrupted reload";
}

TEST(FrameworkWeapons, InitializeWeaponCuesTheDrawAndShortensAnOffhandReturn) {
    struct Case {
        const char* name;
        bool switching;
        bool offhandActive;
        double loadedFor;  // seconds since the scene loaded
        bool sound, ready;
    };
    // The first row meets all the conditions for sound and trigger, and the others change one
    // thing each. An offhand action drops only the Ready trigger, while the absence of a switch or
    // an early draw, 1 s after loading, drops both.
    const Case cases[] = {
        {"a switch after the start", true, false, 3, true, true},
        {"during an offhand action", true, true, 3, true, false},
        {"not switching", false, false, 3, false, false},
        {"the level's own first draw", true, false, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeaponWorld w;
        w.build();
        w.runSeconds(c.loadedFor);
        WeaponBehavior& weapon = w.gun(3);
        weapon.readySnd = cf::Asset{"clip", "rifleReady"};
        cf::AudioSource& source = weapon.entity().add<cf::AudioSource>();
        // Without this the source could play by itself when draw() activates the gun, and the
        // trace is meant to show only the cue from InitializeWeapon.
        source.playOnAwake = false;
        auto& anim = weapon.entity().add<cf::AnimationController>();
        weapon.WeaponAnimatorComponent = &anim;
        w.pw->switching = c.switching;
        w.pw->offhandThrowActive = c.offhandActive;
        w.draw(weapon);
        EXPECT_EQ(w.traced("sound", "rifleReady"), c.sound ? 1u : 0u);
        const auto& fired = anim.firedTriggers();
        EXPECT_EQ(std::count(fired.begin(), fired.end(), "Ready"), c.ready ? 1 : 0);
    }

    // The second part covers the return from an offhand throw: a ready time of 1.0 s times a
    // factor of 0.5 gives 0.5 s. At 0.4 s the held trigger has fired nothing, at 0.6 s it has.
    WeaponWorld w;
    w.build();
    WeaponBehavior& weapon = w.gun(3);
    weapon.readyTime = 1.0f;
    weapon.offhandReadyFactor = 0.5f;
    weapon.isOffhandThrow = true;
    w.draw(weapon);
    // The flag is used up by this draw, so the next ordinary one takes the full ready time again.
    EXPECT_FALSE(weapon.isOffhandThrow);
    w.input->fireHold = true;
    w.runSeconds(0.4);
    EXPECT_EQ(weapon.bulletsLeft, 30) << "not ready yet";
    w.runSeconds(0.2);
    EXPECT_LT(weapon.bulletsLeft, 30) << "ready after half its ready time";
}

TEST(FrameworkWeapons, CancelWeaponPullEndsAPullAndOnlyArmedWeaponsGoNeutral) {
    for (int number : {0, 3}) {
        SCOPED_TRACE(number);
        WeaponWorld w;
        w.build();
        WeaponBehavior& bow = w.gun(number);
        bow.fireOnRelease = true;
        auto& anim = bow.entity().add<cf::AnimationController>();
        bow.WeaponAnimatorComponent = &anim;
        // The pull is set up by hand, with all three states on and the timer running, so the test
        // depends on CancelWeaponPull alone and not on how a pull begins.
        bow.pullAnimState = bow.releaseAnimState = bow.fireOnReleaseState = true;
        bow.fireHoldTimer = 1.5f;
        bow.CancelWeaponPull(true);
        EXPECT_FALSE(bow.pullAnimState || bow.releaseAnimState || bow.fireOnReleaseState);
        EXPECT_EQ(bow.fireHoldTimer, 0.0f);
        const auto& fired = anim.firedTriggers();
        EXPECT_EQ(std::count(fired.begin(), fired.end(), "Neutral"), number != 0 ? 1 : 0);
    }
}

TEST(FrameworkWeapons, OffhandGrenadesAreThrownAndBombsPlacedOncePerAction) {
    struct Case {
        const char* name;
        int number;  // 8 the grenade, 11 the bomb
        bool active;
        bool thrown, planted;
    };
    const Case cases[] = {
        {"grenade in an offhand action", 8, true, true, false},
        {"bomb in an offhand action", 11, true, false, true},
        {"grenade only shown", 8, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeaponWorld w;
        w.build();
        w.pw->grenadeWeapon = 8;
        w.pw->bombWeapon = 11;
        w.pw->offhandThrowActive = c.active;
        // The template's function runs once for each projectile made, so this counts the releases
        // directly.
        int made = 0;
        WeaponBehavior& offhand = w.gun(c.number, 0, 0, 2);
        offhand.projectileObj = makeTemplate("Projectile", [&made](cf::Engine&, cf::Entity& root) {
            ++made;
            root.add<cf::SphereCollider>().radius = 0.1f;
            // Without gravity the thrown grenade keeps its height, and the placed bomb stays where
            // it was put instead of falling before its position is read.
            root.add<cf::RigidBody>().useGravity = false;
            auto& fuse = root.add<ExplosiveObject>();
            fuse.detonateOnStart = true;
            // The fuse starts at once but runs for 30 s, so the projectile is still there when the
            // test looks it up after about 1.5 s.
            fuse.damageDelay = 30;
        });
        w.draw(offhand);
        w.runSeconds(0.5);

        EXPECT_EQ(w.pw->grenadeThrownState, c.thrown);
        EXPECT_EQ(w.pw->bombPlantingState, c.planted);
        const bool released = c.thrown || c.planted;
        EXPECT_EQ(made, released ? 1 : 0);
        EXPECT_EQ(offhand.ammo, released ? 1 : 2);
        w.runSeconds(1);
        EXPECT_EQ(made, released ? 1 : 0) << "one release per drawing";
        // Nothing was released, so there is no projectile to find and the position checks do not
        // apply.
        if (!released) continue;
        cf::Entity* projectile = w.engine.find("/Projectile");
        ASSERT_NE(projectile, nullptr);
        const glm::vec3 at = projectile->position();
        if (c.thrown) {
            EXPECT_GT(at.z, 5.0f) << "thrown ahead along the view";
        } else {
            EXPECT_NEAR(at.z, offhand.placeDistance, 0.05f) << "set down just ahead of the feet";
            EXPECT_NEAR(at.y, 0.0f, 0.05f);
        }
    }
}

// Weapon number 0 stands for empty hands here. Its clip and reserve are all 0, which would open
// the shop for a gun, so the last check shows that the number makes the difference.
TEST(FrameworkWeapons, MeleeStrikesWhatIsWithinReach) {
    WeaponWorld w;
    w.build();
    w.dummy({0, 0, 1.5f});
    WeaponBehavior& hands = w.gun(0, 0, 0, 0);
    hands.damage = 25;
    w.draw(hands);
    w.runSeconds(0.4);
    w.hold(w.input->meleePress, 0.05);
    EXPECT_FLOAT_EQ(w.targetHealth(), 75.0f);
    w.hold(w.input->fireHold, 0.3);
    EXPECT_FLOAT_EQ(w.targetHealth(), 75.0f) << "empty hands do not shoot";
    EXPECT_FALSE(w.shop->activeSelf()) << "nor ask for ammunition";
}

}  // namespace

// Hears the interface cues, which no source of the scene plays.
struct CueLog : cf::AudioOutput {
    std::vector<std::string> cues;
    // The log registers itself as the audio output for as long as it lives and clears the output
    // when destroyed, so no pointer to a dead log remains. Only one should exist at a time, since
    // a second would replace the first.
    CueLog() { cf::setAudioOutput(this); }
    ~CueLog() override { cf::setAudioOutput(nullptr); }
    void play(cf::AudioSource&) override {}
    void playOneShot(cf::AudioSource&, const cf::Asset&, float) override {}
    void stop(cf::AudioSource&) override {}
    void pause(cf::AudioSource&, bool) override {}
    void playCue(const std::string& clip) override { cues.push_back(clip); }
};

TEST(FrameworkWeapons, EachHitOfThePlayersShotSoundsOnceAndTheKillingOneSoundsAKill) {
    WeaponWorld w;
    w.build();
    w.dummy({0, 0, 10});
    // With 15 hit points the first shot of 10 leaves 5 and the second one kills, which gives one
    // hit of each kind.
    w.target->CharacterDamageComponent->hitPoints = 15;
    WeaponBehavior& rifle = w.gun(3);
    w.draw(rifle);
    w.runSeconds(0.4);
    // Created after the draw, so cues from drawing the weapon cannot get into the list. Declared
    // after the world, it is also destroyed before it.
    CueLog log;
    w.input->fireHold = true;
    w.frame();
    w.input->fireHold = false;
    w.frame();
    EXPECT_EQ(log.cues, std::vector<std::string>{"hitConfirm"});
    // Waits longer than the 0.1 s between shots, so the second press fires at once.
    w.runSeconds(0.2);
    w.input->fireHold = true;
    w.frame();
    w.input->fireHold = false;
    w.frame();
    EXPECT_TRUE(w.target->CharacterDamageComponent->dead());
    // Comparing the whole list also shows what is absent: the killing shot adds killConfirm and no
    // second hitConfirm.
    EXPECT_EQ(log.cues, (std::vector<std::string>{"hitConfirm", "killConfirm"}));
}
