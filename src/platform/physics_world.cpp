// The Bullet world behind PhysicsWorld. Colliders without a rigid body are collision objects of their own;
// the colliders of a body are the children of one compound shape; trigger colliders are always objects of
// their own, with no contact response, so a body can carry triggers and solid parts at once. Pair state
// (who touches whom) is read from the dispatcher's manifolds after each step and diffed against the
// previous step's.
#include "platform/physics_world.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "platform/entity.h"
#include "platform/log.h"

namespace cf::physics_detail {

namespace {

constexpr float kMinExtent = 0.001f;       // smallest size, radius or mass a shape or body is built with
constexpr float kMaxRayDistance = 1.0e5f;  // "infinite" rays stop here; levels are far smaller
constexpr float kMinMass = 0.001f;

// Broadphase groups. Static objects never pair with each other, so a static trigger does not report the
// scenery it overlaps; every other combination reaches the dispatcher, which decides the rest.
constexpr int kStaticGroup = 1;
constexpr int kDynamicGroup = 2;
constexpr int kKinematicGroup = 4;
constexpr int kAttachedGroup = 8;  // triggers that move with a body
constexpr int kAllGroups = kStaticGroup | kDynamicGroup | kKinematicGroup | kAttachedGroup;

btVector3 toBt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
glm::vec3 toGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion toBt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
glm::quat toGlm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}
btTransform toBt(const glm::vec3& p, const glm::quat& r) {
    return btTransform(toBt(r), toBt(p));
}

// Adds the wall time of its scope to a part's sum, when the world is timing its parts.
class PartTimer {
  public:
    PartTimer(bool on, double& into) : into_(on ? &into : nullptr) {
        if (into_) t0_ = std::chrono::steady_clock::now();
    }
    ~PartTimer() {
        if (into_) *into_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
    }
    PartTimer(const PartTimer&) = delete;
    PartTimer& operator=(const PartTimer&) = delete;

  private:
    double* into_;
    std::chrono::steady_clock::time_point t0_;
};

bool finite(float x) {
    return std::isfinite(x);
}
bool finite(const glm::vec3& v) {
    return finite(v.x) && finite(v.y) && finite(v.z);
}
bool finite(const glm::quat& q) {
    return finite(q.x) && finite(q.y) && finite(q.z) && finite(q.w);
}
// Equal, NaN included: a bad value read twice is not a change.
bool same(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}
bool same(const glm::vec3& a, const glm::vec3& b) {
    return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
}

bool sameShape(const Collider::ShapeDesc& a, const Collider::ShapeDesc& b) {
    return a.kind == b.kind && same(a.halfExtents, b.halfExtents) && same(a.radius, b.radius) &&
           same(a.height, b.height) && a.axis == b.axis;
}

// Clamps a dimension to the smallest buildable one, saying why when asked to.
float clampExtent(float value, float raw, const Collider& c, const char* field, bool warn) {
    if (finite(value) && value >= kMinExtent) return value;
    if (warn) {
        const bool fieldBad = !finite(raw) || raw <= 0;
        logf("warning: {}: {} {} {} gives no volume; using {}", c.entity().path(), c.typeName(),
             fieldBad ? field : "scale for", fieldBad ? fmt::format("{}", raw) : field, kMinExtent);
    }
    return kMinExtent;
}

std::unique_ptr<btCollisionShape> makeShape(const Dims& d) {
    std::unique_ptr<btCollisionShape> shape;
    switch (d.kind) {
        case Collider::ShapeKind::Box: {
            auto box = std::make_unique<btBoxShape>(toBt(d.half));
            // Bullet keeps its margin inside the box; a thin box needs a thinner one.
            const float smallest = std::min({d.half.x, d.half.y, d.half.z});
            if (smallest < 2 * box->getMargin()) box->setMargin(smallest / 2);
            shape = std::move(box);
            break;
        }
        case Collider::ShapeKind::Sphere:
            shape = std::make_unique<btSphereShape>(d.radius);
            break;
        case Collider::ShapeKind::Capsule:
            if (d.axis == 0) {
                shape = std::make_unique<btCapsuleShapeX>(d.radius, 2 * d.halfSegment);
            } else if (d.axis == 2) {
                shape = std::make_unique<btCapsuleShapeZ>(d.radius, 2 * d.halfSegment);
            } else {
                shape = std::make_unique<btCapsuleShape>(d.radius, 2 * d.halfSegment);
            }
            break;
    }
    return shape;
}

}  // namespace

Dims dimsOf(const Collider& c, const Collider::ShapeDesc& desc, const glm::vec3& scale, bool warn) {
    const glm::vec3 s = glm::abs(scale);
    Dims d;
    d.kind = desc.kind;
    switch (desc.kind) {
        case Collider::ShapeKind::Box: {
            static const char* kAxes[] = {"size.x", "size.y", "size.z"};
            for (int i = 0; i < 3; ++i) {
                d.half[i] =
                    clampExtent(2 * desc.halfExtents[i] * s[i], 2 * desc.halfExtents[i], c, kAxes[i], warn) /
                    2;
            }
            break;
        }
        case Collider::ShapeKind::Sphere:
            d.radius = clampExtent(desc.radius * std::max({s.x, s.y, s.z}), desc.radius, c, "radius", warn);
            break;
        case Collider::ShapeKind::Capsule: {
            int axis = desc.axis;
            if (axis < 0 || axis > 2) {
                if (warn)
                    logf("warning: {}: CapsuleCollider direction {} is not 0, 1 or 2; using 1",
                         c.entity().path(), axis);
                axis = 1;
            }
            d.axis = axis;
            const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
            d.radius = clampExtent(desc.radius * across, desc.radius, c, "radius", warn);
            float height = desc.height * s[axis];
            if (!finite(height) || height < 0) {
                if (warn)
                    logf("warning: {}: CapsuleCollider height {} is negative; using 0", c.entity().path(),
                         desc.height);
                height = 0;
            }
            d.halfSegment = std::max(0.0f, height / 2 - d.radius);
            break;
        }
    }
    return d;
}

glm::vec3 shapeCentre(const Collider& c) {
    return glm::vec3(c.entity().localToWorld() * glm::vec4(c.center.get(), 1.0f));
}

glm::vec3 closestOnShape(const Dims& d, const glm::vec3& p) {
    switch (d.kind) {
        case Collider::ShapeKind::Box:
            return glm::clamp(p, -d.half, d.half);
        case Collider::ShapeKind::Sphere: {
            const float len = glm::length(p);
            return len <= d.radius ? p : p * (d.radius / len);
        }
        case Collider::ShapeKind::Capsule: {
            glm::vec3 axis(0.0f);
            axis[d.axis] = 1.0f;
            const glm::vec3 onSegment = axis * glm::clamp(glm::dot(p, axis), -d.halfSegment, d.halfSegment);
            const glm::vec3 away = p - onSegment;
            const float len = glm::length(away);
            return len <= d.radius ? p : onSegment + away * (d.radius / len);
        }
    }
    return p;
}

WorldImpl* g_world = nullptr;
PhysicsWorld* g_physicsWorld = nullptr;

WorldImpl::WorldImpl(Engine* engine)
    : engine_(engine), dispatcher_(&config_, *this), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
    world_.setGravity(btVector3(0, -9.81f, 0));
    // Bounds are refreshed for what moves: the world tells Bullet of every move it mirrors.
    world_.setForceUpdateAllAabbs(false);
    hierarchyEpoch_ = MoveLog::hierarchyEpoch();
}

WorldImpl::~WorldImpl() {
    // Bodies first: their compounds point at the colliders' shapes.
    while (!bodies_.empty()) remove(*bodies_.back(), false);
    while (!colliders_.empty()) remove(*colliders_.back(), false);
}

namespace {
template <class T>
void unlist(std::vector<T*>& list, T* item, bool& listed) {
    if (!listed) return;
    list.erase(std::find(list.begin(), list.end(), item));
    listed = false;
}

}  // namespace

// Removes entry `index` in constant time: the last entry takes its place and learns its new index.
template <class T>
void WorldImpl::unlistAt(std::vector<T*>& list, size_t index) {
    if (index + 1 < list.size()) {
        list[index] = list.back();
        list[index]->state_->index = index;
    }
    list.pop_back();
}

void WorldImpl::markDirty(Collider& c) {
    ColliderState& s = *c.state_;
    if (s.dirty) return;
    s.dirty = true;
    dirty_.push_back(&c);
}

void WorldImpl::markMoved(Collider& c) {
    ColliderState& s = *c.state_;
    if (s.moved) return;
    s.moved = true;
    movedColliders_.push_back(&c);
}

void WorldImpl::markMoved(RigidBody& rb) {
    BodyState& s = *rb.state_;
    if (s.moved) return;
    s.moved = true;
    movedBodies_.push_back(&rb);
}

void WorldImpl::add(Collider& c) {
    if (c.world_) return;
    c.world_ = this;
    c.state_ = std::make_unique<ColliderState>();
    c.state_->index = colliders_.size();
    colliders_.push_back(&c);
    ++c.entity().physicsParts_;
    markDirty(c);
    if (c.layer < 0 || c.layer > 31) {
        logf("warning: {}: {} layer {} is not 0 to 31; queries treat it as layer 0", c.entity().path(),
             c.typeName(), c.layer);
    }
}

// events: send trigger exits for overlaps in progress (not while tearing down).
void WorldImpl::remove(Collider& c, bool events) {
    if (c.world_ != this) return;
    unplace(c);
    std::vector<PendingExit> exits;
    const uint64_t id = packId(c.handleId());
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        if (it->first.first != id && it->first.second != id) {
            ++it;
            continue;
        }
        if (it->second.trigger && events && !quiet_) {
            exits.push_back({it->second.a, it->second.b, it->second.toldA, it->second.toldB});
        }
        it = pairs_.erase(it);
    }
    unlist(dirty_, &c, c.state_->dirty);
    unlist(movedColliders_, &c, c.state_->moved);
    const size_t index = c.state_->index;
    c.state_.reset();
    c.world_ = nullptr;
    --c.entity().physicsParts_;
    unlistAt(colliders_, index);
    for (const PendingExit& e : exits) sendExit(e);
}

void WorldImpl::add(RigidBody& rb) {
    if (rb.world_) return;
    rb.world_ = this;
    rb.state_ = std::make_unique<BodyState>();
    rb.state_->index = bodies_.size();
    bodies_.push_back(&rb);
    ++rb.entity().physicsParts_;
    pullOut(rb);  // lists it to be built
    // Colliders on its entity and below may move with it now.
    std::vector<Collider*> below;
    rb.entity().getAllInChildren(below, true);
    for (Collider* c : below) {
        if (c->world_ != this) continue;
        c->state_->bodyStale = true;
        markDirty(*c);
    }
}

void WorldImpl::remove(RigidBody& rb, bool treeIntact) {
    if (rb.world_ != this) return;
    pullOut(rb);
    // Its colliders become static or join an outer body at the next sync. They sit on its entity or below
    // it, unless something was reparented since the last sync.
    std::vector<Collider*> below;
    if (treeIntact && hierarchyEpoch_ == MoveLog::hierarchyEpoch()) {
        rb.entity().getAllInChildren(below, true);
    } else {
        below = colliders_;
    }
    for (Collider* c : below) {
        if (c->world_ != this) continue;
        ColliderState& s = *c->state_;
        if (s.body == &rb) s.body = nullptr;
        if (s.attachedBody == &rb) s.attachedBody = nullptr;
        if (s.foundBody == &rb) {
            s.foundBody = nullptr;
            s.bodyStale = true;
            markDirty(*c);
        }
    }
    unlist(movedBodies_, &rb, rb.state_->moved);
    unlist(rebuild_, &rb, rb.state_->rebuildListed);
    const size_t index = rb.state_->index;
    rb.state_.reset();
    rb.world_ = nullptr;
    --rb.entity().physicsParts_;
    unlistAt(bodies_, index);
}

void WorldImpl::forget(const Collider& c) {
    const uint64_t id = packId(c.handleId());
    for (auto it = ignored_.begin(); it != ignored_.end();) {
        it = it->first == id || it->second == id ? ignored_.erase(it) : std::next(it);
    }
}

void WorldImpl::step(double dt) {
    {
        PartTimer t(timing_, times_.sync);
        sync();
    }
    {
        PartTimer t(timing_, times_.bullet);
        for (RigidBody* rb : bodies_) preStep(*rb);
        world_.stepSimulation(btScalar(dt), 0);
        sleepers_ = 0;
        for (RigidBody* rb : bodies_) {
            writeBack(*rb);
            // Bodies fall asleep only in a step: with none asleep after it, nothing needs waking until the
            // next.
            if (const btRigidBody* b = rb->state_->body.get())
                sleepers_ += b->getActivationState() == ISLAND_SLEEPING;
        }
    }
    PartTimer t(timing_, times_.events);
    std::vector<Event> events = collectEvents();
    dispatch(events);
}

// Brings the Bullet world up to date with components and transforms: only what changed since the last
// sync is looked at, so a query after nothing moved is one Bullet query.
void WorldImpl::sync() {
    pollFields();
    if (hierarchyEpoch_ != MoveLog::hierarchyEpoch()) {
        // Something was reparented: what each collider moves with may have changed.
        hierarchyEpoch_ = MoveLog::hierarchyEpoch();
        for (Collider* c : colliders_) {
            c->state_->bodyStale = true;
            markDirty(*c);
        }
    }
    takeMoves();
    // Placing may list more: a collider that joins a body rebuilds it.
    while (!dirty_.empty()) {
        std::vector<Collider*> todo;
        todo.swap(dirty_);
        for (Collider* c : todo) c->state_->dirty = false;
        for (Collider* c : todo) {
            if (c->state_) place(*c);
        }
    }
    joinListed();
    std::vector<RigidBody*> rebuild;
    rebuild.swap(rebuild_);
    for (RigidBody* rb : rebuild) {
        BodyState& s = *rb->state_;
        s.rebuildListed = false;
        if (s.dirty) build(*rb);
        if (s.dirty) {
            // Not built (a transform that is not finite): tried again at the next sync.
            s.rebuildListed = true;
            rebuild_.push_back(rb);
        }
    }
    std::vector<Collider*> moved;
    moved.swap(movedColliders_);
    for (Collider* c : moved) {
        ColliderState& s = *c->state_;
        s.moved = false;
        s.builtCenter = c->center;
        if (s.object) {
            followEntity(*c);
        } else if (s.body) {
            markMoved(*s.body);  // a part moved: the compound follows
        }
    }
    std::vector<RigidBody*> bodies;
    bodies.swap(movedBodies_);
    for (RigidBody* rb : bodies) {
        rb->state_->moved = false;
        followEntity(*rb);
    }
    joinListed();  // a collider that could not be placed before (a bad transform) and now can
}

// Collider and body fields are plain members that game code writes: compared with what was built.
void WorldImpl::pollFields() {
    if (fieldWrites_ == g_fieldWrites) return;
    fieldWrites_ = g_fieldWrites;
    for (RigidBody* rb : bodies_) {
        BodyState& s = *rb->state_;
        if (s.body && (rb->isKinematic != s.builtKinematic || !same(rb->mass, s.builtMass))) pullOut(*rb);
    }
    for (Collider* c : colliders_) {
        ColliderState& s = *c->state_;
        if (s.dirty) continue;
        if (c->isTrigger != s.builtTrigger || !sameShape(c->shapeDesc(), s.builtShape)) {
            markDirty(*c);
        } else if (!same(c->center, s.builtCenter)) {
            markMoved(*c);
        }
    }
}

// Entities that moved since the last sync, as the move log lists them.
void WorldImpl::takeMoves() {
    MoveLog::take([this](Entity& e) {
        if (e.physicsParts_ == 0) return;
        for (const auto& comp : e.components()) {
            if (auto* c = comp->as<Collider>()) {
                if (c->world_ != this) continue;
                if (!same(e.lossyScale(), c->state_->builtScale)) markDirty(*c);
                markMoved(*c);
            } else if (auto* rb = comp->as<RigidBody>()) {
                if (rb->world_ == this) markMoved(*rb);
            }
        }
    });
}

RigidBody* WorldImpl::bodyOf(Collider& c) {
    ColliderState& s = *c.state_;
    if (s.bodyStale) {
        s.foundBody = findBody(c);
        s.bodyStale = false;
    }
    return s.foundBody;
}

// Bodies asleep where an object is (or was) wake up: what held them may be going.
void WorldImpl::wakeAround(const btCollisionObject& o) {
    if (sleepers_ == 0) return;  // first: the object itself may be far from the cache
    const btBroadphaseProxy* proxy = o.getBroadphaseHandle();
    if (!proxy) return;
    struct Wake : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* p) override {
            auto* other = static_cast<btCollisionObject*>(p->m_clientObject);
            if (other->getUserIndex() == kBodyObject && !other->isStaticOrKinematicObject() &&
                other->getActivationState() == ISLAND_SLEEPING) {
                other->activate(true);
            }
            return true;
        }
    } wake;
    broadphase_.aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, wake);
}

std::optional<RaycastHit> WorldImpl::raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                             uint32_t mask, bool triggers,
                                             std::span<const Entity* const> ignore, bool observe) {
    if (!finite(origin) || !finite(direction) || !(maxDistance > 0)) return std::nullopt;
    const float len = glm::length(direction);
    if (!(len > 1e-12f)) return std::nullopt;
    const glm::vec3 dir = direction / len;
    const float reach = std::min(maxDistance, kMaxRayDistance);
    PartTimer t(timing_, times_.rays);
    // A ray that only observes (the sound's occlusion) neither syncs the world nor counts as the game's.
    if (!observe) {
        times_.rayCount += timing_;
        sync();
        ++rays_;
    }
    RayCallback cb(mask, triggers, ignore);
    castThrough(toBt(origin), toBt(origin + dir * reach), cb);
    if (!cb.best) return std::nullopt;
    RaycastHit hit;
    hit.collider = cb.best;
    hit.distance = reach * float(cb.m_closestHitFraction);
    hit.point = origin + dir * hit.distance;
    glm::vec3 n = toGlm(cb.normal);
    n = glm::length(n) > 1e-12f ? glm::normalize(n) : -dir;
    hit.normal = glm::dot(n, dir) > 0 ? -n : n;
    return hit;
}

std::vector<Collider*> WorldImpl::overlapSphere(glm::vec3 centre, float radius, uint32_t mask,
                                                bool triggers) {
    if (!finite(centre) || !finite(radius) || radius < 0) return {};
    PartTimer t(timing_, times_.overlaps);
    times_.overlapCount += timing_;
    sync();
    struct Collect : btBroadphaseAabbCallback {
        std::vector<const btCollisionObject*> found;
        bool process(const btBroadphaseProxy* proxy) override {
            found.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            return true;
        }
    } collect;
    broadphase_.aabbTest(toBt(centre - glm::vec3(radius)), toBt(centre + glm::vec3(radius)), collect);
    std::vector<std::pair<float, Collider*>> near;
    auto consider = [&](Collider* c) {
        if (!c || !(layerBit(*c) & mask) || (c->state_->builtTrigger && !triggers)) return;
        const float d = glm::length(c->closestPoint(centre) - centre);
        if (d <= radius) near.emplace_back(d, c);
    };
    for (const btCollisionObject* o : collect.found) {
        if (o->getUserIndex() == kColliderObject) {
            consider(static_cast<Collider*>(o->getUserPointer()));
        } else if (o->getUserIndex() == kBodyObject) {
            for (Collider* c : static_cast<RigidBody*>(o->getUserPointer())->state_->children) consider(c);
        }
    }
    std::stable_sort(near.begin(), near.end(), [](auto& x, auto& y) { return x.first < y.first; });
    std::vector<Collider*> out;
    out.reserve(near.size());
    for (auto& [d, c] : near) out.push_back(c);
    return out;
}

std::optional<std::pair<glm::vec3, glm::vec3>> WorldImpl::bounds(const Collider& c) {
    if (c.world_ != this) return std::nullopt;
    sync();
    const ColliderState& s = *c.state_;
    btTransform place;
    if (s.object && s.objectInBullet) {
        place = s.object->getWorldTransform();
    } else if (s.body && s.body->state_->body) {
        const BodyState& b = *s.body->state_;
        const auto at = std::find(b.children.begin(), b.children.end(), &c);
        if (at == b.children.end()) return std::nullopt;
        place = b.body->getWorldTransform() * b.compound->getChildTransform(int(at - b.children.begin()));
    } else {
        return std::nullopt;
    }
    btVector3 lo, hi;
    s.shape->getAabb(place, lo, hi);
    return std::pair(toGlm(lo), toGlm(hi));
}

bool WorldImpl::anyInSphere(glm::vec3 centre, float radius,
                            const std::function<bool(const Collider&)>& accept, uint32_t mask,
                            bool triggers) {
    if (!finite(centre) || !finite(radius) || radius < 0) return false;
    PartTimer t(timing_, times_.overlaps);
    times_.overlapCount += timing_;
    sync();
    struct Search : btBroadphaseAabbCallback {
        glm::vec3 centre;
        float radius;
        uint32_t mask;
        bool triggers;
        const std::function<bool(const Collider&)>* accept;
        bool found = false;
        void consider(const Collider* c) {
            if (found || !c || !(layerBit(*c) & mask) || (c->state_->builtTrigger && !triggers)) return;
            if (glm::length(c->closestPoint(centre) - centre) <= radius && (*accept)(*c)) found = true;
        }
        bool process(const btBroadphaseProxy* proxy) override {
            if (found) return false;
            const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (o->getUserIndex() == kColliderObject) {
                consider(static_cast<const Collider*>(o->getUserPointer()));
            } else if (o->getUserIndex() == kBodyObject) {
                for (const Collider* c : static_cast<const RigidBody*>(o->getUserPointer())->state_->children)
                    consider(c);
            }
            return !found;
        }
    } search;
    search.centre = centre;
    search.radius = radius;
    search.mask = mask;
    search.triggers = triggers;
    search.accept = &accept;
    broadphase_.aabbTest(toBt(centre - glm::vec3(radius)), toBt(centre + glm::vec3(radius)), search);
    return search.found;
}

void WorldImpl::ignore(Collider& a, Collider& b, bool on) {
    if (&a == &b) return;
    const PairKey key = pairKey(a, b);
    if (!on) {
        // The two meet again: a sleeper among them must notice.
        if (ignored_.erase(key) != 0) {
            for (Collider* c : {&a, &b}) {
                btCollisionObject* o = objectOf(*c);
                if (o && o->getUserIndex() == kBodyObject) o->activate(true);
            }
        }
        return;
    }
    if (!ignored_.insert(key).second) return;
    // Cached contact points of the pair would keep pushing them apart: drop them; the pairs that
    // remain are computed afresh at the next step.
    for (Collider* c : {&a, &b}) {
        if (btCollisionObject* o = objectOf(*c); o && o->getBroadphaseHandle()) {
            broadphase_.getOverlappingPairCache()->cleanProxyFromPairs(o->getBroadphaseHandle(),
                                                                       &dispatcher_);
        }
    }
}

glm::vec3 WorldImpl::gravity() const {
    return toGlm(world_.getGravity());
}

void WorldImpl::setGravity(glm::vec3 g) {
    if (!finite(g)) {
        logf("warning: physics gravity ({}, {}, {}) is not finite; kept as it was", g.x, g.y, g.z);
        return;
    }
    world_.setGravity(toBt(g));
    for (RigidBody* rb : bodies_) {
        applyParams(*rb);
        if (btRigidBody* b = rb->state_->body.get()) b->activate(true);
    }
}

WorldImpl::ObjectInfo WorldImpl::info(const btCollisionObject& o) {
    ObjectInfo i;
    if (o.getUserIndex() == kColliderObject) {
        i.collider = static_cast<Collider*>(o.getUserPointer());
        i.trigger = i.collider->state_->builtTrigger;
        i.body = i.collider->state_->attachedBody;
    } else if (o.getUserIndex() == kBodyObject) {
        i.body = static_cast<RigidBody*>(o.getUserPointer());
        i.dynamic = !i.body->state_->builtKinematic;
    }
    return i;
}

bool WorldImpl::pairAllowed(const btCollisionObject& a, const btCollisionObject& b) const {
    const ObjectInfo x = info(a), y = info(b);
    if (x.body && x.body == y.body) return false;  // parts of one body
    // Solid parts touch only when one of them is simulated; triggers report any body.
    if (!x.trigger && !y.trigger && !x.dynamic && !y.dynamic) return false;
    if (x.collider && y.collider && isIgnored(*x.collider, *y.collider)) return false;
    return true;
}

Collider* WorldImpl::colliderOf(const btCollisionObject& o, int childIndex) {
    if (o.getUserIndex() == kColliderObject) return static_cast<Collider*>(o.getUserPointer());
    if (o.getUserIndex() != kBodyObject) return nullptr;
    const auto& kids = static_cast<RigidBody*>(o.getUserPointer())->state_->children;
    if (childIndex >= 0 && size_t(childIndex) < kids.size()) return kids[size_t(childIndex)];
    return kids.size() == 1 ? kids[0] : nullptr;
}

btCollisionObject* WorldImpl::objectOf(Collider& c) {
    if (!c.state_) return nullptr;  // not in the world
    ColliderState& s = *c.state_;
    if (s.object) return s.objectInBullet ? s.object.get() : nullptr;
    if (s.body && s.body->state_->body) return s.body->state_->body.get();
    return nullptr;
}

RigidBody* WorldImpl::findBody(const Collider& c) {
    for (const Entity* e = &c.entity(); e; e = e->parent()) {
        for (const auto& comp : e->components()) {
            auto* rb = comp->as<RigidBody>();
            if (rb && rb->world_) return rb;
        }
    }
    return nullptr;
}

// Takes a body out of the Bullet world; it is rebuilt at the next sync.
void WorldImpl::pullOut(RigidBody& rb) {
    BodyState& s = *rb.state_;
    s.dirty = true;
    if (!s.rebuildListed) {
        s.rebuildListed = true;
        rebuild_.push_back(&rb);
    }
    if (s.body) {
        wakeAround(*s.body);
        world_.removeRigidBody(s.body.get());
    }
    s.body.reset();
    s.compound.reset();
    s.children.clear();
}

void WorldImpl::unplace(Collider& c) {
    ColliderState& s = *c.state_;
    if (s.joining) unlist(joining_, &c, s.joining);
    if (s.object) {
        if (s.objectInBullet) {
            wakeAround(*s.object);
            world_.removeCollisionObject(s.object.get());
        }
        s.object.reset();
        s.objectInBullet = false;
    }
    if (s.body) pullOut(*s.body);
    s.body = nullptr;
    s.attachedBody = nullptr;
    s.placed = false;
}

// Puts a collider where it belongs now: in its body's compound or as an object of its own.
void WorldImpl::place(Collider& c) {
    ColliderState& s = *c.state_;
    const Collider::ShapeDesc desc = c.shapeDesc();
    const glm::vec3 scale = c.entity().lossyScale();
    const bool reshape = !s.shape || !sameShape(desc, s.builtShape) || !same(scale, s.builtScale);
    RigidBody* body = bodyOf(c);
    const bool trigger = c.isTrigger;
    RigidBody* member = trigger ? nullptr : body;
    RigidBody* attached = trigger ? body : nullptr;
    const int group = member ? 0 : (body ? kAttachedGroup : kStaticGroup);
    const bool moved =
        member != s.body || (!member && !s.object) ||
        (s.object && (group != s.objectGroup || trigger != s.builtTrigger || attached != s.attachedBody));
    if (!reshape && !moved) return;
    unplace(c);
    if (reshape) {
        s.shape = makeShape(dimsOf(c, desc, scale, true));
        s.shape->setUserPointer(&c);
        s.builtShape = desc;
        s.builtScale = scale;
    }
    s.builtTrigger = trigger;
    s.builtCenter = c.center;
    if (member) {
        s.body = member;
        pullOut(*member);
        return;
    }
    s.object = std::make_unique<btCollisionObject>();
    s.object->setCollisionShape(s.shape.get());
    s.object->setUserIndex(kColliderObject);
    s.object->setUserPointer(&c);
    // Scenery rests, as Bullet's own static bodies do: its bounds are refreshed only when it moves, and
    // its pairs are tested while a body near it is awake. Triggers that ride a body stay awake with it.
    s.object->setActivationState(group == kStaticGroup ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
    if (trigger) {
        s.object->setCollisionFlags(s.object->getCollisionFlags() |
                                    btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
    s.objectGroup = group;
    s.attachedBody = attached;
    followEntity(c);
}

bool WorldImpl::entityPose(Entity& e, glm::vec3& pos, glm::quat& rot, bool& warned) {
    pos = e.position();
    rot = e.rotation();
    if (finite(pos) && finite(rot)) return true;
    if (!warned) logf("warning: {}: transform is not finite; its physics stays where it was", e.path());
    warned = true;
    return false;
}

// The compound-local place of a collider of a body at bodyPos, bodyRot.
btTransform WorldImpl::childTransform(const Collider& c, const glm::vec3& bodyPos, const glm::quat& bodyRot) {
    const glm::quat inv = glm::inverse(bodyRot);
    return toBt(inv * (shapeCentre(c) - bodyPos), inv * c.entity().rotation());
}

void WorldImpl::build(RigidBody& rb) {
    BodyState& s = *rb.state_;
    glm::vec3 pos;
    glm::quat rot;
    if (!entityPose(rb.entity(), pos, rot, s.badTransformWarned)) return;  // retried at the next sync
    s.dirty = false;
    s.children.clear();
    // Its parts are on its entity or below it, in the order of the tree.
    std::vector<Collider*> below;
    rb.entity().getAllInChildren(below, true);
    for (Collider* c : below) {
        if (c->world_ == this && c->state_->body == &rb) s.children.push_back(c);
    }
    s.compound = std::make_unique<btCompoundShape>();
    for (Collider* c : s.children) {
        s.compound->addChildShape(childTransform(*c, pos, rot), c->state_->shape.get());
    }
    if (!s.empty) s.empty = std::make_unique<btEmptyShape>();
    btCollisionShape* shape =
        s.children.empty() ? static_cast<btCollisionShape*>(s.empty.get()) : s.compound.get();

    float mass = 0;
    btVector3 inertia(0, 0, 0);
    if (!rb.isKinematic) {
        mass = rb.mass;
        if (!finite(mass) || mass < kMinMass) {
            if (!s.massWarned) {
                logf("warning: {}: RigidBody mass {} is too small for a moving body; using {}",
                     rb.entity().path(), rb.mass, kMinMass);
            }
            s.massWarned = true;
            mass = kMinMass;
        }
        inertia = s.children.empty() ? btVector3(1, 1, 1) * (0.1f * mass)  // a 0.5 m ball
                                     : inertiaOf(*s.compound, mass);
    }
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = toBt(pos, rot);
    s.body = std::make_unique<btRigidBody>(info);
    s.body->setUserIndex(kBodyObject);
    s.body->setUserPointer(&rb);
    // A body at rest may sleep (unless it says otherwise); the world wakes it when what holds it moves or
    // goes, and Bullet when something touches it. Kinematic bodies are moved by game code: always awake.
    s.body->setActivationState(rb.isKinematic || !rb.canSleep ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    if (rb.isKinematic) {
        s.body->setCollisionFlags(s.body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    }
    world_.addRigidBody(s.body.get(), rb.isKinematic ? kKinematicGroup : kDynamicGroup, kAllGroups);
    applyParams(rb);
    if (!rb.isKinematic) {
        if (finite(rb.velocity)) s.body->setLinearVelocity(toBt(rb.velocity));
        if (finite(rb.angularVelocity) && !rb.freezeRotation)
            s.body->setAngularVelocity(toBt(rb.angularVelocity));
    }
    s.builtMass = rb.mass;
    s.builtKinematic = rb.isKinematic;
    s.writtenPos = pos;
    s.readValid = false;
    s.writtenRot = rot;
    s.syncedVelocity = rb.velocity;
    s.syncedAngular = rb.angularVelocity;
}

// Bullet's own compound inertia is that of the bounding box; a ball should spin like a ball. The mass
// is shared by volume, each part's inertia moved to the body's origin; the diagonal is kept.
btVector3 WorldImpl::inertiaOf(const btCompoundShape& compound, float mass) {
    const int n = compound.getNumChildShapes();
    std::vector<float> volumes(size_t(n), 0.0f);
    float total = 0;
    for (int i = 0; i < n; ++i) {
        btVector3 lo, hi;
        compound.getChildShape(i)->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 e = hi - lo;
        volumes[size_t(i)] = e.x() * e.y() * e.z();
        total += volumes[size_t(i)];
    }
    btMatrix3x3 sum(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int i = 0; i < n; ++i) {
        const float m = total > 0 ? mass * volumes[size_t(i)] / total : mass / float(n);
        btVector3 local;
        compound.getChildShape(i)->calculateLocalInertia(m, local);
        const btTransform& t = compound.getChildTransform(i);
        const btMatrix3x3& r = t.getBasis();
        const btMatrix3x3 diag(local.x(), 0, 0, 0, local.y(), 0, 0, 0, local.z());
        btMatrix3x3 part = r * diag * r.transpose();
        const btVector3 d = t.getOrigin();
        const float d2 = d.length2();
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) part[a][b] += m * ((a == b ? d2 : 0.0f) - d[a] * d[b]);
        }
        sum = sum + part;
    }
    return {sum[0][0], sum[1][1], sum[2][2]};
}

// Fields that Bullet takes without a rebuild.
void WorldImpl::applyParams(RigidBody& rb) {
    btRigidBody* b = rb.state_->body.get();
    if (!b || rb.isKinematic) return;
    const int activation = b->getActivationState();
    if (!rb.canSleep && activation != DISABLE_DEACTIVATION) {
        b->forceActivationState(DISABLE_DEACTIVATION);
    } else if (rb.canSleep && activation == DISABLE_DEACTIVATION) {
        b->forceActivationState(ACTIVE_TAG);
        b->setDeactivationTime(0);
    }
    const bool hadGravity = !(b->getFlags() & BT_DISABLE_WORLD_GRAVITY);
    if (hadGravity != rb.useGravity) b->activate(true);
    if (rb.useGravity) {
        b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        b->setGravity(world_.getGravity());
    } else {
        b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b->setGravity(btVector3(0, 0, 0));
    }
    auto damping = [](float drag) { return finite(drag) && drag > 0 ? 1.0f - std::exp(-drag) : 0.0f; };
    b->setDamping(damping(rb.drag), damping(rb.angularDrag));
    b->setAngularFactor(rb.freezeRotation ? 0.0f : 1.0f);
    if (rb.freezeRotation) b->setAngularVelocity(btVector3(0, 0, 0));
}

void WorldImpl::followEntity(RigidBody& rb) {
    BodyState& s = *rb.state_;
    if (!s.body) return;
    glm::vec3 pos;
    glm::quat rot;
    if (!entityPose(rb.entity(), pos, rot, s.badTransformWarned)) return;
    bool aabbStale = false;
    if (pos != s.writtenPos || rot != s.writtenRot) {
        const btTransform t = toBt(pos, rot);
        // Kinematic bodies keep their previous place: Bullet derives their velocity from the move (and a
        // moving kinematic body wakes what it touches itself).
        if (!rb.isKinematic) wakeAround(*s.body);
        s.body->setWorldTransform(t);
        if (!rb.isKinematic) {
            s.body->setInterpolationWorldTransform(t);
            s.body->activate(true);
        }
        s.writtenPos = pos;
        s.writtenRot = rot;
        aabbStale = true;
    }
    // Child colliders may be moved by animation; keep the compound in step with them.
    bool childMoved = false;
    for (size_t i = 0; i < s.children.size(); ++i) {
        const btTransform want = childTransform(*s.children[i], pos, rot);
        const btTransform& have = s.compound->getChildTransform(int(i));
        if ((want.getOrigin() - have.getOrigin()).length2() > 1e-10f ||
            std::abs(std::abs(want.getRotation().dot(have.getRotation())) - 1) > 1e-6f) {
            s.compound->updateChildTransform(int(i), want, false);
            childMoved = true;
        }
    }
    if (childMoved) {
        s.compound->recalculateLocalAabb();
        wakeAround(*s.body);
    }
    if (aabbStale || childMoved) world_.updateSingleAabb(s.body.get());
}

void WorldImpl::followEntity(Collider& c) {
    ColliderState& s = *c.state_;
    const glm::vec3 pos = shapeCentre(c);
    const glm::quat rot = c.entity().rotation();
    if (!finite(pos) || !finite(rot)) {
        if (!s.badTransformWarned) {
            logf("warning: {}: transform is not finite; its collider stays where it was", c.entity().path());
        }
        s.badTransformWarned = true;
        return;
    }
    if (s.placed && pos == s.placedPos && rot == s.placedRot) return;
    // Scenery that moves may leave a body asleep on nothing, or reach into one; a static trigger that moves
    // must see a sleeping body leave or enter it (two resting objects are not tested against each other).
    const bool scenery = s.objectGroup == kStaticGroup;
    if (scenery && s.objectInBullet) wakeAround(*s.object);
    s.object->setWorldTransform(toBt(pos, rot));
    s.placedPos = pos;
    s.placedRot = rot;
    s.placed = true;
    if (s.objectInBullet) {
        world_.updateSingleAabb(s.object.get());
    } else {
        // Joins at the end of the sync, with the others placed in it, in an order that keeps Bullet's
        // tree balanced.
        if (!s.joining) {
            s.joining = true;
            joining_.push_back(&c);
        }
        return;
    }
    if (scenery) wakeAround(*s.object);
}

namespace {

// An order of insertion that gives Bullet's tree (which takes each new leaf down the nearer side) a
// balanced shape: the median of all, then the medians of both halves, and so on, level by level. A scene
// file lists its scenery in rows, and rows taken in order grow the tree into a list: its insertions
// then cost as many steps as there are leaves already, and a load of n colliders n squared.
std::vector<Collider*> balancedOrder(std::vector<Collider*> items, const std::vector<glm::vec3>& at) {
    std::vector<size_t> index(items.size());
    for (size_t i = 0; i < index.size(); ++i) index[i] = i;
    std::vector<Collider*> out;
    out.reserve(items.size());
    std::vector<std::pair<size_t, size_t>> ranges{{0, index.size()}};
    for (size_t q = 0; q < ranges.size(); ++q) {
        const auto [lo, hi] = ranges[q];
        if (lo >= hi) continue;
        glm::vec3 mn(std::numeric_limits<float>::infinity()), mx(-std::numeric_limits<float>::infinity());
        for (size_t i = lo; i < hi; ++i) {
            mn = glm::min(mn, at[index[i]]);
            mx = glm::max(mx, at[index[i]]);
        }
        const glm::vec3 extent = mx - mn;
        const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
        const size_t mid = lo + (hi - lo) / 2;
        std::nth_element(index.begin() + std::ptrdiff_t(lo), index.begin() + std::ptrdiff_t(mid),
                         index.begin() + std::ptrdiff_t(hi), [&](size_t a, size_t b) {
                             return at[a][axis] < at[b][axis] || (at[a][axis] == at[b][axis] && a < b);
                         });
        out.push_back(items[index[mid]]);
        ranges.emplace_back(lo, mid);
        ranges.emplace_back(mid + 1, hi);
    }
    return out;
}

constexpr size_t kBalancedBatch = 64;  // fewer joining at once go in as they came

}  // namespace

void WorldImpl::joinListed() {
    if (joining_.empty()) return;
    std::vector<Collider*> order;
    order.swap(joining_);
    if (balancedJoins_ && order.size() >= kBalancedBatch) {
        std::vector<glm::vec3> at;
        at.reserve(order.size());
        for (Collider* c : order) at.push_back(c->state_->placedPos);
        order = balancedOrder(std::move(order), at);
    }
    for (Collider* c : order) {
        ColliderState& s = *c->state_;
        s.joining = false;
        if (!s.object || s.objectInBullet) continue;
        const int mask = s.objectGroup == kStaticGroup ? kAllGroups & ~kStaticGroup : kAllGroups;
        world_.addCollisionObject(s.object.get(), s.objectGroup, mask);
        s.objectInBullet = true;
        // A new wall or trigger around a sleeper wakes it.
        if (s.objectGroup == kStaticGroup) wakeAround(*s.object);
    }
}

std::vector<std::pair<const Entity*, const Entity*>> WorldImpl::overlappingPairs() {
    sync();
    auto entityOf = [](const btBroadphaseProxy* p) -> const Entity* {
        const ObjectInfo i = info(*static_cast<const btCollisionObject*>(p->m_clientObject));
        return i.collider ? &i.collider->entity() : (i.body ? &i.body->entity() : nullptr);
    };
    auto key = [](const Entity* e) { return e ? e->path() : std::string(); };
    std::vector<std::pair<const Entity*, const Entity*>> out;
    const btBroadphasePairArray& pairs = broadphase_.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        const Entity* a = entityOf(pairs[i].m_pProxy0);
        const Entity* b = entityOf(pairs[i].m_pProxy1);
        if (key(b) < key(a)) std::swap(a, b);
        out.emplace_back(a, b);
    }
    std::sort(out.begin(), out.end(), [&](const auto& x, const auto& y) {
        return std::pair(key(x.first), key(x.second)) < std::pair(key(y.first), key(y.second));
    });
    return out;
}

void WorldImpl::leaveScene() {
    // After a reparenting (reading the next scene builds trees) each body that leaves would look at every
    // collider for the ones it carried; one sync now lets them look only below themselves.
    if (hierarchyEpoch_ != MoveLog::hierarchyEpoch()) sync();
    // Every pair with a side that goes is dropped in one pass over the pairs (each is found by its hash)
    // rather than by a walk of all pairs for each object that leaves.
    auto leaving = [](const btBroadphaseProxy* p) {
        const ObjectInfo i = info(*static_cast<const btCollisionObject*>(p->m_clientObject));
        const Entity* e = i.collider ? &i.collider->entity() : (i.body ? &i.body->entity() : nullptr);
        return e && !e->survivesLoads();
    };
    btOverlappingPairCache& cache = *broadphase_.getOverlappingPairCache();
    std::vector<std::pair<btBroadphaseProxy*, btBroadphaseProxy*>> drop;
    const btBroadphasePairArray& pairs = cache.getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        if (leaving(pairs[i].m_pProxy0) || leaving(pairs[i].m_pProxy1))
            drop.emplace_back(pairs[i].m_pProxy0, pairs[i].m_pProxy1);
    }
    for (const auto& [a, b] : drop) cache.removeOverlappingPair(a, b, &dispatcher_);
    for (RigidBody* rb : bodies_) {
        if (rb->state_->body && !rb->entity().survivesLoads()) pullOut(*rb);
    }
}

void WorldImpl::preStep(RigidBody& rb) {
    BodyState& s = *rb.state_;
    btRigidBody* b = s.body.get();
    if (b && !rb.isKinematic) {
        applyParams(rb);
        // Whatever game code asks of a sleeping body wakes it.
        const glm::vec3 zero(0.0f);
        if (rb.velocity != s.syncedVelocity || rb.angularVelocity != s.syncedAngular ||
            rb.pendingForce_ != zero || rb.pendingTorque_ != zero || rb.pendingImpulse_ != zero ||
            rb.pendingTorqueImpulse_ != zero) {
            b->activate(true);
        }
        if (rb.velocity != s.syncedVelocity && finite(rb.velocity)) b->setLinearVelocity(toBt(rb.velocity));
        if (rb.angularVelocity != s.syncedAngular && finite(rb.angularVelocity) && !rb.freezeRotation) {
            b->setAngularVelocity(toBt(rb.angularVelocity));
        }
        if (finite(rb.pendingForce_)) b->applyCentralForce(toBt(rb.pendingForce_));
        if (finite(rb.pendingTorque_)) b->applyTorque(toBt(rb.pendingTorque_));
        if (finite(rb.pendingImpulse_)) b->applyCentralImpulse(toBt(rb.pendingImpulse_));
        if (finite(rb.pendingTorqueImpulse_)) b->applyTorqueImpulse(toBt(rb.pendingTorqueImpulse_));
    }
    // A kinematic body is moved, not pushed: what was asked of it is dropped.
    rb.pendingForce_ = rb.pendingTorque_ = rb.pendingImpulse_ = rb.pendingTorqueImpulse_ = glm::vec3(0.0f);
    if (b) {
        s.stepVelocity = toGlm(b->getLinearVelocity());
        s.stepAngular = toGlm(b->getAngularVelocity());
    }
}

void WorldImpl::writeBack(RigidBody& rb) {
    BodyState& s = *rb.state_;
    btRigidBody* b = s.body.get();
    if (!b) return;
    if (!rb.isKinematic) {
        b->clearForces();
        const btTransform& t = b->getWorldTransform();
        const glm::vec3 pos = toGlm(t.getOrigin());
        const glm::quat rot = toGlm(t.getRotation());
        Entity& e = rb.entity();
        // A body that did not move (asleep, say) leaves its entity alone, so it is not listed as moved.
        const bool unchanged = s.readValid && pos == s.readPos && rot == s.readRot &&
                               e.position() == s.writtenPos && e.rotation() == s.writtenRot;
        if (!unchanged) {
            e.setPosition(pos);
            e.setRotation(rot);
            s.writtenPos = e.position();
            s.writtenRot = e.rotation();
            s.readPos = pos;
            s.readRot = rot;
            s.readValid = true;
        }
    }
    rb.velocity = s.syncedVelocity = toGlm(b->getLinearVelocity());
    rb.angularVelocity = s.syncedAngular = toGlm(b->getAngularVelocity());
}

// Velocity of a collider's material at a world point, as it was before the step.
glm::vec3 WorldImpl::pointVelocity(const Collider& c, const glm::vec3& point) {
    const ColliderState& s = *c.state_;
    const RigidBody* rb = s.body ? s.body : s.attachedBody;
    if (!rb || !rb->state_->body) return glm::vec3(0.0f);
    const BodyState& bs = *rb->state_;
    const glm::vec3 centre = toGlm(bs.body->getWorldTransform().getOrigin());
    return bs.stepVelocity + glm::cross(bs.stepAngular, point - centre);
}

std::vector<WorldImpl::Event> WorldImpl::collectEvents() {
    using Found = FoundContact;
    // Per pair the contact it reports: the first met, unless a later one is deeper. Pairs are found again
    // through a small table kept with its capacity (no tree node made per pair at every step), then put in
    // key order once.
    std::vector<Found>& found = foundScratch_;
    found.clear();
    if (++foundStamp_ == 0) {
        for (auto& slot : foundTable_) slot.stamp = 0;
        foundStamp_ = 1;
    }
    auto slotOf = [this](const PairKey& key) -> FoundSlot& {
        if (foundTable_.size() < 2 * (foundScratch_.size() + 1)) {
            // Grown: the pairs met so far are placed again.
            foundTable_.assign(std::max<size_t>(64, foundTable_.size() * 4), FoundSlot{});
            foundStamp_ = 1;
            for (size_t i = 0; i < foundScratch_.size(); ++i) {
                const PairKey& k = foundScratch_[i].key;
                size_t h = (k.first * 0x9E3779B97F4A7C15ull ^ k.second) & (foundTable_.size() - 1);
                while (foundTable_[h].stamp == foundStamp_) h = (h + 1) & (foundTable_.size() - 1);
                foundTable_[h] = FoundSlot{foundStamp_, uint32_t(i)};
            }
        }
        size_t h = (key.first * 0x9E3779B97F4A7C15ull ^ key.second) & (foundTable_.size() - 1);
        while (foundTable_[h].stamp == foundStamp_ && foundScratch_[foundTable_[h].index].key != key)
            h = (h + 1) & (foundTable_.size() - 1);
        return foundTable_[h];
    };
    const int manifolds = dispatcher_.getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        const btPersistentManifold* manifold = dispatcher_.getManifoldByIndexInternal(m);
        const btCollisionObject* o0 = manifold->getBody0();
        const btCollisionObject* o1 = manifold->getBody1();
        for (int p = 0; p < manifold->getNumContacts(); ++p) {
            const btManifoldPoint& pt = manifold->getContactPoint(p);
            Collider* c0 = colliderOf(*o0, pt.m_index0);
            Collider* c1 = colliderOf(*o1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            const bool trigger = c0->state_->builtTrigger || c1->state_->builtTrigger;
            const PairKey key = pairKey(*c0, *c1);
            if (!ignored_.empty() && ignored_.count(key)) continue;
            const auto prev = pairs_.find(key);
            const bool continuing = prev != pairs_.end() && prev->second.trigger == trigger;
            // A trigger overlap starts on real overlap and lasts while the shapes stay within Bullet's
            // contact distance, so a body resting on the boundary does not flicker in and out.
            if (trigger && !continuing && pt.getDistance() > 0) continue;
            FoundSlot& slot = slotOf(key);
            const bool known = slot.stamp == foundStamp_;
            if (known && pt.getDistance() >= found[slot.index].depth) continue;
            Found f;
            f.key = key;
            const bool zeroIsA = packId(c0->handleId()) == key.first;
            f.a = zeroIsA ? c0 : c1;
            f.b = zeroIsA ? c1 : c0;
            f.trigger = trigger;
            f.depth = pt.getDistance();
            f.point = (toGlm(pt.getPositionWorldOnA()) + toGlm(pt.getPositionWorldOnB())) * 0.5f;
            // Bullet's normal points from body 1 towards body 0.
            const glm::vec3 n = toGlm(pt.m_normalWorldOnB);
            f.normalOnA = zeroIsA ? n : -n;
            if (known) {
                found[slot.index] = f;
            } else {
                slot = FoundSlot{foundStamp_, uint32_t(found.size())};
                found.push_back(f);
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& x, const Found& y) { return x.key < y.key; });
    std::vector<Event> events;
    // Ends first, so a body passing from one volume into the next leaves before it enters. Both lists are
    // in key order: one walk over the two.
    size_t at = 0;
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        while (at < found.size() && found[at].key < it->first) ++at;
        if (at < found.size() && found[at].key == it->first && found[at].trigger == it->second.trigger) {
            ++it;
            continue;
        }
        if (it->second.trigger) {
            Event e;
            e.kind = Event::Exit;
            e.key = it->first;
            e.a = it->second.a;
            e.b = it->second.b;
            e.toldA = it->second.toldA;
            e.toldB = it->second.toldB;
            events.push_back(e);
        }
        it = pairs_.erase(it);
    }
    for (const Found& f : found) {
        const auto hint = pairs_.lower_bound(f.key);
        if (hint != pairs_.end() && hint->first == f.key) continue;
        PairState ps;
        ps.a = f.a;
        ps.b = f.b;
        ps.trigger = f.trigger;
        pairs_.emplace_hint(hint, f.key, ps);
        Event e;
        e.kind = f.trigger ? Event::Enter : Event::Contact;
        e.key = f.key;
        e.a = f.a;
        e.b = f.b;
        e.point = f.point;
        e.normalOnA = f.normalOnA;
        e.relativeOnA = pointVelocity(*f.b, f.point) - pointVelocity(*f.a, f.point);
        events.push_back(e);
    }
    return events;
}

// Sends to the collider's entity and, for a collider below its body, to the body's entity too.
template <class F>
void WorldImpl::sendTo(Collider& self, F&& send) {
    Entity& own = self.entity();
    RigidBody* rb = findBody(self);
    const EntityRef bodyEntity = rb && &rb->entity() != &own ? rb->entity().ref() : EntityRef();
    send(own);
    if (Entity* e = bodyEntity.get()) send(*e);
}

void WorldImpl::sendExit(const PendingExit& x) {
    if (!engine_) return;
    if (x.toldA) {
        Collider* a = x.a.get();
        Collider* b = x.b.get();
        if (a && b) sendTo(*a, [&](Entity& e) { engine_->dispatchTriggerExit(e, *b); });
    }
    if (x.toldB) {
        Collider* a = x.a.get();
        Collider* b = x.b.get();
        if (a && b) sendTo(*b, [&](Entity& e) { engine_->dispatchTriggerExit(e, *a); });
    }
}

// Callbacks may disable or destroy colliders and call queries: every step re-reads the handles and
// the pair table.
void WorldImpl::dispatch(const std::vector<Event>& events) {
    if (!engine_) return;
    for (const Event& ev : events) {
        switch (ev.kind) {
            case Event::Exit:
                sendExit({ev.a, ev.b, ev.toldA, ev.toldB});
                break;
            case Event::Enter:
                for (int side = 0; side < 2; ++side) {
                    auto it = pairs_.find(ev.key);
                    Collider* a = ev.a.get();
                    Collider* b = ev.b.get();
                    if (it == pairs_.end() || !a || !b) break;
                    (side == 0 ? it->second.toldA : it->second.toldB) = true;
                    Collider& self = side == 0 ? *a : *b;
                    Collider& other = side == 0 ? *b : *a;
                    sendTo(self, [&](Entity& e) { engine_->dispatchTriggerEnter(e, other); });
                }
                break;
            case Event::Contact:
                for (int side = 0; side < 2; ++side) {
                    Collider* a = ev.a.get();
                    Collider* b = ev.b.get();
                    if (!a || !b) break;
                    Collision c;
                    c.self = side == 0 ? a : b;
                    c.collider = side == 0 ? b : a;
                    c.point = ev.point;
                    c.normal = side == 0 ? ev.normalOnA : -ev.normalOnA;
                    c.relativeVelocity = side == 0 ? ev.relativeOnA : -ev.relativeOnA;
                    sendTo(*c.self, [&](Entity& e) { engine_->dispatchCollisionEnter(e, c); });
                }
                break;
        }
    }
}

bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
    return btCollisionDispatcher::needsCollision(a, b) && world_.pairAllowed(*a, *b);
}

bool childPairAllowed(const btCollisionShape* a, const btCollisionShape* b) {
    if (!g_world || !g_world->anyIgnored()) return true;
    const auto* x = static_cast<const Collider*>(a->getUserPointer());
    const auto* y = static_cast<const Collider*>(b->getUserPointer());
    return !x || !y || !g_world->isIgnored(*x, *y);
}

WorldImpl* activeWorld() {
    return g_world;
}

}  // namespace cf::physics_detail
