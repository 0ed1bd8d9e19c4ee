// The bot's perception at its cheaper cost: the census's one walk lists what the per-kind walks did, a
// path's end read off the names answers as the written path's, and a grid's later searches find what a
// fresh grid would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/bot/census.h"
#include "app/bot/senses.h"
#include "framework/AI.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "tests/support/nav_ground.h"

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

TEST_F(Field, APathsEndIsReadOffTheNamesAsTheWrittenPathEnds) {
    Entity& root = engine.createEntity("Gameplay");
    Entity& canvas = engine.createEntity("Canvas", &root);
    Entity& dialog = engine.createEntity("SecObjective", &canvas);
    Entity& panel = engine.createEntity("Panel", &dialog);
    Entity& ok = engine.createEntity("Ok", &panel);
    engine.spawn(root);
    const std::string path = ok.path();
    ASSERT_EQ(path, "/Gameplay/Canvas/SecObjective/Panel/Ok");
    for (const char* suffix : {"Ok", "Panel/Ok", "Objective/Panel/Ok", "SecObjective/Panel/Ok", "anel/Ok",
                               "/Panel/Ok", "/Gameplay/Canvas/SecObjective/Panel/Ok", "", "Panel/O",
                               "Canvas/Ok", "x/Gameplay/Canvas/SecObjective/Panel/Ok", "//Ok", "Panel//Ok"}) {
        EXPECT_EQ(pathEndsWith(ok, suffix), path.ends_with(suffix)) << '"' << suffix << '"';
    }
}

TEST_F(Field, AMeshsLaterSearchesFindWhatAFreshMeshFinds) {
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
    NavMesh& mesh = navGround(engine, 15);
    Ways shared;
    for (const auto& [from, to] : trips) {
        const std::vector<glm::vec3> later = shared.path(from, to);
        mesh.Rebuild();
        EXPECT_EQ(later, shared.path(from, to)) << from.x << "," << from.z << " to " << to.x << "," << to.z;
    }
    EXPECT_TRUE(shared.path({0, 0, 10}, {8, 0, -6.5f}).empty());
}

}  // namespace
