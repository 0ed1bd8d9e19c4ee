#pragma once
// Entities: a named node of the scene tree with a transform and an ordered list of components. Owned by the
// engine; game code keeps EntityRef handles, never raw pointers across frames.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"

namespace cf {

class Engine;
class Entity;
namespace physics_detail {
class WorldImpl;
}

// Entities whose world transform changed (they moved, or an ancestor did, or they were reparented) since
// the watcher last took the list. The physics world turns it on and takes it at each sync, so it mirrors
// only what moved. Each entity is listed once until taken; a destroyed one leaves a null entry.
class MoveLog {
  public:
    static bool on() { return on_; }
    static void setOn(bool on);
    // Calls f(entity) for each listed entity still alive, then empties the list.
    template <class F>
    static void take(F&& f);
    // Bumped by every reparent: what a collider moves with may have changed.
    static uint64_t hierarchyEpoch() { return hierarchyEpoch_; }

  private:
    friend class Entity;
    static inline bool on_ = false;
    static inline uint64_t hierarchyEpoch_ = 0;
    static inline std::vector<Entity*> moved_;
};

// Left-handed, y up, z forward; Euler angles in degrees applied z, then x, then y (yaw).
glm::quat quatFromEuler(const glm::vec3& degrees);
glm::vec3 eulerFromQuat(const glm::quat& q);  // each angle in [0, 360)
float normalizeDegrees(float degrees);        // to [0, 360)

class Entity {
  public:
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;
    ~Entity();

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    HandleId handleId() const { return id_; }
    EntityRef ref() { return EntityRef(this); }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool on);

    Entity* parent() const { return parent_; }
    const std::vector<Entity*>& children() const { return children_; }
    size_t childCount() const { return children_.size(); }
    Entity* child(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
    // keepWorld: the entity stays where it is in the world; otherwise its local values are kept.
    void setParent(Entity* parent, bool keepWorld = true);
    bool isDescendantOf(const Entity& other) const;
    // "/Root/Child"; a k-th sibling of the same name reads "Name[k]" only when asked for a unique path.
    std::string path(bool unique = false) const;
    // Relative path below this entity: "Child/Grandchild", with "Name[k]" for the k-th sibling of a name.
    Entity* find(std::string_view relativePath) const;

    // Transform. Local values are stored; world values are derived through the parents and cached until
    // this entity or an ancestor changes.
    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    void setLocalPosition(const glm::vec3& p) {
        localPosition_ = p;
        moved();
    }
    void setLocalRotation(const glm::quat& q) {
        localRotation_ = glm::normalize(q);
        moved();
    }
    void setLocalScale(const glm::vec3& s) {
        localScale_ = s;
        moved();
    }
    glm::vec3 localEulerAngles() const { return eulerFromQuat(localRotation_); }
    void setLocalEulerAngles(const glm::vec3& e) {
        localRotation_ = quatFromEuler(e);
        moved();
    }

    // By value: a copy stays what it was when the entity moves on.
    glm::mat4 localToWorld() const {
        if (worldDirty_) refreshWorld();
        return world_;
    }
    glm::vec3 position() const {
        if (worldDirty_) refreshWorld();
        return worldPosition_;
    }
    glm::quat rotation() const {
        if (worldDirty_) refreshWorld();
        return worldRotation_;
    }
    glm::vec3 lossyScale() const {
        if (worldDirty_) refreshWorld();
        return worldScale_;
    }
    void setPosition(const glm::vec3& world);
    void setRotation(const glm::quat& world);
    glm::vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
    void setEulerAngles(const glm::vec3& e) { setRotation(quatFromEuler(e)); }
    float yaw() const;  // world rotation about y, degrees in [0, 360)
    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    void lookAt(const glm::vec3& worldTarget);
    void translate(const glm::vec3& worldDelta) { setPosition(position() + worldDelta); }

    // Components.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T, class... Args>
    T& add(Args&&... args);
    Component& addPrepared(std::unique_ptr<Component> component, const ComponentType& type);
    template <class T>
    T* get() const;
    template <class T>
    void getAll(std::vector<T*>& out) const;
    template <class T>
    T* getInChildren(bool includeInactive = false) const;
    template <class T>
    void getAllInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    template <class T>
    T* getInParent() const;

    // Survives scene loads (only meaningful on a root; a child follows its root).
    void keepAcrossLoads();
    bool survivesLoads() const;
    bool destroyPending() const { return destroyPending_; }
    bool born() const { return born_; }

  private:
    friend class Engine;
    friend class MoveLog;
    friend class physics_detail::WorldImpl;  // keeps physicsParts_
    explicit Entity(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}
    void attachChild(Entity* child, size_t at);
    void detachChild(Entity* child);
    // The world transform of this subtree is stale; listed in the move log when it is on.
    void moved() {
        // A stale entity has a stale subtree; once listed, its subtree is listed too.
        if (worldDirty_ && (moveListed_ || !MoveLog::on_)) return;
        markMoved();
    }
    void markMoved();
    void refreshWorld() const;

    Engine* engine_;
    std::string name_;
    std::string tag_ = "Untagged";
    HandleId id_;
    Entity* parent_ = nullptr;
    std::vector<Entity*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    mutable glm::mat4 world_{1.0f};
    mutable glm::vec3 worldPosition_{0.0f};
    mutable glm::quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable glm::vec3 worldScale_{1.0f};
    uint32_t moveSlot_ = 0;      // index in the move log while listed
    uint16_t physicsParts_ = 0;  // colliders and bodies of the physics world on this entity
    mutable bool worldDirty_ = true;
    bool moveListed_ = false;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool born_ = false;  // created entities join the lifecycle only when spawned
    bool keepAcrossLoads_ = false;
    bool destroyPending_ = false;
};

}  // namespace cf

#include "platform/entity_inl.h"
