#pragma once
// Each component type describes its fields and operations once:
//
//   void describe(Describer& d) override {
//       Behaviour::describe(d);
//       d("objectiveText", objectiveText);
//       d.op("pause_game_play", &Gameplay_Script_Handler::pause_game_play);
//   }
//
// That one function drives scene loading, field access and calls by name, and debug dumps.
#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/value.h"

namespace cf {

enum class Kind : uint8_t {
    None,
    Bool,
    Int,
    Float,
    String,
    Vec2,
    Vec3,
    Color,
    Entity,
    Component,
    Template,
    Asset,
    List,
    Bindings
};
const char* kindName(Kind k);

// A call bound in scene data: button clicks, slider changes, animation, waypoint and death events.
struct Binding {
    Ref<Component> target;
    std::string operation;
    std::optional<Value> argument;
};
struct Bindings {
    std::vector<Binding> list;
    // Runs each call in order; a call whose target is gone or whose operation is unknown is logged.
    // `passed` is the event's own value (a slider's new value), used when a binding sets no argument.
    void invoke(const Value* passed = nullptr) const;
    bool empty() const { return list.empty(); }
};

// What a component of some type is, for references to it.
struct TypeCheck {
    std::string_view name;
    bool (*accepts)(const Component*) = nullptr;
};
template <class T>
TypeCheck typeCheckOf() {
    return {componentTypeOf<T>().name,
            [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; }};
}

struct FieldRef {
    Kind kind = Kind::None;
    Kind element = Kind::None;   // lists
    TypeCheck componentType;     // component references and lists of them
    std::string_view assetKind;  // assets and lists of them
    void* target = nullptr;
    Value (*get)(const void* target) = nullptr;
    bool (*set)(void* target, const Value& v) = nullptr;  // false: refused
    // Fields whose setter takes only some values of their kind (names of an enumeration) say which, so a
    // refusal can name what was expected; null: any value of the kind.
    std::string (*accepted)() = nullptr;
};

// What a field takes, for messages: its accepted values, else its kind ("a string").
std::string expectedOf(const FieldRef& f);

struct OpRef {
    std::string name;
    std::vector<Kind> params;
    std::vector<TypeCheck> paramTypes;  // for component parameters
    // Per parameter: would it take this value, and what it takes (for messages). Lets the loader refuse a
    // bound argument (an unknown ease name, say) at load instead of when the binding runs.
    std::vector<bool (*)(const Value&)> paramAccepts;
    std::vector<std::string (*)()> paramExpected;
    bool startsSequence = false;
    // Returns an empty string on success, else what went wrong with the arguments.
    std::function<std::string(Component& self, const ValueList& args, Value* result)> invoke;
};

// ---- conversions between fields and values --------------------------------------------------------------

template <class T>
struct ValueTraits {
    static constexpr Kind kind = Kind::None;
};
#define CF_VALUE_TRAITS(Type, K)                             \
    template <>                                              \
    struct ValueTraits<Type> {                               \
        static constexpr Kind kind = K;                      \
        static Value get(const Type& x) { return Value(x); } \
        static bool set(Type& x, const Value& v) {           \
            if (auto* p = v.as<Type>()) return x = *p, true; \
            return false;                                    \
        }                                                    \
    }
CF_VALUE_TRAITS(bool, Kind::Bool);
CF_VALUE_TRAITS(std::string, Kind::String);
CF_VALUE_TRAITS(glm::vec3, Kind::Vec3);
CF_VALUE_TRAITS(Color, Kind::Color);
CF_VALUE_TRAITS(TemplateRef, Kind::Template);
CF_VALUE_TRAITS(Asset, Kind::Asset);
#undef CF_VALUE_TRAITS

template <>
struct ValueTraits<int> {
    static constexpr Kind kind = Kind::Int;
    static Value get(const int& x) { return Value(x); }
    static bool set(int& x, const Value& v) {
        if (auto* p = v.as<int>()) return x = *p, true;
        return false;
    }
};
template <>
struct ValueTraits<float> {
    static constexpr Kind kind = Kind::Float;
    static Value get(const float& x) { return Value(x); }
    static bool set(float& x, const Value& v) {
        if (auto* p = v.as<float>()) return x = *p, true;
        if (auto* p = v.as<int>()) return x = float(*p), true;  // "3" is a fine float
        return false;
    }
};
template <>
struct ValueTraits<glm::vec2> {
    static constexpr Kind kind = Kind::Vec2;
    static Value get(const glm::vec2& x) { return Value(x); }
    static bool set(glm::vec2& x, const Value& v) {
        if (auto* p = v.as<glm::vec2>()) return x = *p, true;
        if (auto* p = v.as<glm::vec3>()) return x = glm::vec2(*p), true;
        return false;
    }
};
template <>
struct ValueTraits<EntityRef> {
    static constexpr Kind kind = Kind::Entity;
    static Value get(const EntityRef& x) { return Value(x); }
    static bool set(EntityRef& x, const Value& v) {
        if (v.isNone()) return x.reset(), true;
        if (auto* p = v.as<EntityRef>()) return x = *p, true;
        if (auto* c = v.as<Ref<Component>>()) {
            Component* comp = c->get();
            return x = comp ? EntityRef(&comp->entity()) : EntityRef(), true;
        }
        return false;
    }
};
template <class T>
struct ValueTraits<Ref<T>> {
    static constexpr Kind kind = Kind::Component;
    static Value get(const Ref<T>& x) { return Value(Ref<Component>(x)); }
    static bool set(Ref<T>& x, const Value& v) {
        if (v.isNone()) return x.reset(), true;
        auto* p = v.as<Ref<Component>>();
        if (!p) return false;
        Component* c = p->get();
        if (!c) return x.reset(), true;
        T* t = dynamic_cast<T*>(c);
        if (!t) return false;
        x = Ref<T>(t);
        return true;
    }
};
template <class T>
struct ValueTraits<std::vector<T>> {
    static constexpr Kind kind = Kind::List;
    static Value get(const std::vector<T>& x) {
        ValueList out;
        out.reserve(x.size());
        for (const T& e : x) out.push_back(ValueTraits<T>::get(e));
        return Value(std::move(out));
    }
    static bool set(std::vector<T>& x, const Value& v) {
        auto* list = v.as<ValueList>();
        if (!list) return false;
        std::vector<T> out(list->size());
        for (size_t i = 0; i < list->size(); ++i) {
            if constexpr (std::is_same_v<T, bool>) {
                bool b = false;
                if (!ValueTraits<bool>::set(b, (*list)[i])) return false;
                out[i] = b;
            } else {
                if (!ValueTraits<T>::set(out[i], (*list)[i])) return false;
            }
        }
        x = std::move(out);
        return true;
    }
};

// A ValueTraits specialisation whose setter refuses some values of its kind names what it takes with
// `static std::string accepted()`.
template <class T>
concept NamesAccepted = requires {
    { ValueTraits<T>::accepted() } -> std::convertible_to<std::string>;
};

template <class T>
std::string expectedValueOf() {
    if constexpr (NamesAccepted<T>) {
        return ValueTraits<T>::accepted();
    } else {
        return kindName(ValueTraits<T>::kind);
    }
}

// A field that takes one name from a fixed set (an ease, a loop type, ...): stored as the enum, written in
// data as its name. Specialise ValueTraits<T> by deriving from this with the enum's two conversions and the
// words that say what is accepted.
template <class T, auto NameOf, auto FromName, auto Accepted>
struct NamedValueTraits {
    static constexpr Kind kind = Kind::String;
    static Value get(const T& x) { return Value(std::string(NameOf(x))); }
    static bool set(T& x, const Value& v) {
        auto* s = v.as<std::string>();
        if (!s) return false;
        auto parsed = FromName(*s);
        if (!parsed) return false;
        x = *parsed;
        return true;
    }
    static std::string accepted() { return Accepted(); }
};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using type = T;
};

template <class T>
FieldRef fieldRef(T& x, std::string_view assetKind = {}) {
    FieldRef f;
    f.target = &x;
    if constexpr (std::is_same_v<T, Bindings>) {
        f.kind = Kind::Bindings;
    } else {
        using Tr = ValueTraits<T>;
        static_assert(Tr::kind != Kind::None, "this field type cannot be described");
        f.kind = Tr::kind;
        f.get = [](const void* t) { return Tr::get(*static_cast<const T*>(t)); };
        f.set = [](void* t, const Value& v) { return Tr::set(*static_cast<T*>(t), v); };
        if constexpr (IsRef<T>::value) {
            f.componentType = typeCheckOf<typename IsRef<T>::type>();
        }
        if constexpr (Tr::kind == Kind::List) {
            using E = typename T::value_type;
            f.element = ValueTraits<E>::kind;
            if constexpr (IsRef<E>::value) f.componentType = typeCheckOf<typename IsRef<E>::type>();
            if constexpr (NamesAccepted<E>)
                f.accepted = [] { return "a list, each item " + expectedValueOf<E>(); };
        }
        if constexpr (NamesAccepted<T>) f.accepted = &Tr::accepted;
        f.assetKind = assetKind;
    }
    return f;
}

// Converts a value to an operation's parameter type.
template <class T>
bool argFromValue(const Value& v, T& out) {
    if constexpr (std::is_pointer_v<T>) {
        using P = std::remove_pointer_t<T>;
        if (v.isNone()) return out = nullptr, true;
        if constexpr (std::is_same_v<std::remove_const_t<P>, Entity>) {
            EntityRef r;
            if (!ValueTraits<EntityRef>::set(r, v)) return false;
            out = r.get();
            return true;
        } else {
            Ref<std::remove_const_t<P>> r;
            if (!ValueTraits<Ref<std::remove_const_t<P>>>::set(r, v)) return false;
            out = r.get();
            return true;
        }
    } else {
        return ValueTraits<T>::set(out, v);
    }
}

template <class T>
constexpr Kind paramKind() {
    if constexpr (std::is_pointer_v<T>) {
        using P = std::remove_const_t<std::remove_pointer_t<T>>;
        return std::is_same_v<P, Entity> ? Kind::Entity : Kind::Component;
    } else {
        return ValueTraits<T>::kind;
    }
}
template <class T>
TypeCheck paramTypeCheck() {
    if constexpr (std::is_pointer_v<T>) {
        using P = std::remove_const_t<std::remove_pointer_t<T>>;
        if constexpr (!std::is_same_v<P, Entity>) return typeCheckOf<P>();
    }
    if constexpr (IsRef<T>::value) return typeCheckOf<typename IsRef<T>::type>();
    return {};
}

template <class T>
bool paramAccepts(const Value& v) {
    T probe{};
    return argFromValue(v, probe);
}
template <class T>
std::string paramExpected() {
    if constexpr (std::is_pointer_v<T>) {
        return kindName(paramKind<T>());
    } else {
        return expectedValueOf<T>();
    }
}

// ---- the visitor -----------------------------------------------------------------------------------------

class Describer {
  public:
    explicit Describer(bool wantsOperations) : wantsOperations_(wantsOperations) {}
    virtual ~Describer() = default;

    virtual void field(const char* name, const FieldRef& ref) = 0;
    virtual void operation(const OpRef&) {}

    template <class T>
    Describer& operator()(const char* name, T& x) {
        field(name, fieldRef(x));
        return *this;
    }
    // An asset field: kind is "clip", "picture" or "movie".
    template <class T>
    Describer& asset(const char* name, T& x, std::string_view kind) {
        field(name, fieldRef(x, kind));
        return *this;
    }

    template <class C, class R, class... A>
    Describer& op(const char* name, R (C::*fn)(A...)) {
        if (!wantsOperations_) return *this;
        OpRef r;
        r.name = name;
        r.params = {paramKind<std::decay_t<A>>()...};
        r.paramTypes = {paramTypeCheck<std::decay_t<A>>()...};
        r.paramAccepts = {&paramAccepts<std::decay_t<A>>...};
        r.paramExpected = {&paramExpected<std::decay_t<A>>...};
        r.startsSequence = std::is_same_v<R, Seq>;
        r.invoke = [fn](Component& self, const ValueList& args, Value* result) -> std::string {
            if (args.size() != sizeof...(A)) {
                return "expects " + std::to_string(sizeof...(A)) + " argument(s), got " +
                       std::to_string(args.size());
            }
            std::tuple<std::decay_t<A>...> converted{};
            std::string error;
            convertArgs(args, converted, error, std::index_sequence_for<A...>{});
            if (!error.empty()) return error;
            C& c = static_cast<C&>(self);
            if constexpr (std::is_same_v<R, Seq>) {
                startSequence(c, std::apply([&](auto&... a) { return (c.*fn)(a...); }, converted));
            } else if constexpr (std::is_void_v<R>) {
                std::apply([&](auto&... a) { (c.*fn)(a...); }, converted);
            } else {
                R out = std::apply([&](auto&... a) { return (c.*fn)(a...); }, converted);
                if constexpr (std::is_constructible_v<Value, R>) {
                    if (result) *result = Value(out);
                }
            }
            return {};
        };
        operation(r);
        return *this;
    }
    bool wantsOperations() const { return wantsOperations_; }

  private:
    template <class Tuple, size_t... I>
    static void convertArgs(const ValueList& args, Tuple& t, std::string& error, std::index_sequence<I...>) {
        (void)((convertOne(args[I], std::get<I>(t), I, error)) && ...);
    }
    template <class T>
    static bool convertOne(const Value& v, T& out, size_t i, std::string& error) {
        if (argFromValue(v, out)) return true;
        error =
            "argument " + std::to_string(i + 1) + " should be " + paramExpected<T>() + ", got " + toString(v);
        return false;
    }
    bool wantsOperations_;
};

// ---- lookups by name -------------------------------------------------------------------------------------

std::optional<FieldRef> findField(Component& c, std::string_view name);
std::optional<OpRef> findOperation(Component& c, std::string_view name);
std::vector<std::pair<std::string, FieldRef>> listFields(Component& c);
// Calls an operation by name; returns an empty string on success, else the reason.
std::string callOperation(Component& c, std::string_view name, const ValueList& args,
                          Value* result = nullptr);
// Indented tree of entities, components and field values.
std::string dumpTree(Entity& root);

}  // namespace cf
