// Playing a parsed scenario: path resolution, one checker per condition kind, and the commands.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/scenario.h"
#include "platform/ads.h"
#include "platform/input.h"
#include "platform/layout.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"
#include "platform/trace.h"
#include "platform/ui.h"

namespace cf {

namespace {

// By data name (resolvePath turns an alias into the data name first).
Component* componentNamed(const Entity& e, std::string_view type) {
    // Compares type names exactly, so an alias must be turned into the data name before it gets
    // here. When an entity carries two components of one type, the first in its component order is
    // returned; null means there is none.
    for (const auto& c : e.components()) {
        if (c->typeName() == type) return c.get();
    }
    return nullptr;
}

// Depth first, a parent before its children: a match on the entity itself wins over one below it,
// and a match deep in the first child wins over one directly on the second. Whether an entity is
// active plays no part.
Component* firstInTree(const Entity& e, std::string_view type) {
    if (Component* c = componentNamed(e, type)) return c;
    for (Entity* child : e.children()) {
        if (Component* c = firstInTree(*child, type)) return c;
    }
    return nullptr;
}

// Floats compare equal within 1e-4 of the larger magnitude: a value computed in float arithmetic still
// matches the decimal a scenario writes.
// An infinite or NaN value equals nothing finite (the tolerance would be infinite too).
bool nearlyEqual(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return a == b;
    // The tolerance scales with the values: 100 and 100.005 are equal (0.005 apart, about 0.01
    // allowed). Against 0 it shrinks along with the other value, so 0.00001 is not equal to 0: the
    // difference is 1e-5 and only 1e-9 is allowed. A comparison near zero needs an explicit
    // tolerance, see closeEnough.
    return std::abs(a - b) <= 1e-4 * std::max(std::abs(a), std::abs(b));
}

// `approximate` widens ==, !=, <= and >= but leaves < and > strict. A float 0.1, which widens to
// 0.10000000149, therefore counts as == 0.1 and also as > 0.1. With a NaN on either side only !=
// holds.
bool compareNumbers(double a, double b, Compare op, bool approximate) {
    const bool eq = approximate ? nearlyEqual(a, b) : a == b;
    switch (op) {
        case Compare::Eq:
            return eq;
        case Compare::Ne:
            return !eq;
        case Compare::Lt:
            return a < b;
        case Compare::Le:
            return a <= b || eq;
        case Compare::Gt:
            return a > b;
        case Compare::Ge:
            return a >= b || eq;
    }
    return false;
}

// The default format gives the shortest text that reads back as the same double: 0.5 stays "0.5",
// while a float 0.1 widened to double shows as 0.10000000149011612. Use shortNumber where such
// digits would distract.
std::string numberText(double d) {
    return fmt::format("{}", d);
}

// ---- saved values ----------------------------------------------------------------------------------------

// The store keeps one type per key but does not say which; a typed read of another type gives the default,
// so two reads with different defaults tell the types apart.
Value savedValue(const PrefsStore& store, const std::string& key) {
    // An absent key gives an empty Value, which checkSaved takes as "absent". The probing below
    // needs a key that exists: a missing one would give both defaults back and end up as a string.
    if (!store.hasKey(key)) return {};
    // A stored int 5 reads 5 both times, so it is an int. For another type the two reads give
    // their defaults, 0 and 1, which differ, and the next type is tried.
    if (store.getInt(key, 0) == store.getInt(key, 1)) return Value(store.getInt(key));
    const float f0 = store.getFloat(key, 0.0f);
    const float f1 = store.getFloat(key, 1.0f);
    // A stored NaN differs from itself, so the plain comparison alone would take it for a string.
    if (f0 == f1 || (std::isnan(f0) && std::isnan(f1))) return Value(f0);
    // Reached by elimination: neither the int nor the float reads agreed.
    return Value(store.getString(key));
}

}  // namespace

// ---- paths -----------------------------------------------------------------------------------------------

PathTarget resolvePath(Engine& engine, std::string_view path) {
    // Walks the steps from left to right with a cursor made of an entity and, where the last step
    // landed on one, a component. Each early return sets only `error`; the entity and component
    // are filled in after the last step, so a failed path never hands out a half-resolved target.
    PathTarget t;
    std::vector<PathStep> steps;
    if (!splitPath(path, steps, t.error)) return t;
    Entity* e = nullptr;
    Component* c = nullptr;
    for (const PathStep& s : steps) {
        // The path up to and including this step, so that an error names the part that could not
        // be reached instead of the whole path.
        const std::string_view upTo = path.substr(0, s.end);
        switch (s.kind) {
            case PathStep::Kind::Root:
                e = engine.find(s.name);
                if (!e) {
                    t.error = fmt::format("no entity {}", upTo);
                    return t;
                }
                break;
            case PathStep::Kind::Child:
                // Looks below the current entity, so an earlier step must already have set one.
                e = e->find(s.name);
                // Moving to a child leaves the component behind. If it stayed, the result would
                // pair the child with its parent's component, and a following field step would
                // read from the wrong entity.
                c = nullptr;
                if (!e) {
                    t.error = fmt::format("no entity {}", upTo);
                    return t;
                }
                break;
            case PathStep::Kind::Global:
                // Roots are searched in engine order and the first hit ends the loop. With several
                // components of the type in the scene, the result depends on that order and on the
                // tree order of firstInTree.
                for (Entity* root : engine.roots()) {
                    if ((c = firstInTree(*root, ComponentRegistry::instance().dataName(s.name)))) break;
                }
                if (!c) {
                    t.error = fmt::format("no {} in the scene", s.name);
                    return t;
                }
                // The entity follows the component, so later child or #Type steps continue from
                // the place where it was found.
                e = &c->entity();
                break;
            case PathStep::Kind::Component:
                // Errors print s.name as the scenario wrote it, while the search uses the data
                // name behind it.
                c = componentNamed(*e, ComponentRegistry::instance().dataName(s.name));
                if (!c) {
                    t.error = fmt::format("no {} on {}", s.name, e->path(true));
                    return t;
                }
                break;
            case PathStep::Kind::Field: {
                // Fields belong to components, so a step that left only an entity selected cannot
                // be followed by a field.
                if (!c) {
                    t.error = fmt::format("{} names an entity: a field needs #Type before it",
                                          path.substr(0, s.end - s.name.size() - 1));
                    return t;
                }
                auto f = findField(*c, s.name);
                if (!f) {
                    t.error = fmt::format("{} has no field {}", c->typeName(), s.name);
                    return t;
                }
                const bool list = f->kind == Kind::List;
                // What has to be a reference is the thing the path continues through: the element
                // for a list, the field itself otherwise.
                const Kind refKind = list ? f->element : f->kind;
                // A negative index stands for no [k] written. Two things are refused: a kind that
                // is no reference, and an index that does not go with the field, meaning a list
                // without one or a single reference with one.
                if ((refKind != Kind::Entity && refKind != Kind::Component) || (list != (s.index >= 0))) {
                    t.error =
                        list ? fmt::format("{}.{} is a list: pick an element with [k]", c->typeName(), s.name)
                             : fmt::format("{}.{} is {}, not a reference", c->typeName(), s.name,
                                           kindName(f->kind));
                    return t;
                }
                Value v = f->get(f->target);
                if (list) {
                    const auto* items = v.as<ValueList>();
                    // A value that holds no list is treated as one with 0 elements. The null test
                    // has to come first because the size is read through the same pointer. With 3
                    // elements, [2] is the last that passes.
                    if (!items || size_t(s.index) >= items->size()) {
                        t.error = fmt::format("{}.{} has {} element(s), no [{}]", c->typeName(), s.name,
                                              items ? items->size() : 0, s.index);
                        return t;
                    }
                    // `items` points into v, so the element is copied out before v is overwritten;
                    // assigning it straight to v would replace the list while its own element is
                    // being read.
                    Value item = (*items)[size_t(s.index)];
                    v = std::move(item);
                }
                // Following a reference moves the cursor. An entity reference drops the component,
                // so a field after it needs a new #Type; a component reference selects the
                // component together with its entity, so a field can follow directly.
                if (auto* er = v.as<EntityRef>(); er && er->get()) {
                    e = er->get();
                    c = nullptr;
                } else if (auto* cr = v.as<Ref<Component>>(); cr && cr->get()) {
                    c = cr->get();
                    e = &c->entity();
                } else {
                    // Both an empty reference and a value of neither reference type end here,
                    // since the casts above also require a live target.
                    t.error = fmt::format("{} is none", upTo);
                    return t;
                }
                break;
            }
        }
    }
    // From here on the target is valid; the component stays null when the path ends on an entity.
    t.entity = e;
    t.component = c;
    return t;
}

// ---- running ---------------------------------------------------------------------------------------------

namespace {

// Text for messages: the entity path, plus #Type when the target is a component.
std::string describeTarget(const PathTarget& t) {
    if (!t) return "nothing";
    return t.component ? t.entity->path(true) + "#" + std::string(t.component->typeName())
                       : t.entity->path(true);
}

// The interface element of a type at a target: the target itself when it is one, else the first on its
// entity.
template <class T>
T* elementAt(const PathTarget& t) {
    // The cast also accepts classes derived from T, and a null component simply fails it. Naming
    // some other component on the entity still finds the element, because the second line searches
    // the whole entity.
    if (auto* self = dynamic_cast<T*>(t.component)) return self;
    return t.entity ? t.entity->get<T>() : nullptr;
}

}  // namespace

// Returns false without running anything once the game has asked to quit; neither the frame count
// nor the holds move then. The frame in which the quit is requested still counts and returns true,
// so callers notice on their next call.
bool ScenarioRunner::runFrame() {
    if (engine_.quitRequested()) return false;
    engine_.frame(dt_);
    ++frames_;
    // Holds count down after the frame has run, so the button is down during the whole of its last
    // frame. A hold of 3 goes to 2, 1 and 0 after three frames and is released after the third.
    for (auto it = holds_.begin(); it != holds_.end();) {
        if (--it->second > 0) {
            ++it;
            continue;
        }
        // The entry is removed even when there is no touch input to tell.
        if (auto* input = engine_.system<TouchInput>()) input->setButtonHeld(it->first, false);
        // erase returns the next entry, which is why this branch does not advance the iterator
        // itself.
        it = holds_.erase(it);
    }
    return true;
}

// Turns a written value into what a field or parameter of this shape takes.
static std::string resolveValue(Engine& engine, const ScenarioValue& v, Kind kind, const TypeCheck& check,
                                std::string_view assetKind, Value& out) {
    // The written form decides the type of the result. `kind` matters only for strings, vectors
    // and paths, so a whole number goes out as an int even for a float field, and it is up to the
    // receiver to accept or refuse it. Returns an empty string on success, else the reason, and
    // then `out` must not be used.
    switch (v.kind) {
        case ScenarioValue::Kind::Int:
            out = Value(v.i);
            break;
        case ScenarioValue::Kind::Float:
            out = Value(float(v.f));
            break;
        case ScenarioValue::Kind::Bool:
            out = Value(v.b);
            break;
        case ScenarioValue::Kind::None:
            out = Value();
            break;
        case ScenarioValue::Kind::String:
            // An asset is named by a string.
            if (kind == Kind::Asset) {
                out = Value(Asset{std::string(assetKind), v.text});
            } else {
                out = Value(v.text);
            }
            break;
        case ScenarioValue::Kind::Vector: {
            const auto& p = v.parts;
            // The number of parts must match the shape exactly, except that a colour may leave out
            // its alpha, which then becomes 1: (1, 0, 0) gives (1, 0, 0, 1).
            if (kind == Kind::Vec2 && p.size() == 2) {
                out = Value(glm::vec2(float(p[0]), float(p[1])));
            } else if (kind == Kind::Vec3 && p.size() == 3) {
                out = Value(glm::vec3(float(p[0]), float(p[1]), float(p[2])));
            } else if (kind == Kind::Color && (p.size() == 3 || p.size() == 4)) {
                out = Value(Color{float(p[0]), float(p[1]), float(p[2]), p.size() == 4 ? float(p[3]) : 1.0f});
            } else {
                // Also the end for a vector given where the kind is unknown, such as a surplus
                // operation argument.
                return fmt::format("{} does not fit {}", v.written, kindName(kind));
            }
            break;
        }
        case ScenarioValue::Kind::Path: {
            // Resolved when the command or condition runs, so the path means whatever is in the
            // scene at that moment.
            PathTarget t = resolvePath(engine, v.text);
            if (!t) return t.error;
            // A component named outright goes out as it is; `check` is used only below, where a
            // component has to be chosen.
            if (t.component) {
                out = Value(Ref<Component>(t.component));
            } else if (kind == Kind::Component) {
                // "/Path" for a component reference: the first component there that the field takes.
                Component* pick = nullptr;
                // The entity's component order decides between several that fit. Without an
                // `accepts` test the first component is taken, whatever its type.
                for (const auto& c : t.entity->components()) {
                    if (!check.accepts || check.accepts(c.get())) {
                        pick = c.get();
                        break;
                    }
                }
                if (!pick) {
                    return fmt::format("{} has no component that fits ({})", t.entity->path(true),
                                       check.name.empty() ? "any" : std::string(check.name));
                }
                out = Value(Ref<Component>(pick));
            } else {
                // For every kind other than a component reference, a path to an entity becomes an
                // entity reference.
                out = Value(EntityRef(t.entity));
            }
            break;
        }
    }
    return {};
}

// The written arguments of an operation call, each read as the operation's parameter takes it; empty when
// all of them fit, else "argument N: why".
static std::string operationArguments(Engine& engine, const OpRef& op,
                                      const std::vector<ScenarioValue>& written, ValueList& out) {
    // The number of arguments is not compared with the parameters here. A surplus one is read with
    // kind None and no type check and is passed on, and too few simply give a shorter list.
    for (size_t i = 0; i < written.size(); ++i) {
        const Kind kind = i < op.params.size() ? op.params[i] : Kind::None;
        const TypeCheck check = i < op.paramTypes.size() ? op.paramTypes[i] : TypeCheck{};
        Value v;
        // Parameters carry no asset kind here, so a string for an asset parameter becomes an Asset
        // with that name and an empty kind.
        const std::string why = resolveValue(engine, written[i], kind, check, {}, v);
        // Arguments are numbered from 1 in messages: a failure at i = 0 reads "argument 1: ...".
        if (!why.empty()) return fmt::format("argument {}: {}", i + 1, why);
        out.push_back(std::move(v));
    }
    return {};
}

// Reads the value by the shape of the field and does not write it; the Set command calls the
// field's setter afterwards.
std::string ScenarioRunner::applyValue(const FieldRef& field, const ScenarioValue& v, Value& out) {
    return resolveValue(engine_, v, field.kind, field.componentType, field.assetKind, out);
}

// ---- conditions ------------------------------------------------------------------------------------------

namespace {

using Check = ScenarioRunner::Check;

// Equal within the condition's tolerance when it gives one, else by the float rule.
bool closeEnough(double a, double b, double tolerance) {
    // A negative tolerance means that none was written. A written one is absolute, so 0.001
    // matches 0 within 0.01, which the relative rule never allows. Two equal infinities match only
    // without a tolerance, because their difference is NaN.
    return tolerance >= 0 ? std::abs(a - b) <= tolerance : nearlyEqual(a, b);
}

// The parts of a vector or colour value; empty for any other value.
std::vector<double> partsOf(const Value& v) {
    // compareFieldValue reads an empty result as "not a vector or a colour". A colour always gives
    // four parts, alpha included.
    if (auto* a = v.as<glm::vec2>()) return {a->x, a->y};
    if (auto* a = v.as<glm::vec3>()) return {a->x, a->y, a->z};
    if (auto* a = v.as<Color>()) return {a->r, a->g, a->b, a->a};
    return {};
}

// Found values to four decimals: float noise in the last digits only hides the difference that matters.
std::string shortNumber(double d) {
    const double r = std::round(d * 1e4) / 1e4;
    // Rounding a tiny negative gives minus zero: -0.00001 becomes -0.1, then -0. The test replaces
    // that with a plain 0, so messages do not show "-0".
    return numberText(r == 0 ? 0.0 : r);
}

// For example (1, 0.5, 0), with each part shortened by shortNumber.
std::string vectorText(const std::vector<double>& parts) {
    std::string out = "(";
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? ", " : "") + shortNumber(parts[k]);
    return out + ")";
}

bool partsClose(const std::vector<double>& a, const std::vector<double>& b, double tolerance) {
    // Different lengths are simply unequal; a caller that wants to explain the mismatch has to
    // test for it first, as compareFieldValue does.
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        // The tolerance applies to each part by itself and not to the distance: being 0.1 off in
        // both x and y passes within 0.1, though the points are about 0.14 apart.
        if (!closeEnough(a[k], b[k], tolerance)) return false;
    }
    return true;
}

// What a checker may look at besides the condition.
struct CheckContext {
    // Borrowed for one evaluation. evaluate builds a new context each time, so checkers see the
    // current mark and screen size.
    Engine& engine;
    uint64_t markAt;   // trace records numbered below this are not looked at
    glm::vec2 screen;  // what `visible` lays the interface out at
};

// Like the other checkers, fills `expected` first so that every early return still has it. A path
// that does not resolve returns before `holds` is set, so `inactive` is not fulfilled by an entity
// that is not there; `missing` is the condition for that.
Check checkActive(const CheckContext& cx, const ScenarioCondition& c) {
    Check ch;
    const bool wantActive = c.kind == ScenarioCondition::Kind::Active;
    ch.expected = fmt::format("{} {}", c.path, wantActive ? "active" : "inactive");
    PathTarget t = resolvePath(cx.engine, c.path);
    if (!t) {
        ch.found = t.error;
        return ch;
    }
    const bool active = t.entity->activeInHierarchy();
    ch.holds = active == wantActive;
    // An entity whose own flag is on can still be inactive through an ancestor, and the text says
    // which of the two it is.
    ch.found = active ? "active" : (t.entity->activeSelf() ? "inactive (a parent is inactive)" : "inactive");
    return ch;
}

Check checkVisible(const CheckContext& cx, const ScenarioCondition& c) {
    Check ch;
    const bool want = c.kind == ScenarioCondition::Kind::Visible;
    ch.expected = fmt::format("{} {} at {:.0f}x{:.0f}", c.path, want ? "visible" : "not visible", cx.screen.x,
                              cx.screen.y);
    PathTarget t = resolvePath(cx.engine, c.path);
    if (!t) {
        ch.found = t.error;
        return ch;
    }
    std::string why;
    // Visibility is judged at the size the Screen command set. When the answer is no, the layout
    // writes the reason into `why`, which completes the sentence "found it ...".
    const bool seen = Layout::ofEngine(cx.engine, cx.screen).visible(*t.entity, &why);
    ch.holds = seen == want;
    ch.found = seen ? "it visible" : "it " + why;
    return ch;
}

Check checkExists(const CheckContext& cx, const ScenarioCondition& c) {
    Check ch;
    const bool wantExists = c.kind == ScenarioCondition::Kind::Exists;
    ch.expected = fmt::format("{} to {}", c.path, wantExists ? "exist" : "be missing");
    PathTarget t = resolvePath(cx.engine, c.path);
    // The one checker for which an unresolved path can be a pass. Every failure of resolvePath
    // counts as missing, including a reference on the way that holds none.
    ch.holds = bool(t) == wantExists;
    ch.found = t ? describeTarget(t) : t.error;
    return ch;
}

Check checkText(const CheckContext& cx, const ScenarioCondition& c) {
    Check ch;
    ch.expected = fmt::format("{} to read {}", c.path, quotedText(c.text));
    PathTarget t = resolvePath(cx.engine, c.path);
    if (!t) {
        ch.found = t.error;
        return ch;
    }
    const Text* text = elementAt<Text>(t);
    if (!text) {
        ch.found = fmt::format("no Text on {}", t.entity->path(true));
        return ch;
    }
    // An exact comparison: letter case and spaces count.
    ch.holds = text->text == c.text;
    ch.found = quotedText(text->text);
    return ch;
}

Check checkInteractable(const CheckContext& cx, const ScenarioCondition& c) {
    Check ch;
    ch.expected = fmt::format("{} interactable", c.path);
    PathTarget t = resolvePath(cx.engine, c.path);
    if (!t) {
        ch.found = t.error;
        return ch;
    }
    const Button* button = elementAt<Button>(t);
    if (!button) {
        ch.found = fmt::format("no Button on {}", t.entity->path(true));
        return ch;
    }
    // Looks at the button's own flag only. The Click command asks for more: it also needs the
    // entity active and the Button enabled.
    ch.holds = button->interactable;
    ch.found = button->interactable ? "interactable" : "not interactable";
    return ch;
}

// Compares a field's value with the written one; `ch.found` already holds the value and gains why the two
// cannot be compared when they cannot.
void compareFieldValue(const CheckContext& cx, const ScenarioCondition& c, const FieldRef& f,
                       const Value& actual, Check& ch) {
    // True for == and !=, the only operators that make sense for values without an order.
    const bool eqOnly = !comparesOrder(c.op);
    // Turns "are they the same" into the result for the operator: == holds when they are, != when
    // they are not, and an ordering operator never holds.
    auto identity = [&](bool same) { ch.holds = c.op == Compare::Eq ? same : c.op == Compare::Ne && !same; };
    switch (c.value.kind) {
        case ScenarioValue::Kind::Int:
        case ScenarioValue::Kind::Float: {
            double num = 0;
            if (auto* i = actual.as<int>()) {
                num = *i;
            } else if (auto* fl = actual.as<float>()) {
                num = *fl;
            } else {
                ch.found += fmt::format(" ({}, not a number)", kindName(f.kind));
                return;
            }
            // The tolerance applies to == and != only; an ordering comparison ignores it and goes
            // on to compareNumbers.
            if (c.tolerance >= 0 && eqOnly) {
                // value.f is read for written ints too, so it has to be filled for both number
                // kinds.
                identity(closeEnough(num, c.value.f, c.tolerance));
                return;
            }
            // Two ints compare exactly. With the float rule 100000 would equal 100001, since the
            // allowed difference there is about 10. One float on either side is enough to switch
            // to the approximate rule.
            ch.holds = compareNumbers(num, c.value.f, c.op,
                                      actual.as<float>() || c.value.kind == ScenarioValue::Kind::Float);
            return;
        }
        case ScenarioValue::Kind::Vector: {
            const std::vector<double> have = partsOf(actual);
            if (have.empty()) {
                ch.found += fmt::format(" ({}, not a vector or a colour)", kindName(f.kind));
                return;
            }
            // A colour has four parts, so a field condition has to write the alpha as well;
            // setting a colour may leave it out, see resolveValue.
            if (have.size() != c.value.parts.size()) {
                ch.found += fmt::format(" ({}, not {} numbers)", kindName(f.kind), c.value.parts.size());
                return;
            }
            identity(partsClose(have, c.value.parts, c.tolerance));
            return;
        }
        case ScenarioValue::Kind::Bool:
            if (!actual.as<bool>()) {
                ch.found += fmt::format(" ({}, not a bool)", kindName(f.kind));
                return;
            }
            // With an ordering operator `holds` is left as it was.
            if (eqOnly) identity(*actual.as<bool>() == c.value.b);
            return;
        case ScenarioValue::Kind::String:
            if (auto* s = actual.as<std::string>()) {
                identity(*s == c.value.text);
            } else if (auto* a = actual.as<Asset>()) {
                // An asset is compared by name alone; its kind is not looked at.
                identity(a->name == c.value.text);
            } else {
                ch.found += fmt::format(" ({}, not a string)", kindName(f.kind));
            }
            return;
        case ScenarioValue::Kind::None: {
            bool empty = false;
            // Several things count as none: an empty value, an entity, component or template
            // reference that points at nothing, and an empty asset. A number, string or bool never
            // does, so comparing one with none is reported instead of being answered.
            if (actual.isNone()) {
                empty = true;
            } else if (auto* er = actual.as<EntityRef>()) {
                empty = !*er;
            } else if (auto* cr = actual.as<Ref<Component>>()) {
                empty = !*cr;
            } else if (auto* tr = actual.as<TemplateRef>()) {
                empty = !*tr;
            } else if (auto* a = actual.as<Asset>()) {
                empty = a->empty();
            } else {
                ch.found += fmt::format(" ({}, never none)", kindName(f.kind));
                return;
            }
            identity(empty);
            return;
        }
        case ScenarioValue::Kind::Path: {
            PathTarget want = resolvePath(cx.engine, c.value.text);
            // When the written path leads nowhere, neither == nor != is answered; the message
            // carries the path error next to the found value.
            if (!want) {
                ch.found += fmt::format(" (and {})", want.error);
                return;
            }
            if (auto* er = actual.as<EntityRef>()) {
                // Only the entity counts here, so a path that names a component matches a
                // reference to the entity carrying it.
                identity(er->get() == want.entity);
            } else if (auto* cr = actual.as<Ref<Component>>()) {
                // A path naming an entity matches a component on it.
                Component* have = cr->get();
                // An empty reference is never the same as an existing target, so == fails and !=
                // holds for it.
                identity(have && (want.component ? have == want.component : &have->entity() == want.entity));
            } else {
                ch.found += fmt::format(" ({}, not a reference)", kindName(f.kind));
            }
            return;
        }
    }
}

Check checkField(const CheckContext& cx, const ScenarioCondition& c) {
    Check ch;
    ch.expected = fmt::format("{}.{} {} {}", c.path, c.name, compareText(c.op), c.value.written);
    PathTarget t = resolvePath(cx.engine, c.path);
    if (!t) {
        ch.found = t.error;
        return ch;
    }
    if (!t.component) {
        ch.found = fmt::format("{} is an entity: name a component with #Type", t.entity->path(true));
        return ch;
    }
    auto f = findField(*t.component, c.name);
    // Separates a field that does not exist from one that exists but has no getter; the message
    // adds "readable" for the second.
    if (!f || !f->get) {
        ch.found = fmt::format("{} has no {}field {}", t.component->typeName(), f ? "readable " : "", c.name);
        return ch;
    }
    const Value actual = f->get(f->target);
    // Set before the comparison, because compareFieldValue appends its reason to this text.
    ch.found = toString(actual);
    compareFieldValue(cx, c, *f, actual, ch);
    return ch;
}

Check checkSaved(const CheckContext&, const ScenarioCondition& c) {
    Check ch;
    const bool wantAbsent = c.kind == ScenarioCondition::Kind::SavedAbsent;
    ch.expected = wantAbsent
                      ? fmt::format("saved {} absent", quotedText(c.name))
                      : fmt::format("saved {} {} {}", quotedText(c.name), compareText(c.op), c.value.written);
    const Value v = savedValue(prefs(), c.name);
    ch.found = v.isNone() ? "absent" : toString(v);
    if (wantAbsent) {
        ch.holds = v.isNone();
        return ch;
    }
    // This goes for != as well: a key must exist before it can be said to differ from something.
    if (v.isNone()) return ch;  // an absent key holds no value to compare
    if (c.value.kind == ScenarioValue::Kind::String) {
        const std::string* s = v.as<std::string>();
        if (!s) {
            ch.found += " (a number)";
            return ch;
        }
        // One expression for both operators: different strings with != give false == false, which
        // holds.
        ch.holds = (*s == c.value.text) == (c.op == Compare::Eq);
    } else if (auto* i = v.as<int>()) {
        // A stored int against a written int is exact; a written float brings in the approximate
        // rule.
        ch.holds = compareNumbers(*i, c.value.f, c.op, c.value.kind == ScenarioValue::Kind::Float);
    } else if (auto* f = v.as<float>()) {
        ch.holds = compareNumbers(*f, c.value.f, c.op, true);
    } else {
        ch.found += " (a string)";
    }
    return ch;
}

Check checkScene(const CheckContext& cx, const ScenarioCondition& c) {
    Check ch;
    ch.expected = fmt::format("scene {}", c.number);
    const int active = cx.engine.activeSceneIndex();
    ch.holds = active == c.number;
    // A negative index means that no scene is loaded.
    ch.found = active < 0 ? "no scene loaded" : fmt::format("scene {}", active);
    return ch;
}

Check checkLevel(const CheckContext& cx, const ScenarioCondition& c) {
    Check ch;
    const bool scale = c.kind == ScenarioCondition::Kind::TimeScale;
    const double v = scale ? cx.engine.time().timeScale : double(cx.engine.listenerVolume);
    ch.expected = fmt::format("{} {} {}", scale ? "timescale" : "volume", compareText(c.op), c.value.written);
    ch.found = numberText(v);
    // Always approximate, because the volume is a float: 0.8 widens to 0.800000011920929 and would
    // not equal the written 0.8 exactly.
    ch.holds = compareNumbers(v, c.value.f, c.op, true);
    return ch;
}

Check checkEvents(const CheckContext& cx, const ScenarioCondition& c) {
    using K = ScenarioCondition::Kind;
    Check ch;
    const std::string what = fmt::format("{} {}", c.name, quotedText(c.text));
    ch.expected = c.kind == K::Event     ? "event " + what
                  : c.kind == K::NoEvent ? "no event " + what
                                         : fmt::format("count {} {} {}", what, compareText(c.op), c.value.i);
    Trace* trace = currentTrace();
    // Without a trace nothing can be said about events, so even `no event` returns here before
    // `holds` is set.
    if (!trace) {
        ch.found = "no trace open";
        return ch;
    }
    const auto& records = trace->records();
    int64_t count = 0;
    const TraceRecord* first = nullptr;
    std::vector<const TraceRecord*> sameKind;
    // Turns the mark's record number into an index, as the first record kept has number
    // firstKept(). Mark 120 with 100 as the first kept skips 20 records. If records past the mark
    // are already gone, say mark 80, max makes the difference 0 instead of letting the unsigned
    // subtraction wrap round.
    const uint64_t sinceMark = std::max(cx.markAt, trace->firstKept()) - trace->firstKept();
    // The start is capped at the number of records, so a mark at the very end gives an empty
    // range.
    for (size_t k = size_t(std::min<uint64_t>(sinceMark, records.size())); k < records.size(); ++k) {
        const TraceRecord& r = records[k];
        if (r.kind != c.name) continue;
        // Collected before the name is compared, so a failed `event` can list what did happen. The
        // pointers refer to the trace's own records and are used only within this call.
        sameKind.push_back(&r);
        if (r.name != c.text) continue;
        if (!first) first = &r;
        ++count;
    }
    if (c.kind == K::Count) {
        // Counts are whole numbers and compare exactly. The limit is taken from value.f, while the
        // expected text prints value.i, so both must be filled.
        ch.holds = compareNumbers(double(count), c.value.f, c.op, false);
        ch.found = std::to_string(count);
    } else if (c.kind == K::Event) {
        ch.holds = first != nullptr;
        if (first) {
            ch.found = fmt::format("it in frame {}", first->frame);
        } else if (sameKind.empty()) {
            ch.found = fmt::format("no {} records since the mark", c.name);
        } else {
            // The latest few of that kind usually show the slip.
            std::string names;
            // At most five names are shown: with 8 records the loop starts at index 3 and lists 3
            // to 7.
            const size_t from = sameKind.size() > 5 ? sameKind.size() - 5 : 0;
            for (size_t k = from; k < sameKind.size(); ++k) {
                names += (names.empty() ? "" : ", ") + quotedText(sameKind[k]->name);
            }
            ch.found =
                fmt::format("{} {} record(s) since the mark, the last: {}", sameKind.size(), c.name, names);
        }
    } else {
        ch.holds = first == nullptr;
        // On failure this names the frame of the first matching record, the earliest place to
        // look.
        ch.found = first ? fmt::format("it in frame {}", first->frame) : "none";
    }
    return ch;
}

std::string toleranceText(const ScenarioCondition& c, const char* unit) {
    return c.tolerance >= 0 ? fmt::format(" within {}{}", numberText(c.tolerance), unit) : std::string();
}

// The angle between two rotations in degrees, precise near 0 (atan2 rather than acos of a dot product).
double degreesBetween(const glm::dquat& a, const glm::dquat& b) {
    // The turn that leads from a to b. Its vector part has the length sin(angle / 2) and its w is
    // cos(angle / 2). For 90 degrees both are 0.7071, atan2 gives 45, and doubling gives 90.
    const glm::dquat d = glm::conjugate(a) * b;
    const double v = glm::length(glm::dvec3(d.x, d.y, d.z));
    // q and -q are the same rotation, so the sign of w is dropped; the result is the shorter way
    // round, from 0 to 180 degrees. A common scale cancels in atan2, so slightly unnormalised
    // input does no harm.
    return glm::degrees(2.0 * std::atan2(v, std::abs(d.w)));
}

// The cross and dot products both grow with the lengths of a and b, which cancel in atan2. A
// facing may therefore be written at any length: (0, 0, 5) means the same as (0, 0, 1).
double degreesBetween(const glm::dvec3& a, const glm::dvec3& b) {
    return glm::degrees(std::atan2(glm::length(glm::cross(a, b)), glm::dot(a, b)));
}

// position, localposition, scale, rotation, localrotation, facing: the transform of the entity on PATH.
Check checkTransform(const CheckContext& cx, const ScenarioCondition& c) {
    using K = ScenarioCondition::Kind;
    Check ch;
    // Angular kinds measure one angle in degrees; the others compare the three numbers one by one.
    const bool angular = c.kind == K::Rotation || c.kind == K::LocalRotation || c.kind == K::Facing;
    const char* what = c.kind == K::Position        ? "position"
                       : c.kind == K::LocalPosition ? "local position"
                       : c.kind == K::Scale         ? "scale"
                       : c.kind == K::Rotation      ? "rotation"
                       : c.kind == K::LocalRotation ? "local rotation"
                                                    : "facing";
    ch.expected = fmt::format("{} {} {} {}{}", c.path, what, compareText(c.op), c.value.written,
                              toleranceText(c, angular ? " degrees" : ""));
    PathTarget t = resolvePath(cx.engine, c.path);
    if (!t) {
        ch.found = t.error;
        return ch;
    }
    const Entity& e = *t.entity;
    const std::vector<double>& want = c.value.parts;
    bool same = false;
    if (!angular) {
        // Only `position` is in world space; `scale` is the local scale and takes no parent into
        // account.
        const glm::vec3 have = c.kind == K::Position        ? e.position()
                               : c.kind == K::LocalPosition ? e.localPosition()
                                                            : e.localScale();
        const std::vector<double> parts{have.x, have.y, have.z};
        same = partsClose(parts, want, c.tolerance);
        ch.found = vectorText(parts);
    } else {
        // Rotations compare as turns, so (0, 360, 0) is (0, 0, 0); the default allows float rounding.
        const double tolerance = c.tolerance >= 0 ? c.tolerance : 0.01;
        // Used only for the found text. The comparison goes through quaternions, because different
        // Euler triples can describe the same rotation.
        const glm::vec3 euler = c.kind == K::LocalRotation ? e.localEulerAngles() : e.eulerAngles();
        if (c.kind == K::Facing) {
            const glm::vec3 fwd = e.forward();
            // Needs three written numbers, as does the rotation branch below.
            const double off = degreesBetween(glm::dvec3(fwd), glm::dvec3(want[0], want[1], want[2]));
            same = off <= tolerance;
            ch.found =
                fmt::format("{} ({} degrees off)", vectorText({fwd.x, fwd.y, fwd.z}), shortNumber(off));
        } else {
            const glm::quat have = c.kind == K::LocalRotation ? e.localRotation() : e.rotation();
            // Built with the engine's own Euler conversion, so the written angles are combined in
            // the same order as the engine's.
            const glm::quat wanted = quatFromEuler(glm::vec3(float(want[0]), float(want[1]), float(want[2])));
            const double off = degreesBetween(glm::dquat(have), glm::dquat(wanted));
            same = off <= tolerance;
            ch.found =
                fmt::format("{} ({} degrees off)", vectorText({euler.x, euler.y, euler.z}), shortNumber(off));
        }
    }
    // Every angle and part test above reports only "same"; the operator is applied here once for
    // all six kinds.
    ch.holds = c.op == Compare::Eq ? same : !same;
    return ch;
}

// color: the colour of the Image or the Text on PATH.
Check checkColor(const CheckContext& cx, const ScenarioCondition& c) {
    Check ch;
    ch.expected =
        fmt::format("{} color {} {}{}", c.path, compareText(c.op), c.value.written, toleranceText(c, ""));
    PathTarget t = resolvePath(cx.engine, c.path);
    if (!t) {
        ch.found = t.error;
        return ch;
    }
    const Color* color = nullptr;
    // An Image comes first when the entity has both. elementAt would find that Image even when the
    // path names the Text, hence the extra test, which lets #Text reach the Text's own colour.
    if (const Image* img = elementAt<Image>(t); img && !dynamic_cast<Text*>(t.component)) {
        color = &img->color;
    } else if (const Text* text = elementAt<Text>(t)) {
        color = &text->color;
    }
    if (!color) {
        ch.found = fmt::format("no Image or Text on {}", t.entity->path(true));
        return ch;
    }
    const std::vector<double> have{color->r, color->g, color->b, color->a};
    ch.found = vectorText(have);
    const bool same = partsClose(have, c.value.parts, c.tolerance);
    ch.holds = c.op == Compare::Eq ? same : !same;
    return ch;
}

// returns: calls a described operation (one that only reads, such as getBool) and compares its result.
Check checkReturns(const CheckContext& cx, const ScenarioCondition& c) {
    Check ch;
    // Rebuilds the call as it was written, so the message can be matched to the scenario line.
    std::string call = c.path + " " + c.name;
    for (const ScenarioValue& a : c.args) call += " " + a.written;
    ch.expected =
        fmt::format("{} to return {} {}{}", call, compareText(c.op), c.value.written, toleranceText(c, ""));
    PathTarget t = resolvePath(cx.engine, c.path);
    if (!t) {
        ch.found = t.error;
        return ch;
    }
    if (!t.component) {
        ch.found = fmt::format("{} is an entity: name a component with #Type", t.entity->path(true));
        return ch;
    }
    // Looked up before the arguments are read, because its parameter list decides how each of them
    // is converted.
    auto op = findOperation(*t.component, c.name);
    if (!op) {
        ch.found = fmt::format("{} has no operation {}", t.component->typeName(), c.name);
        return ch;
    }
    ValueList args;
    if (std::string why = operationArguments(cx.engine, *op, c.args, args); !why.empty()) {
        ch.found = std::move(why);
        return ch;
    }
    Value result;
    // The operation really runs, once for every evaluation. Under Until that is once before each
    // frame, so an operation that changes state would change it again and again.
    const std::string why = callOperation(*t.component, c.name, args, &result);
    if (!why.empty()) {
        ch.found = why;
        return ch;
    }
    // Without this a sequence would be compared as an empty value, and "== none" would hold for
    // it.
    if (result.isNone() && op->startsSequence) {
        ch.found = "a timed sequence, which returns nothing";
        return ch;
    }
    ch.found = toString(result);
    // compareFieldValue takes only the kind from the field, and only for its messages; the
    // comparison itself goes by the type inside the value. A result of a type not listed is
    // therefore called by the name of Kind::None.
    FieldRef shape;
    shape.kind = result.as<bool>()          ? Kind::Bool
                 : result.as<int>()         ? Kind::Int
                 : result.as<float>()       ? Kind::Float
                 : result.as<std::string>() ? Kind::String
                                            : Kind::None;
    compareFieldValue(cx, c, shape, result, ch);
    return ch;
}

using Checker = Check (*)(const CheckContext&, const ScenarioCondition&);

// Related kinds share one checker, which reads c.kind again to tell them apart. A new condition
// kind needs a case here.
Checker checkerFor(ScenarioCondition::Kind kind) {
    using K = ScenarioCondition::Kind;
    switch (kind) {
        case K::Active:
        case K::Inactive:
            return checkActive;
        case K::Exists:
        case K::Missing:
            return checkExists;
        case K::Text:
            return checkText;
        case K::Interactable:
            return checkInteractable;
        case K::Field:
            return checkField;
        case K::Saved:
        case K::SavedAbsent:
            return checkSaved;
        case K::Scene:
            return checkScene;
        case K::TimeScale:
        case K::Volume:
            return checkLevel;
        case K::Event:
        case K::NoEvent:
        case K::Count:
            return checkEvents;
        case K::Position:
        case K::LocalPosition:
        case K::Scale:
        case K::Rotation:
        case K::LocalRotation:
        case K::Facing:
            return checkTransform;
        case K::Color:
            return checkColor;
        case K::Returns:
            return checkReturns;
        case K::Visible:
        case K::NotVisible:
            return checkVisible;
    }
    // A kind without a case would land in checkExists, which treats everything except Exists as
    // `missing`.
    return checkExists;
}

}  // namespace

// Only looks and runs no frame itself, so Expect can call it once and Until repeatedly.
ScenarioRunner::Check ScenarioRunner::evaluate(const ScenarioCondition& c) {
    return checkerFor(c.kind)(CheckContext{engine_, markAt_, screen_}, c);
}

// Returns an empty string on success, else an "expected ..., found ..." text to which `run` adds
// the file and line.
std::string ScenarioRunner::execute(const ScenarioCommand& c) {
    using K = ScenarioCommand::Kind;
    switch (c.kind) {
        case K::Save:
            // The type comes from the command, and the stored type matters later: savedValue finds
            // it again by probing.
            switch (c.saveType) {
                case ScenarioCommand::SaveType::Int:
                    prefs().setInt(c.name, c.value.i);
                    break;
                case ScenarioCommand::SaveType::Float:
                    prefs().setFloat(c.name, float(c.value.f));
                    break;
                case ScenarioCommand::SaveType::String:
                    prefs().setString(c.name, c.value.text);
                    break;
            }
            return {};
        case K::Erase:
            prefs().deleteKey(c.name);
            return {};
        case K::Load: {
            // The load is judged by the counter and not by the active scene index, which would
            // look unchanged when the current scene is loaded again.
            const uint64_t before = engine_.sceneLoadCount();
            engine_.loadScene(c.number);
            runFrame();
            if (engine_.sceneLoadCount() == before) {
                return fmt::format("expected scene {} to load, found it did not (the log says why)",
                                   c.number);
            }
            return {};
        }
        case K::Run:
            // A quit ends the run early and is not a failure here.
            for (int64_t n = 0; n < c.frames && runFrame(); ++n) {
            }
            return {};
        case K::Until:
            // The condition is checked before the first frame, so one that already holds costs no
            // frame. A limit of 3 allows 3 frames and 4 checks, the last one after the third
            // frame.
            for (int64_t n = 0;; ++n) {
                Check ch = evaluate(c.condition);
                if (ch.holds) return {};
                if (n >= c.frames) {
                    return fmt::format("expected {} within {}, found {}", ch.expected, c.durationWritten,
                                       ch.found);
                }
                // Once the game has quit nothing can change any more, so waiting out the limit is
                // pointless; `found` is from the check just made.
                if (!runFrame()) {
                    return fmt::format("expected {} within {}, found {} when the game quit", ch.expected,
                                       c.durationWritten, ch.found);
                }
            }
        case K::Click: {
            const std::string expected =
                fmt::format("expected {} to be a button that can be pressed", c.path);
            PathTarget t = resolvePath(engine_, c.path);
            if (!t) return fmt::format("{}, found {}", expected, t.error);
            Button* button = elementAt<Button>(t);
            if (!button) return fmt::format("{}, found no Button on {}", expected, t.entity->path(true));
            // The tests run from the outside in, entity, component, then flag, so the message
            // names the first obstacle.
            if (!t.entity->activeInHierarchy()) return fmt::format("{}, found it inactive", expected);
            if (!button->enabled()) return fmt::format("{}, found the Button disabled", expected);
            if (!button->interactable) return fmt::format("{}, found it not interactable", expected);
            // Presses the button directly, with no touch position or layout involved. The frame
            // after it lets the game react before the next command; the button is not used again,
            // since that frame may have removed it.
            button->click();
            runFrame();
            return {};
        }
        case K::Press:
        case K::Hold:
        case K::Release:
        case K::Axis:
        case K::Back: {
            // The five input commands share this lookup. None of them runs a frame, so their
            // effect shows only with a later command that does.
            auto* input = engine_.system<TouchInput>();
            if (!input) return "expected the touch-input layer, found none installed";
            switch (c.kind) {
                case K::Press:
                    input->pressOnce(c.name);
                    break;
                case K::Hold:
                    // Without this a hold of 0 frames would still last one: runFrame counts down
                    // after the frame and releases at 0 or below.
                    if (c.frames <= 0) break;
                    input->setButtonHeld(c.name, true);
                    // Holding a button that is already held restarts its count: 5 frames left and
                    // a new hold of 2 leaves 2.
                    holds_[c.name] = c.frames;
                    break;
                case K::Release:
                    input->setButtonHeld(c.name, false);
                    // The countdown goes too; otherwise it would release the button a second time
                    // when it ran out, possibly in the middle of a later press.
                    holds_.erase(c.name);
                    break;
                case K::Axis:
                    input->setAxis(c.name, float(c.value.f));
                    break;
                // Only Back is left among the kinds that reach this inner switch.
                default:
                    input->pressBack();
                    break;
            }
            return {};
        }
        case K::Ad: {
            auto* network = engine_.system<AdNetwork>();
            if (!network) return "expected the ad network, found none installed";
            // The word is passed on as written, and nothing the network makes of it is reported
            // here.
            network->scenarioCommand(c.name);
            return {};
        }
        case K::Call:
        case K::Set: {
            const bool call = c.kind == K::Call;
            const std::string expected =
                call ? fmt::format("expected {} {} to run", c.path, c.name)
                     : fmt::format("expected {}.{} to take {}", c.path, c.name, c.value.written);
            PathTarget t = resolvePath(engine_, c.path);
            if (!t) return fmt::format("{}, found {}", expected, t.error);
            // Both operations and fields live on components, so a path that ends on an entity is
            // not enough.
            if (!t.component) {
                return fmt::format("{}, found {} names an entity: add #Type", expected, c.path);
            }
            if (call) {
                auto op = findOperation(*t.component, c.name);
                if (!op)
                    return fmt::format("{}, found {} has no operation {}", expected, t.component->typeName(),
                                       c.name);
                ValueList args;
                if (std::string why = operationArguments(engine_, *op, c.args, args); !why.empty())
                    return fmt::format("{}, found {}", expected, why);
                // No result is asked for; use the `returns` condition to look at one.
                std::string why = callOperation(*t.component, c.name, args);
                if (!why.empty()) return fmt::format("{}, found {}", expected, why);
                return {};
            }
            auto f = findField(*t.component, c.name);
            if (!f)
                return fmt::format("{}, found {} has no field {}", expected, t.component->typeName(), c.name);
            // A field without a setter can be read and followed in a path but not written by a
            // scenario.
            if (!f->set)
                return fmt::format("{}, found {} is {}: it is set in scene data", expected, c.name,
                                   kindName(f->kind));
            Value v;
            // Two separate refusals are possible: the written value cannot be turned into one of
            // this shape, or the setter below rejects the value it is given.
            std::string why = applyValue(*f, c.value, v);
            if (!why.empty()) return fmt::format("{}, found {}", expected, why);
            if (!f->set(f->target, v)) {
                return fmt::format("{}, found the field holds {}", expected, expectedOf(*f));
            }
            return {};
        }
        case K::Mark:
            // The mark moves to the number of records emitted so far, so checkEvents starts with
            // the first one after it. Without an open trace the old mark stays.
            if (Trace* trace = currentTrace()) {
                // Nothing looks back past the mark: the records before it go.
                markAt_ = trace->emitted();
                trace->dropBefore(markAt_);
            }
            return {};
        case K::Screen:
            // Affects only the size `visible` conditions are judged at; the engine is not told.
            screen_ = {float(c.width), float(c.height)};
            return {};
        case K::Expect: {
            // One check at the current moment, with no frame run and no waiting; Until is the form
            // that waits.
            Check ch = evaluate(c.condition);
            if (ch.holds) return {};
            return fmt::format("expected {}, found {}", ch.expected, ch.found);
        }
    }
    return {};
}

// Stops at the first failure, since later commands build on the state the earlier ones left. The
// frame count, holds, mark and screen size belong to the runner and are not reset here, so a
// second scenario on the same runner starts with them.
ScenarioResult ScenarioRunner::run(const Scenario& scenario) {
    ScenarioResult result;
    for (const ScenarioCommand& c : scenario.commands) {
        std::string failure = execute(c);
        if (!failure.empty()) {
            result.ok = false;
            result.failedLine = c.line;
            // Reads like "file:12: expected ..., found ...".
            result.message = fmt::format("{}:{}: {}", scenario.file, c.line, failure);
            break;
        }
    }
    // Set after a failure as well, and counts every frame this runner has run so far.
    result.framesRun = frames_;
    return result;
}

}  // namespace cf
