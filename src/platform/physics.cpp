// Physics on Bullet: the collider and body components and the PhysicsWorld service. The world itself is in
// physics_world.cpp.
#include "platform/physics.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include "platform/describe.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/physics_world.h"
#include "platform/registry.h"

namespace cf {

CF_REGISTER_COMPONENT(BoxCollider);
CF_REGISTER_COMPONENT(SphereCollider);
CF_REGISTER_COMPONENT(CapsuleCollider);
CF_REGISTER_COMPONENT(RigidBody);

using physics_detail::activeWorld;

// ---- PhysicsWorld ----------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<physics_detail::WorldImpl>(currentEngine())) {
    // The globals keep pointing at the first world, and the destructor's comparison with g_world
    // keeps this one from clearing them.
    if (physics_detail::g_world) {
        logLine("error: a second physics world was installed; it stays empty");
        return;
    }
    physics_detail::g_world = impl_.get();
    physics_detail::g_physicsWorld = this;
    MoveLog::setOn(true);  // the world mirrors what moved
    // Bullet asks these process-wide callbacks about each pair of child shapes, one for compounds
    // against other shapes and one for compound against compound; a false answer skips the pair.
    gCompoundChildShapePairCallback = &physics_detail::childPairAllowed;
    gCompoundCompoundChildShapePairCallback = &physics_detail::childPairAllowed;
    // What is already live joins now.
    if (Engine* e = currentEngine()) {
        for (Entity* root : e->roots()) {
            // Bodies go in before colliders because attachedRigidBody() accepts only a body for
            // which inWorld() holds. Doing this root by root is enough, since a collider looks for
            // its body only among its own ancestors.
            std::vector<RigidBody*> bodies;
            root->getAllInChildren(bodies);
            for (RigidBody* rb : bodies) {
                // Those that are inactive or disabled now join later through their onEnable().
                if (rb->isActiveAndEnabled()) impl_->add(*rb);
            }
            std::vector<Collider*> colliders;
            root->getAllInChildren(colliders);
            for (Collider* c : colliders) {
                if (c->isActiveAndEnabled()) impl_->add(*c);
            }
        }
    }
}

// The globals are cleared while impl_ still exists, as members are destroyed after this body;
// nothing can then reach a dead world through them.
PhysicsWorld::~PhysicsWorld() {
    if (physics_detail::g_world == impl_.get()) {
        MoveLog::setOn(false);
        physics_detail::g_world = nullptr;
        physics_detail::g_physicsWorld = nullptr;
        gCompoundChildShapePairCallback = nullptr;
        gCompoundCompoundChildShapePairCallback = nullptr;
    }
}

void PhysicsWorld::onPhysicsStep(double dt) {
    impl_->step(dt);
}
// Quiet is switched on before the scene is left and stays on until onSceneLoaded() switches it
// off, ahead of its sync().
void PhysicsWorld::onSceneUnloading() {
    impl_->setQuiet(true);
    impl_->leaveScene();
}
void PhysicsWorld::onSceneLoaded(int) {
    impl_->setQuiet(false);
    impl_->sync();  // the new scene's colliders are built now, not in the first step
}
void PhysicsWorld::onQuit() {
    impl_->setQuiet(true);
}

std::optional<RaycastHit> PhysicsWorld::raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                                uint32_t layerMask, bool hitTriggers) {
    return impl_->raycast(origin, direction, maxDistance, layerMask, hitTriggers, {});
}

std::optional<RaycastHit> PhysicsWorld::raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                                std::span<const Entity* const> ignore, uint32_t layerMask,
                                                bool hitTriggers) {
    return impl_->raycast(origin, direction, maxDistance, layerMask, hitTriggers, ignore);
}

// The same query as raycast() with an ignore list, but triggers are never hit and the last
// argument is set, which raycast() leaves at its default.
std::optional<RaycastHit> PhysicsWorld::observeRay(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                                   std::span<const Entity* const> ignore,
                                                   uint32_t layerMask) {
    return impl_->raycast(origin, direction, maxDistance, layerMask, false, ignore, true);
}

uint64_t PhysicsWorld::rayCount() const {
    return impl_->rayCount();
}
void PhysicsWorld::setReferenceRays(bool on) {
    impl_->setReferenceRays(on);
}
void PhysicsWorld::timeParts(bool on) {
    impl_->timeParts(on);
}
const PhysicsTimes& PhysicsWorld::partTimes() const {
    return impl_->partTimes();
}
void PhysicsWorld::setBalancedJoins(bool on) {
    impl_->setBalancedJoins(on);
}
std::vector<std::pair<const Entity*, const Entity*>> PhysicsWorld::overlappingPairs() const {
    return impl_->overlappingPairs();
}

void PhysicsWorld::sync() {
    impl_->sync();
}

std::vector<Collider*> PhysicsWorld::overlapSphere(glm::vec3 centre, float radius, uint32_t layerMask,
                                                   bool hitTriggers) {
    return impl_->overlapSphere(centre, radius, layerMask, hitTriggers);
}

std::optional<std::pair<glm::vec3, glm::vec3>> PhysicsWorld::bounds(const Collider& c) {
    return impl_->bounds(c);
}

bool PhysicsWorld::anyInSphere(glm::vec3 centre, float radius,
                               const std::function<bool(const Collider&)>& accept, uint32_t layerMask,
                               bool hitTriggers) {
    return impl_->anyInSphere(centre, radius, accept, layerMask, hitTriggers);
}

void PhysicsWorld::ignoreCollision(Collider& a, Collider& b, bool ignore) {
    impl_->ignore(a, b, ignore);
}
bool PhysicsWorld::isCollisionIgnored(const Collider& a, const Collider& b) const {
    return impl_->isIgnored(a, b);
}
glm::vec3 PhysicsWorld::gravity() const {
    return impl_->gravity();
}
void PhysicsWorld::setGravity(glm::vec3 g) {
    impl_->setGravity(g);
}
size_t PhysicsWorld::colliderCount() const {
    return impl_->colliderCount();
}
size_t PhysicsWorld::bodyCount() const {
    return impl_->bodyCount();
}

// Null once the registered world has been destroyed, so a pointer kept from here must not outlive
// it.
PhysicsWorld* physicsWorld() {
    return physics_detail::g_physicsWorld;
}

// ---- colliders -------------------------------------------------------------------------------------------

Collider::Collider() = default;

// remove() gets false here and true in onDisable(), because during destruction the entity may be
// half torn down. forget() runs even when the collider had already left the world.
Collider::~Collider() {
    if (world_) {
        world_->remove(*this, false);
    }
    if (auto* w = activeWorld()) w->forget(*this);
}

void Collider::describe(Describer& d) {
    Behaviour::describe(d);
    d("isTrigger", isTrigger);
    d("center", center);
    d("layer", layer);
}

void Collider::onEnable() {
    // Raised on every enable, disable and destroy, so a reader that kept an earlier value can tell
    // that the set of colliders may have changed.
    ++g_colliderMembership;
    if (auto* w = activeWorld()) w->add(*this);
}

void Collider::onDisable() {
    ++g_colliderMembership;
    // Goes through world_, the world this collider actually joined; one enabled while there was no
    // world has nothing to leave.
    if (world_) world_->remove(*this, true);
}

void Collider::onDestroy() {
    ++g_colliderMembership;
    if (auto* w = activeWorld()) w->forget(*this);
}

// The nearest body wins, starting with the collider's own entity. A body that is not in the world
// is passed over, so with a disabled body on the child and a live one on the parent, the parent's
// is returned.
RigidBody* Collider::attachedRigidBody() const {
    if (!attached()) return nullptr;
    for (const Entity* e = &entity(); e; e = e->parent()) {
        for (const auto& comp : e->components()) {
            auto* rb = comp->as<RigidBody>();
            if (rb && rb->inWorld()) return rb;
        }
    }
    return nullptr;
}

// Works in the shape's own frame: the scale goes into dims, so only position and rotation need
// undoing. For an unrotated shape centred at (5, 0, 0), the point (9, 0, 0) becomes (4, 0, 0); if
// the closest local point is (1, 0, 0), the result is (6, 0, 0). Without an entity the point comes
// back unchanged.
glm::vec3 Collider::closestPoint(const glm::vec3& world) const {
    if (!attached()) return world;
    const Entity& e = entity();
    const physics_detail::Dims dims = physics_detail::dimsOf(*this, shapeDesc(), e.lossyScale(), false);
    const glm::vec3 centre = physics_detail::shapeCentre(*this);
    const glm::quat rot = e.rotation();
    return centre + rot * physics_detail::closestOnShape(dims, glm::inverse(rot) * (world - centre));
}

void BoxCollider::describe(Describer& d) {
    Collider::describe(d);
    d("size", size);
}
Collider::ShapeDesc BoxCollider::shapeDesc() const {
    ShapeDesc s;
    s.kind = ShapeKind::Box;
    // Half the authored size, before the entity's scale: (1, 2, 4) gives (0.5, 1, 2).
    s.halfExtents = size.get() * 0.5f;
    return s;
}

void SphereCollider::describe(Describer& d) {
    Collider::describe(d);
    d("radius", radius);
}
Collider::ShapeDesc SphereCollider::shapeDesc() const {
    ShapeDesc s;
    s.kind = ShapeKind::Sphere;
    s.radius = radius;
    return s;
}

void CapsuleCollider::describe(Describer& d) {
    Collider::describe(d);
    d("radius", radius);
    d("height", height);
    d("direction", direction);
}
Collider::ShapeDesc CapsuleCollider::shapeDesc() const {
    ShapeDesc s;
    s.kind = ShapeKind::Capsule;
    s.radius = radius;
    s.height = height;
    s.axis = direction;
    return s;
}

// ---- rigid bodies ----------------------------------------------------------------------------------------

RigidBody::RigidBody() = default;

RigidBody::~RigidBody() {
    if (world_) world_->remove(*this, false);  // its entity may be half torn down: no walk of its tree
}

// The strings are the names that data refers to, so a member may be renamed freely but its string
// may not without breaking data already written.
void RigidBody::describe(Describer& d) {
    Behaviour::describe(d);
    d("mass", mass);
    d("drag", drag);
    d("angularDrag", angularDrag);
    d("useGravity", useGravity);
    d("isKinematic", isKinematic);
    d("freezeRotation", freezeRotation);
    d("canSleep", canSleep);
    d("velocity", velocity);
    d("angularVelocity", angularVelocity);
    d.op("addForce", &RigidBody::addForce);
    d.op("addTorque", &RigidBody::addTorque);
    d.op("addImpulse", &RigidBody::addImpulse);
    d.op("addTorqueImpulse", &RigidBody::addTorqueImpulse);
    d.op("addRelativeTorqueImpulse", &RigidBody::addRelativeTorqueImpulse);
    d.op("addExplosionImpulse", &RigidBody::addExplosionImpulse);
}

void RigidBody::onEnable() {
    if (auto* w = activeWorld()) w->add(*this);
}

void RigidBody::onDisable() {
    if (world_) world_->remove(*this, true);
}

// False when there is no Bullet body. A body that merely wants to deactivate still counts as
// awake; only ISLAND_SLEEPING is sleep.
bool RigidBody::isSleeping() const {
    const btRigidBody* b = state_ ? state_->body.get() : nullptr;
    return b && b->getActivationState() == ISLAND_SLEEPING;
}

// The add functions only sum into pending values and touch no Bullet body, so they can be called
// at any time, attached or not: two calls with (0, 10, 0) leave (0, 20, 0) pending. Forces and
// impulses have separate sums because a force acts over a step's time and an impulse at once.
void RigidBody::addForce(glm::vec3 force) {
    pendingForce_ += force;
}
void RigidBody::addTorque(glm::vec3 torque) {
    pendingTorque_ += torque;
}
void RigidBody::addImpulse(glm::vec3 impulse) {
    pendingImpulse_ += impulse;
}
void RigidBody::addTorqueImpulse(glm::vec3 torque) {
    pendingTorqueImpulse_ += torque;
}

void RigidBody::addRelativeTorqueImpulse(glm::vec3 torque) {
    // Turned into world space with the rotation at the time of the call; turning the entity
    // afterwards does not change it. Without an entity the torque is taken as world space already.
    pendingTorqueImpulse_ += attached() ? entity().rotation() * torque : torque;
}

// Pushes away from the centre, weaker with distance. With force 100, radius 10, upwardsModifier 4,
// the centre at the origin and the entity at (3, 0, 0), falloff is 0.7, away is (3, 4, 0), dir is
// (0.6, 0.8, 0) and the impulse is (42, 56, 0). It is measured to the entity's position and adds
// no torque.
void RigidBody::addExplosionImpulse(float force, glm::vec3 centre, float radius, float upwardsModifier) {
    if (!attached()) return;
    const glm::vec3 at = entity().position();
    const float distance = glm::length(at - centre);
    if (radius > 0 && distance > radius) return;
    // A radius of zero or less means no range limit and full force everywhere; at exactly the
    // radius the push is zero.
    const float falloff = radius > 0 ? 1.0f - distance / radius : 1.0f;
    // Only the direction uses the lowered centre, which tilts the push upwards; range and falloff
    // use the true one.
    const glm::vec3 away = at - (centre - glm::vec3(0.0f, upwardsModifier, 0.0f));
    const float len = glm::length(away);
    // When the two points coincide there is no direction to normalise, so the push goes straight
    // up instead of dividing by zero.
    const glm::vec3 dir = len > 1e-6f ? away / len : glm::vec3(0.0f, 1.0f, 0.0f);
    addImpulse(dir * (force * falloff));
}

}  // namespace cf
