// Building a checked tree: nothing here can fail on data, since the loader checked it all first.
#include <algorithm>
#include <optional>

#include "platform/log.h"
#include "platform/scene_internal.h"

namespace cf::scene {

// Decides in which pass buildTree() sets a field. A list counts as soon as one item, at any depth,
// is a reference. A template does not count, since it needs no entity or component of the tree
// being built.
bool ValueDesc::hasReferences() const {
    switch (form) {
        case Form::Node:
        case Form::Component:
        case Form::External:
        case Form::PendingEntity:
        case Form::PendingComponent:
            return true;
        case Form::List:
            return std::any_of(items.begin(), items.end(),
                               [](const ValueDesc& i) { return i.hasReferences(); });
        case Form::Plain:
        case Form::Template:
            return false;
    }
    return false;
}

// Node and component indices are used unchecked, so the caller must have filled both vectors for
// the whole tree first. Lists are converted item by item, in order, to any depth.
Value materialize(const ValueDesc& v, const std::vector<Entity*>& entities,
                  const std::vector<std::vector<Component*>>& components) {
    switch (v.form) {
        case Form::Plain:
        case Form::External:
            return v.plain;
        case Form::Template:
            // The weak pointer is locked only here, at build time; if the template has been
            // released by then, the TemplateRef is made from a null pointer.
            return TemplateRef{v.tmpl.lock()};
        case Form::Node:
            return EntityRef(entities[size_t(v.node)]);
        case Form::Component:
            return Ref<Component>(components[size_t(v.node)][size_t(v.component)]);
        case Form::List: {
            ValueList out;
            out.reserve(v.items.size());
            for (const ValueDesc& i : v.items) out.push_back(materialize(i, entities, components));
            return out;
        }
        case Form::PendingEntity:
        case Form::PendingComponent:
            break;  // resolve() replaced every one of these
    }
    return {};
}

std::vector<int> Tree::roots() const {
    std::vector<int> out;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].parent < 0) out.push_back(int(i));
    }
    return out;
}

namespace {
// A negative index means "none" and must stay negative. The component index is left alone because
// it counts within its own node, whose components are copied in the same order.
void shift(ValueDesc& v, int offset) {
    if (v.node >= 0) v.node += offset;
    for (ValueDesc& i : v.items) shift(i, offset);
}
void shift(int& index, int offset) {
    if (index >= 0) index += offset;
}
}  // namespace

// Appends the other tree's nodes in order and moves every stored node index by the old node count.
// With 5 nodes here, the copy's node 2 with parent 0 becomes node 7 with parent 5. The other tree
// must not be this one, since nodes grows while other.nodes is walked.
int Tree::splice(const Tree& other, int parent) {
    const int offset = int(nodes.size());
    for (const NodeDesc& n : other.nodes) {
        NodeDesc copy = n;
        copy.parent = n.parent < 0 ? parent : n.parent + offset;
        for (int& c : copy.children) c += offset;
        for (ComponentDesc& comp : copy.components) {
            for (FieldDesc& f : comp.fields) {
                shift(f.value, offset);
                shift(f.context.holder, offset);
                shift(f.context.boundary, offset);
                for (BindingDesc& b : f.bindings) {
                    shift(b.target, offset);
                    if (b.arg) shift(*b.arg, offset);
                }
            }
        }
        nodes.push_back(std::move(copy));
    }
    // The copied roots already name their parent; this adds the opposite link, after the children
    // the parent already had.
    if (parent >= 0) {
        for (size_t i = 0; i < other.nodes.size(); ++i) {
            if (other.nodes[i].parent < 0) nodes[size_t(parent)].children.push_back(int(i) + offset);
        }
    }
    return offset;
}

// Walks up to the root, then joins the names in reverse. Three children of Root named Box read
// /Root/Box, /Root/Box[1] and /Root/Box[2]: k counts the same-named siblings before the node, and
// 0 is left out. Root nodes are numbered among the other roots.
std::string Tree::path(int node) const {
    std::vector<std::string> parts;
    for (int at = node; at >= 0; at = nodes[size_t(at)].parent) {
        const NodeDesc& n = nodes[size_t(at)];
        const std::vector<int> siblings = n.parent >= 0 ? nodes[size_t(n.parent)].children : roots();
        size_t k = 0;
        for (int s : siblings) {
            if (s == at) break;
            if (nodes[size_t(s)].name == n.name) ++k;
        }
        parts.push_back(k ? n.name + "[" + std::to_string(k) + "]" : n.name);
    }
    std::string out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += "/" + *it;
    return out;
}

const FieldTable::Entry* FieldTable::find(std::string_view name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : &fields[it->second];
}

// Each table is held by pointer, so a returned reference stays valid while the map grows.
const FieldTable& FieldTable::of(const ComponentFactory& factory) {
    static std::unordered_map<const ComponentType*, std::unique_ptr<FieldTable>> tables;
    auto& slot = tables[factory.type];
    if (slot) return *slot;
    slot = std::make_unique<FieldTable>();
    FieldTable& t = *slot;
    // Two instances apart in memory: a field at the same offset in both lies inside the component.
    const std::unique_ptr<Component> a = factory.create(), b = factory.create();
    auto fa = listFields(*a), fb = listFields(*b);
    t.byOffset = fa.size() == fb.size();
    for (size_t i = 0; i < fa.size(); ++i) {
        const std::ptrdiff_t offset =
            static_cast<char*>(fa[i].second.target) - reinterpret_cast<char*>(a.get());
        // byOffset is tested first so that fb[i] is never read once the two lists differ in
        // length. A field whose target is one shared variable gives a different offset from each
        // instance, which turns the whole table off.
        if (!t.byOffset || fb[i].first != fa[i].first ||
            static_cast<char*>(fb[i].second.target) - reinterpret_cast<char*>(b.get()) != offset) {
            t.byOffset = false;
        }
        FieldRef ref = fa[i].second;
        // The instance this pointed into is destroyed on return; bind() puts in the address for a
        // real component.
        ref.target = nullptr;
        t.fields.push_back({fa[i].first, ref, offset});
    }
    // Names after the vector is complete: the index points into its strings. The first of a repeated name
    // wins, as a search of the description would have it.
    for (size_t i = 0; i < t.fields.size(); ++i) t.byName.emplace(t.fields[i].name, i);
    return t;
}

// The same instance comes back for a type each time, so whatever a caller writes into it is still
// there for the next.
Component& Scratch::of(const ComponentFactory& factory) {
    auto& slot = byType_[factory.type];
    if (!slot) slot = factory.create();
    return *slot;
}

// Creates every entity and component first, then sets fields in two passes over the tree. Parents
// come before children in tree.nodes, so a parent's entity is there when its child needs it. New
// roots are appended to whatever the roots vector already holds.
void buildTree(Engine& engine, const Tree& tree, Entity* parent, std::vector<Entity*>& roots) {
    const size_t n = tree.nodes.size();
    std::vector<Entity*> entities(n, nullptr);
    std::vector<std::vector<Component*>> components(n);
    for (size_t i = 0; i < n; ++i) {
        const NodeDesc& desc = tree.nodes[i];
        Entity& e = engine.createEntity(desc.name, desc.parent >= 0 ? entities[size_t(desc.parent)] : parent);
        e.setTag(desc.tag);
        e.setLocalPosition(desc.position);
        e.setLocalRotation(desc.rotation);
        e.setLocalScale(desc.scale);
        if (!desc.active) e.setActive(false);
        if (desc.parent < 0) {
            // Only a root built without an outer parent is kept across loads; under a parent the
            // flag is ignored.
            if (desc.keepAcrossLoads && !parent) e.keepAcrossLoads();
            roots.push_back(&e);
        }
        entities[i] = &e;
        for (const ComponentDesc& c : desc.components) {
            // One pointer per description, in the same order, so components[i][k] matches
            // desc.components[k] and the indices that references carry.
            components[i].push_back(&e.addPrepared(c.factory->create(), *c.factory->type));
        }
    }

    // Plain values on every component first, then references and bindings, so that the order in which
    // fields are set never depends on where their targets sit in the file.
    for (const bool referencePass : {false, true}) {
        for (size_t i = 0; i < n; ++i) {
            const NodeDesc& desc = tree.nodes[i];
            for (size_t k = 0; k < desc.components.size(); ++k) {
                Component& component = *components[i][k];
                const FieldTable& table = FieldTable::of(*desc.components[k].factory);
                std::vector<std::pair<std::string, FieldRef>> described;  // types not tabled only
                for (const FieldDesc& f : desc.components[k].fields) {
                    // Bindings wait for the second pass even when empty. A list mixing plain items
                    // and references waits as a whole, because a field is set in one go.
                    const bool isReference = f.kind == Kind::Bindings || f.value.hasReferences();
                    if (isReference != referencePass) continue;
                    std::optional<FieldRef> found;
                    if (table.byOffset) {
                        if (const FieldTable::Entry* e = table.find(f.name))
                            found = FieldTable::bind(*e, component);
                    } else {
                        // Described at most once per component in a pass, and only if a field of
                        // that pass needs it.
                        if (described.empty()) described = listFields(component);
                        auto it = std::find_if(described.begin(), described.end(),
                                               [&](auto& p) { return p.first == f.name; });
                        if (it != described.end()) found = it->second;
                    }
                    if (!found) continue;  // checked by the loader on the same type
                    const FieldRef* ref = &*found;
                    if (f.kind == Kind::Bindings) {
                        auto& bindings = *static_cast<Bindings*>(ref->target);
                        // Replaces bindings the component set up for itself, instead of adding to
                        // them.
                        bindings.list.clear();
                        for (const BindingDesc& b : f.bindings) {
                            Binding out;
                            Value target = materialize(b.target, entities, components);
                            // A target that is not a component leaves out.target at its default,
                            // but the binding is still added.
                            if (auto* c = target.as<Ref<Component>>()) out.target = *c;
                            out.operation = b.op;
                            if (b.arg) out.argument = materialize(*b.arg, entities, components);
                            bindings.list.push_back(std::move(out));
                        }
                    } else if (!ref->set(ref->target, materialize(f.value, entities, components))) {
                        // The refusal is logged and the build goes on with the next field.
                        logf("error: {}: {}.{}: value refused while building", entities[i]->path(true),
                             desc.components[k].typeName(), f.name);
                    }
                }
            }
        }
    }
}

// Null for a tree without nodes; otherwise the first root, which for a template is node 0.
Entity* JsonTemplate::build(Engine& engine, Entity* parent) const {
    std::vector<Entity*> roots;
    buildTree(engine, tree, parent, roots);
    return roots.empty() ? nullptr : roots.front();
}

}  // namespace cf::scene
