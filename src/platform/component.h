#pragma once
// Components and behaviours. Every game script derives from Behaviour; the engine calls its lifecycle steps
// in the frame order written in docs/architecture.md:
//
//   creation step      -> awake()          once, on the first activation of its entity
//   enabled            -> onEnable()       each time it becomes enabled and active in the hierarchy
//   first frame        -> start()          once, in the frame after it was first enabled, before any
//                                          fixedUpdate() or update()
//   physics step       -> fixedUpdate()    every fixed 0.02 s of scaled time
//   per frame          -> update()
//   late per frame     -> lateUpdate()
//   disabled           -> onDisable()      each time it stops being enabled and active
//   destroyed          -> onDestroy()      once, if awake() ran
//   trigger / contact  -> onTriggerEnter(), onTriggerExit(), onCollisionEnter()
//   attention lost/back-> onApplicationPause(true / false), between frames
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/handle.h"

namespace cf {

class Entity;
class Engine;
class Describer;
class Collider;
struct Collision;

// Which per-frame lists a behaviour type joins; derived from whether the type overrides each step, so a
// script without update() costs nothing per frame.
struct StepMask {
    bool update = false;
    bool lateUpdate = false;
    bool fixedUpdate = false;
};

class Behaviour;
// Runs one per-frame step of every behaviour in a list of one exact type (nulls are holes).
using StepRunner = void (*)(std::vector<Behaviour*>& items);

struct ComponentType {
    std::string name;
    StepMask steps;
    StepRunner run[3] = {nullptr, nullptr, nullptr};  // update, lateUpdate, fixedUpdate
    // What lookups by class learnt of this type (Entity::get<T> and its kin), so each asks the language's
    // cast once per pair of classes instead of at every call: per class asked for (its castIndexOf), -1
    // not asked yet, 0 not one, 1 one. Entities live on one thread.
    mutable std::vector<int8_t> isA;
    // The class of the components made with this type; `mixed` when two differed, which turns the
    // learning off for the type.
    mutable const std::type_info* made = nullptr;
    mutable bool mixed = false;
};

// A dense number per class that components are looked up by.
uint32_t nextCastIndex();
template <class T>
uint32_t castIndexOf() {
    static const uint32_t index = nextCastIndex();
    return index;
}

class Component {
  public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;
    // Components of a scene are made together and stepped together: keep them together in memory.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    Entity& entity() const { return *entity_; }
    // This component as a T (a class it is or derives from), or null; as dynamic_cast answers.
    template <class T>
    T* as();
    const ComponentType& componentType() const { return *type_; }
    // A factory-made component reads its name once it is on an entity.
    std::string_view typeName() const {
        return type_ ? std::string_view(type_->name) : std::string_view("?");
    }
    HandleId handleId() const { return id_; }
    bool attached() const { return entity_ != nullptr; }

    // The one description of this type's fields and operations (scene data, scenario access, dumps).
    virtual void describe(Describer&) {}

  private:
    friend class Engine;
    friend class Entity;
    Entity* entity_ = nullptr;
    const ComponentType* type_ = nullptr;
    HandleId id_;
};

class Behaviour : public Component {
  public:
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled, started and on an entity active in the hierarchy: what gets per-frame steps.
    bool isActiveAndEnabled() const { return live_; }

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void fixedUpdate() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerExit(Collider&) {}
    virtual void onCollisionEnter(const Collision&) {}
    // The program lost the player's attention (focus lost, minimised, sent to the background) or got it
    // back. Only live behaviours hear it.
    virtual void onApplicationPause(bool /*paused*/) {}

    void describe(Describer& d) override;

    // Timed sequences owned by this behaviour (defined in sequence.h).
    void stopAllSequences();

  private:
    friend class Engine;
    friend class Scheduler;
    bool enabled_ = true;
    bool awoken_ = false;
    uint16_t listIdx_[3] = {0, 0, 0};  // which per-type list of each step holds it
    bool started_ = false;
    bool startQueued_ = false;
    bool live_ = false;  // onEnable() ran and onDisable() has not
    bool destroyed_ = false;
    int32_t listPos_[3] = {-1, -1, -1};
    uint32_t firstSeq_ = 0;  // head of this behaviour's sequence list (0: none)
};

template <class T>
T* Component::as() {
    if constexpr (std::is_same_v<T, Component>) {
        return this;
    } else if constexpr (!requires(Component * c) { static_cast<T*>(c); }) {
        return dynamic_cast<T*>(this);  // not below Component, or a virtual base of it
    } else {
        const ComponentType* type = type_;
        if (!type || type->mixed) return dynamic_cast<T*>(this);
        const uint32_t k = castIndexOf<T>();
        if (k >= type->isA.size()) type->isA.resize(k + 1, -1);
        int8_t& known = type->isA[k];
        if (known < 0) known = dynamic_cast<T*>(this) ? 1 : 0;
        return known ? static_cast<T*>(this) : nullptr;
    }
}

template <class T>
constexpr StepMask stepMaskOf() {
    StepMask m;
    if constexpr (std::is_base_of_v<Behaviour, T>) {
        m.update = !std::is_same_v<decltype(&T::update), decltype(&Behaviour::update)>;
        m.lateUpdate = !std::is_same_v<decltype(&T::lateUpdate), decltype(&Behaviour::lateUpdate)>;
        m.fixedUpdate = !std::is_same_v<decltype(&T::fixedUpdate), decltype(&Behaviour::fixedUpdate)>;
    }
    return m;
}

std::string demangle(const char* mangled);
void reportStepError(Behaviour& b, const char* step, const char* what);

// Behaviours are stepped in per-type lists so that each call is direct (and inlinable) instead of
// virtual: the list holds only objects of exactly T. A step declared private in T falls back to the
// virtual call.
template <class T, int Which>
void runSteps(std::vector<Behaviour*>& items) {
    static constexpr const char* kNames[] = {"update", "lateUpdate", "fixedUpdate"};
    for (size_t i = 0; i < items.size(); ++i) {
        Behaviour* b = items[i];
        if (!b) continue;
        T* t = static_cast<T*>(b);
        try {
            if constexpr (Which == 0) {
                if constexpr (requires { t->T::update(); })
                    t->T::update();
                else
                    b->update();
            } else if constexpr (Which == 1) {
                if constexpr (requires { t->T::lateUpdate(); })
                    t->T::lateUpdate();
                else
                    b->lateUpdate();
            } else {
                if constexpr (requires { t->T::fixedUpdate(); })
                    t->T::fixedUpdate();
                else
                    b->fixedUpdate();
            }
        } catch (const std::exception& e) {
            reportStepError(*b, kNames[Which], e.what());
        } catch (...) {
            reportStepError(*b, kNames[Which], "unknown exception");
        }
    }
}

template <class T, class = void>
struct HasTypeName : std::false_type {};
template <class T>
struct HasTypeName<T, std::void_t<decltype(T::kTypeName)>> : std::true_type {};

template <class T, int Which>
constexpr StepRunner runStepsIfBehaviour() {
    if constexpr (std::is_base_of_v<Behaviour, T>) {
        return &runSteps<T, Which>;
    } else {
        return nullptr;
    }
}

// One ComponentType per C++ type, named by its registered name when it has one.
template <class T>
const ComponentType& componentTypeOf() {
    static const ComponentType type{
        [] {
            if constexpr (HasTypeName<T>::value) {
                return std::string(T::kTypeName);
            } else {
                return demangle(typeid(T).name());
            }
        }(),
        stepMaskOf<T>(),
        {runStepsIfBehaviour<T, 0>(), runStepsIfBehaviour<T, 1>(), runStepsIfBehaviour<T, 2>()}};
    return type;
}

// Inside a component class: gives it its scene-data name, which is the class name.
#define CF_COMPONENT(Type) static constexpr std::string_view kTypeName = #Type
// Inside a component class whose scene-data name is not its C++ name (Type: the class, for the reader).
#define CF_COMPONENT_NAMED(Type, dataName) static constexpr std::string_view kTypeName = dataName

}  // namespace cf
