// Rays in closed form against Bullet's own ray query: over a table of shapes (boxes thick and thin, turned
// and scaled, spheres, capsules on each axis, a body made of several parts) and of awkward rays (grazing
// edges and caps, starting inside, on a face, parallel to faces, ending short of or just past a surface,
// zero length), both answers must name the same collider at the same distance with the same normal.
// Bullet's cast stops refining within a centimetre of a surface, so it counts a ray that passes that close
// as a hit: where the two differ on hit or miss, the ray must pass within that centimetre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"

using namespace cf;

namespace {

constexpr float kBulletTolerance = 0.01f;  // how near a surface Bullet's cast calls a hit

struct Ray {
    glm::vec3 origin, dir;
    float reach;
    std::string what;
};

struct Scene {
    std::string name;
    std::function<void(Engine&)> build;
    std::vector<Ray> rays;  // the awkward ones; random rays at the scene's parts are added
};

// The nearest the ray's segment comes to a collider's surface from outside (0 when it starts inside or
// crosses it): the distance to a convex shape along a segment is convex, so a ternary search finds it.
float closestApproach(const Collider& c, const Ray& r) {
    const glm::vec3 d = glm::normalize(r.dir) * std::min(r.reach, 1e4f);
    auto gap = [&](float t) {
        const glm::vec3 p = r.origin + d * t;
        return glm::length(c.closestPoint(p) - p);
    };
    float lo = 0, hi = 1;
    for (int i = 0; i < 100; ++i) {
        const float a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        (gap(a) < gap(b) ? hi : lo) = gap(a) < gap(b) ? b : a;
    }
    return std::min({gap(lo), gap(0), gap(1)});
}

void addBox(Engine& e, const char* name, glm::vec3 pos, glm::vec3 euler, glm::vec3 size,
            glm::vec3 scale = glm::vec3(1)) {
    Entity& b = e.createEntity(name);
    b.setPosition(pos);
    b.setEulerAngles(euler);
    b.setLocalScale(scale);
    b.add<BoxCollider>().size = size;
    e.spawn(b);
}

void addSphere(Engine& e, const char* name, glm::vec3 pos, float radius) {
    Entity& s = e.createEntity(name);
    s.setPosition(pos);
    s.add<SphereCollider>().radius = radius;
    e.spawn(s);
}

void addCapsule(Engine& e, const char* name, glm::vec3 pos, glm::vec3 euler, int axis, float radius,
                float height) {
    Entity& c = e.createEntity(name);
    c.setPosition(pos);
    c.setEulerAngles(euler);
    auto& cap = c.add<CapsuleCollider>();
    cap.direction = axis;
    cap.radius = radius;
    cap.height = height;
    e.spawn(c);
}

// A soldier as the game makes them: a kinematic body, a capsule torso, a sphere head, a turned box pack.
void addSoldier(Engine& e, glm::vec3 pos, float yaw) {
    Entity& s = e.createEntity("Soldier");
    s.setPosition(pos);
    s.setEulerAngles({0, yaw, 0});
    s.add<RigidBody>().isKinematic = true;
    Entity& torso = e.createEntity("Torso", &s);
    auto& cap = torso.add<CapsuleCollider>();
    cap.radius = 0.35f;
    cap.height = 1.6f;
    cap.center = {0, 0.9f, 0};
    Entity& head = e.createEntity("Head", &s);
    head.setLocalPosition({0, 1.7f, 0});
    head.add<SphereCollider>().radius = 0.15f;
    Entity& pack = e.createEntity("Pack", &s);
    pack.setLocalPosition({0, 1.1f, -0.45f});
    pack.setLocalEulerAngles({10, 20, 0});
    pack.add<BoxCollider>().size = {0.5f, 0.6f, 0.2f};
    e.spawn(s);
}

std::vector<Scene> scenes() {
    const glm::vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    return {
        {"an upright box",
         [](Engine& e) {
             addBox(e, "Box", {0, 0, 0}, {0, 0, 0}, {2, 2, 2});
         },
         {
             {{-5, 0, 0}, x, 10, "straight at a face"},
             {{-5, 1, 0}, x, 10, "along the top face, in its plane"},
             {{-5, 1.0001f, 0}, x, 10, "just over the top face, parallel to it"},
             {{-5, 0.9999f, 0}, x, 10, "just under the top face, parallel to it"},
             {{-5, 1.0001f, 1.0001f}, x, 10, "just beside an edge"},
             {{-5, 0.9999f, 0.9999f}, x, 10, "just inside an edge"},
             {{-5, -5, -5}, {1, 1, 1}, 20, "at a corner"},
             {{-5, -5.0001f, -5}, {1, 1, 1}, 20, "past a corner"},
             {{0, 0, 0}, x, 10, "from the centre"},
             {{0.5f, 0.2f, -0.3f}, {-1, 0.3f, 0.2f}, 10, "from inside, outwards"},
             {{-1, 0, 0}, x, 10, "from a face, inwards"},
             {{-1, 0, 0}, -x, 10, "from a face, outwards"},
             {{-5, 0, 0}, x, 3.999f, "ending short of the face"},
             {{-5, 0, 0}, x, 4.001f, "ending just past the face"},
             {{-5, 0, 0}, x, 0, "zero length"},
             {{-5, 0, 0}, {0, 0, 0}, 10, "no direction"},
             {{-5, 3, 0}, x, 10, "parallel, well above"},
         }},
        {"a turned, scaled box and a thin plate",
         [](Engine& e) {
             addBox(e, "Turned", {0, 0, 0}, {10, 40, 25}, {1, 2, 3}, {2, 1, 0.5f});
             addBox(e, "Plate", {0, -3, 0}, {0, 0, 5}, {6, 0.02f, 6});
         },
         {
             {{0, 5, 0}, -y, 20, "down through both"},
             {{2.5f, 5, 1}, -y, 20, "down beside the box onto the plate"},
             {{-9, -2.99f, 0}, x, 20, "along the plate, inside its thickness"},
             {{-9, -2.98f, 0}, x, 20, "along the plate, just over it"},
             {{0, -2.99f, 0}, y, 20, "from inside the plate, up"},
         }},
        {"spheres",
         [](Engine& e) {
             addSphere(e, "Ball", {0, 1, 0}, 0.5f);
             addSphere(e, "Pea", {3, 1, 0}, 0.01f);
         },
         {
             {{-5, 1, 0}, x, 10, "through the centre"},
             {{-5, 1.5f, 0}, x, 10, "grazing the top"},
             {{-5, 1.4999f, 0}, x, 10, "just inside the top"},
             {{-5, 1.5001f, 0}, x, 10, "just over the top"},
             {{0, 1, 0}, x, 10, "from the centre, onto the pea"},
             {{0, 1.5f, 0}, y, 10, "from the surface, outwards"},
             {{0, 1.5f, 0}, -y, 10, "from the surface, inwards"},
             {{-5, 1, 0}, x, 4.4f, "ending short"},
             {{-5, 1, 0}, x, 4.6f, "ending inside"},
         }},
        {"capsules on each axis",
         [](Engine& e) {
             addCapsule(e, "Upright", {0, 0, 0}, {0, 0, 0}, 1, 0.35f, 1.6f);
             addCapsule(e, "Lying", {0, 0, 4}, {0, 30, 0}, 0, 0.3f, 2.0f);
             addCapsule(e, "Leaning", {4, 0, 0}, {20, 0, 35}, 2, 0.25f, 1.2f);
             addCapsule(e, "Ball-like", {-4, 0, 0}, {0, 0, 0}, 1, 0.5f, 0.5f);  // shorter than its width
         },
         {
             {{-5, 0, 0}, x, 20, "through the side"},
             {{0, 5, 0}, -y, 20, "down onto the cap"},
             {{0.35f, 5, 0}, -y, 20, "down along the side"},
             {{0.3499f, 5, 0}, -y, 20, "down just inside the side"},
             {{-5, 0.45f, 0.35f}, x, 20, "grazing where the cap meets the side"},
             {{-5, 0.8f, 0}, x, 20, "grazing the cap's top"},
             {{0, 0, 0}, z, 20, "from inside, on to the lying one"},
             {{0, 0.7f, 0}, x, 20, "from inside the cap"},
             {{-5, 0, 4}, x, 20, "along the lying one's axis"},
             {{4, 5, 0}, -y, 20, "down onto the leaning one"},
         }},
        {"soldiers, bodies of parts",
         [](Engine& e) {
             addSoldier(e, {0, 0, 0}, 0);
             addSoldier(e, {0.5f, 0, 3}, 60);
             addBox(e, "Ground", {0, -0.5f, 0}, {0, 0, 0}, {40, 1, 40});
         },
         {
             {{0, 1.6f, -10}, z, 30, "eye height, through both"},
             {{0, 1.2f, -10}, z, 30, "aim height"},
             {{0.36f, 1.2f, -10}, z, 30, "just beside the torso"},
             {{0, 1.7f, 0}, z, 30, "from inside a head"},
             {{0, 1.6f, 0}, {0, -0.1f, 1}, 30, "from inside a head, down ahead"},
             {{0, 10, -0.45f}, -y, 30, "down through the pack"},
         }},
    };
}

// Rays from all round at points in and near each collider's bounds, so that hits, misses and near
// misses all come up.
std::vector<Ray> randomRays(const std::vector<Collider*>& colliders, int count) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<Ray> rays;
    for (int i = 0; i < count; ++i) {
        const Collider& c = *colliders[size_t(i) % colliders.size()];
        const glm::vec3 centre = c.closestPoint(c.entity().position() + glm::vec3(0, 0.9f, 0));
        glm::vec3 from(u(rng), u(rng), u(rng));
        if (glm::length(from) < 1e-3f) from = {1, 0, 0};
        from = centre + glm::normalize(from) * 6.0f;
        const glm::vec3 at = centre + glm::vec3(u(rng), u(rng), u(rng)) * 1.2f;
        rays.push_back({from, at - from, i % 3 == 0 ? 20.0f : glm::length(at - from), "random"});
    }
    return rays;
}

std::string show(const Ray& r) {
    return r.what + " (" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " +
           std::to_string(r.origin.z) + ") towards (" + std::to_string(r.dir.x) + ", " +
           std::to_string(r.dir.y) + ", " + std::to_string(r.dir.z) + ") reach " + std::to_string(r.reach);
}

TEST(PhysicsRayClosedForm, AgreesWithBulletsOwnQuery) {
    setLogToStderr(false);
    int compared = 0, hits = 0, grazes = 0;
    float worstDistance = 0;
    for (const Scene& scene : scenes()) {
        Engine engine;
        PhysicsWorld& world = engine.addSystem<PhysicsWorld>();
        scene.build(engine);
        std::vector<Collider*> colliders;
        for (Entity* root : engine.roots()) root->getAllInChildren(colliders, true);
        ASSERT_FALSE(colliders.empty()) << scene.name;
        std::vector<Ray> rays = scene.rays;
        for (const Ray& r : randomRays(colliders, 400)) rays.push_back(r);
        for (const Ray& r : rays) {
            world.setReferenceRays(true);
            const std::optional<RaycastHit> bullet = world.raycast(r.origin, r.dir, r.reach);
            world.setReferenceRays(false);
            const std::optional<RaycastHit> ours = world.raycast(r.origin, r.dir, r.reach);
            ++compared;
            const std::string where = scene.name + ": " + show(r);
            if (!bullet && !ours) continue;
            if (bullet && ours && bullet->collider == ours->collider) {
                ++hits;
                const glm::vec3 d = glm::normalize(r.dir);
                auto gap = [&](glm::vec3 p) { return glm::length(ours->collider->closestPoint(p) - p); };
                // Bullet's cast stops short of the surface, within its tolerance of it, never past it.
                EXPECT_GE(ours->distance, bullet->distance - 1e-4f) << where;
                EXPECT_LE(gap(bullet->point), kBulletTolerance) << where;
                // The closed form's answer is the surface where the ray enters it, its normal outwards.
                EXPECT_LE(gap(ours->point), 1e-4f) << where;
                EXPECT_GT(gap(ours->point - d * 1e-3f), 0) << where << ": the hit is past the entry";
                EXPECT_NEAR(glm::length(ours->normal), 1, 1e-4f) << where;
                EXPECT_NEAR(gap(ours->point + ours->normal * 1e-3f), 1e-3f, 1e-4f) << where << ": normal";
                EXPECT_GT(glm::dot(ours->normal, bullet->normal), 0) << where;
                EXPECT_LT(glm::dot(ours->normal, d), 0) << where << ": a normal facing the ray";
                EXPECT_NEAR(glm::length(ours->point - (r.origin + d * ours->distance)), 0, 1e-4f) << where;
                worstDistance = std::max(worstDistance, ours->distance - bullet->distance);
                continue;
            }
            // They differ only where Bullet's tolerance leaves it open: Bullet's cast counts a ray that
            // passes within a centimetre of a part as a hit on it, the closed form does not.
            const bool bulletFirst = bullet && (!ours || bullet->distance < ours->distance);
            if (!bulletFirst && !bullet) {
                // A ray that only touches a surface (tangent to it, or in a face's plane) is no hit in
                // either; rounding may tip the closed form over by a hair: moved a tenth of a millimetre
                // out, it must miss.
                const std::optional<RaycastHit> moved =
                    world.raycast(r.origin + ours->normal * 1e-4f, r.dir, r.reach);
                if (!moved || moved->collider != ours->collider) {
                    ++grazes;
                    continue;
                }
            }
            if (!bulletFirst) {
                ADD_FAILURE() << where << ": the closed form hit " << ours->collider->entity().name()
                              << " at " << ours->distance << ", Bullet "
                              << (bullet ? bullet->collider->entity().name() + " at " +
                                               std::to_string(bullet->distance)
                                         : std::string("nothing"));
                continue;
            }
            const float approach = closestApproach(*bullet->collider, r);
            EXPECT_GT(approach, 0) << where << ": the closed form missed "
                                   << bullet->collider->entity().name();
            EXPECT_LE(approach, kBulletTolerance)
                << where << ": Bullet hit " << bullet->collider->entity().name() << " from afar";
            ++grazes;
        }
    }
    // The table must exercise every case: hits, and grazes where the two may differ.
    EXPECT_GT(hits, compared / 4);
    EXPECT_GT(grazes, 0);
    std::printf(
        "compared %d rays: %d hits alike (Bullet short by up to %.4f m), %d near misses Bullet hits\n",
        compared, hits, worstDistance, grazes);
}

}  // namespace

namespace {

// An observer's ray sees the world as Bullet last learnt it and teaches it nothing: a box moved since the
// last sync is still met where it was, until a query that syncs has run, and the observer's rays are not
// counted among the game's.
TEST(PhysicsObserveRay, SeesWhatBulletHoldsWithoutSyncingIt) {
    setLogToStderr(false);
    Engine engine;
    auto& world = engine.addSystem<PhysicsWorld>();
    Entity& box = engine.createEntity("Box");
    box.setPosition({0, 0, 5});
    box.add<BoxCollider>();
    engine.spawn(box);
    engine.frame(1.0 / 60);
    ASSERT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}, 20).has_value());  // synced: Bullet knows the box
    const uint64_t counted = world.rayCount();
    box.setPosition({10, 0, 5});  // out of the ray's way
    EXPECT_TRUE(world.observeRay({0, 0, 0}, {0, 0, 1}, 20, {}).has_value()) << "where Bullet last had it";
    EXPECT_EQ(world.rayCount(), counted);
    EXPECT_FALSE(world.raycast({0, 0, 0}, {0, 0, 1}, 20).has_value()) << "a query syncs first";
    EXPECT_FALSE(world.observeRay({0, 0, 0}, {0, 0, 1}, 20, {}).has_value());
    setLogToStderr(true);
}

}  // namespace
