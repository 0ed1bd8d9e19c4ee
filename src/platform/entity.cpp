/*
 * Keeps the scene tree's parent links, ownership and transforms, and converts between quaternions
 * and degree angles. Setters write local values and mark the subtree stale through moved(); world
 * values are rebuilt by refreshWorld() when next read. The same marking fills the static move log
 * while it is on. A parent owns its children through raw pointers, while roots sit in the engine's
 * lists, so reparenting has to carry ownership from one to the other. Changes of activity,
 * components and parents are reported to the engine after the entity's own state is updated.
 */
#include "platform/entity.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace cf {

namespace {
constexpr float kDegToRad = glm::pi<float>() / 180.0f;
constexpr float kRadToDeg = 180.0f / glm::pi<float>();
}  // namespace

float normalizeDegrees(float d) {
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    // A tiny negative angle such as -1e-6 rounds to exactly 360 in the addition above, so this
    // brings it back to 0 and keeps the range half open.
    if (d >= 360.0f) d -= 360.0f;
    return d;
}

glm::quat quatFromEuler(const glm::vec3& deg) {
    const glm::quat qx = glm::angleAxis(deg.x * kDegToRad, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(deg.y * kDegToRad, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(deg.z * kDegToRad, glm::vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

glm::vec3 eulerFromQuat(const glm::quat& qIn) {
    const glm::quat q = glm::normalize(qIn);
    // Rounding can push the sine slightly past 1, where asin would return NaN.
    const float sinX = std::clamp(2.0f * (q.w * q.x - q.y * q.z), -1.0f, 1.0f);
    float x, y, z;
    if (std::abs(sinX) > 0.99999f) {
        // Looking straight up or down: yaw and roll are one axis; put it all in yaw.
        x = std::copysign(90.0f, sinX);
        // With roll taken as 0, y and w share the factor cos(pitch/2), so their ratio gives half
        // the yaw. At pitch 90, yaw 30 with roll 10 comes back as yaw 20, roll 0: the same
        // rotation.
        y = 2.0f * std::atan2(q.y, q.w) * kRadToDeg;
        z = 0;
    } else {
        x = std::asin(sinX) * kRadToDeg;
        y = std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * kRadToDeg;
        z = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) * kRadToDeg;
    }
    return {normalizeDegrees(x), normalizeDegrees(y), normalizeDegrees(z)};
}

void MoveLog::setOn(bool on) {
    on_ = on;
    for (Entity* e : moved_) {
        if (e) e->moveListed_ = false;
    }
    moved_.clear();
}

// The log slot is nulled, not erased, because other listed entities hold indices into the same
// vector. Components go first, while this entity's children still exist.
Entity::~Entity() {
    if (moveListed_) MoveLog::moved_[moveSlot_] = nullptr;
    // Children are owned by their parent; components by their entity.
    components_.clear();
    for (Entity* c : children_) delete c;
}

void Entity::markMoved() {
    worldDirty_ = true;
    // An entity can be stale yet unlisted, for instance when it went stale before logging was
    // turned on, so listing has its own flag.
    if (MoveLog::on_ && !moveListed_) {
        moveListed_ = true;
        moveSlot_ = uint32_t(MoveLog::moved_.size());
        MoveLog::moved_.push_back(this);
    }
    for (Entity* c : children_) c->moved();
}

void Entity::refreshWorld() const {
    const glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                            glm::scale(glm::mat4(1.0f), localScale_);
    if (parent_) {
        // Going stale spreads to the whole subtree, so a clean parent has clean ancestors and the
        // climb can stop there.
        if (parent_->worldDirty_) parent_->refreshWorld();
        world_ = parent_->world_ * local;
        worldPosition_ = glm::vec3(parent_->world_ * glm::vec4(localPosition_, 1.0f));
        worldRotation_ = parent_->worldRotation_ * localRotation_;
        worldScale_ = parent_->worldScale_ * localScale_;
    } else {
        world_ = local;
        worldPosition_ = localPosition_;
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
    }
    worldDirty_ = false;
}

void Entity::setActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    engine_->onSetActive(*this);
}

// Takes over ownership of the child, which must already be out of its former parent or root list.
// An index past the end appends.
void Entity::attachChild(Entity* child, size_t at) {
    child->parent_ = this;
    children_.insert(children_.begin() + std::ptrdiff_t(std::min(at, children_.size())), child);
    child->markMoved();
}

// Leaves the child without an owner; the caller must take it up at once, as setParent does.
void Entity::detachChild(Entity* child) {
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
    child->parent_ = nullptr;
    child->markMoved();
}

bool Entity::isDescendantOf(const Entity& other) const {
    for (const Entity* p = parent_; p; p = p->parent_) {
        if (p == &other) return true;
    }
    return false;
}

void Entity::setParent(Entity* newParent, bool keepWorld) {
    if (newParent == parent_) return;
    if (newParent == this || (newParent && newParent->isDescendantOf(*this))) {
        logf("error: {} cannot become a child of its own subtree", path());
        return;
    }
    // Read before detaching, since the world values derive from the old parent.
    const glm::vec3 worldPos = position();
    const glm::quat worldRot = rotation();
    const glm::vec3 worldScale = lossyScale();
    ++MoveLog::hierarchyEpoch_;

    // Take ownership out of wherever this entity lives now.
    std::unique_ptr<Entity> owned;
    if (parent_) {
        parent_->detachChild(this);
        owned.reset(this);
    } else {
        for (auto* roots : {&engine_->sceneRoots_, &engine_->keptRoots_, &engine_->looseRoots_}) {
            auto it = std::find_if(roots->begin(), roots->end(), [&](auto& p) { return p.get() == this; });
            if (it != roots->end()) {
                owned = std::move(*it);
                roots->erase(it);
                break;
            }
        }
    }
    if (newParent) {
        newParent->attachChild(owned.release(), newParent->children_.size());
    } else {
        // Unspawned entities go back to the loose roots; spawned ones join the list that matches
        // their survival flag.
        auto& roots =
            born_ ? (keepAcrossLoads_ ? engine_->keptRoots_ : engine_->sceneRoots_) : engine_->looseRoots_;
        roots.push_back(std::move(owned));
    }
    if (keepWorld) {
        setPosition(worldPos);
        setRotation(worldRot);
        const glm::vec3 parentScale = parent_ ? parent_->lossyScale() : glm::vec3(1.0f);
        // A world scale of 2 under a parent scale of 4 gives local 0.5. The floor avoids dividing
        // by a zero parent scale.
        localScale_ = worldScale / glm::max(parentScale, glm::vec3(1e-6f));
        moved();
    }
    engine_->reparented(*this);
}

std::string Entity::path(bool unique) const {
    std::vector<std::string> parts;
    for (const Entity* e = this; e; e = e->parent_) {
        std::string part = e->name_;
        if (unique) {
            // The k-th sibling of a shared name carries its index.
            const std::vector<Entity*> siblings = e->parent_ ? e->parent_->children_ : engine_->roots();
            // Counting starts at 0: two siblings named Box read Box[0] and Box[1], while a lone
            // one gets no suffix.
            size_t k = 0, same = 0;
            for (Entity* s : siblings) {
                if (s->name_ != e->name_) continue;
                if (s == e) k = same;
                ++same;
            }
            if (same > 1) {
                part += '[';
                part += std::to_string(k);
                part += ']';
            }
        }
        parts.push_back(std::move(part));
    }
    std::string out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        out += '/';
        out += *it;
    }
    return out;
}

// Undoes the parent's whole matrix: under a parent at x 10 with scale 2, world x 14 is stored as
// local x 2.
void Entity::setPosition(const glm::vec3& world) {
    localPosition_ =
        parent_ ? glm::vec3(glm::inverse(parent_->localToWorld()) * glm::vec4(world, 1.0f)) : world;
    moved();
}

void Entity::setRotation(const glm::quat& world) {
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * world : world);
    moved();
}

float Entity::yaw() const {
    const glm::vec3 f = forward();
    // A vertical forward has no heading, so yaw comes from the Euler angles, which fold roll into
    // it there.
    if (std::abs(f.x) < 1e-7f && std::abs(f.z) < 1e-7f) return eulerAngles().y;
    return normalizeDegrees(std::atan2(f.x, f.z) * kRadToDeg);
}

void Entity::lookAt(const glm::vec3& target) {
    const glm::vec3 d = target - position();
    const float len = glm::length(d);
    if (len < 1e-6f) return;
    const float yawDeg = std::atan2(d.x, d.z) * kRadToDeg;
    // Positive pitch tips forward downwards, hence the minus: a target one up and one ahead needs
    // pitch -45.
    const float pitchDeg = -std::asin(std::clamp(d.y / len, -1.0f, 1.0f)) * kRadToDeg;
    setRotation(quatFromEuler({pitchDeg, yawDeg, 0.0f}));
}

Component& Entity::addPrepared(std::unique_ptr<Component> component, const ComponentType& type) {
    Component& c = *component;
    c.type_ = &type;
    // The type's learnt lookups hold only while all its components are of one class.
    const std::type_info& made = typeid(c);
    if (!type.made)
        type.made = &made;
    else if (*type.made != made)
        type.mixed = true;
    components_.push_back(std::move(component));
    engine_->registerComponent(*this, c);
    return c;
}

void Entity::keepAcrossLoads() {
    Entity* root = this;
    while (root->parent_) root = root->parent_;
    if (root != this) logf("{}: only a root survives scene loads; keeping its root {}", path(), root->path());
    if (root->keepAcrossLoads_) return;
    root->keepAcrossLoads_ = true;
    auto& from = root->engine_->sceneRoots_;
    auto it = std::find_if(from.begin(), from.end(), [&](auto& p) { return p.get() == root; });
    // A root outside the scene list, such as an unspawned one, only gets the flag.
    if (it != from.end()) {
        root->engine_->keptRoots_.push_back(std::move(*it));
        from.erase(it);
    }
}

// Only the root's flag counts; a kept root that was later parented elsewhere still carries its
// own.
bool Entity::survivesLoads() const {
    const Entity* root = this;
    while (root->parent_) root = root->parent_;
    return root->keepAcrossLoads_;
}

}  // namespace cf
