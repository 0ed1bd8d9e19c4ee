#pragma once
// Physics: colliders, trigger volumes, rigid bodies, ray casts and sphere overlaps, simulated by Bullet in
// the engine's fixed physics steps.
//
//   engine.addSystem<PhysicsWorld>();          // installed once; physicsWorld() finds it
//   Entity& crate = ...; crate.add<BoxCollider>().size = {1, 1, 1}; crate.add<RigidBody>().mass = 5;
//   if (auto hit = physicsWorld()->raycast(eye, forward, 100)) hit->collider->entity() ...
//
// The rules the game relies on:
// - A collider is in the world while it is enabled and its entity is active in the hierarchy. Colliders on
//   an entity with a live RigidBody, or below one (the nearest wins), move with that body; every other
//   collider is static and follows its entity's transform at each step. Scale applies to shapes.
// - A dynamic body writes its simulated position and rotation back to its entity after each step; moving
//   that entity from game code teleports the body. A dynamic body at rest may fall asleep (unless its
//   canSleep is off); it wakes when it is hit, pushed, moved, given a velocity, force or impulse, or when
//   a collider or body near it moves, changes or goes. A kinematic body follows its entity and pushes dynamic
//   bodies out of its way.
// - Trigger and collision events need a rigid body (dynamic or kinematic) on at least one side: a static
//   trigger never reports static scenery it overlaps. Anything the game moves through a trigger therefore
//   carries a RigidBody (kinematic when a path mover or a tween drives it).
// - Events reach every awake behaviour of the collider's entity, and also of its rigid body's entity when
//   the collider sits on a child of the body, with the OTHER collider as argument. A trigger enter comes
//   once when an overlap starts and its exit once when it ends, also when either collider is disabled or
//   destroyed while overlapping (the exit then comes at once, from the disabling call). Exits are dropped
//   while a scene is being unloaded. A collision enter comes once per contact start, to both sides.
// - Events are collected after the step and then dispatched; a callback may disable or destroy colliders
//   (later events of gone colliders are skipped) and may call any query here. Contacts are found at the
//   start of each step: a move made by game code is reported at once, a simulated one a step later.
// - Collider and body fields (sizes, isTrigger, isKinematic, mass...) may change at any time; the world
//   rebuilds what changed before the next step or query. It mirrors only what changed: entities that
//   moved (told by the move log), edited fields, added and removed colliders and bodies.
// - Bad data (a zero or negative size, a radius below zero, a mass of zero on a dynamic body, a
//   non-finite transform) is clamped or skipped with a log line naming the entity path; nothing throws.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/component.h"
#include "platform/describe.h"
#include "platform/engine.h"

namespace cf {

class Describer;
class RigidBody;
class PhysicsWorld;
namespace physics_detail {
struct ColliderState;
struct BodyState;
class WorldImpl;
inline uint64_t g_fieldWrites = 0;  // counts writes to every Watched field
}  // namespace physics_detail

// Bumped whenever a collider joins or leaves the world (enabled, disabled, destroyed): what is built from
// the scenery (the navigation mesh) looks for new and gone pieces only then.
inline uint64_t g_colliderMembership = 0;

// A collider or body field the world builds from. It reads as a T; every write is counted, so the world
// compares fields with what it built only after one was written, not at every query.
template <class T>
class Watched {
  public:
    Watched() = default;
    Watched(const T& v) : v_(v) {}  // implicit: a field is initialised like the T it holds
    Watched(const Watched&) = default;
    Watched& operator=(const T& v) {
        v_ = v;
        ++physics_detail::g_fieldWrites;
        return *this;
    }
    Watched& operator=(const Watched& other) { return *this = other.v_; }
    operator const T&() const { return v_; }  // implicit: reads as the value
    const T& get() const { return v_; }

  private:
    T v_{};
};

// Scene data and scenarios write a watched field through its value's own conversion.
template <class T>
struct ValueTraits<Watched<T>> {
    static constexpr Kind kind = ValueTraits<T>::kind;
    static Value get(const Watched<T>& x) { return ValueTraits<T>::get(x.get()); }
    static bool set(Watched<T>& x, const Value& v) {
        T t = x.get();
        if (!ValueTraits<T>::set(t, v)) return false;
        x = t;
        return true;
    }
};

// What a behaviour receives in onCollisionEnter.
struct Collision {
    Collider* collider = nullptr;   // the other collider
    Collider* self = nullptr;       // the collider of the receiving side
    glm::vec3 point{0.0f};          // world, the deepest point of the contact
    glm::vec3 normal{0.0f};         // world, unit, from the other collider towards self
    glm::vec3 relativeVelocity{0};  // other's velocity minus self's at the point, before the step
};

struct RaycastHit {
    Collider* collider = nullptr;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // world, unit, facing the ray's origin
    float distance = 0;
};

// Shape and placement shared by every collider kind. Not a component of its own in scene data: use
// BoxCollider, SphereCollider or CapsuleCollider. Ref<Collider> fields accept any of them.
class Collider : public Behaviour {
  public:
    CF_COMPONENT(Collider);
    Watched<bool> isTrigger = false;
    Watched<glm::vec3> center{glm::vec3(0.0f)};  // local offset of the shape, scaled with the entity
    int layer = 0;                               // 0 to 31, tested against the layer masks of queries

    Collider();  // out of line, with the destructor: the state type is private to the world
    ~Collider() override;
    void describe(Describer& d) override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // The live body this collider moves with: on its entity or the nearest ancestor; null when static.
    RigidBody* attachedRigidBody() const;
    bool inWorld() const { return world_ != nullptr; }
    // The point of this collider nearest to a world point; the point itself when it is inside.
    glm::vec3 closestPoint(const glm::vec3& world) const;

    // Local shape before the entity's scale. Exposed for the world; game code reads the fields instead.
    enum class ShapeKind : uint8_t { Box, Sphere, Capsule };
    struct ShapeDesc {
        ShapeKind kind = ShapeKind::Box;
        glm::vec3 halfExtents{0.5f};  // box
        float radius = 0.5f;          // sphere, capsule
        float height = 2.0f;          // capsule, end to end
        int axis = 1;                 // capsule: 0 x, 1 y, 2 z
    };
    virtual ShapeDesc shapeDesc() const = 0;

  private:
    friend class physics_detail::WorldImpl;
    physics_detail::WorldImpl* world_ = nullptr;
    std::unique_ptr<physics_detail::ColliderState> state_;
};

class BoxCollider : public Collider {
  public:
    CF_COMPONENT(BoxCollider);
    Watched<glm::vec3> size{glm::vec3(1.0f)};
    void describe(Describer& d) override;
    ShapeDesc shapeDesc() const override;
};

class SphereCollider : public Collider {
  public:
    CF_COMPONENT(SphereCollider);
    Watched<float> radius = 0.5f;
    void describe(Describer& d) override;
    ShapeDesc shapeDesc() const override;
};

// A capsule along one local axis; height is measured end to end, caps included.
class CapsuleCollider : public Collider {
  public:
    CF_COMPONENT(CapsuleCollider);
    Watched<float> radius = 0.5f;
    Watched<float> height = 2.0f;
    Watched<int> direction = 1;  // 0 x, 1 y, 2 z
    void describe(Describer& d) override;
    ShapeDesc shapeDesc() const override;
};

// A simulated body made of the colliders on its entity and below it (its centre of mass is the entity's
// origin). Fields are read and written freely: writes to velocity and angularVelocity take effect at the
// next step, and after each step they hold the simulated values (for a kinematic body, the speed of its
// entity's moves; writes are then ignored). Forces and impulses are applied at the next step; a kinematic
// body drops them.
class RigidBody : public Behaviour {
  public:
    CF_COMPONENT(RigidBody);
    Watched<float> mass = 1.0f;
    float drag = 0.0f;          // linear damping per second
    float angularDrag = 0.05f;  // angular damping per second
    bool useGravity = true;
    Watched<bool> isKinematic = false;  // follows its entity; pushes dynamic bodies, is not pushed
    bool freezeRotation = false;
    bool canSleep = true;             // a dynamic body at rest may sleep until something wakes it
    glm::vec3 velocity{0.0f};         // world, metres per second
    glm::vec3 angularVelocity{0.0f};  // world, radians per second

    RigidBody();
    ~RigidBody() override;
    void describe(Describer& d) override;
    void onEnable() override;
    void onDisable() override;

    // World-space force and torque, acting over the next step.
    void addForce(glm::vec3 force);
    void addTorque(glm::vec3 torque);
    // Instant changes of momentum, in world space.
    void addImpulse(glm::vec3 impulse);
    void addTorqueImpulse(glm::vec3 torque);
    // An angular impulse about the body's own axes (x right, y up, z forward).
    void addRelativeTorqueImpulse(glm::vec3 torque);
    // An impulse pushing the body away from a blast centre, falling off linearly to 0 at radius (radius 0:
    // no fall-off). upwardsModifier lowers the centre so bodies are lifted as well as pushed.
    void addExplosionImpulse(float force, glm::vec3 centre, float radius, float upwardsModifier = 0.0f);

    bool inWorld() const { return world_ != nullptr; }
    // Asleep in the simulation: at rest until something wakes it.
    bool isSleeping() const;

  private:
    friend class physics_detail::WorldImpl;
    physics_detail::WorldImpl* world_ = nullptr;
    std::unique_ptr<physics_detail::BodyState> state_;
    // Applied at the next step (kept here so that calls before the body is built are not lost).
    glm::vec3 pendingForce_{0.0f}, pendingTorque_{0.0f}, pendingImpulse_{0.0f}, pendingTorqueImpulse_{0.0f};
};

// The simulation. Install once with engine.addSystem<PhysicsWorld>(); colliders and bodies already live
// at that moment join it. Queries see the world as of the last step, with transforms the game changed
// since then already applied.
// Wall seconds the world spent in each of its parts while timing was on (benchmarks split a frame by it).
struct PhysicsTimes {
    double sync = 0;      // mirroring what changed into Bullet before a step
    double bullet = 0;    // Bullet's step, with the bodies' fields written in and read back
    double events = 0;    // trigger and collision events, found and sent
    double rays = 0;      // ray queries, each with the sync it needs
    double overlaps = 0;  // sphere overlap queries, the same
    uint64_t rayCount = 0, overlapCount = 0;
};

class PhysicsWorld : public System {
  public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void onPhysicsStep(double dt) override;
    void onSceneUnloading() override;
    void onSceneLoaded(int buildIndex) override;
    void onQuit() override;

    // The first collider hit along the ray within maxDistance, skipping colliders the origin is inside.
    // A zero direction, a non-positive distance or a non-finite input hits nothing.
    std::optional<RaycastHit> raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                      uint32_t layerMask = ~0u, bool hitTriggers = false);
    // The same, passing through every collider on an entity of `ignore` or below one (null entries mean
    // nothing): a caster looks past its own body in one query.
    std::optional<RaycastHit> raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                      std::span<const Entity* const> ignore, uint32_t layerMask = ~0u,
                                      bool hitTriggers = false);
    // The same against what Bullet holds now, without bringing it up to date first and not counted: when
    // Bullet learns of moves changes how it orders its pairs, so an observer that only some runs have (the
    // desktop's sound, which a headless replay lacks) asks this way. What moved since the last sync is
    // where it was then.
    std::optional<RaycastHit> observeRay(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                         std::span<const Entity* const> ignore, uint32_t layerMask = ~0u);
    // Ray casts that reached Bullet since the world was made (benchmarks count them).
    uint64_t rayCount() const;
    // Boxes, spheres, capsules and bodies made of them answer rays in closed form (within Bullet's own
    // tolerance of its answer); on, every ray goes through Bullet's general query instead (tests compare).
    void setReferenceRays(bool on);
    // Colliders placed in one sync (a scene's scenery at its load) join Bullet's tree in an order that
    // keeps it balanced; off, in the order they came (tests compare).
    void setBalancedJoins(bool on);
    // The pairs Bullet's broadphase holds, by the entities of their two objects (a collider's own, or a
    // body's for its parts), each pair and the list in a fixed order (tests compare worlds by them).
    std::vector<std::pair<const Entity*, const Entity*>> overlappingPairs() const;
    // Brings Bullet up to date with the entities now, as every query does first. When Bullet learns of a
    // move changes how it orders its pairs, so a program that queries between frames (the playtest bot)
    // calls this at the same point of every frame, recorded or replayed: its queries then change nothing.
    void sync();
    // Colliders that reach into the sphere, nearest first.
    std::vector<Collider*> overlapSphere(glm::vec3 centre, float radius, uint32_t layerMask = ~0u,
                                         bool hitTriggers = false);
    // The box about a collider in the world, as Bullet holds it (a search narrows by it); empty when the
    // collider is not in Bullet.
    std::optional<std::pair<glm::vec3, glm::vec3>> bounds(const Collider& c);
    // Whether one of the colliders that reach into the sphere passes `accept` (the answer of any of
    // overlapSphere's list passing it, without the list: a search of many cells asks only this).
    bool anyInSphere(glm::vec3 centre, float radius, const std::function<bool(const Collider&)>& accept,
                     uint32_t layerMask = ~0u, bool hitTriggers = false);
    // No contact and no events between the two until undone; kept while either is disabled, forgotten
    // when either is destroyed.
    void ignoreCollision(Collider& a, Collider& b, bool ignore = true);
    bool isCollisionIgnored(const Collider& a, const Collider& b) const;

    glm::vec3 gravity() const;
    void setGravity(glm::vec3 g);  // default (0, -9.81, 0)

    // Sums the time of each part into partTimes() while on (off by default: reading the clock costs).
    void timeParts(bool on);
    const PhysicsTimes& partTimes() const;

    size_t colliderCount() const;
    size_t bodyCount() const;

  private:
    std::unique_ptr<physics_detail::WorldImpl> impl_;
};

// The installed world, or null when none is (colliders then stay inert).
PhysicsWorld* physicsWorld();

}  // namespace cf
