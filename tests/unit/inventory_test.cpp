// The player's weapon inventory: first-frame set-up, the timed switch with its give-ups, triggers, sound and
// lowering, weapon input behind its gate (next, previous, direct choice, holster), the counts, and the
// audio pause. Driven on a player rig built in code; the framework's components only hold the fields the
// inventory reads and writes, so their own steps are switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "framework/CameraControl.h"
#include "framework/FPSPlayer.h"
#include "framework/FPSRigidBodyWalker.h"
#include "framework/Ironsights.h"
#include "framework/WeaponBehavior.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/trace.h"
#include "weapons/InputControl.h"
#include "weapons/PlayerWeapons.h"

using namespace cf;

namespace {

// One step is 1/60 s, so times in the tests turn into whole frames: the 0.2 s a weapon takes to go
// down is 12 frames, and the 0.87 s switching window closes on the 53rd.
constexpr double kDt = 1.0 / 60.0;
using Names = std::vector<std::string>;

// Stays suspended far longer than the test using it runs, so if it is found ended, something
// stopped it.
cf::Seq waitLong() {
    co_await cf::waitSeconds(100);
}

// Owns sequences started on behalf of someone else, as the level start does.
class SwitchHolder : public Behaviour {
  public:
    CF_COMPONENT(SwitchHolder);
};

// Weapon numbers here are positions in weaponOrder. A grenade or bomb number from 0 up must be
// below weapons, because build indexes its own list with it. firstWeapon and backupWeapon are
// handed to the inventory as they are, so a test may put them out of range on purpose.
struct RigOptions {
    int weapons = 12;  // entries of weaponOrder
    std::set<int> owned{1, 3, 8, 11};
    int firstWeapon = 3;
    int backupWeapon = 1;
    int grenade = 8;                 // -1: grenadeOrder left empty
    int bomb = 11;                   // -1: bombsOrder left empty
    const char* sceneSun = nullptr;  // an entity the scene names as the sun
};

// Member order matters: touch is created by engine.addSystem in its initialiser, so engine has to
// be declared before it. The raw pointers point into the tree under root and are good until
// rebuild destroys that tree.
struct InventoryFixture : ::testing::Test {
    Trace trace{"", true};
    Engine engine;
    TouchInput& touch = engine.addSystem<TouchInput>();
    Entity* root = nullptr;
    Entity* player = nullptr;
    FPSPlayer* body = nullptr;
    FPSRigidBodyWalker* walker = nullptr;
    InputControl* input = nullptr;
    Ironsights* sights = nullptr;
    Entity* cameraRig = nullptr;
    Entity* camera = nullptr;
    CameraControl* rig = nullptr;
    AnimationController* camAnim = nullptr;
    Entity* weaponRoot = nullptr;
    PlayerWeapons* pw = nullptr;
    AudioSource* weaponSound = nullptr;  // the root's second source
    // These three lists run in parallel: position i is the entity, the behaviour and the animation
    // controller of weapon i. build appends to them together, and rebuild has to empty them
    // together.
    std::vector<Entity*> weapons;
    std::vector<WeaponBehavior*> wb;
    std::vector<AnimationController*> anim;
    Entity* sun = nullptr;

    // Some tests provoke error messages on purpose. They read them from the trace through logged,
    // so stderr can stay quiet meanwhile; TearDown turns it back on for whatever runs next.
    void SetUp() override { setLogToStderr(false); }
    void TearDown() override { setLogToStderr(true); }

    // The component is disabled right after it is added, before the tree is spawned, so the values
    // a test writes into its fields are not overwritten by the component's own step.
    template <class T>
    T& addInert(Entity& e) {
        T& c = e.add<T>();
        c.setEnabled(false);
        return c;
    }

    // Puts the whole tree together first and spawns it in one go, since the inventory's set-up
    // reads weaponOrder, the grenade and bomb lists and the start weapons on its first frame. The
    // lists are appended to, so a second build on the same fixture has to go through rebuild.
    void build(const RigOptions& o = {}) {
        root = &engine.createEntity("Level");
        player = &engine.createEntity("Player", root);
        body = &addInert<FPSPlayer>(*player);
        walker = &addInert<FPSRigidBodyWalker>(*player);
        walker->grounded = true;
        // Unlike its neighbours this component stays enabled: it carries the touch buttons and
        // axes the tests set into the fields the inventory reads.
        input = &player->add<InputControl>();
        sights = &addInert<Ironsights>(*player);

        cameraRig = &engine.createEntity("CameraRig", root);
        camera = &engine.createEntity("MainCamera", cameraRig);
        camera->setLocalPosition({1, 1.6f, 2});
        camera->add<Camera>();
        rig = &addInert<CameraControl>(*camera);
        rig->playerObj = player;
        camAnim = &camera->add<AnimationController>();

        // Lights in scene order: a lamp, a sun that is switched off, then the sun.
        engine.createEntity("Lamp", root).add<Light>();
        // Both lights ahead of Sun are decoys. Lamp is not marked directional and OldSun is
        // directional but inactive, so a search must check both properties to end at Sun.
        Entity& oldSun = engine.createEntity("OldSun", root);
        oldSun.add<Light>().directional = true;
        oldSun.setActive(false);
        sun = &engine.createEntity("Sun", root);
        sun->add<Light>().directional = true;

        weaponRoot = &engine.createEntity("Weapons", root);
        pw = &weaponRoot->add<PlayerWeapons>();
        weaponRoot->add<AudioSource>().playOnAwake = false;
        // Added second on purpose: the set-up test expects this source at aSources[1], and the
        // pause test plays it.
        weaponSound = &weaponRoot->add<AudioSource>();
        weaponSound->playOnAwake = false;
        weaponSound->loop = true;
        weaponSound->clip = Asset{"clip", "minigunSpin"};
        for (int i = 0; i < o.weapons; ++i) {
            Entity& e = engine.createEntity("W" + std::to_string(i), weaponRoot);
            // Weapons start inactive, so whatever activeWeapons lists later was switched on by the
            // inventory.
            e.setActive(false);
            auto& w = addInert<WeaponBehavior>(e);
            auto& a = e.add<AnimationController>();
            w.haveWeapon = o.owned.count(i) > 0;
            w.WeaponAnimatorComponent = &a;
            // The weapons share the one camera controller but have a controller each for
            // themselves. Camera triggers therefore gather in camAnim whichever weapon fired them,
            // while fired(i) tells the weapons apart.
            w.CameraAnimatorComponent = camAnim;
            // The grenade and the bomb are reached only through offhand actions and never count.
            const bool offhandEntry = i == o.grenade || i == o.bomb;
            w.cycleSelect = !offhandEntry;
            w.addsToTotalWeaps = !offhandEntry;
            // The backup weapon gets no exception here: it starts out droppable and counting, so
            // the set-up test can see the inventory clear both flags itself.
            w.droppable = !offhandEntry;
            weapons.push_back(&e);
            wb.push_back(&w);
            anim.push_back(&a);
            pw->weaponOrder.push_back(&e);
        }
        pw->firstWeapon = o.firstWeapon;
        pw->backupWeapon = o.backupWeapon;
        pw->maxWeapons = 4;
        pw->changesnd = Asset{"clip", "weaponSwitch"};
        if (o.grenade >= 0) pw->grenadeOrder.push_back(weapons[size_t(o.grenade)]);
        if (o.bomb >= 0) pw->bombsOrder.push_back(weapons[size_t(o.bomb)]);
        // The name is looked up before the spawn, so the field is already filled when the set-up
        // runs, just as if the scene had assigned it.
        if (o.sceneSun) pw->sunLightObj = root->find(o.sceneSun);
        engine.spawn(*root);
        // This single frame runs the inventory's set-up and its first draw; the tests start from
        // the state right after it.
        engine.frame(kDt);
    }

    // For tables whose cases each need a fresh rig.
    void rebuild(const RigOptions& o = {}) {
        // Only the entity tree is replaced. The engine, its touch system and the trace carry on,
        // which is why the record mark has to move forward before the new build.
        if (root) engine.destroy(root);
        engine.frame(kDt);
        weapons.clear();
        wb.clear();
        anim.clear();
        // clearRecords would otherwise call into the camera controller that went away with the old
        // root. The weapon controllers are already out of the list by then.
        camAnim = nullptr;
        clearRecords();
        build(o);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(kDt);
    }
    // Adding 0.5 rounds to the nearest frame. 0.2 s divided by the step may come out a hair under
    // 12, and plain truncation would then run 11 frames.
    void runSeconds(double s) { frames(int(s / kDt + 0.5)); }
    // Past the level start's quiet time and any switch in progress.
    void settle() {
        // At least one frame runs before the condition is looked at. The limit of 2.1 s leaves a
        // margin over the two seconds after loading in which weapon input is ignored. A test that
        // stopped time must start it again before calling this.
        do {
            engine.frame(kDt);  // a switch started just now shows as switching from the next per-frame step
        } while (engine.time().timeSinceSceneLoad < 2.1 || pw->switching);
    }
    // An ordinary draw, subject to the same give-ups as a player's switch: draw(8) would leave the
    // weapon in hand, as the grenade is left out of cycling. Nothing is reported here, so callers
    // check currentWeapon where it matters.
    void draw(int index) {
        startSequence(*pw, pw->SelectWeapon(index, false, false));
        settle();
    }
    // Trace records are not erased; the mark moves to their end, and count and logged look only
    // from there on. Triggers are really cleared, so fired starts again from nothing.
    void clearRecords() {
        for (AnimationController* a : anim) a->clearFiredTriggers();
        if (camAnim) camAnim->clearFiredTriggers();
        mark_ = trace.records().size();
    }
    // An empty name counts the records of that kind whatever they are called, so count("sound") ==
    // 0 means silence, not merely the absence of the switch sound.
    int count(const std::string& kind, const std::string& name = "") const {
        int n = 0;
        for (size_t i = mark_; i < trace.records().size(); ++i) {
            const TraceRecord& r = trace.records()[i];
            if (r.kind == kind && (name.empty() || r.name == name)) ++n;
        }
        return n;
    }
    bool logged(const std::string& part) const {
        for (size_t i = mark_; i < trace.records().size(); ++i) {
            const TraceRecord& r = trace.records()[i];
            if (r.kind == "log" && r.name.find(part) != std::string::npos) return true;
        }
        return false;
    }
    // Looks at each weapon's own flag. Returning the full list lets one comparison show both that
    // the expected weapon is on and that no other was left on beside it.
    std::vector<int> activeWeapons() const {
        std::vector<int> out;
        for (size_t i = 0; i < weapons.size(); ++i) {
            if (weapons[i]->activeSelf()) out.push_back(int(i));
        }
        return out;
    }
    // What the inventory fired on a weapon's controller; the weapon's own "Ready" on being drawn is the
    // framework's.
    Names fired(int i) const {
        Names out;
        for (const std::string& t : anim[size_t(i)]->firedTriggers()) {
            if (t != "Ready") out.push_back(t);
        }
        return out;
    }
    // Stricter than fired: "Ready" counts here too, so a weapon that was switched on by mistake is
    // noticed even if the inventory fired nothing on it. The camera's controller is included.
    bool nothingFired() const {
        if (!camAnim->firedTriggers().empty()) return false;
        return std::all_of(anim.begin(), anim.end(), [](auto* a) { return a->firedTriggers().empty(); });
    }

  private:
    // Index of the first trace record that counts. It starts at 0, so a test that calls build
    // without clearing sees the set-up's own records as well.
    size_t mark_ = 0;
};

using InventorySetup = InventoryFixture;
using InventorySwitch = InventoryFixture;
using InventoryInput = InventoryFixture;
using InventoryCounts = InventoryFixture;

// ---- first frame
// --------------------------------------------------------------------------------------------

TEST_F(InventorySetup, FirstFrameTakesTheRigNumbersTheWeaponsAndDrawsTheFirstOneQuietly) {
    build();
    EXPECT_EQ(pw->playerObj, player);
    EXPECT_EQ(pw->cameraObj, cameraRig);
    EXPECT_EQ(pw->mainCamTransform, camera);
    EXPECT_EQ(pw->myTransform, weaponRoot);
    EXPECT_EQ(pw->CameraControlComponent, rig);
    EXPECT_EQ(pw->InputComponent, input);
    EXPECT_EQ(pw->FPSWalkerComponent, walker);
    EXPECT_EQ(pw->FPSPlayerComponent, body);
    EXPECT_EQ(pw->IronsightsComponent, sights);
    for (size_t i = 0; i < wb.size(); ++i) EXPECT_EQ(wb[i]->weaponNumber, int(i));
    EXPECT_EQ(pw->weaponBehaviors.size(), wb.size());  // inactive weapons included
    EXPECT_EQ(pw->aSources.size(), 2u);
    EXPECT_EQ(pw->aSources[1], weaponSound);
    ASSERT_TRUE(pw->aSource);
    // The rig adds no source to the player itself; the two it creates sit on the weapon root and
    // are the ones in aSources. aSource is a separate one on the player.
    EXPECT_EQ(&pw->aSource->entity(), player);
    EXPECT_EQ(pw->aSource->spatialBlend, 0.0f);
    EXPECT_FALSE(pw->aSource->playOnAwake);
    EXPECT_EQ(pw->currentGrenade, 0);
    EXPECT_EQ(pw->currentBomb, 0);
    // Two numberings meet here: currentGrenade is a position in grenadeOrder, grenadeWeapon the
    // matching position in weaponOrder. With one entry, position 0 of the first means weapon 8 of
    // the second.
    EXPECT_EQ(pw->grenadeWeapon, 8);
    EXPECT_EQ(pw->bombWeapon, 11);
    EXPECT_EQ(pw->GrenadeWeaponBehaviorComponent, wb[8]);
    EXPECT_EQ(pw->BombWeaponBehaviorComponent, wb[11]);
    EXPECT_EQ(pw->sunLightObj, sun);

    // The backup weapon never counts or drops; the grenade and bomb entries do not count either.
    EXPECT_FALSE(wb[1]->droppable);
    EXPECT_FALSE(wb[1]->addsToTotalWeaps);
    // Of the owned weapons 1, 3, 8 and 11, the backup and the two offhand entries fall away, which
    // leaves 3.
    EXPECT_EQ(pw->totalWeapons, 1);  // the rifle

    // Drawn at once, with no sound and no camera move, in the idle pose.
    EXPECT_EQ(pw->currentWeapon, 3);
    EXPECT_EQ(activeWeapons(), std::vector<int>{3});
    EXPECT_EQ(pw->CurrentWeaponBehaviorComponent, wb[3]);
    EXPECT_EQ(sights->gun, weapons[3]);
    EXPECT_EQ(sights->gunObj, weapons[3]);
    EXPECT_EQ(sights->WeaponBehaviorComponent, wb[3]);
    EXPECT_EQ(body->WeaponBehaviorComponent, wb[3]);
    EXPECT_EQ(rig->gun, weapons[3]);
    // "IdleForward" marks a draw without a wait. A draw that went through the timed lowering ends
    // in "SwitchReverse" instead.
    EXPECT_EQ(fired(3), Names{"IdleForward"});
    EXPECT_TRUE(camAnim->firedTriggers().empty());
    EXPECT_EQ(count("sound"), 0);
    EXPECT_FLOAT_EQ(weapons[3]->localPosition().y, -0.3f);
    EXPECT_FALSE(wb[0]->haveWeapon);
    // The sample takes the first and last weapon and those around the drawn one, owned (1, 11) and
    // not owned (0, 2, 4) alike.
    for (int i : {0, 1, 2, 4, 11}) EXPECT_TRUE(wb[size_t(i)]->sprintState) << i;
}

TEST_F(InventorySetup, AFirstWeaponThatIsNotOwnedLeavesTheHandsEmpty) {
    RigOptions o;
    // Weapon 4 exists but is not in the default owned set. The fallback is weapon 0, not the
    // backup weapon, although that one is owned.
    o.firstWeapon = 4;
    build(o);
    EXPECT_EQ(pw->currentWeapon, 0);
    EXPECT_EQ(activeWeapons(), std::vector<int>{0});
    EXPECT_EQ(pw->CurrentWeaponBehaviorComponent, wb[0]);
}

TEST_F(InventorySetup, ASunNamedByTheSceneIsKept) {
    RigOptions o;
    // Lamp is not directional, so the set-up's own search would not have picked it. Finding it
    // afterwards shows that a sun already assigned is left alone.
    o.sceneSun = "Lamp";
    build(o);
    EXPECT_EQ(pw->sunLightObj, root->find("Lamp"));
}

TEST_F(InventorySetup, ABrokenLayoutIsReportedAndLeavesTheInventoryInert) {
    struct Case {
        const char* what;
        RigOptions options;
        const char* message;
    };
    // Starts from the valid defaults and changes one thing, so each case below breaks the layout
    // in a single way. For example, 12 is the first number past a list of twelve.
    auto with = [](auto change) {
        RigOptions o;
        change(o);
        return o;
    };
    const Case cases[] = {
        {"first weapon", with([](RigOptions& o) { o.firstWeapon = 12; }), "firstWeapon 12"},
        {"backup weapon", with([](RigOptions& o) { o.backupWeapon = -1; }), "backupWeapon -1"},
        {"no grenade", with([](RigOptions& o) { o.grenade = -1; }), "grenadeOrder"},
        {"no bomb", with([](RigOptions& o) { o.bomb = -1; }), "bombsOrder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // rebuild moves the mark before building, so the messages checked next come from this
        // layout and not from the case before.
        rebuild(c.options);
        EXPECT_TRUE(logged(c.message));
        EXPECT_TRUE(logged("not set up"));
        EXPECT_TRUE(activeWeapons().empty());
        clearRecords();
        // Tries the inventory by three ways in: weapon input, a direct SelectWeapon and the reset
        // request. An inventory that was not set up must ignore them all without reporting an
        // error, hence the records cleared just above.
        touch.pressOnce("Select Next Weapon");
        startSequence(*pw, pw->SelectWeapon(3, false, false));
        pw->cameraToggleState = true;
        runSeconds(3);
        EXPECT_TRUE(activeWeapons().empty());
        EXPECT_EQ(pw->currentWeapon, 0);
        EXPECT_FALSE(logged("error"));  // nothing thrown or reported afterwards
    }
}

// ---- the switch
// ---------------------------------------------------------------------------------------------

TEST_F(InventorySwitch, ASwitchSoundsLowersWaitsThenRaisesTheNewWeapon) {
    RigOptions o;
    o.owned = {1, 3, 5, 8, 11};
    build(o);
    settle();
    clearRecords();
    const double began = engine.time().time;
    startSequence(*pw, pw->SelectWeapon(5, false, false));

    // startSequence runs the switch at once up to its first wait, so the sound, the triggers and
    // the lowering are already visible here without a frame having passed.
    EXPECT_EQ(count("sound", "weaponSwitch"), 1);
    EXPECT_EQ(camAnim->firedTriggers(), Names{"CamSwitch"});
    EXPECT_EQ(camAnim->speed, 1.0f);
    EXPECT_EQ(fired(3), Names{"Switch"});
    EXPECT_FLOAT_EQ(sights->switchMove, -0.4f);
    EXPECT_NEAR(pw->switchTime, began, 1e-6);
    EXPECT_EQ(pw->currentWeapon, 3);  // still in hand while it goes down

    // 11 frames are 0.183 s and two more make 0.217 s. The checks lie on either side of the 0.2 s
    // wait and do not depend on how the 12th frame rounds.
    frames(11);  // < 0.2 s
    EXPECT_EQ(pw->currentWeapon, 3);
    EXPECT_TRUE(pw->switching);
    frames(2);
    EXPECT_EQ(pw->currentWeapon, 5);
    EXPECT_EQ(activeWeapons(), std::vector<int>{5});
    EXPECT_EQ(fired(5), Names{"SwitchReverse"});
    EXPECT_EQ(sights->switchMove, 0.0f);
    EXPECT_EQ(sights->gun, weapons[5]);
    EXPECT_EQ(body->WeaponBehaviorComponent, wb[5]);
    EXPECT_EQ(rig->gun, weapons[5]);
    EXPECT_EQ(pw->CurrentWeaponBehaviorComponent, wb[5]);
    EXPECT_TRUE(wb[3]->sprintState);
    EXPECT_FLOAT_EQ(weapons[5]->localPosition().y, -0.3f);
    // The weapon put away is back at the root's own position, while the one drawn sits 0.3 below
    // it.
    EXPECT_EQ(weapons[3]->position(), weaponRoot->position());
    EXPECT_FALSE(body->zoomed);

    // The switching window closes 0.87 s after the switch began.
    while (engine.time().time < began + 0.86) engine.frame(kDt);
    // The loop above stops at 52 frames, 0.867 s, just inside the window. Three more frames bring
    // it to 0.917 s, well past 0.87.
    EXPECT_TRUE(pw->switching);
    frames(3);
    EXPECT_FALSE(pw->switching);
}

TEST_F(InventorySwitch, AVerticalWeaponGoesDownFurtherExceptInAnOffhandDraw) {
    build();
    settle();
    // The flag is read from the weapon in hand, since that is the one going down: weapon 3 moves
    // by -1.2 although weapon 1, which is being drawn, is not vertical.
    wb[3]->verticalWeapon = true;
    startSequence(*pw, pw->SelectWeapon(1, false, false));
    EXPECT_FLOAT_EQ(sights->switchMove, -1.2f);
    settle();
    wb[1]->verticalWeapon = true;
    // Weapon 1 is now vertical as well, and the second argument, the offhand draw, is what brings
    // the move back to -0.4.
    startSequence(*pw, pw->SelectWeapon(8, true, false));  // the grenade, drawn for a throw
    EXPECT_FLOAT_EQ(sights->switchMove, -0.4f);
    settle();
    EXPECT_EQ(pw->currentWeapon, 8);
}

TEST_F(InventorySwitch, RunningOrCrawlingPlaysTheSprintVariant) {
    for (int crawl = 0; crawl < 2; ++crawl) {
        SCOPED_TRACE(crawl ? "crawling" : "running");
        rebuild();
        settle();
        // The two passes separate the causes: the first has canRun without proneMove, the second
        // proneMove without canRun. Either alone must give the sprint variant.
        walker->canRun = !crawl;
        pw->proneMove = crawl;
        clearRecords();
        startSequence(*pw, pw->SelectWeapon(1, false, false));
        settle();
        // Once as it starts going down, once more as it is put away.
        EXPECT_EQ(fired(3), (Names{"SprintBack", "SprintBack"}));
        EXPECT_EQ(fired(1), Names{"SprintBack"});
        EXPECT_TRUE(wb[3]->sprintAnimState);
        EXPECT_TRUE(wb[1]->sprintAnimState);
    }
}

TEST_F(InventorySwitch, GivesUpSilentlyForWhatCannotBeDrawnNow) {
    struct Case {
        const char* what;
        int index;
        bool offhand;
        void (*prepare)(InventoryFixture&);
    };
    const Case cases[] = {
        {"not owned", 4, false, [](InventoryFixture&) {}},
        {"left out of cycling", 8, false, [](InventoryFixture&) {}},
        {"hidden by the walker", 1, false, [](InventoryFixture& f) { f.walker->hideWeapon = true; }},
        {"a grenade is being pulled", 1, false, [](InventoryFixture& f) { f.pw->pullGrenadeState = true; }},
        {"offhand draw of a weapon not owned", 4, true, [](InventoryFixture&) {}},
        {"beyond weaponOrder", 12, false, [](InventoryFixture&) {}},
        {"negative", -1, false, [](InventoryFixture&) {}},
    };
    build();
    settle();
    // One rig serves the whole table, because a draw that gives up must change nothing. The two
    // flags a case may have set are taken back at the end of its pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare(*this);
        clearRecords();
        // Comparing switchTime shows that the draw gave up before it opened a switching window;
        // otherwise weapon input would be blocked for a switch that does not happen.
        const float switchTime = pw->switchTime;
        startSequence(*pw, pw->SelectWeapon(c.index, c.offhand, false));
        runSeconds(0.5);
        EXPECT_EQ(pw->currentWeapon, 3);
        EXPECT_EQ(activeWeapons(), std::vector<int>{3});
        EXPECT_EQ(pw->switchTime, switchTime);
        EXPECT_EQ(count("sound"), 0);
        EXPECT_TRUE(nothingFired());
        walker->hideWeapon = false;
        pw->pullGrenadeState = false;
    }
    // An offhand draw may take a weapon that is left out of cycling.
    startSequence(*pw, pw->SelectWeapon(8, true, false));
    settle();
    EXPECT_EQ(pw->currentWeapon, 8);
}

TEST_F(InventorySwitch, EmptyHandsAreAlwaysDrawableAndAnyOtherDrawGivesThemUp) {
    build();
    settle();
    ASSERT_FALSE(wb[0]->haveWeapon);
    draw(0);
    EXPECT_EQ(pw->currentWeapon, 0);
    EXPECT_EQ(activeWeapons(), std::vector<int>{0});
    // Ownership is set by hand so that the next draw has something to take away. Empty hands count
    // as held only while they are drawn.
    wb[0]->haveWeapon = true;
    draw(1);
    EXPECT_EQ(pw->currentWeapon, 1);
    EXPECT_FALSE(wb[0]->haveWeapon);
}

TEST_F(InventorySwitch, SwitchingOutOfAReloadEndsIt) {
    struct Case {
        int bulletsToReload;
        bool neutral;
    };
    // With a clip of 30, a reload amount of 1 gets "Neutral" and the counter goes from 4 back to
    // 0. An amount equal to the clip, 30, gets neither: the counter stays at 4.
    for (Case c : {Case{1, true}, Case{30, false}}) {
        SCOPED_TRACE(c.bulletsToReload);
        rebuild();
        settle();
        wb[3]->bulletsPerClip = 30;
        wb[3]->bulletsToReload = c.bulletsToReload;
        wb[3]->bulletsReloaded = 4;
        sights->reloading = true;
        wb[3]->reloadSequence = startSequence(*wb[3], waitLong());
        // Makes sure the reload is really in progress; without this, the later check that it no
        // longer runs would prove nothing.
        ASSERT_TRUE(wb[3]->reloadSequence.running());
        clearRecords();
        startSequence(*pw, pw->SelectWeapon(1, false, false));
        EXPECT_FALSE(sights->reloading);
        EXPECT_FALSE(wb[3]->reloadSequence.running());
        const Names expected = c.neutral ? Names{"Neutral", "Switch"} : Names{"Switch"};
        EXPECT_EQ(fired(3), expected);
        EXPECT_EQ(wb[3]->bulletsReloaded, c.neutral ? 0 : 4);
    }
}

TEST_F(InventorySwitch, TheFlashlightIsPutAwayWithItsWeapon) {
    build();
    settle();
    Entity& cone = engine.createEntity("Cone", weapons[3]);
    Light& spot = cone.add<Light>();
    Light& point = weapons[3]->add<Light>();
    // The rig was spawned earlier, so this late addition needs a spawn of its own.
    engine.spawn(cone);
    wb[3]->useLight = true;
    wb[3]->lightConeMesh = &cone;
    wb[3]->spot = &spot;
    wb[3]->point = &point;
    // No frame follows: the cone and both lights must go off within the call, as the weapon starts
    // down, and not when the new one appears.
    startSequence(*pw, pw->SelectWeapon(1, false, false));
    EXPECT_FALSE(cone.activeSelf());
    EXPECT_FALSE(spot.enabled());
    EXPECT_FALSE(point.enabled());
}

TEST_F(InventorySwitch, BetweenOneAndTwoSecondsADrawSoundsButDoesNotWait) {
    build();
    while (engine.time().timeSinceSceneLoad < 1.2) engine.frame(kDt);
    clearRecords();
    // At about 1.2 s after loading the draw finishes inside this call, so weapon 1 is in hand
    // before a frame has passed. Sound and camera move are there, unlike in the first draw; the
    // 0.2 s wait is not.
    startSequence(*pw, pw->SelectWeapon(1, false, false));
    EXPECT_EQ(pw->currentWeapon, 1);
    EXPECT_EQ(count("sound", "weaponSwitch"), 1);
    EXPECT_EQ(camAnim->firedTriggers(), Names{"CamSwitch"});
    EXPECT_EQ(fired(1), Names{"IdleForward"});
}

TEST_F(InventorySwitch, NoSwitchSoundDuringAnOffhandActionOrAGrenadeDisplay) {
    build();
    settle();
    for (int which = 0; which < 2; ++which) {
        pw->offhandThrowActive = which == 0;
        pw->displayingGrenade = which == 1;
        // The display is made to begin now, so that it does not count as run out while the draw is
        // being checked.
        pw->grenDisplayTime = float(engine.time().time);
        clearRecords();
        // The first pass leaves weapon 1 in hand, so the second draws 3; both are real switches.
        // The camera still moves, and just the sound is held back.
        startSequence(*pw, pw->SelectWeapon(which == 0 ? 1 : 3, false, false));
        EXPECT_EQ(count("sound"), 0) << which;
        EXPECT_EQ(camAnim->firedTriggers(), Names{"CamSwitch"});
        settle();
    }
}

TEST_F(InventorySwitch, TheReturnFromAnOffhandActionStartsItsWindowHalfASecondEarly) {
    build();
    settle();
    const double began = engine.time().time;
    startSequence(*pw, pw->SelectWeapon(1, false, true));
    // Past the 0.2 s of lowering, so the weapon has arrived. The window counts as 0.75 s old by
    // now and is still open; at 0.45 s it counts as 0.95 s and has closed.
    runSeconds(0.25);
    EXPECT_EQ(pw->currentWeapon, 1);
    EXPECT_NEAR(pw->switchTime, began - 0.5, 1e-5);
    runSeconds(0.2);  // 0.45 s after it began: past 0.87 - 0.5
    EXPECT_FALSE(pw->switching);
}

TEST_F(InventorySwitch, OfTwoOverlappingSwitchesTheLastToArriveDecides) {
    RigOptions o;
    o.owned = {1, 3, 5, 8, 11};
    build(o);
    settle();
    startSequence(*pw, pw->SelectWeapon(5, false, false));
    frames(3);
    // A direct SelectWeapon is not held back by a switch in progress, as weapon input is. The
    // first switch is due at about 0.2 s and the second at 0.25 s, and weapon 5 must not stay
    // visible beside weapon 1.
    startSequence(*pw, pw->SelectWeapon(1, false, false));
    runSeconds(0.5);
    EXPECT_EQ(pw->currentWeapon, 1);
    EXPECT_EQ(activeWeapons(), std::vector<int>{1});
}

TEST_F(InventorySwitch, ASwitchHeldByAnotherOwnerSurvivesTheInventoryGoingAway) {
    build();
    settle();
    // Created outside the level root and owning the sequence, so destroying the weapon root does
    // not end the sequence along with it.
    Entity& other = engine.createEntity("LevelHandler");
    auto& holder = other.add<SwitchHolder>();
    engine.spawn(other);
    SeqRef running = startSequence(holder, pw->SelectWeapon(1, false, false));
    // The switch has to be inside its wait when the inventory is destroyed. When it resumes, it
    // must notice that its inventory is gone and end without touching it.
    ASSERT_TRUE(running.running());
    engine.destroy(weaponRoot);
    runSeconds(0.5);  // the wait ends after the inventory is gone
    EXPECT_FALSE(running.running());
    EXPECT_TRUE(engine.find("/LevelHandler"));
}

TEST_F(InventorySwitch, AResetRequestRedrawsTheWeaponInHandFromANeutralPose) {
    build();
    settle();
    wb[3]->bulletsToReload = 1;
    // Values other than zero are needed here and in the next lines, or the return to the neutral
    // pose could not be told from nothing having happened.
    wb[3]->gunAnglesTarget = {3, 4, 5};
    rig->CameraAnglesAnim = {1, 2, 3};
    camAnim->speed = 0.5f;
    clearRecords();
    pw->cameraToggleState = true;
    engine.frame(kDt);
    EXPECT_FALSE(pw->cameraToggleState);
    EXPECT_EQ(wb[3]->gunAnglesTarget, glm::vec3(0.0f));
    EXPECT_EQ(rig->CameraAnglesAnim, glm::vec3(0.0f));
    // The order shows the steps: the redraw starts by lowering the weapon, then the idle and
    // neutral poses are fired over it. The raise follows later, once the wait is over.
    EXPECT_EQ(fired(3), (Names{"Switch", "IdleForward", "Neutral"}));
    EXPECT_EQ(camAnim->firedTriggers(), (Names{"CamSwitch", "CamIdle"}));
    EXPECT_EQ(camAnim->speed, 1.0f);
    settle();
    EXPECT_EQ(pw->currentWeapon, 3);
    EXPECT_EQ(activeWeapons(), std::vector<int>{3});
    EXPECT_EQ(fired(3).back(), "SwitchReverse");

    // Empty hands get no "Neutral".
    draw(0);
    clearRecords();
    wb[0]->bulletsToReload = 0;
    pw->cameraToggleState = true;
    engine.frame(kDt);
    EXPECT_EQ(fired(0), (Names{"Switch", "IdleForward"}));
}

// ---- weapon input
// -------------------------------------------------------------------------------------------

TEST_F(InventoryInput, NextAndPreviousSearchTheOwnedCyclingWeapons) {
    struct Case {
        const char* what;
        std::set<int> owned;
        int from;
        const char* button;
        int expected;
    };
    const Case cases[] = {
        {"next from the last wraps to the start", {3, 10}, 10, "Select Next Weapon", 3},
        {"next goes up", {3, 10}, 3, "Select Next Weapon", 10},
        {"next skips weapons left out of cycling", {3, 8}, 3, "Select Next Weapon", 3},
        {"previous from empty hands starts at the last", {3, 7}, 0, "Select Previous Weapon", 7},
        {"previous wraps to the last", {3, 7}, 3, "Select Previous Weapon", 7},
        {"previous goes down", {1, 3, 7}, 7, "Select Previous Weapon", 3},
        {"previous from the lowest wraps past empty hands", {1, 3, 7}, 1, "Select Previous Weapon", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RigOptions o;
        o.weapons = 11;
        o.owned = c.owned;
        // Weapon 8 is owned in each case but left out of cycling. With 3 and 8 owned, the search
        // upward from 3 therefore passes 8, wraps and ends at 3 again.
        o.owned.insert(8);
        o.firstWeapon = 3;
        o.backupWeapon = 1;
        o.grenade = 8;
        // With eleven entries the usual bomb number 11 would lie outside the list, so grenade and
        // bomb share entry 8. That leaves 10 as a normal last weapon from which to test the wrap.
        o.bomb = 8;
        rebuild(o);
        settle();
        if (c.from != 3) draw(c.from);
        ASSERT_EQ(pw->currentWeapon, c.from);
        touch.pressOnce(c.button);
        frames(2);
        settle();
        EXPECT_EQ(pw->currentWeapon, c.expected);
        EXPECT_EQ(activeWeapons(), std::vector<int>{c.expected});
    }
}

TEST_F(InventoryInput, EveryCyclingInputWorks) {
    struct Case {
        const char* what;
        void (*act)(TouchInput&);
        int expected;
    };
    // Owned 1, 3, 5 with 3 drawn: next is 5, previous is 1.
    const Case cases[] = {
        {"wheel up", [](TouchInput& t) { t.setAxis("Mouse Scroll Wheel", 1); }, 5},
        {"wheel down", [](TouchInput& t) { t.setAxis("Mouse Scroll Wheel", -1); }, 1},
        {"pad right", [](TouchInput& t) { t.setAxis("Xbox Dpad X", 1); }, 5},
        {"pad left", [](TouchInput& t) { t.setAxis("Xbox Dpad X", -1); }, 1},
        {"next button", [](TouchInput& t) { t.pressOnce("Select Next Weapon"); }, 5},
        {"previous button", [](TouchInput& t) { t.pressOnce("Select Previous Weapon"); }, 1},
    };
    RigOptions o;
    o.owned = {1, 3, 5, 8, 11};
    build(o);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settle();
        // A single rig is used throughout, so each case has to start from weapon 3 again for 5 and
        // 1 to be its neighbours.
        if (pw->currentWeapon != 3) draw(3);
        c.act(touch);
        frames(3);
        // The axes are released before settle, so that none is still deflected when the switching
        // window closes and input counts again.
        touch.setAxis("Mouse Scroll Wheel", 0);
        touch.setAxis("Xbox Dpad X", 0);
        settle();
        EXPECT_EQ(pw->currentWeapon, c.expected);
        frames(20);  // let the axes fall back to rest
    }
}

TEST_F(InventoryInput, WithinTwoSecondsOfLoadingWeaponInputDoesNothing) {
    RigOptions o;
    o.owned = {1, 3, 5, 8, 11};
    build(o);
    // One second plus four buttons of 0.2 s each makes 1.8 s, so the last button still falls
    // within the two seconds; the assertion at the end confirms it. Later on, each of these
    // buttons would have had an effect.
    runSeconds(1.0);
    for (const char* button :
         {"Select Next Weapon", "Select Previous Weapon", "Select Weapon 5", "Holster Weapon"}) {
        SCOPED_TRACE(button);
        touch.pressOnce(button);
        runSeconds(0.2);
        EXPECT_EQ(pw->currentWeapon, 3);
    }
    ASSERT_LT(engine.time().timeSinceSceneLoad, 2.0);
}

TEST_F(InventoryInput, TheGateHoldsWeaponInputBack) {
    struct Case {
        const char* what;
        void (*set)(InventoryFixture&, bool on);
        bool blocks;
        int drawn = -1;  // the weapon drawn afterwards when it is not the usual one
    };
    const Case cases[] = {
        {"toggle camera held",
         [](InventoryFixture& f, bool on) { f.touch.setButtonHeld("Toggle Camera", on); }, true},
        {"firing", [](InventoryFixture& f, bool on) { f.wb[3]->shooting = on; }, true},
        {"firing while dying",
         [](InventoryFixture& f, bool on) {
             // With 0.5 hit points the player is dying, and firing no longer closes the gate. The
             // death drop then takes weapon 3, so the switch seen in this case leads to weapon 0
             // and not to the next weapon.
             f.wb[3]->shooting = on;
             f.body->hitPoints = on ? 0.5f : 100.0f;
         },
         false, 0},  // the open gate lets the death drop through: empty hands
        {"holding an object", [](InventoryFixture& f, bool on) { f.walker->holdingObject = on; }, true},
        {"sprinting in the air",
         [](InventoryFixture& f, bool on) {
             f.walker->grounded = !on;
             f.walker->sprintActive = on;
         },
         true},
        {"sprinting on the ground", [](InventoryFixture& f, bool on) { f.walker->sprintActive = on; }, false},
        {"time stands still", [](InventoryFixture& f, bool on) { f.engine.setTimeScale(on ? 0 : 1); }, true},
        {"a sprint change just happened",
         [](InventoryFixture& f, bool on) { f.pw->sprintSwitchTime = on ? 1e9f : -10.0f; }, true},
    };
    RigOptions o;
    o.owned = {1, 3, 5, 8, 11};
    build(o);
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(*this, true);
        frames(2);
        touch.pressOnce("Select Next Weapon");
        frames(2);
        // An open gate shows as a switch in progress two frames after the press. This is checked
        // while the condition still holds, as it is lifted straight afterwards.
        EXPECT_EQ(pw->switching, !c.blocks);
        c.set(*this, false);
        settle();
        EXPECT_EQ(pw->currentWeapon, c.drawn >= 0 ? c.drawn : c.blocks ? 3 : 5);
        // The death drop took weapon 3 and works once per flag. Ownership and flag are both put
        // back, or the following cases could not draw weapon 3 again.
        if (pw->deadDropped) {
            wb[3]->haveWeapon = true;
            pw->deadDropped = false;
        }
        if (pw->currentWeapon != 3) draw(3);
    }
}

TEST_F(InventoryInput, InputIsIgnoredWhileASwitchIsInProgress) {
    RigOptions o;
    o.owned = {1, 3, 5, 8, 11};
    build(o);
    settle();
    startSequence(*pw, pw->SelectWeapon(5, false, false));
    // Weapon 5 has been in hand since 0.2 s, but the window is open until 0.87 s. The press at 0.5
    // s is dropped, not kept for later: a second afterwards the weapon is still 5.
    runSeconds(0.5);
    ASSERT_TRUE(pw->switching);
    touch.pressOnce("Select Weapon 1");
    runSeconds(1.0);
    EXPECT_EQ(pw->currentWeapon, 5);
}

TEST_F(InventoryInput, TheScrollWheelIsIgnoredWhileTheCameraOrbits) {
    RigOptions o;
    o.owned = {1, 3, 5, 8, 11};
    build(o);
    settle();
    // Stays set to the end of the test, so the button press below shows that orbiting holds back
    // the wheel and not weapon input as a whole.
    rig->rotating = true;
    touch.setAxis("Mouse Scroll Wheel", 1);
    runSeconds(0.5);
    EXPECT_EQ(pw->currentWeapon, 3);
    touch.setAxis("Mouse Scroll Wheel", 0);
    runSeconds(0.3);
    touch.pressOnce("Select Next Weapon");
    frames(2);
    settle();
    EXPECT_EQ(pw->currentWeapon, 5);
}

TEST_F(InventoryInput, HolsterDrawsEmptyHandsThatAreNotOwned) {
    build();
    settle();
    ASSERT_FALSE(wb[0]->haveWeapon);
    touch.pressOnce("Holster Weapon");
    frames(2);
    settle();
    EXPECT_EQ(pw->currentWeapon, 0);
    EXPECT_EQ(activeWeapons(), std::vector<int>{0});
}

TEST_F(InventoryInput, DirectChoiceDrawsAnOwnedWeaponWithinTheList) {
    struct Case {
        const char* what;
        int weapons;
        std::set<int> owned;
        const char* button;
        int expected;
        // Tells a choice that was refused from a redraw of the same weapon: both would end with
        // weapon 3 in hand, but a redraw would sound.
        int sounds;
    };
    const Case cases[] = {
        {"an owned weapon", 12, {1, 3, 5, 8, 11}, "Select Weapon 5", 5, 1},
        {"one not owned", 12, {1, 3, 8, 11}, "Select Weapon 5", 3, 0},
        {"the drawn one", 12, {1, 3, 8, 11}, "Select Weapon 3", 3, 0},
        {"nine with nine entries", 9, {1, 3, 8}, "Select Weapon 9", 3, 0},
        {"nine with ten entries", 10, {1, 3, 8, 9}, "Select Weapon 9", 9, 1},
        {"zero is not a choice", 12, {1, 3, 8, 11}, "Select Weapon 0", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RigOptions o;
        // The button number is the position in weaponOrder. With nine entries the last is 8, so
        // choosing 9 must be refused; with ten it is the last valid one.
        o.weapons = c.weapons;
        o.owned = c.owned;
        o.bomb = 8;  // every layout here has an entry 8
        rebuild(o);
        settle();
        clearRecords();
        touch.pressOnce(c.button);
        frames(2);
        settle();
        EXPECT_EQ(pw->currentWeapon, c.expected);
        EXPECT_EQ(count("sound", "weaponSwitch"), c.sounds);
    }
}

TEST_F(InventoryInput, TheWeaponSoundPausesWhileTimeStandsStillAndResumesAfter) {
    build();
    settle();
    // The source loops, so it is still playing at each later check unless something pauses or
    // stops it.
    weaponSound->play();
    ASSERT_TRUE(weaponSound->isPlaying());
    engine.setTimeScale(0);
    engine.frame(kDt);
    EXPECT_TRUE(weaponSound->isPaused());
    EXPECT_TRUE(pw->audioPaused);
    frames(5);
    EXPECT_TRUE(weaponSound->isPaused());
    engine.setTimeScale(0.0000001);  // the revive offer's near-stop is not a stop
    engine.frame(kDt);
    EXPECT_FALSE(weaponSound->isPaused());
    EXPECT_TRUE(weaponSound->isPlaying());
    EXPECT_FALSE(pw->audioPaused);

    // A source that was silent is not started by the resume.
    weaponSound->stop();
    engine.setTimeScale(0);
    frames(2);
    EXPECT_FALSE(pw->audioPaused);
    engine.setTimeScale(1);
    frames(2);
    EXPECT_FALSE(weaponSound->isPlaying());
}

// ---- counts and late step
// ------------------------------------------------------------------------------------

TEST_F(InventoryCounts, TotalCountsOwnedCountingWeaponsPastEmptyHands) {
    build();
    wb[0]->haveWeapon = true;  // empty hands never count
    wb[8]->addsToTotalWeaps = false;
    wb[11]->addsToTotalWeaps = false;
    // Weapons 5 and 6 become owned together, but 6 has its counting flag taken away, so the total
    // shows that ownership alone is not enough.
    wb[5]->haveWeapon = true;
    wb[6]->haveWeapon = true;
    wb[6]->addsToTotalWeaps = false;
    pw->UpdateTotalWeapons();
    EXPECT_EQ(pw->totalWeapons, 2);  // 3 and 5; 1 is the backup weapon
}

TEST_F(InventoryCounts, GiveAllOwnsAndFillsEveryWeaponAndRecounts) {
    build();
    for (size_t i = 0; i < wb.size(); ++i) {
        // Each weapon gets a different maximum and starts well below it, so one filled with
        // another's amount would show.
        wb[i]->maxAmmo = 100 + int(i);
        wb[i]->ammo = 1;
    }
    pw->GiveAllWeaponsAndAmmo();
    for (size_t i = 0; i < wb.size(); ++i) {
        EXPECT_TRUE(wb[i]->haveWeapon) << i;
        EXPECT_EQ(wb[i]->ammo, 100 + int(i)) << i;
    }
    // Slots 2 to 10 are nine weapons, and without the grenade at 8 they make eight. Weapon 0, the
    // backup at 1 and the bomb at 11 are owned now too but do not count.
    EXPECT_EQ(pw->totalWeapons, 8);  // slots 2 to 10 but the grenade
}

TEST_F(InventoryCounts, TheWeaponRootFollowsTheCamera) {
    build();
    // Moved after the set-up, so the root must take up the camera's position during the frame and
    // not just once at the start. World positions are compared, since the two have different
    // parents.
    camera->setLocalPosition({4, 2, -3});
    engine.frame(kDt);
    EXPECT_EQ(weaponRoot->position(), camera->position());
}

}  // namespace
