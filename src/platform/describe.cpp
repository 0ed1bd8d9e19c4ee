/*
 * Turns the describe() of a component into lookups by name, calls by name and debug text. Each
 * lookup runs describe() with a small collecting Describer; callOperation() builds on the
 * operation lookup, Bindings::invoke() on callOperation(), and dumpTree() on the field list. A
 * FieldRef handed back points at live data, so it must not be used after its component is gone.
 */
#include "platform/describe.h"

#include <fmt/format.h>

#include <cmath>

namespace cf {

// There is no default case, so a compiler that checks enum switches can point out a Kind added
// without words here. The "?" covers a value outside the enum.
const char* kindName(Kind k) {
    switch (k) {
        case Kind::None:
            return "nothing";
        case Kind::Bool:
            return "a bool";
        case Kind::Int:
            return "an integer";
        case Kind::Float:
            return "a number";
        case Kind::String:
            return "a string";
        case Kind::Vec2:
            return "a 2-vector";
        case Kind::Vec3:
            return "a 3-vector";
        case Kind::Color:
            return "a colour";
        case Kind::Entity:
            return "an entity reference";
        case Kind::Component:
            return "a component reference";
        case Kind::Template:
            return "a template reference";
        case Kind::Asset:
            return "an asset name";
        case Kind::List:
            return "a list";
        case Kind::Bindings:
            return "a list of bindings";
    }
    return "?";
}

std::string expectedOf(const FieldRef& f) {
    return f.accepted ? f.accepted() : std::string(kindName(f.kind));
}

namespace {
// Fractions must stay floats: 0.1f widened to double would print as 0.10000000149011612.
// Infinities and NaN also take the float path.
std::string number(float f) {
    if (std::isfinite(f) && f == std::floor(f) && std::abs(f) < 1e9f) return fmt::format("{}", double(f));
    return fmt::format("{}", f);
}
}  // namespace

std::string toString(const Value& value) {
    struct V {
        std::string operator()(std::monostate) const { return "none"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int i) const { return std::to_string(i); }
        std::string operator()(float f) const { return number(f); }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
        std::string operator()(const glm::vec2& v) const {
            return fmt::format("({}, {})", number(v.x), number(v.y));
        }
        std::string operator()(const glm::vec3& v) const {
            return fmt::format("({}, {}, {})", number(v.x), number(v.y), number(v.z));
        }
        std::string operator()(const Color& c) const {
            return fmt::format("rgba({}, {}, {}, {})", number(c.r), number(c.g), number(c.b), number(c.a));
        }
        std::string operator()(const EntityRef& e) const { return e ? e->path(true) : "none"; }
        std::string operator()(const Ref<Component>& c) const {
            if (!c) return "none";
            return c->entity().path(true) + "#" + std::string(c->typeName());
        }
        std::string operator()(const TemplateRef& t) const {
            return t ? "template " + t.get()->templateName() : "none";
        }
        std::string operator()(const Asset& a) const { return a.empty() ? "none" : a.name; }
        std::string operator()(const ValueList& l) const {
            std::string out = "[";
            // Items go back through toString(), so nested lists print in nested brackets and
            // strings keep their quotes.
            for (size_t i = 0; i < l.size(); ++i) out += (i ? ", " : "") + toString(l[i]);
            return out + "]";
        }
    };
    return std::visit(V{}, value.v);
}

bool operator==(const Value& a, const Value& b) {
    if (a.v.index() != b.v.index()) {
        // Numbers compare across int and float, as a scenario writes them.
        auto num = [](const Value& v, double& out) {
            if (auto* i = v.as<int>()) return out = *i, true;
            if (auto* f = v.as<float>()) return out = *f, true;
            return false;
        };
        // A double holds each 32-bit int and each float exactly, so int 3 equals float 3, while
        // int 16777217 and float 16777216 stay unequal. Compared as floats, those two would match.
        double x, y;
        if (num(a, x) && num(b, y)) return x == y;
        // An entity compares equal to a reference of a component on it only by identity of the entity.
        return false;
    }
    // Both sides hold the same type here. Two empty values are equal, and a float NaN equals
    // nothing, itself included.
    return a.v == b.v;
}

void Bindings::invoke(const Value* passed) const {
    // The loop walks the list itself, so an operation called from it must not add or remove
    // bindings here.
    for (const Binding& b : list) {
        Component* c = b.target.get();
        if (!c) {
            logf("binding to {} skipped: its target is gone", b.operation);
            continue;
        }
        ValueList args;
        // The binding's own argument wins over the event's value; with neither, the call gets no
        // arguments.
        if (b.argument) {
            args.push_back(*b.argument);
        } else if (passed) {
            args.push_back(*passed);
        }
        // An error means the operation did not run: it was unknown or its arguments were refused.
        // One that threw a std::exception comes back as an empty string, so the second try below
        // cannot run an operation twice.
        std::string error = callOperation(*c, b.operation, args);
        // An event value the operation does not take (a click bound to a no-argument call) is dropped.
        if (!error.empty() && !b.argument && passed) error = callOperation(*c, b.operation, {});
        if (!error.empty()) {
            logf("error: binding {}#{}.{}: {}", c->entity().path(), c->typeName(), b.operation, error);
        }
    }
}

void Behaviour::describe(Describer& d) {
    // This local only lets fieldRef() work out the kind. Its address dies with this call, so
    // target, get and set are all replaced before the field is handed on.
    bool on = enabled();
    FieldRef f = fieldRef(on);
    // "enabled" goes through setEnabled so that writes from data and scenarios run the lifecycle.
    f.target = this;
    // The target was stored as a Behaviour*, so get and set must cast the void pointer back to
    // exactly that type.
    f.get = [](const void* t) { return Value(static_cast<const Behaviour*>(t)->enabled()); };
    f.set = [](void* t, const Value& v) {
        auto* b = v.as<bool>();
        if (!b) return false;
        static_cast<Behaviour*>(t)->setEnabled(*b);
        return true;
    };
    d.field("enabled", f);
}

namespace {
// Keeps the first match, while describe() still runs to its end. A type that describes its base
// first cannot replace a base field by reusing its name: "enabled" would still find the one from
// Behaviour.
class FieldFinder : public Describer {
  public:
    explicit FieldFinder(std::string_view name) : Describer(false), name_(name) {}
    void field(const char* name, const FieldRef& ref) override {
        if (!found && name_ == name) found = ref;
    }
    std::optional<FieldRef> found;

  private:
    std::string_view name_;
};

// Must ask for operations, or Describer::op() returns before it reaches operation(). The match is
// copied because the OpRef passed in is a local of op().
class OpFinder : public Describer {
  public:
    explicit OpFinder(std::string_view name) : Describer(true), name_(name) {}
    void field(const char*, const FieldRef&) override {}
    void operation(const OpRef& op) override {
        if (!found && op.name == name_) found = op;
    }
    std::optional<OpRef> found;

  private:
    std::string_view name_;
};

// Lists fields in the order describe() names them, duplicates included.
class FieldLister : public Describer {
  public:
    FieldLister() : Describer(false) {}
    void field(const char* name, const FieldRef& ref) override { out.emplace_back(name, ref); }
    std::vector<std::pair<std::string, FieldRef>> out;
};
}  // namespace

std::optional<FieldRef> findField(Component& c, std::string_view name) {
    FieldFinder f(name);
    c.describe(f);
    return f.found;
}

std::optional<OpRef> findOperation(Component& c, std::string_view name) {
    OpFinder f(name);
    c.describe(f);
    return f.found;
}

std::vector<std::pair<std::string, FieldRef>> listFields(Component& c) {
    FieldLister l;
    c.describe(l);
    // A member of a local is not moved on return by itself, so without the move the whole list
    // would be copied.
    return std::move(l.out);
}

// Runs describe() afresh on each call to find the operation, whose invoke() then checks and
// converts the arguments. `result` may be null, and it is written only when the operation returns
// something a Value can hold.
std::string callOperation(Component& c, std::string_view name, const ValueList& args, Value* result) {
    auto op = findOperation(c, name);
    if (!op) return fmt::format("{} has no operation {}", c.typeName(), name);
    try {
        return op->invoke(c, args, result);
    } catch (const std::exception& e) {
        logf("error: {}: {}.{} threw: {}", c.entity().path(), c.typeName(), name, e.what());
        // The exception is already logged, so the caller gets an empty string and does not report
        // it again. `result` keeps its old value.
        return {};
    }
}

namespace {
// Writes an entity, its components, then its children, two spaces deeper per level. At depth 1 the
// entity is indented by 2, its components by 4 and their fields by 6.
void dumpEntity(Entity& e, int depth, std::string& out) {
    const std::string pad(size_t(depth) * 2, ' ');
    out += fmt::format("{}{}{}{}\n", pad, e.name(), e.activeSelf() ? "" : " (inactive)",
                       e.tag() == "Untagged" ? "" : " tag=" + e.tag());
    for (const auto& c : e.components()) {
        out += fmt::format("{}  #{}\n", pad, c->typeName());
        for (auto& [name, ref] : listFields(*c)) {
            // Bindings fields have no getter, as fieldRef() sets only their kind and target, so
            // they must be handled before the ref.get call below.
            if (ref.kind == Kind::Bindings) {
                auto* b = static_cast<Bindings*>(ref.target);
                out += fmt::format("{}    {} = {} binding(s)\n", pad, name, b->list.size());
            } else {
                out += fmt::format("{}    {} = {}\n", pad, name, toString(ref.get(ref.target)));
            }
        }
    }
    for (Entity* child : e.children()) dumpEntity(*child, depth + 1, out);
}
}  // namespace

// The given entity is printed at depth 0, wherever it sits in the scene.
std::string dumpTree(Entity& root) {
    std::string out;
    dumpEntity(root, 0, out);
    return out;
}

}  // namespace cf
