// The bot's tactics on small rooms: the cover it picks from a foe's eyes, where it goes when foes close in,
// and how it throws a grenade.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/bot/perception.h"
#include "app/bot/tactics.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "tests/support/nav_ground.h"

using namespace cf;
using namespace cf::bot;

namespace {

struct TacticsRoom : ::testing::Test {
    Engine engine;
    PhysicsWorld& world = engine.addSystem<PhysicsWorld>();

    // A box standing on the floor, centred on (x, z).
    void crate(const std::string& name, float x, float z, glm::vec3 size) {
        Entity& e = engine.createEntity(name);
        e.setLocalPosition({x, size.y / 2, z});
        e.add<BoxCollider>().size = size;
        engine.spawn(e);
    }
    static Foe foe(glm::vec3 pos, glm::vec3 from, bool seesMe = true, bool seen = true) {
        Foe f;
        f.pos = pos;
        f.distance = glm::length(pos - from);
        f.seesMe = seesMe;
        f.seen = seen;
        return f;
    }
};

TEST_F(TacticsRoom, CoverIsTheCellBehindTheCrateAsTheFoeSeesIt) {
    // A foe 12 m north of a crate as tall as a chest; the bot stands in the open beside the crate.
    crate("Crate", 0, 0, {1.5f, 1.5f, 1.5f});
    engine.frame(0.02);
    navGround(engine, 15);
    WorldProbe probe(world);
    const glm::vec3 eyes[] = {glm::vec3(0, 0, 12) + glm::vec3(0, kFoeEyeHeight, 0)};
    const glm::vec3 from{2, 0, 0};
    ASSERT_FALSE(hiddenFrom(probe, eyes[0], from));
    const std::optional<glm::vec3> cover = findCover(probe, from, eyes, 5);
    ASSERT_TRUE(cover.has_value());
    // In the crate's shadow: south of it, and narrow enough that both shoulders are hidden too.
    EXPECT_LT(cover->z, -0.75f);
    EXPECT_LT(std::abs(cover->x), 0.45f);
    EXPECT_LE(glm::length(*cover - from), 5.0f);
    EXPECT_TRUE(probe.walkable(*cover));
    EXPECT_TRUE(hiddenFrom(probe, eyes[0], *cover));
    // A second foe to the west sees behind that crate: no cell near hides from both.
    const glm::vec3 both[] = {eyes[0], glm::vec3(-12, kFoeEyeHeight, -2)};
    EXPECT_FALSE(findCover(probe, from, both, 5).has_value());
}

TEST_F(TacticsRoom, WithNothingToHideBehindThereIsNoCover) {
    engine.frame(0.02);
    navGround(engine, 15);
    WorldProbe probe(world);
    const glm::vec3 eyes[] = {glm::vec3(0, kFoeEyeHeight, 12)};
    EXPECT_FALSE(findCover(probe, {2, 0, 0}, eyes, 6).has_value());
}

TEST_F(TacticsRoom, FoesClosingInAreGivenGroundAndTheLastOneIsFought) {
    engine.frame(0.02);
    navGround(engine, 40);
    WorldProbe probe(world);
    Placement placement;
    Placement::Situation s;
    s.pos = {0, 0, 0};
    const std::vector<Foe> closing = {foe({20, 0, 0}, s.pos), foe({18, 0, 6}, s.pos)};
    s.foes = closing;
    const std::optional<glm::vec3> to = placement.position(probe, s);
    ASSERT_TRUE(to.has_value());
    for (const Foe& f : s.foes) EXPECT_GT(glm::length(*to - f.pos), glm::length(s.pos - f.pos)) << f.pos.x;
    // Far off, nobody is given ground; the last foe of all is met where he comes.
    Placement far;
    s.now = 1;
    const std::vector<Foe> distant = {foe({60, 0, 0}, s.pos), foe({0, 0, 70}, s.pos)};
    s.foes = distant;
    EXPECT_FALSE(far.position(probe, s).has_value());
    Placement last;
    const std::vector<Foe> one = {foe({20, 0, 0}, s.pos)};
    s.foes = one;
    EXPECT_FALSE(last.position(probe, s).has_value());
    // ... unless the bot cannot shoot back.
    s.canShoot = false;
    EXPECT_TRUE(Placement().position(probe, s).has_value());
}

TEST(BotGrenade, TheThrowCarriesAsFarAsAskedAndNoFurtherThanItCan) {
    // The flight at the pitch given, stepped in time from the eyes to the floor, lands just past the mark.
    for (const float distance : {6.0f, 12.0f, 18.0f, 21.0f}) {
        const std::optional<float> pitch = throwPitch(distance, 1.6f, 14.0f);
        ASSERT_TRUE(pitch.has_value()) << distance;
        const float a = glm::radians(*pitch);
        glm::vec2 p{0, 1.6f}, v{14.0f * std::cos(a), 14.0f * std::sin(a)};
        while (p.y > 0) {
            p += v * 0.001f;
            v.y -= 9.81f * 0.001f;
        }
        EXPECT_GE(p.x, distance - 0.05f) << distance;
        EXPECT_LT(p.x, distance + 0.8f) << distance;
    }
    EXPECT_FALSE(throwPitch(30.0f, 1.6f, 14.0f).has_value());
}

TEST(BotGrenade, AGroupOrAHiddenFoeInReachIsAMarkWhenTheBlastSparesTheBotAndItsAllies) {
    const glm::vec3 me{0, 0, 0};
    auto at = [&](glm::vec3 p, bool seen) {
        Foe f;
        f.pos = p;
        f.distance = glm::length(p - me);
        f.seen = seen;
        f.seesMe = seen;
        return f;
    };
    struct Case {
        const char* what;
        std::vector<Foe> foes;
        std::vector<glm::vec3> allies;
        bool mark;
    };
    const Case cases[] = {
        {"two together at 16 m", {at({16, 0, 0}, true), at({16, 0, 2}, true)}, {}, true},
        {"two together, an ally beside them",
         {at({16, 0, 0}, true), at({16, 0, 2}, true)},
         {{14, 0, 4}},
         false},
        {"two together too near the bot", {at({8, 0, 0}, true), at({8, 0, 2}, true)}, {}, false},
        {"two together beyond a throw", {at({30, 0, 0}, true), at({30, 0, 2}, true)}, {}, false},
        {"two far apart", {at({16, 0, -8}, true), at({16, 0, 8}, true)}, {}, false},
        {"one in plain view", {at({16, 0, 0}, true)}, {}, false},
        {"one hiding in reach", {at({16, 0, 0}, false)}, {}, true},
    };
    for (const Case& c : cases) {
        const std::optional<glm::vec3> mark = grenadeTarget(c.foes, c.allies, me, 6.0f, 21.0f);
        EXPECT_EQ(mark.has_value(), c.mark) << c.what;
        if (mark && c.foes.size() == 2) {
            EXPECT_NEAR(glm::length(*mark - glm::vec3(16, 0, 1)), 0, 0.01f) << c.what;
        }
    }
}

}  // namespace
