// The bot's perception at its cheaper cost: the census's one walk lists what the per-kind walks did, the
// sight search casts no ray past the first one seen, and a grid's later searches find what a fresh grid
// would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/bot/census.h"
#include "app/bot/senses.h"
#include "framework/AI.h"
#include "platform/engine.h"
#include "platform/physics.h"

using namespace cf;
using namespace cf::bot;

namespace {

struct Field : ::testing::Test {
    Engine engine;
    PhysicsWorld& world = engine.addSystem<PhysicsWorld>();

    Entity& box(const std::string& name, glm::vec3 centre, glm::vec3 size, Entity* parent = nullptr) {
        Entity& e = engine.createEntity(name, parent);
        e.setLocalPosition(centre);
        e.add<BoxCollider>().size = size;
        if (!parent) engine.spawn(e);
        return e;
    }
};

template <class T>
std::vector<std::string> names(const std::vector<Ref<T>>& refs) {
    std::vector<std::string> out;
    for (T* t : live(refs)) out.push_back(t->entity().name());
    return out;
}

TEST_F(Field, TheCensusListsEveryKindInSceneOrderInactiveIncludedAndAlliesApart) {
    // Left inactive, so no script wakes: the census lists what is there, shown or not.
    Entity& group = engine.createEntity("Group");
    group.setActive(false);
    Entity& a = engine.createEntity("A", &group);
    a.add<CharacterDamage>();
    Entity& ally = engine.createEntity("Ally", &group);
    ally.add<CharacterDamage>();
    ally.add<AI>().factionNum = 1;
    Entity& inner = engine.createEntity("Inner", &a);
    inner.add<CharacterDamage>();
    inner.add<AmmoPickup>();
    Entity& b = engine.createEntity("B", &group);
    b.add<CharacterDamage>();
    b.add<AmmoPickup>();
    engine.spawn(group);
    engine.frame(0.02);

    Census census;
    census.refresh(engine);
    EXPECT_EQ(names(census.people), (std::vector<std::string>{"A", "Inner", "B"}));
    EXPECT_EQ(names(census.friends), (std::vector<std::string>{"Ally"}));
    EXPECT_EQ(names(census.boxes), (std::vector<std::string>{"Inner", "B"}));
    EXPECT_TRUE(census.guns.empty());
    EXPECT_EQ(census.camera.get(), nullptr);

    // A group made later (the entity count changes) is listed at the next look half a second on.
    Entity& late = engine.createEntity("Late", &group);
    late.add<CharacterDamage>();
    engine.frame(0.6);
    census.refresh(engine);
    EXPECT_EQ(names(census.people), (std::vector<std::string>{"A", "Inner", "B", "Late"}));
}

TEST_F(Field, TheSightSearchStopsAtTheNearestOneSeen) {
    // Four foes ahead at 6, 10, 14 and 18 m, each in a line of his own; a wall hides the nearest.
    Entity& self = box("Self", {0, 1.2f, 0}, {0.5f, 1.8f, 0.5f});
    box("Cover", {0, 1.2f, 4}, {2, 2, 0.5f});
    std::vector<Entity*> foes;
    for (const glm::vec2 at : {glm::vec2(0, 6), glm::vec2(-5, 10), glm::vec2(5, 14), glm::vec2(9, 18)})
        foes.push_back(&box("Foe" + std::to_string(foes.size()), {at.x, 1.2f, at.y}, {0.6f, 1.8f, 0.6f}));
    engine.frame(0.02);
    const glm::vec3 eye{0, 1.2f, 0};
    auto candidate = [&](int i, float rank) {
        return Candidate{foes[size_t(i)], foes[size_t(i)]->position(), float(i), rank};
    };

    struct Case {
        const char* what;
        std::vector<Candidate> given;
        const Entity* seen;
        uint64_t rays;
    };
    const Case cases[] = {
        {"the nearest hidden: the next one, after two rays",
         {candidate(3, 18), candidate(1, 10), candidate(0, 6), candidate(2, 14)},
         foes[1],
         2},
        {"equal ranks: the first given of them",
         {candidate(2, 10), candidate(1, 10), candidate(3, 30)},
         foes[2],
         1},
        {"only the hidden one: nobody, after one ray", {candidate(0, 6)}, nullptr, 1},
        {"nobody to look for", {}, nullptr, 0},
    };
    for (const Case& c : cases) {
        std::vector<Candidate> given = c.given;
        const uint64_t before = world.rayCount();
        const Candidate* found = nearestInSight(world, eye, given, &self);
        EXPECT_EQ(found ? found->who : nullptr, c.seen) << c.what;
        EXPECT_EQ(world.rayCount() - before, c.rays) << c.what;
    }
}

TEST_F(Field, AGridsLaterSearchesFindWhatAFreshGridFinds) {
    // Two walls with a gap each, so ways bend; one walled-in pocket with no way in.
    box("WallA", {-3, 1, 0}, {14, 2, 1});
    box("WallB", {3, 1, 6}, {14, 2, 1});
    box("PocketN", {8, 1, -5}, {3, 2, 0.5f});
    box("PocketS", {8, 1, -8}, {3, 2, 0.5f});
    box("PocketE", {9.5f, 1, -6.5f}, {0.5f, 2, 3.5f});
    box("PocketW", {6.5f, 1, -6.5f}, {0.5f, 2, 3.5f});
    engine.frame(0.02);
    const std::pair<glm::vec3, glm::vec3> trips[] = {
        {{0, 0, -6}, {0, 0, 10}}, {{-8, 0, 10}, {8, 0, -2}},  {{0, 0, 10}, {8, 0, -6.5f}},
        {{0, 0, -6}, {0, 0, 10}}, {{5, 0, 3}, {-10, 0, -10}}, {{-10, 0, -10}, {10, 0, 10}},
    };
    NavGrid shared(world, {0, 0, 0}, 15);
    for (const auto& [from, to] : trips) {
        NavGrid fresh(world, {0, 0, 0}, 15);
        EXPECT_EQ(shared.path(from, to), fresh.path(from, to))
            << from.x << "," << from.z << " to " << to.x << "," << to.z;
    }
    EXPECT_TRUE(shared.path({0, 0, 10}, {8, 0, -6.5f}).empty());
}

}  // namespace
