// Scenery placed together joins Bullet's tree in a balanced order instead of the order the scene lists it:
// the world that results must be the same one. A scene of rows of boxes, template soldiers among them,
// crates dropped onto the boxes and trigger pads, loaded (twice: the second load replaces the first)
// with the balanced order and with the listed order, then stepped: the same colliders and bodies, the same
// pairs in Bullet's broadphase, the same places, rays alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene_loader.h"

using namespace cf;

namespace {

std::filesystem::path writeScene() {
    const auto dir =
        std::filesystem::temp_directory_path() / ("cinder-balanced-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "templates");
    std::ofstream(dir / "templates" / "Soldier.json") << R"({"name": "Soldier", "components": [
        {"type": "RigidBody", "fields": {"isKinematic": true}}],
      "children": [
        {"name": "Torso", "components": [
            {"type": "CapsuleCollider", "fields": {"radius": 0.35, "height": 1.6, "center": [0, 0.9, 0]}}]},
        {"name": "Head", "position": [0, 1.7, 0], "components": [
            {"type": "SphereCollider", "fields": {"radius": 0.15}}]}]})";
    std::ofstream out(dir / "field.json");
    out << R"({"entities": [{"name": "Ground", "position": [20, -0.5, 20], "components": [
        {"type": "BoxCollider", "fields": {"size": [60, 1, 60]}}]})";
    for (int row = 0; row < 20; ++row) {
        for (int col = 0; col < 20; ++col) {
            const int i = row * 20 + col;
            out << R"(, {"name": "B)" << i << R"(", "position": [)" << col * 2 << ", 0.5, " << row * 2
                << R"(], "components": [{"type": "BoxCollider", "fields": {"size": [1.5, 1, 1.5]}}]})";
            if (i % 10 == 3) {
                out << R"(, {"template": "templates/Soldier", "name": "S)" << i << R"(", "position": [)"
                    << col * 2 + 1 << ", 0, " << row * 2 + 1 << "]}";
            }
            if (i % 25 == 7) {
                out << R"(, {"name": "Crate)" << i << R"(", "position": [)" << col * 2 << ", 2.5, " << row * 2
                    << R"(], "rotation": [0, 30, 0], "components": [
                    {"type": "BoxCollider", "fields": {"size": [1, 1, 1]}},
                    {"type": "RigidBody", "fields": {"mass": 20}}]})";
            }
            if (i % 40 == 11) {
                out << R"(, {"name": "Pad)" << i << R"(", "position": [)" << col * 2 + 1 << ", 0.5, "
                    << row * 2 << R"(], "components": [
                    {"type": "BoxCollider", "fields": {"size": [1, 1, 1], "isTrigger": true}}]})";
            }
        }
    }
    out << "]}";
    return dir;
}

// What a world looks like after each of two loads of the scene and again after 40 steps.
struct Snapshot {
    size_t colliders = 0, bodies = 0;
    std::vector<std::pair<std::string, std::string>> pairs, pairsAfter;
    std::vector<std::pair<std::string, glm::vec3>> places;
    std::vector<std::string> rays;
};

std::vector<std::pair<std::string, std::string>> pairsOf(const PhysicsWorld& physics) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [a, b] : physics.overlappingPairs()) out.emplace_back(a->path(), b->path());
    return out;
}

// One engine at a time: the balanced world and the listed one are built one after the other.
std::vector<Snapshot> run(const std::filesystem::path& dir, bool balanced) {
    Engine engine;
    PhysicsWorld& physics = engine.addSystem<PhysicsWorld>();
    physics.setBalancedJoins(balanced);
    engine.setScene(1, jsonScene(dir / "field.json", ContentCatalog::make(dir)));
    std::vector<Snapshot> out;
    for (int load = 0; load < 2; ++load) {
        Snapshot s;
        EXPECT_TRUE(engine.loadSceneNow(1));
        s.colliders = physics.colliderCount();
        s.bodies = physics.bodyCount();
        s.pairs = pairsOf(physics);
        for (int step = 0; step < 40; ++step) engine.frame(0.02);
        s.pairsAfter = pairsOf(physics);
        for (Entity* root : engine.roots()) {
            if (root->get<RigidBody>()) s.places.emplace_back(root->path(), root->position());
        }
        for (float x = 0; x < 40; x += 1.3f) {
            auto hit = physics.raycast({x, 10, x * 0.7f}, {0.1f, -1, 0.05f}, 20);
            s.rays.push_back(hit ? hit->collider->entity().path() : "-");
        }
        out.push_back(std::move(s));
    }
    return out;
}

TEST(PhysicsBalancedLoad, GivesTheWorldOfTheListedOrder) {
    setLogToStderr(false);
    const auto dir = writeScene();
    const std::vector<Snapshot> balanced = run(dir, true), listed = run(dir, false);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(balanced.size(), 2u);
    ASSERT_EQ(listed.size(), 2u);
    for (size_t load = 0; load < 2; ++load) {
        const Snapshot &a = balanced[load], &b = listed[load];
        EXPECT_GT(a.colliders, 500u);
        EXPECT_EQ(a.colliders, b.colliders);
        EXPECT_EQ(a.bodies, b.bodies);
        EXPECT_FALSE(a.pairs.empty()) << "soldiers stand among boxes and on the ground";
        EXPECT_EQ(a.pairs, b.pairs) << "at load " << load;
        EXPECT_EQ(a.pairsAfter, b.pairsAfter) << "after the crates landed, load " << load;
        ASSERT_EQ(a.places.size(), b.places.size());
        for (size_t i = 0; i < a.places.size(); ++i) {
            EXPECT_EQ(a.places[i].first, b.places[i].first);
            EXPECT_NEAR(glm::length(a.places[i].second - b.places[i].second), 0, 1e-4f) << a.places[i].first;
        }
        EXPECT_EQ(a.rays, b.rays);
    }
}

}  // namespace
