// The bot's three parts each on their own: its senses on a shipped level (what the view holds of the
// scene); its tactics, a view of a moment in, a choice out (on open ground whose lines of sight a table
// gives); its actor, a choice in, the writes to the controls out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/bot/actor.h"
#include "app/bot/census.h"
#include "app/bot/perception.h"
#include "app/bot/tactics.h"
#include "core/MyGameConstants.h"
#include "core/Scenes.h"
#include "framework/AI.h"
#include "framework/CharacterDamage.h"
#include "framework/FPSPlayer.h"
#include "level/Gameplay_Script_Handler.h"
#include "platform/engine.h"
#include "platform/prefs_system.h"
#include "platform/scene_loader.h"
#include "platform/services.h"
#include "platform/ui.h"

using namespace cf;
using namespace cf::bot;

namespace {

// ---- the senses
// ------------------------------------------------------------------------------------------------

TEST(BotSenses, TheViewHoldsTheLevelsLivingFoesTheHandAndOnlyTheNearLookedAt) {
    Engine engine;
    std::string error;
    ASSERT_TRUE(loadContent(engine, std::string(CINDER_SOURCE_DIR) + "/content", kSceneCount, error))
        << error;
    installHeadlessServices(engine, {});
    prefs().setInt(MyGameConstants::isFirstTime, 1);
    ASSERT_TRUE(engine.loadSceneNow(1));
    // Set before scene 2 loads; the checks below take totalLevels[2] as the level in play.
    prefs().setInt(MyGameConstants::currentLevel, 2);
    ASSERT_TRUE(engine.loadSceneNow(2));
    auto* g = Gameplay_Script_Handler::gsh.get();
    ASSERT_NE(g, nullptr);
    // At most 600 frames, 20 s of game time, so a dialogue that never opens cannot hang the test.
    for (int i = 0; i < 600 && !g->objective_dailoug->activeInHierarchy(); ++i) engine.frame(1.0 / 30);
    g->Ok_dailoug_pressed();
    for (int i = 0; i < 40; ++i) engine.frame(1.0 / 30);
    FPSPlayer* me = FPSPlayer::fps_script.get();
    ASSERT_NE(me, nullptr);

    // The level's foes: every living, active character of another faction.
    std::vector<CharacterDamage*> bodies;
    // This count is made without the bot's senses, so that the view's foes can be held against it
    // below.
    g->totalLevels[2]->getAllInChildren(bodies);
    std::vector<CharacterDamage*> foes;
    for (CharacterDamage* c : bodies) {
        const AI* ai = c->entity().get<AI>();
        if (ai && ai->factionNum != 1 && c->hitPoints > 0 && c->entity().activeInHierarchy())
            foes.push_back(c);
    }
    // Two are needed: one is moved close to the bot, and another has to stay out of look range for
    // the check that some foe was not looked at.
    ASSERT_GE(foes.size(), 2u);
    // One steps up 6 m in front of the bot, in the open.
    Entity& near = foes[0]->entity();
    // The height is dropped from the forward vector before it is normalized, so the step is level
    // and exactly 6 m even when the player looks up or down.
    near.setPosition(me->entity().position() +
                     6.0f * glm::normalize(glm::vec3(me->entity().forward().x, 0, me->entity().forward().z)));
    // The engine runs once with the foe in its new place before the senses look.
    engine.frame(1.0 / 30);

    Census census;
    Senses senses;
    const View* v = senses.look(engine, census, nullptr, 0, false);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->self, &me->entity());
    EXPECT_EQ(v->pos, me->entity().position());
    EXPECT_TRUE(v->hand.gun);
    EXPECT_GT(v->hand.clip, 0);
    EXPECT_TRUE(v->canWalk);
    ASSERT_EQ(v->foes.size(), foes.size());
    for (const Foe& f : v->foes) {
        // Checked both ways: a foe within kLookRange must have been looked at, and one beyond it
        // must not.
        EXPECT_EQ(f.looked, f.distance < kLookRange) << f.body->path();
        if (!f.looked) {
            // A foe that was not looked at must not claim any line of sight, in either direction.
            EXPECT_FALSE(f.seen || f.seesMe) << f.body->path();
        }
        if (f.body == &near) {
            EXPECT_TRUE(f.seen);
            EXPECT_TRUE(f.seesMe);
        }
    }
    EXPECT_TRUE(std::any_of(v->foes.begin(), v->foes.end(), [](const Foe& f) { return !f.looked; }));
    // Nothing to see with: no view.
    me->hitPoints = 0;
    // The senses answer a dead player with a null pointer, so a caller has to test the view before
    // using it.
    EXPECT_EQ(senses.look(engine, census, nullptr, 0, false), nullptr);
    engine.shutdown();
}

// ---- the tactics
// -----------------------------------------------------------------------------------------------

// Open ground: every place walkable, every way straight, no scenery on any line; the bot sees a body's
// middle unless it is listed as hidden, and a head (higher than 1.5 m) unless that is listed too.
struct OpenGround : Probe {
    std::set<const Entity*> bodyHidden, headHidden;
    bool sees(glm::vec3 point, const Entity& who) override {
        // The height asked about picks the set: the 1.65 m head aim expected below falls on the
        // head's side. The height is absolute, so this works only for foes that stand at y = 0.
        return !(point.y > 1.5f ? headHidden : bodyHidden).count(&who);
    }
    bool blocked(glm::vec3, glm::vec3, const Entity*) override { return false; }
    bool walkable(glm::vec3) override { return true; }
    // The path is its end point alone, which lets a test compare the walk directly with the goal.
    std::vector<glm::vec3> path(glm::vec3, glm::vec3 to) override { return {to}; }
};

struct Moment : ::testing::Test {
    // Owns the entities that bodies and the view's foes point to, so it has to outlive both uses.
    Engine engine;
    std::vector<Entity*> bodies;  // the foes' identities (the tactics never look inside them)
    View v;
    OpenGround ground;

    void SetUp() override {
        // SetUp is also called by hand in the middle of tests. Each call appends three more
        // entities to bodies, but indexes 0 to 2 keep naming the first three, which are the ones
        // the tests use.
        for (const char* name : {"A", "B", "C"}) bodies.push_back(&engine.createEntity(name));
        v.now = 10;
        v.eye = {0, 1.6f, 0};
        v.hand = Hand{true, 3, 30, 90, 30, 600, false, false};
    }
    // Foe `i` at `pos`, looked at both ways when within reach.
    Foe& foe(int i, glm::vec3 pos, bool seesMe = false) {
        Foe f;
        f.body = bodies[size_t(i)];
        f.pos = pos;
        f.distance = glm::length(pos - v.pos);
        f.hp = 100;
        f.looked = f.distance < kLookRange;
        // A foe out of look range cannot see the bot here, whatever the caller asked for, which
        // keeps the rule the senses test checks.
        f.seesMe = seesMe && f.looked;
        // Read from bodyHidden at this moment, so the hidden sets must be filled before foe() is
        // called; a later change would leave this flag behind.
        f.seen = f.looked && !ground.bodyHidden.count(f.body);
        v.foes.push_back(f);
        // The reference points into v.foes, so the next call to foe() may invalidate it.
        return v.foes.back();
    }
    // The look that throws a grenade from the eye to `at` at the throw's speed.
    Look throwLook(glm::vec3 at) const {
        const float flat = glm::length(glm::vec2(at.x - v.eye.x, at.z - v.eye.z));
        // Looking up is a negative pitch, hence the minus sign. The result of throwPitch is used
        // without a test, so `at` must lie within reach of a throw at speed 14.
        return Look{lookToward(v.eye, at).yaw, -*throwPitch(flat, v.eye.y - at.y, 14.0f)};
    }
    int targetOf(const Choice& c) const {
        for (size_t i = 0; i < bodies.size(); ++i) {
            if (c.target == bodies[i]) return int(i);
        }
        // Covers a choice without a target, which the table writes as -1.
        return -1;
    }
};

TEST_F(Moment, TheTargetIsTheFirstSeenByWeightedDistance) {
    struct Case {
        const char* what;
        // The nearest foe must come first, because the loop expects the walk's goal to be at[0].
        std::vector<glm::vec3> at;  // foes A, B, ...
        int held = -1;              // last moment's target
        int shooting = -1;          // one that sees the bot
        std::set<int> bodyHidden, headHidden;
        std::optional<glm::vec3> ally;
        int target;  // -1: none
        bool head = false;
    };
    // The pairs of distances bracket the weights. Last moment's target wins at about 20.6 m
    // against 10 m but loses at about 30.4 m; a foe shooting the bot wins at 20.6 m against 12 m.
    // A hidden body's head is taken at 6 m, but at 15 m only if that foe is shooting. A change to
    // a weight that crosses one of these brackets fails the row that names it.
    const Case cases[] = {
        {"the nearer of two", {{0, 0, 10}, {5, 0, 20}}, -1, -1, {}, {}, {}, 0},
        {"last moment's target before one a little nearer", {{0, 0, 10}, {5, 0, 20}}, 1, -1, {}, {}, {}, 1},
        {"... but not before one much nearer", {{0, 0, 10}, {5, 0, 30}}, 1, -1, {}, {}, {}, 0},
        {"one shooting the bot before one nearer", {{0, 0, 12}, {5, 0, 20}}, -1, 1, {}, {}, {}, 1},
        {"a hidden body's head close by", {{0, 0, 6}, {5, 0, 20}}, -1, -1, {0}, {}, {}, 0, true},
        {"a hidden body far off, not shooting: another", {{0, 0, 15}, {5, 0, 25}}, -1, -1, {0}, {}, {}, 1},
        {"a hidden body far off, shooting: its head", {{0, 0, 15}, {5, 0, 25}}, -1, 0, {0}, {}, {}, 0, true},
        {"hidden head and body: another", {{0, 0, 6}, {5, 0, 20}}, -1, -1, {0}, {0}, {}, 1},
        {"behind an ally: another", {{0, 0, 10}, {8, 0, 20}}, -1, -1, {}, {}, glm::vec3(0, 1.6f, 5), 1},
        {"all hidden: nobody", {{0, 0, 10}}, -1, -1, {0}, {0}, {}, -1},
        {"beyond sight range: nobody", {{0, 0, 160}}, -1, -1, {}, {}, {}, -1},
    };
    for (const Case& k : cases) {
        v.foes.clear();
        v.allies.clear();
        // The view and the ground are shared by the cases, so a foe hidden in one row would stay
        // hidden in the next.
        ground.bodyHidden.clear();
        ground.headHidden.clear();
        for (int i : k.bodyHidden) ground.bodyHidden.insert(bodies[size_t(i)]);
        for (int i : k.headHidden) ground.headHidden.insert(bodies[size_t(i)]);
        // Comes after the hidden sets are filled, since foe() works out `seen` from them.
        for (size_t i = 0; i < k.at.size(); ++i) foe(int(i), k.at[i], k.shooting == int(i));
        v.held = k.held >= 0 ? bodies[size_t(k.held)] : nullptr;
        if (k.ally) v.allies.push_back(*k.ally);
        // A new Tactics for each row, so nothing remembered from an earlier choice can sway this
        // one; the held target comes in through the view.
        Tactics tactics;
        const Choice c = tactics.choose(v, ground);
        EXPECT_EQ(targetOf(c), k.target) << k.what;
        if (k.target >= 0) {
            // The height of the aim is what tells a head shot from a body shot.
            EXPECT_NEAR(c.aim.y, k.head ? 1.65f : kBodyAim, 1e-4f) << k.what;
            EXPECT_EQ(c.look.has_value(), true) << k.what;
        }
        // The walk heads for the nearest foe, seen or not.
        ASSERT_TRUE(c.goal.has_value()) << k.what;
        EXPECT_EQ(*c.goal, k.at[0]) << k.what;
        EXPECT_EQ(c.steppingPast.has_value(), k.ally.has_value()) << k.what;
    }
}

TEST_F(Moment, ThePressesFollowTheHandTheFoesAndTheObjective) {
    struct Case {
        const char* what;
        std::function<void(Moment&)> set;
        std::function<void(const Choice&)> expect;
    };
    const Case cases[] = {
        {"an aimed shot fires",
         [](Moment& m) {
             m.foe(0, {0, 0, 10});
             // Already on the mark, so the shot does not have to wait for the view to turn.
             m.v.look = lookToward(m.v.eye, {0, kBodyAim, 10});
         },
         [](const Choice& c) { EXPECT_TRUE(c.fire); }},
        {"far off the trigger waits for a finer aim",
         [](Moment& m) {
             m.foe(0, {0, 0, 60});
             m.v.look = lookToward(m.v.eye, {0, kBodyAim, 60});
             // One degree at 60 m is about 1.05 m to the side.
             m.v.look.yaw += 1.0f;  // within 2.5 degrees, but half a body at 60 m is less
         },
         [](const Choice& c) { EXPECT_FALSE(c.fire); }},
        {"a semi-automatic pulls in every other four frames",
         [](Moment& m) {
             m.foe(0, {0, 0, 10});
             m.v.look = lookToward(m.v.eye, {0, kBodyAim, 10});
             m.v.hand.semiAuto = true;
             // Frame 5 lies in the second group of four, 4 to 7, during which the trigger is let
             // go.
             m.v.frame = 5;
         },
         [](const Choice& c) { EXPECT_FALSE(c.fire); }},
        {"an empty clip: a reload, and a blow at arm's length",
         [](Moment& m) {
             m.foe(0, {0, 0, 1});
             m.v.hand.clip = 0;
         },
         [](const Choice& c) {
             EXPECT_TRUE(c.reload);
             EXPECT_TRUE(c.melee);
             EXPECT_FALSE(c.fire);
         }},
        {"a half-empty clip is filled while nobody is about", [](Moment& m) { m.v.hand.clip = 10; },
         [](const Choice& c) {
             // Filling up at leisure and reloading an empty clip are separate choices, and only
             // the first may be set here.
             EXPECT_TRUE(c.topUp);
             EXPECT_FALSE(c.reload);
         }},
        {"nothing to shoot with: the next weapon, and the nearest pickup instead of the foe",
         [](Moment& m) {
             m.foe(0, {0, 0, 10});
             m.v.hand = Hand{};
             // These are 9 m and 5 m away. The nearer one is listed second, so taking the first in
             // the list would fail.
             m.v.pickups = {{9, 0, 0}, {-4, 0, 3}};
         },
         [](const Choice& c) {
             EXPECT_TRUE(c.switchWeapon);
             EXPECT_EQ(c.target, nullptr);
             // An empty goal compares unequal to a position, so this also checks that there is
             // one.
             EXPECT_EQ(c.goal, glm::vec3(-4, 0, 3));
             ASSERT_TRUE(c.walk.has_value());
             EXPECT_EQ(c.walk->way, glm::vec3(-4, 0, 3));
         }},
        {"nobody left: the planting site, held still while its button shows",
         [](Moment& m) {
             // Only 0.2 m off, so the bot counts as having arrived and has no walk to make.
             m.v.site = glm::vec3(0, 0, 0.2f);
             m.v.plantButton = true;
         },
         [](const Choice& c) {
             EXPECT_TRUE(c.plant);
             EXPECT_TRUE(c.holdStill);
             EXPECT_FALSE(c.walk.has_value());
         }},
        {"a bomb planted where the level began: 12 m off it, the way the view did not face",
         [](Moment& m) {
             m.v.bomb = glm::vec3(0, 0, 2);
             m.v.spawn = glm::vec3(0, 0, 0);
             m.v.forward = {0, 0, 1};
         },
         [](const Choice& c) { EXPECT_EQ(c.goal, glm::vec3(0, 0, -10)); }},
        {"survival between waves: the place round the start farthest from where foes came",
         [](Moment& m) {
             m.v.survival = true;
             m.v.spawn = glm::vec3(0);
             m.v.arrivals = {{0, 0, 30}, {5, 0, 28}};
         },
         [](const Choice& c) {
             ASSERT_TRUE(c.goal.has_value());
             // The foes came from about +z, so the place is straight behind the start, 20 m from
             // it.
             EXPECT_NEAR(glm::length(*c.goal - glm::vec3(0, 0, -20)), 0, 1e-4f);
         }},
        {"survival, the reserve down to a clip, safe and no grenade shown: the grenade button opens the shop",
         [](Moment& m) {
             m.v.survival = true;
             m.v.hand.reserve = 20;
             m.v.grenades = 0;
             m.v.shop.grenadesShown = 0;
         },
         [](const Choice& c) { EXPECT_EQ(c.shop, ShopPress::OpenWithGrenade); }},
        {"two foes together 16 m off: a grenade, pitched up, no shot meanwhile",
         [](Moment& m) {
             m.foe(0, {0, 0, 16});
             m.foe(1, {1, 0, 16});
             m.v.grenades = 2;
             // The view already points along the throw at the middle of the pair, so the very
             // first choice can throw instead of turning first.
             m.v.look = m.throwLook({0.5f, 0, 16});
         },
         [](const Choice& c) {
             EXPECT_TRUE(c.throwGrenade);
             EXPECT_FALSE(c.fire);
             ASSERT_TRUE(c.look.has_value());
             EXPECT_LT(c.look->pitch, 0);
         }},
    };
    for (const Case& k : cases) {
        // The view is emptied first and then refilled by SetUp; the other way round would wipe the
        // eye, the clock and the hand. The case's own changes come last, on top of both.
        v = View{};
        SetUp();
        k.set(*this);
        // Timers from an earlier case would hold back presses, because SetUp puts the clock back
        // to 10 each time.
        Tactics tactics;
        SCOPED_TRACE(k.what);
        // An ASSERT that fails inside a case's function leaves only that function, so the
        // remaining cases still run; the trace above names the one that failed.
        k.expect(tactics.choose(v, ground));
    }
}

TEST_F(Moment, TimersHoldPressesApartAndTheThrowIsHeldUntilTheGrenadeLeaves) {
    v.hand.clip = 0;
    Tactics tactics;
    EXPECT_TRUE(tactics.choose(v, ground).reload);
    // One second after the press a second reload is still held back; at two seconds it is allowed
    // again. The wait therefore lies between those two.
    v.now += 1.0;
    EXPECT_FALSE(tactics.choose(v, ground).reload);  // the press may still take
    v.now += 1.0;
    EXPECT_TRUE(tactics.choose(v, ground).reload);
    // A throw: pressed once, its aim held while the grenade is in hand, then the target again.
    v = View{};
    // Puts the clock back to 10 and fills the clip again, so no reload gets in the way of the
    // throw.
    SetUp();
    foe(0, {0, 0, 16});
    foe(1, {1, 0, 16});
    v.grenades = 2;
    const Look up = throwLook({0.5f, 0, 16});
    v.look = up;
    // A second Tactics, because the first remembers presses made at times up to 12, later than the
    // clock now shows.
    Tactics thrower;
    EXPECT_TRUE(thrower.choose(v, ground).throwGrenade);
    // No game runs here, so the test itself reports that the grenade is in hand, and later that it
    // has left.
    v.grenadeInHand = true;
    for (int i = 0; i < 5; ++i) {
        v.now += 0.2;
        const Choice c = thrower.choose(v, ground);
        EXPECT_FALSE(c.throwGrenade);
        EXPECT_FALSE(c.fire);
        // Compared exactly: the held look has to be the same one, not one worked out anew for each
        // moment.
        EXPECT_EQ(c.look->pitch, up.pitch);
    }
    v.grenadeInHand = false;
    v.now += 0.2;
    // With the grenade gone the aim returns to the target, which shows as a different pitch.
    EXPECT_NE(thrower.choose(v, ground).look->pitch, up.pitch);
}

// ---- the actor
// -------------------------------------------------------------------------------------------------

TEST(BotActor, TheChoiceBecomesStickValuesAndPressesInAFixedOrder) {
    View v;
    v.look = {0, 0};
    v.sensitivity = 2;
    v.smoothDelta = 1.0 / 60;
    // At yaw 90 a walk along +x is straight ahead, so it gives Move Y alone, and the 10 m become a
    // full stick of 1.
    v.bodyYaw = 90;  // facing +x
    Choice c;
    c.look = Look{3, -20};  // 3 degrees right, 20 up: the pitch is bounded to a frame's 6
    c.walk = Walk{{10, 0, 0}};
    c.fire = true;
    c.reload = true;
    c.melee = true;
    c.throwGrenade = true;
    Actor actor;
    using K = Write::Kind;
    const std::vector<Write> first = actor.act(v, c);
    // The look is divided by the sensitivity of 2: 3 degrees right give 1.5, and 20 up, bounded to
    // 6, give 3, positive because up is a negative pitch. The comparison covers the order too:
    // presses first, then the sticks, and the held trigger last.
    const std::vector<Write> expected = {
        {K::Press, "Reload"},        {K::Press, "Melee Attack"},
        {K::Press, "Throw Grenade"}, {K::Axis, "Joystick Move Y", 1},
        {K::Axis, "Mouse X", 1.5f},  {K::Axis, "Mouse Y", 3},
        {K::Hold, "Fire", 1},
    };
    EXPECT_EQ(first, expected);
    // The same sticks again are not written; a walk given as it is keeps its length (half a stick to the
    // body's left), and letting go writes what is held back to rest.
    c.reload = c.melee = c.throwGrenade = false;
    // For a body facing +x, +z is to the left, so 0.5 along it becomes -0.5 on Move X while Move Y
    // goes back to 0.
    c.walk = Walk{{0, 0, 0.5f}, true};
    const std::vector<Write> second = actor.act(v, c);
    EXPECT_EQ(second,
              (std::vector<Write>{{K::Axis, "Joystick Move X", -0.5f}, {K::Axis, "Joystick Move Y", 0}}));
    EXPECT_TRUE(actor.firing());
    // Move Y is missing because the second act already brought it to 0; release writes only what
    // is still away from rest.
    EXPECT_EQ(actor.release(), (std::vector<Write>{{K::Hold, "Fire", 0},
                                                   {K::Axis, "Joystick Move X", 0},
                                                   {K::Axis, "Mouse X", 0},
                                                   {K::Axis, "Mouse Y", 0}}));
    // The first release also cleared what the actor remembers, so calling it again is harmless.
    EXPECT_TRUE(actor.release().empty());
}

TEST_F(Moment, ShopPressesAreTheButtonsOfTheViewOrTheKeysThatOpenIt) {
    Button* ammo = &engine.createEntity("VideoAmmo").add<Button>();
    v.shop.videoAmmo = ammo;
    using K = Write::Kind;
    struct Case {
        ShopPress press;
        Write expected;
    };
    // A key that opens the shop is a press with a name; a button is a click that carries the
    // button's pointer and no name.
    for (const Case& k : {Case{ShopPress::OpenWithFire, {K::Press, "Fire"}},
                          Case{ShopPress::OpenWithGrenade, {K::Press, "Throw Grenade"}},
                          Case{ShopPress::VideoAmmo, {K::Click, {}, 0, ammo}}}) {
        // A new actor holds nothing, so the shop's press is the only write that can come out.
        Actor actor;
        Choice c;
        c.shop = k.press;
        const std::vector<Write> w = actor.act(v, c);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0], k.expected);
    }
    // A button the view does not show is not pressed.
    Actor actor;
    Choice c;
    // Only videoAmmo was set in the view's shop, so closing has no button to click and yields no
    // write at all.
    c.shop = ShopPress::Close;
    EXPECT_TRUE(actor.act(v, c).empty());
}

}  // namespace
