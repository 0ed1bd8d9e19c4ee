#pragma once
// Values that scene data, bindings and the scenario runner move in and out of described fields.
#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/handle.h"

namespace cf {

class Template;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

// A named asset (sound clip, picture, movie file). Headless runs only need its name.
struct Asset {
    std::string kind;  // "clip", "picture", "movie"
    std::string name;
    bool empty() const { return name.empty(); }
    friend bool operator==(const Asset&, const Asset&) = default;
};

// A template reference ("created from a template" fields).
struct TemplateRef {
    std::shared_ptr<const Template> target;
    explicit operator bool() const { return bool(target); }
    const Template* get() const { return target.get(); }
    friend bool operator==(const TemplateRef& a, const TemplateRef& b) { return a.target == b.target; }
};

struct Value;
using ValueList = std::vector<Value>;

struct Value {
    using Variant = std::variant<std::monostate, bool, int, float, std::string, glm::vec2, glm::vec3, Color,
                                 EntityRef, Ref<Component>, TemplateRef, Asset, ValueList>;
    Variant v;

    Value() = default;
    template <class T, class = std::enable_if_t<std::is_constructible_v<Variant, T&&> &&
                                                !std::is_same_v<std::decay_t<T>, Value>>>
    Value(T&& x) : v(std::forward<T>(x)) {}

    bool isNone() const { return std::holds_alternative<std::monostate>(v); }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&v);
    }
};

// Readable form for messages and dumps: 3, 2.5, true, "text", (1, 2, 3), /Path, /Path#Type, none.
std::string toString(const Value& v);
bool operator==(const Value& a, const Value& b);

}  // namespace cf
