// Ray casts through the Bullet world without Bullet's general ray test. Bullet casts a point against each
// convex shape iteratively (a convex cast refined until it is within a centimetre); the shapes this world
// builds (boxes, spheres, capsules, and bodies' compounds of them) have exact answers in a few operations.
// The walk of the broadphase trees goes nearest box first and shrinks the ray to the closest hit so far,
// so boxes behind a hit are never opened. Any other shape keeps Bullet's own test.
//
// Bullet's answers are kept where they are a rule rather than a rounding: a ray that starts inside a shape
// does not hit it (nor a part of a body it starts inside), a ray reports the first surface it enters, and
// of two hits at one distance the first found stays.
#include <algorithm>
#include <cmath>

#include "platform/entity.h"
#include "platform/physics_world.h"

namespace cf::physics_detail {

namespace {

constexpr btScalar kFar = btScalar(1e30);

// Where a ray from `o` along `d` (t from 0 to 1) first enters a sphere of radius r about the origin.
bool raySphere(const btVector3& o, const btVector3& d, btScalar r, btScalar& t, btVector3& normal) {
    const btScalar c = o.dot(o) - r * r;
    if (c <= 0) return false;  // starts inside
    const btScalar b = o.dot(d);
    if (b >= 0) return false;  // heading away
    const btScalar a = d.dot(d);
    const btScalar disc = b * b - a * c;
    if (disc <= 0 || a <= 0) return false;  // a touch is no hit, as in Bullet
    const btScalar hit = (-b - std::sqrt(disc)) / a;
    if (hit < 0 || hit > t) return false;
    t = hit;
    normal = (o + d * hit) / r;
    return true;
}

// A capsule about the origin: the segment from -h to +h on `axis`, radius r.
bool rayCapsule(const btVector3& o, const btVector3& d, int axis, btScalar h, btScalar r, btScalar& t,
                btVector3& normal) {
    const btScalar along = o[axis];
    const btScalar onSegment = std::clamp(along, -h, h);
    btVector3 away = o;
    away[axis] -= onSegment;
    if (away.length2() <= r * r) return false;  // starts inside
    bool hit = false;
    // The side: the cylinder about the axis, where the hit lies between the two caps' centres.
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const btScalar a = d[u] * d[u] + d[v] * d[v];
    if (a > 0) {
        const btScalar b = o[u] * d[u] + o[v] * d[v];
        const btScalar c = o[u] * o[u] + o[v] * o[v] - r * r;
        const btScalar disc = b * b - a * c;
        if (disc > 0 && c > 0 && b < 0) {
            const btScalar s = (-b - std::sqrt(disc)) / a;
            const btScalar at = o[axis] + d[axis] * s;
            if (s >= 0 && s <= t && at >= -h && at <= h) {
                t = s;
                normal = o + d * s;
                normal[axis] = 0;
                normal /= r;
                hit = true;
            }
        }
    }
    if (hit) return true;
    // The caps: the nearer end sphere (the ray starts outside both, being outside the capsule).
    for (const btScalar end : {-h, h}) {
        btVector3 oc = o;
        oc[axis] -= end;
        btVector3 n;
        if (raySphere(oc, d, r, t, n)) {
            normal = n;
            hit = true;
        }
    }
    return hit;
}

// A box of half extents `e` about the origin.
bool rayBox(const btVector3& o, const btVector3& d, const btVector3& e, btScalar& t, btVector3& normal) {
    btScalar enter = -kFar, leave = kFar;
    int enterAxis = -1;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const bool outside = o[i] < -e[i] || o[i] > e[i];
        inside = inside && !outside;
        if (d[i] == 0) {
            // Parallel to this pair of faces: beside them, or along one (a touch is no hit, as in Bullet).
            if (o[i] <= -e[i] || o[i] >= e[i]) return false;
            continue;
        }
        const btScalar inv = 1 / d[i];
        btScalar t0 = (-e[i] - o[i]) * inv, t1 = (e[i] - o[i]) * inv;
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) {
            enter = t0;
            enterAxis = i;
        }
        leave = std::min(leave, t1);
        if (enter >= leave) return false;
    }
    if (inside || enterAxis < 0 || enter < 0 || enter > t) return false;
    t = enter;
    normal.setZero();
    normal[enterAxis] = d[enterAxis] > 0 ? -1 : 1;
    return true;
}

// The closed form for one shape placed at `place`, the ray from `from` to `to` in world space. Returns
// false for a shape it has no closed form for (handled is then false).
bool rayShape(const btCollisionShape& shape, const btTransform& place, const btVector3& from,
              const btVector3& to, btScalar& t, btVector3& normal, bool& handled) {
    handled = true;
    const btMatrix3x3& basis = place.getBasis();
    switch (shape.getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE: {
            const auto& s = static_cast<const btSphereShape&>(shape);
            return raySphere(from - place.getOrigin(), to - from, s.getRadius(), t, normal);
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& c = static_cast<const btCapsuleShape&>(shape);
            const btVector3 o = (from - place.getOrigin()) * basis;  // into the shape's frame
            const btVector3 d = (to - from) * basis;
            btVector3 n;
            if (!rayCapsule(o, d, c.getUpAxis(), c.getHalfHeight(), c.getRadius(), t, n)) return false;
            normal = basis * n;
            return true;
        }
        case BOX_SHAPE_PROXYTYPE: {
            const auto& b = static_cast<const btBoxShape&>(shape);
            const btVector3 o = (from - place.getOrigin()) * basis;
            const btVector3 d = (to - from) * basis;
            btVector3 n;
            // Bullet keeps the margin inside the box: the half extents with it are the box's own.
            if (!rayBox(o, d, b.getHalfExtentsWithMargin(), t, n)) return false;
            normal = basis * n;
            return true;
        }
        default:
            handled = false;
            return false;
    }
}

bool closedForm(const btCollisionShape& shape) {
    const int type = shape.getShapeType();
    return type == SPHERE_SHAPE_PROXYTYPE || type == CAPSULE_SHAPE_PROXYTYPE || type == BOX_SHAPE_PROXYTYPE;
}

// A sphere about a shape's centre that holds it: a part whose sphere the ray misses is not opened.
btScalar boundingRadius(const btCollisionShape& shape) {
    switch (shape.getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE:
            return static_cast<const btSphereShape&>(shape).getRadius();
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& c = static_cast<const btCapsuleShape&>(shape);
            return c.getHalfHeight() + c.getRadius();
        }
        case BOX_SHAPE_PROXYTYPE:
            return static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin().length();
        default:
            return kFar;
    }
}

// Does the ray (from `o` along `d`, t up to `t`) pass within `r` of `centre`?
bool nearSegment(const btVector3& o, const btVector3& d, btScalar t, const btVector3& centre, btScalar r) {
    const btVector3 oc = centre - o;
    const btScalar a = d.dot(d);
    const btScalar s = a > 0 ? std::clamp(oc.dot(d) / a, btScalar(0), t) : 0;
    return (oc - d * s).length2() <= r * r;
}

}  // namespace

// The ray's walk: both broadphase trees, nearer boxes first, the ray cut short at the best hit so far.
struct WorldImpl::RayWalk {
    RayWalk(WorldImpl& w, const btVector3& f, const btVector3& t, RayCallback& c)
        : world(w), from(f), to(t), delta(t - f), cb(c) {
        for (int i = 0; i < 3; ++i) {
            // A huge finite inverse for an axis the ray does not move along: the slab test then holds
            // without a branch (inside the slab: from far below to far above; outside: never).
            inv[i] = delta[i] == 0 ? kFar : 1 / delta[i];
            sign[i] = inv[i] < 0;
        }
    }
    WorldImpl& world;
    btVector3 from, to, delta, inv;
    int sign[3];
    RayCallback& cb;

    // Where the ray enters a box (its t), or kFar when it misses it before the best hit so far.
    btScalar enter(const btDbvtVolume& box) const {
        const btVector3* b = &box.Mins();  // the volume keeps its minimum and maximum side by side
        const btScalar x0 = (b[sign[0]].x() - from.x()) * inv.x(),
                       x1 = (b[1 - sign[0]].x() - from.x()) * inv.x();
        const btScalar y0 = (b[sign[1]].y() - from.y()) * inv.y(),
                       y1 = (b[1 - sign[1]].y() - from.y()) * inv.y();
        const btScalar z0 = (b[sign[2]].z() - from.z()) * inv.z(),
                       z1 = (b[1 - sign[2]].z() - from.z()) * inv.z();
        const btScalar lo = std::max(std::max(x0, y0), std::max(z0, btScalar(0)));
        const btScalar hi = std::min(std::min(x1, y1), std::min(z1, cb.m_closestHitFraction));
        return lo <= hi ? lo : kFar;
    }

    void walk(const btDbvtNode* root) {
        if (!root || enter(root->volume) > cb.m_closestHitFraction) return;
        const btDbvtNode* stack[128];
        int top = 0;
        stack[top++] = root;
        while (top > 0) {
            const btDbvtNode* node = stack[--top];
            if (node->isleaf()) {
                test(*static_cast<btBroadphaseProxy*>(node->data));
                continue;
            }
            const btScalar t0 = enter(node->childs[0]->volume), t1 = enter(node->childs[1]->volume);
            const btScalar best = cb.m_closestHitFraction;
            // The nearer child is taken first: pushed last.
            const btDbvtNode* near = node->childs[0];
            const btDbvtNode* far = node->childs[1];
            btScalar tNear = t0, tFar = t1;
            if (t1 < t0) {
                std::swap(near, far);
                std::swap(tNear, tFar);
            }
            if (top + 2 > int(std::size(stack))) {
                // A tree this deep is lopsided beyond use; Bullet's own walk has no such limit.
                walkDeep(node);
                continue;
            }
            if (tFar <= best) stack[top++] = far;
            if (tNear <= best) stack[top++] = near;
        }
    }

    void walkDeep(const btDbvtNode* node) {
        if (node->isleaf()) {
            test(*static_cast<btBroadphaseProxy*>(node->data));
            return;
        }
        for (const btDbvtNode* child : node->childs) {
            if (enter(child->volume) <= cb.m_closestHitFraction) walkDeep(child);
        }
    }

    void test(btBroadphaseProxy& proxy) {
        if (cb.m_closestHitFraction <= 0 || !cb.needsCollision(&proxy)) return;
        const auto* o = static_cast<const btCollisionObject*>(proxy.m_clientObject);
        const btCollisionShape* shape = o->getCollisionShape();
        const btTransform& place = o->getWorldTransform();
        if (shape->isCompound()) {
            const auto* compound = static_cast<const btCompoundShape*>(shape);
            const int n = compound->getNumChildShapes();
            bool allClosed = true;
            for (int i = 0; i < n && allClosed; ++i) allClosed = closedForm(*compound->getChildShape(i));
            if (!allClosed) return bullet(*o);
            for (int i = 0; i < n; ++i) {
                const btCollisionShape& child = *compound->getChildShape(i);
                const btTransform& local = compound->getChildTransform(i);
                // The part's centre alone first (as the whole product gives it): most parts are passed by.
                if (!nearSegment(from, delta, cb.m_closestHitFraction, place(local.getOrigin()),
                                 boundingRadius(child)))
                    continue;
                offer(*o, child, place * local, i);
            }
            return;
        }
        if (!closedForm(*shape)) return bullet(*o);
        offer(*o, *shape, place, -1);
    }

    void offer(const btCollisionObject& o, const btCollisionShape& shape, const btTransform& at, int child) {
        btScalar t = cb.m_closestHitFraction;
        btVector3 normal;
        bool handled = false;
        if (!rayShape(shape, at, from, to, t, normal, handled)) return;
        if (!(t < cb.m_closestHitFraction)) return;
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = -1;
        info.m_triangleIndex = child;
        btCollisionWorld::LocalRayResult result(&o, child >= 0 ? &info : nullptr, normal, t);
        cb.addSingleResult(result, true);
    }

    // Bullet's own test for a shape without a closed form.
    void bullet(const btCollisionObject& o) {
        btTransform a, b;
        a.setIdentity();
        b.setIdentity();
        a.setOrigin(from);
        b.setOrigin(to);
        btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(&o), o.getCollisionShape(),
                                        o.getWorldTransform(), cb);
    }
};

void WorldImpl::castThrough(const btVector3& from, const btVector3& to, RayCallback& cb) {
    if (referenceRays_) {
        world_.rayTest(from, to, cb);
        return;
    }
    RayWalk walk(*this, from, to, cb);
    // The fixed set (what has rested a while) and the moving one, as Bullet's own walk takes them.
    walk.walk(broadphase_.m_sets[0].m_root);
    walk.walk(broadphase_.m_sets[1].m_root);
}

}  // namespace cf::physics_detail
