#pragma once
// Weak handles: an index into one of the engine's slot tables plus the generation the slot had when the
// handle was taken. A destroyed target bumps nothing back, so a stale handle simply stops matching.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace cf {

class Entity;
class Component;

// Thrown when game code dereferences an empty handle; the engine reports it and skips that step.
class MissingReference : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace detail {
// Against the live engine's slot tables (slot_table.h); null without an engine.
void* resolveEntity(uint32_t index, uint32_t gen);
void* resolveComponent(uint32_t index, uint32_t gen);
[[noreturn]] void throwMissing(const char* what);
}  // namespace detail

struct HandleId {
    uint32_t index = 0;
    uint32_t gen = 0;  // 0: empty
    friend bool operator==(HandleId, HandleId) = default;
};

template <class T>
class Ref {
    static constexpr bool kIsEntity = std::is_same_v<std::remove_const_t<T>, Entity>;

  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) {
        if (target) id_ = target->handleId();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : id_(other.id()) {}

    T* get() const {
        if (id_.gen == 0) return nullptr;
        void* p = kIsEntity ? detail::resolveEntity(id_.index, id_.gen)
                            : detail::resolveComponent(id_.index, id_.gen);
        if constexpr (kIsEntity) {
            return static_cast<T*>(p);
        } else {
            // Component slots hold Component*; the handle was made from a T*, so the downcast is exact.
            return static_cast<T*>(static_cast<Component*>(p));
        }
    }
    T* operator->() const {
        T* p = get();
        if (!p) detail::throwMissing(kIsEntity ? "entity" : "component");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* p) const { return get() == p; }
    void reset() { id_ = {}; }
    HandleId id() const { return id_; }
    static Ref fromId(HandleId id) {
        Ref r;
        r.id_ = id;
        return r;
    }

  private:
    HandleId id_;
};

using EntityRef = Ref<Entity>;

}  // namespace cf
