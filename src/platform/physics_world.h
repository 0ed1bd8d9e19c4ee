#pragma once
// The Bullet world behind PhysicsWorld, shared by physics.cpp (the components and the service) and
// physics_world.cpp (the world itself). Nothing outside those two files includes this.
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "platform/entity.h"
#include "platform/physics.h"

namespace cf::physics_detail {

inline uint64_t packId(HandleId id) {
    return (uint64_t(id.index) << 32) | id.gen;
}
using PairKey = std::pair<uint64_t, uint64_t>;
inline PairKey pairKey(const Collider& a, const Collider& b) {
    const uint64_t x = packId(a.handleId()), y = packId(b.handleId());
    return x < y ? PairKey{x, y} : PairKey{y, x};
}

// What a Bullet object's user pointer points at.
constexpr int kColliderObject = 1;  // a Collider with an object of its own
constexpr int kBodyObject = 2;      // a RigidBody and its compound

inline uint32_t layerBit(const Collider& c) {
    return c.layer >= 0 && c.layer < 32 ? 1u << c.layer : 1u;
}

// Shape dimensions as built: scaled, clamped.
struct Dims {
    Collider::ShapeKind kind = Collider::ShapeKind::Box;
    glm::vec3 half{0.5f};
    float radius = 0.5f;
    float halfSegment = 0.0f;  // capsule: half the length of the straight part
    int axis = 1;
};
Dims dimsOf(const Collider& c, const Collider::ShapeDesc& desc, const glm::vec3& scale, bool warn);
glm::vec3 shapeCentre(const Collider& c);
glm::vec3 closestOnShape(const Dims& d, const glm::vec3& p);

struct ColliderState {
    std::unique_ptr<btCollisionShape> shape;
    Collider::ShapeDesc builtShape;
    glm::vec3 builtScale{0.0f};
    std::unique_ptr<btCollisionObject> object;  // static colliders and triggers
    bool objectInBullet = false;                // joins once it has a finite place
    int objectGroup = 0;
    bool builtTrigger = false;
    RigidBody* body = nullptr;          // the body whose compound holds this collider
    RigidBody* attachedBody = nullptr;  // a trigger's body, which it moves with
    glm::vec3 placedPos{0.0f};
    glm::quat placedRot{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 builtCenter{0.0f};
    size_t index = 0;                // in the world's list of colliders
    RigidBody* foundBody = nullptr;  // the live body it moves with, as last looked up
    bool bodyStale = true;           // look it up again: bodies or the hierarchy changed
    bool dirty = false;              // listed to be placed again at the next sync
    bool joining = false;            // listed to join Bullet at the end of this sync
    bool moved = false;              // listed to follow its entity at the next sync
    bool placed = false;
    bool badTransformWarned = false;
};

struct BodyState {
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;  // a body without solid colliders
    std::unique_ptr<btRigidBody> body;    // in the Bullet world while set
    std::vector<Collider*> children;      // by compound child index
    bool dirty = true;                    // to be built at the next sync
    bool rebuildListed = false;
    size_t index = 0;    // in the world's list of bodies
    bool moved = false;  // listed to follow its entity at the next sync
    float builtMass = 0;
    bool builtKinematic = false;
    glm::vec3 writtenPos{0.0f};  // the entity's place as the world last wrote or followed it
    glm::quat writtenRot{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 readPos{0.0f};  // Bullet's place as last written back
    glm::quat readRot{1.0f, 0.0f, 0.0f, 0.0f};
    bool readValid = false;
    glm::vec3 syncedVelocity{0.0f};
    glm::vec3 syncedAngular{0.0f};
    glm::vec3 stepVelocity{0.0f};  // before the last step: contact velocities
    glm::vec3 stepAngular{0.0f};
    bool badTransformWarned = false;
    bool massWarned = false;
};

class WorldImpl;
extern WorldImpl* g_world;  // the installed world, or null
extern PhysicsWorld* g_physicsWorld;
// Ignored pairs between the parts of compound bodies are filtered child by child.
bool childPairAllowed(const btCollisionShape* a, const btCollisionShape* b);

// The dispatcher has the last word on which pairs are tested at all.
class Dispatcher final : public btCollisionDispatcher {
  public:
    Dispatcher(btCollisionConfiguration* config, WorldImpl& world)
        : btCollisionDispatcher(config), world_(world) {}
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;

  private:
    WorldImpl& world_;
};

class WorldImpl {
  public:
    explicit WorldImpl(Engine* engine);
    ~WorldImpl();
    WorldImpl(const WorldImpl&) = delete;
    WorldImpl& operator=(const WorldImpl&) = delete;

    // ---- membership

    void add(Collider& c);
    void remove(Collider& c, bool events);
    void add(RigidBody& rb);
    // treeIntact: its entity's tree may be walked (not while it is being destroyed).
    void remove(RigidBody& rb, bool treeIntact);
    void forget(const Collider& c);

    // ---- the step

    void step(double dt);
    void sync();

    // ---- queries

    // observe: against what Bullet holds now, neither syncing nor counted (see PhysicsWorld::observeRay).
    std::optional<RaycastHit> raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, uint32_t mask,
                                      bool triggers, std::span<const Entity* const> ignore,
                                      bool observe = false);
    uint64_t rayCount() const { return rays_; }
    // Rays through Bullet's own general query instead of the closed forms (tests compare the two).
    void setReferenceRays(bool on) { referenceRays_ = on; }
    void setBalancedJoins(bool on) { balancedJoins_ = on; }
    void timeParts(bool on) { timing_ = on; }
    const PhysicsTimes& partTimes() const { return times_; }
    std::vector<std::pair<const Entity*, const Entity*>> overlappingPairs();
    std::vector<Collider*> overlapSphere(glm::vec3 centre, float radius, uint32_t mask, bool triggers);
    bool anyInSphere(glm::vec3 centre, float radius, const std::function<bool(const Collider&)>& accept,
                     uint32_t mask, bool triggers);
    std::optional<std::pair<glm::vec3, glm::vec3>> bounds(const Collider& c);
    void ignore(Collider& a, Collider& b, bool on);
    bool isIgnored(const Collider& a, const Collider& b) const { return ignored_.count(pairKey(a, b)) != 0; }
    bool anyIgnored() const { return !ignored_.empty(); }

    glm::vec3 gravity() const;
    void setGravity(glm::vec3 g);
    size_t colliderCount() const { return colliders_.size(); }
    size_t bodyCount() const { return bodies_.size(); }
    void setQuiet(bool on) { quiet_ = on; }
    // The scene is about to go: its bodies leave Bullet first, so that its scenery leaves an empty pair
    // cache behind (each object leaving walks every pair Bullet keeps).
    void leaveScene();

    // ---- used by the dispatcher

    struct ObjectInfo {
        Collider* collider = nullptr;  // an object of its own
        RigidBody* body = nullptr;     // the body it is or moves with
        bool trigger = false;
        bool dynamic = false;
    };
    static ObjectInfo info(const btCollisionObject& o);
    bool pairAllowed(const btCollisionObject& a, const btCollisionObject& b) const;

  private:
    struct PairState {
        Ref<Collider> a, b;  // in key order
        bool trigger = false;
        bool toldA = false, toldB = false;  // which sides have had the enter
    };
    struct PendingExit {
        Ref<Collider> a, b;
        bool toldA = false, toldB = false;
    };
    struct Event {
        enum Kind : uint8_t { Enter, Exit, Contact } kind = Enter;
        PairKey key;
        Ref<Collider> a, b;
        bool toldA = false, toldB = false;  // exits
        glm::vec3 point{0.0f};
        glm::vec3 normalOnA{0.0f};    // from b towards a
        glm::vec3 relativeOnA{0.0f};  // b's velocity minus a's
    };

    struct FoundContact {
        PairKey key;
        Collider* a = nullptr;  // key order
        Collider* b = nullptr;
        bool trigger = false;
        float depth = 0;
        glm::vec3 point{0.0f};
        glm::vec3 normalOnA{0.0f};
    };
    std::vector<FoundContact> foundScratch_;  // collectEvents' list, kept for its capacity
    struct FoundSlot {
        uint32_t stamp = 0;  // foundStamp_ of the step that filled it
        uint32_t index = 0;  // in foundScratch_
    };
    std::vector<FoundSlot> foundTable_;  // open addressing by pair key, a power of two long
    uint32_t foundStamp_ = 0;

    struct RayCallback;
    struct RayWalk;
    void castThrough(const btVector3& from, const btVector3& to, RayCallback& cb);
    static Collider* colliderOf(const btCollisionObject& o, int childIndex);
    btCollisionObject* objectOf(Collider& c);
    static RigidBody* findBody(const Collider& c);
    RigidBody* bodyOf(Collider& c);
    template <class T>
    static void unlistAt(std::vector<T*>& list, size_t index);
    void markDirty(Collider& c);
    void markMoved(Collider& c);
    void markMoved(RigidBody& rb);
    void pollFields();
    void takeMoves();
    void wakeAround(const btCollisionObject& o);
    void pullOut(RigidBody& rb);
    void unplace(Collider& c);
    void place(Collider& c);
    bool entityPose(Entity& e, glm::vec3& pos, glm::quat& rot, bool& warned);
    static btTransform childTransform(const Collider& c, const glm::vec3& bodyPos, const glm::quat& bodyRot);
    void build(RigidBody& rb);
    static btVector3 inertiaOf(const btCompoundShape& compound, float mass);
    void applyParams(RigidBody& rb);
    void followEntity(RigidBody& rb);
    void followEntity(Collider& c);
    void joinListed();
    void preStep(RigidBody& rb);
    void writeBack(RigidBody& rb);
    static glm::vec3 pointVelocity(const Collider& c, const glm::vec3& point);
    std::vector<Event> collectEvents();
    template <class F>
    static void sendTo(Collider& self, F&& send);
    void sendExit(const PendingExit& x);
    void dispatch(const std::vector<Event>& events);
    Engine* engine_;
    btDefaultCollisionConfiguration config_;
    Dispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
    std::vector<Collider*> colliders_;  // in the order they joined
    std::vector<RigidBody*> bodies_;
    std::map<PairKey, PairState> pairs_;
    std::set<PairKey> ignored_;
    bool quiet_ = false;
    uint64_t rays_ = 0;
    bool referenceRays_ = false;
    bool balancedJoins_ = true;
    bool timing_ = false;
    PhysicsTimes times_;
    // What the next sync has to look at; everything else is as Bullet has it.
    std::vector<Collider*> dirty_;
    std::vector<Collider*> movedColliders_;
    std::vector<RigidBody*> movedBodies_;
    std::vector<RigidBody*> rebuild_;
    std::vector<Collider*> joining_;  // objects of their own placed in this sync, to join Bullet at its end
    uint64_t hierarchyEpoch_ = 0;
    size_t sleepers_ = 0;  // bodies asleep after the last step (none: no wake-up search is needed)
    uint64_t fieldWrites_ = ~uint64_t(0);  // g_fieldWrites when fields were last compared
};

// What a ray query passes through and which hit it keeps (the closed forms and Bullet's query alike).
struct WorldImpl::RayCallback : btCollisionWorld::RayResultCallback {
    RayCallback(uint32_t m, bool t, std::span<const Entity* const> i) : mask(m), triggers(t), ignore(i) {}
    uint32_t mask;
    bool triggers;
    std::span<const Entity* const> ignore;
    Collider* best = nullptr;
    btVector3 normal{0, 0, 0};

    bool ignored(const Entity& e) const {
        for (const Entity* i : ignore) {
            if (i && (&e == i || e.isDescendantOf(*i))) return true;
        }
        return false;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o->getUserIndex() == kBodyObject) {
            // Every part of a body sits on its entity or below it.
            return ignore.empty() || !ignored(static_cast<const RigidBody*>(o->getUserPointer())->entity());
        }
        if (o->getUserIndex() != kColliderObject) return false;
        const auto* c = static_cast<const Collider*>(o->getUserPointer());
        return (triggers || !c->state_->builtTrigger) && (layerBit(*c) & mask) &&
               (ignore.empty() || !ignored(c->entity()));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        Collider* c =
            colliderOf(*r.m_collisionObject, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1);
        if (!c || !(layerBit(*c) & mask)) return m_closestHitFraction;
        if (!ignore.empty() && ignored(c->entity())) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        best = c;
        return r.m_hitFraction;
    }
};

WorldImpl* activeWorld();

}  // namespace cf::physics_detail
