/*
 * Hands out the list of moved entities and looks up components by type. The tree searches build on
 * the one-entity lookups get and getAll: the child versions go depth-first, an entity before its
 * children, and getInParent climbs parent_ starting at the entity itself. A lookup without a match
 * gives null or leaves the output vector as it was.
 */
#pragma once
// Template members of Entity (included by entity.h).

namespace cf {

template <class F>
void MoveLog::take(F&& f) {
    // Taken first: what f moves is listed afresh for the next taker.
    std::vector<Entity*> moved;
    moved.swap(moved_);
    // All flags are cleared before the first callback, so an entity that f moves can be listed
    // again even while its own turn here is still to come.
    for (Entity* e : moved) {
        if (e) e->moveListed_ = false;
    }
    for (Entity* e : moved) {
        if (e) f(*e);
    }
    moved.clear();
    if (moved_.empty()) moved_.swap(moved);  // keep the capacity
}

template <class T, class... Args>
T& Entity::add(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "components derive from cf::Component");
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    // Taken before the move below, which leaves the unique_ptr empty; the component keeps its heap
    // address.
    T& result = *component;
    addPrepared(std::move(component), componentTypeOf<T>());
    return result;
}

template <class T>
T* Entity::get() const {
    for (const auto& c : components_) {
        if (T* t = c->template as<T>()) return t;
    }
    return nullptr;
}

template <class T>
void Entity::getAll(std::vector<T*>& out) const {
    for (const auto& c : components_) {
        if (T* t = c->template as<T>()) out.push_back(t);
    }
}

template <class T>
T* Entity::getInChildren(bool includeInactive) const {
    // An inactive entity ends the search for its whole subtree, not only for its own components.
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = get<T>()) return t;
    for (Entity* c : children_) {
        if (T* t = c->getInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
void Entity::getAllInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    getAll<T>(out);
    for (Entity* c : children_) c->getAllInChildren<T>(out, includeInactive);
}

template <class T>
T* Entity::getInParent() const {
    for (const Entity* e = this; e; e = e->parent_) {
        if (T* t = e->get<T>()) return t;
    }
    return nullptr;
}

}  // namespace cf
