// Reading scene and template files into checked trees. Every way a file can be wrong is found here, before
// anything is created; the message names the file, the entity path and field, and what was expected.
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "platform/file_read.h"
#include "platform/json_read.h"
#include "platform/scene_internal.h"

namespace cf::scene {

namespace {

constexpr int kMaxEntityDepth = 128;   // deeper is a broken or hostile file, not a level
constexpr int kMaxTemplateDepth = 32;  // templates inside templates

constexpr std::string_view kEntityKeys[] = {"name",       "tag",          "active", "position",
                                            "rotation",   "rotationQuat", "scale",  "keepAcrossLoads",
                                            "components", "children"};
// "components" and "children" are missing here on purpose: what an instance contains comes from
// its template, and "overrides" is the way to change it. The presence of "template" decides which
// of the two key lists applies.
constexpr std::string_view kInstanceKeys[] = {"template",        "name",     "tag",          "active",
                                              "position",        "rotation", "rotationQuat", "scale",
                                              "keepAcrossLoads", "overrides"};
constexpr std::string_view kComponentKeys[] = {"type", "enabled", "fields"};
constexpr std::string_view kOverrideKeys[] = {"path", "active", "type", "enabled", "fields"};
constexpr std::string_view kBindingKeys[] = {"target", "op", "arg"};
constexpr std::string_view kSceneKeys[] = {"entities"};

std::string shown(const Json& j) {
    return jsonExcerpt(j);
}

// Dumping the text as a JSON string escapes quotes and control characters. The replace handler
// matters because the default one throws on invalid UTF-8, which would lose the message being
// built.
std::string inQuotes(std::string_view s) {
    return Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

template <size_t N>
std::string keyList(const std::string_view (&keys)[N]) {
    std::string out;
    for (size_t i = 0; i < N; ++i) out += (i ? ", " : "") + std::string(keys[i]);
    return out;
}

template <size_t N>
Json::const_iterator unknownKey(const Json& j, const std::string_view (&keys)[N]) {
    // The value must be an object, since it.key() throws for other kinds; callers test is_object()
    // first. The result is j.end() when the keys are all known.
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (std::string_view k : keys) known = known || k == it.key();
        if (!known) return it;
    }
    return j.end();
}

// "Name[k]": the name and k (0 when there is no index).
std::pair<std::string_view, size_t> splitSibling(std::string_view part) {
    // "Enemy[2]" gives "Enemy" and 2. Text that does not fit the form is taken whole as a name
    // with index 0: "[2]" has nothing before the bracket, "Enemy[]" has no digits and "Enemy[x]"
    // has a wrong one.
    if (part.size() >= 3 && part.back() == ']') {
        const auto open = part.rfind('[');
        if (open != std::string_view::npos && open > 0 && open + 2 < part.size()) {
            size_t k = 0;
            for (char ch : part.substr(open + 1, part.size() - open - 2)) {
                // The limit is tested before each further digit is added, so k stays below about
                // ten million and cannot overflow however long the number is.
                if (ch < '0' || ch > '9' || k > 1000000) return {part, 0};
                k = k * 10 + size_t(ch - '0');
            }
            return {part.substr(0, open), k};
        }
    }
    return {part, 0};
}

bool validTemplateName(std::string_view name, std::string& why) {
    auto bad = [&](const char* reason) {
        why = fmt::format(
            "expected a template name relative to the content folder (such as \"templates/Enemy\"), "
            "found {}: {}",
            inQuotes(name), reason);
        return false;
    };
    // The empty test must come first, because front() on an empty view is undefined.
    if (name.empty()) return bad("it is empty");
    if (name.front() == '/') return bad("it is an absolute path");
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
        name.find(':') != std::string_view::npos) {
        return bad("it holds a character paths may not use");
    }
    if (name.size() > 5 && name.substr(name.size() - 5) == ".json") return bad("leave out \".json\"");
    // Walks the parts between slashes. For "templates/Enemy" the first slash is at 9, giving
    // "templates"; start becomes 10, no slash is left and the rest is "Enemy". A trailing or
    // doubled slash gives an empty part, which is refused.
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        const std::string_view part =
            name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..")
            return bad("it leaves the content folder or has an empty part");
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

std::string fieldLabel(const ComponentDesc& c, std::string_view field) {
    return std::string(c.typeName()) + "." + std::string(field);
}

}  // namespace

// Where a value sits, for messages: the entity and "Type.field" (with "[i]" inside lists).
struct Loader::Site {
    // A reference to the whole tree, not to a node: nodes may move in memory as the list grows,
    // while the tree object stays put. A Site must not outlive the tree it was made for.
    const Tree& tree;
    int node;
    std::string label;
    // Makes a new Site and leaves this one as it is, so a loop can derive one for each element:
    // "Spawner.points" becomes "Spawner.points[2]".
    Site item(size_t i) const { return {tree, node, label + "[" + std::to_string(i) + "]"}; }
    Site sub(std::string_view s) const { return {tree, node, label + "." + std::string(s)}; }
};

// The catalog and the scratch store are kept by reference and must outlive the loader. Loaders for
// nested templates are given the same scratch store, so a whole load shares one scratch instance
// per component type.
Loader::Loader(const ContentCatalog& content, Scratch& scratch, std::string fileLabel, int templateDepth)
    : content_(content), scratch_(scratch), file_(std::move(fileLabel)), templateDepth_(templateDepth) {}

// Throws in both branches. The result reads like "scenes/a.json: /Canvas/Menu: ..."; a negative
// node means there is no entity to name, and the message carries the file alone.
void Loader::fail(const Tree& tree, int node, std::string_view what) const {
    if (node < 0) failFile(what);
    throw LoadError{fmt::format("{}: {}: {}", file_, tree.path(node), what)};
}

void Loader::failFile(std::string_view what) const {
    throw LoadError{fmt::format("{}: {}", file_, what)};
}

// ---- files ------------------------------------------------------------------------------------------------

Json parseJsonText(const std::string& text, const std::string& label) {
    Json out;
    // The cf:: prefix is needed: an unqualified name would find this function in cf::scene and
    // stop there. This wrapper turns the error text of the other one into a LoadError.
    if (std::string error; !cf::parseJsonText(text, label, out, error)) throw LoadError{std::move(error)};
    return out;
}

Json readJsonFile(const std::filesystem::path& file, const std::string& label) {
    Json out;
    if (std::string error; !cf::readJsonFile(file, label, out, error)) throw LoadError{std::move(error)};
    return out;
}

// ---- templates --------------------------------------------------------------------------------------------

std::shared_ptr<JsonTemplate> Loader::loadTemplate(std::string_view name, bool forInstance) {
    std::string why;
    // The errors thrown directly by this method name the template but not the place that asked for
    // it. readEntity and readValue catch them and add their file, entity and field.
    if (!validTemplateName(name, why)) throw LoadError{why};
    auto& cache = content_.templates_;
    if (auto it = cache.find(name); it != cache.end()) {
        // A field may name a template that is still loading (a spawner of its own kind); building one
        // inside itself never ends.
        if (it->second->loading && forInstance)
            throw LoadError{fmt::format("template {} contains itself", inQuotes(name))};
        // The tree of a template that is still loading is incomplete. That is enough for a field,
        // which keeps just a pointer to the template, but not for an instance, which copies the
        // nodes at once.
        return it->second;
    }
    // Counts loaders inside loaders: the scene's own is at 0 and each template file read adds 1.
    // Templates found in the cache return above and are not counted.
    if (templateDepth_ >= kMaxTemplateDepth) {
        throw LoadError{
            fmt::format("templates nested more than {} deep at {}", kMaxTemplateDepth, inQuotes(name))};
    }
    const std::filesystem::path file = content_.dir() / (std::string(name) + ".json");
    const std::string label = content_.displayName(file);
    if (const std::string notFile = whyNotAFile(file); !notFile.empty()) {
        throw LoadError{fmt::format("no template {} ({} {})", inQuotes(name), label, notFile)};
    }
    // The catalog's map owns its templates, so the template refers back weakly. Two strong
    // pointers would form a cycle, and neither object would be freed.
    auto t = std::make_shared<JsonTemplate>(std::string(name), content_.weak_from_this());
    // The template enters the cache before its file is read. A reference to itself inside the file
    // then finds this entry instead of starting to read the same file again without end.
    cache.emplace(std::string(name), t);
    auto& journal = content_.loadJournal_;
    // The journal lists names in the order their loading began, and `mark` is where this one
    // starts. If A (mark 0) loads B (mark 1) and A then fails, both are removed from the cache; if
    // B fails, B is removed first and its error then makes A fail too.
    const size_t mark = journal.size();
    journal.emplace_back(name);
    try {
        const Json doc = readJsonFile(file, label);
        // A separate loader, so that messages name the template's file. The template is resolved
        // completely before it is marked as loaded, which means instances copy ready references.
        Loader nested(content_, scratch_, label, templateDepth_ + 1);
        nested.readTemplate(doc, t->tree);
        nested.resolve(t->tree);
    } catch (const LoadError&) {
        // Templates loaded while this one was loading may refer back to it: they go too.
        for (size_t i = mark; i < journal.size(); ++i) cache.erase(journal[i]);
        journal.resize(mark);
        throw;
    }
    t->loading = false;
    // Mark 0 is the outermost load. Once it has succeeded, nothing can still call for removing the
    // names below it, so the journal starts afresh. An inner load leaves its name in place for the
    // outer one.
    if (mark == 0) journal.clear();
    return t;
}

// ---- entities ---------------------------------------------------------------------------------------------

void Loader::readScene(const Json& doc, Tree& tree) {
    if (!doc.is_object()) failFile("expected a scene object {\"entities\": [...]}, found " + shown(doc));
    if (auto it = unknownKey(doc, kSceneKeys); it != doc.end()) {
        failFile(fmt::format("unknown key {} (expected {})", inQuotes(it.key()), keyList(kSceneKeys)));
    }
    auto entities = doc.find("entities");
    if (entities == doc.end() || !entities->is_array()) {
        failFile("expected \"entities\": a list of entities, found " +
                 (entities == doc.end() ? std::string("nothing") : shown(*entities)));
    }
    // Paths are stored as text at this stage, so an entity may refer to one that comes later in
    // the file. resolve() must follow before the tree is built.
    for (size_t i = 0; i < entities->size(); ++i) {
        readEntity((*entities)[i], tree, -1, fmt::format("(entity {})", i), Absolute::Tree, -1, 0);
    }
}

void Loader::readTemplate(const Json& doc, Tree& tree) {
    if (!doc.is_object()) failFile("expected one root entity object, found " + shown(doc));
    // The boundary passed here is a placeholder: readEntity replaces it with the index of the root
    // it creates, which is node 0 when the tree starts out empty.
    readEntity(doc, tree, -1, "(root)", Absolute::Forbidden, 0, 0);
}

void Loader::readOverrides(const Json& overrides, Tree& tree, const std::string& templateName) {
    // Node 0 is the root of a template's tree, so the override list starts from it.
    readOverrideList(overrides, tree, 0, Absolute::Live, templateName);
}

// Appends one entity, with everything below it, and returns its index. Entities are handled by
// index because the node list grows during splicing and recursion, which would leave a reference
// into it dangling.
int Loader::readEntity(const Json& j, Tree& tree, int parent, const std::string& placeholder,
                       Absolute absolute, int boundary, int depth) {
    // Before the entity exists, messages name it by its parent and its name or position.
    auto failHere = [&](const std::string& where, std::string_view what) {
        // With no parent the path part is empty, so the text reads "scenes/a.json: /(entity 3):
        // expected an entity object, ...".
        throw LoadError{
            fmt::format("{}: {}/{}: {}", file_, parent >= 0 ? tree.path(parent) : "", where, what)};
    };
    // Tested before anything else, which bounds the recursion through "children". The count starts
    // at 0 for a root, so depth 128 still passes and 129 does not. Entities copied from a template
    // are not counted.
    if (depth > kMaxEntityDepth)
        failHere(placeholder, fmt::format("entities nested more than {} deep", kMaxEntityDepth));
    if (!j.is_object()) failHere(placeholder, "expected an entity object, found " + shown(j));

    const bool isInstance = j.contains("template");
    std::string name;
    if (auto it = j.find("name"); it != j.end()) {
        // findEntity splits paths at "/", so an entity with a slash in its name could not be
        // reached by any path.
        if (!it->is_string() || it->get_ref<const std::string&>().empty() ||
            it->get_ref<const std::string&>().find('/') != std::string::npos) {
            failHere(placeholder, "name: expected a non-empty name without \"/\", found " + shown(*it));
        }
        name = it->get<std::string>();
    } else if (!isInstance) {
        failHere(placeholder, "expected a \"name\"");
    }

    int node;
    if (isInstance) {
        const Json& t = j.at("template");
        if (!t.is_string())
            failHere(name.empty() ? placeholder : name,
                     "template: expected a template name, found " + shown(t));
        std::shared_ptr<JsonTemplate> tmpl;
        try {
            tmpl = loadTemplate(t.get_ref<const std::string&>(), true);
        } catch (const LoadError& e) {
            failHere(name.empty() ? placeholder : name, "template: " + e.message);
        }
        // splice copies the nodes, so the name, transform and overrides that follow change this
        // instance and not the cached template. The name is set before the key check to let the
        // message show it.
        node = tree.splice(tmpl->tree, parent);
        if (!name.empty()) tree.nodes[size_t(node)].name = name;
        if (auto it = unknownKey(j, kInstanceKeys); it != j.end()) {
            fail(tree, node,
                 fmt::format("unknown key {} (expected {})", inQuotes(it.key()), keyList(kInstanceKeys)));
        }
    } else {
        // The size before the append is the index of the new node. Since the parent was appended
        // earlier, it has the lower index, and children are recorded in file order.
        node = int(tree.nodes.size());
        tree.nodes.emplace_back();
        tree.nodes.back().name = name;
        tree.nodes.back().parent = parent;
        if (parent >= 0) tree.nodes[size_t(parent)].children.push_back(node);
        if (auto it = unknownKey(j, kEntityKeys); it != j.end()) {
            fail(tree, node,
                 fmt::format("unknown key {} (expected {})", inQuotes(it.key()), keyList(kEntityKeys)));
        }
    }
    // The root of a template becomes the entity that ".." may not climb above, and the recursion
    // hands this boundary on to everything below it.
    if (absolute == Absolute::Forbidden && parent < 0) boundary = node;

    // This key and the next ones are optional. For an instance, a missing key keeps what the
    // template's root brought along; for a new entity it keeps the default from NodeDesc.
    if (auto it = j.find("tag"); it != j.end()) {
        if (!it->is_string()) fail(tree, node, "tag: expected a string, found " + shown(*it));
        tree.nodes[size_t(node)].tag = it->get<std::string>();
    }
    if (auto it = j.find("active"); it != j.end()) {
        if (!it->is_boolean()) fail(tree, node, "active: expected a bool, found " + shown(*it));
        tree.nodes[size_t(node)].active = it->get<bool>();
    }
    if (auto it = j.find("keepAcrossLoads"); it != j.end()) {
        if (!it->is_boolean()) fail(tree, node, "keepAcrossLoads: expected a bool, found " + shown(*it));
        // Writing false on a child is accepted, since it asks for nothing.
        if (it->get<bool>() && parent >= 0)
            fail(tree, node, "keepAcrossLoads: only a root entity survives scene loads");
        tree.nodes[size_t(node)].keepAcrossLoads = it->get<bool>();
    }
    readTransform(j, tree, node);

    // Paths written in a scene start at the scene's roots; inside a template, at the entity holding them.
    const RefContext context = absolute == Absolute::Tree ? RefContext{-1, -1, Absolute::Tree}
                                                          : RefContext{node, boundary, absolute};
    if (isInstance) {
        if (auto it = j.find("overrides"); it != j.end()) {
            // The new instance's root serves as the start and the upper limit for the paths of
            // this list. `absolute` is handed on, so in a scene an override may still use "/A/B"
            // to reach an entity outside the instance.
            readOverrideList(*it, tree, node, absolute, j.at("template").get<std::string>());
        }
        return node;
    }
    if (auto it = j.find("components"); it != j.end()) {
        if (!it->is_array())
            fail(tree, node, "components: expected a list of components, found " + shown(*it));
        for (size_t i = 0; i < it->size(); ++i) readComponent((*it)[i], tree, node, i, context);
    }
    if (auto it = j.find("children"); it != j.end()) {
        if (!it->is_array()) fail(tree, node, "children: expected a list of entities, found " + shown(*it));
        for (size_t i = 0; i < it->size(); ++i) {
            readEntity((*it)[i], tree, node, fmt::format("(child {})", i), absolute, boundary, depth + 1);
        }
    }
    return node;
}

void Loader::readTransform(const Json& j, Tree& tree, int node) {
    auto vec3 = [&](const char* key, glm::vec3& out) {
        if (auto it = j.find(key); it != j.end()) {
            // readValue either throws or returns a plain glm::vec3 for this kind, so the pointer
            // from as() can be dereferenced without a test.
            ValueDesc v = readValue(*it, Kind::Vec3, Kind::None, {}, {}, Site{tree, node, key});
            out = *v.plain.as<glm::vec3>();
            return true;
        }
        return false;
    };
    // `v` is shared by the three reads and means something only when vec3() returns true. A
    // missing key thus leaves the node's present value, which for an instance is the template's.
    glm::vec3 v{0.0f};
    if (vec3("position", v)) tree.nodes[size_t(node)].position = v;
    if (vec3("scale", v)) tree.nodes[size_t(node)].scale = v;
    const bool euler = vec3("rotation", v);
    if (euler) tree.nodes[size_t(node)].rotation = quatFromEuler(v);
    if (auto it = j.find("rotationQuat"); it != j.end()) {
        if (euler) fail(tree, node, "give either \"rotation\" or \"rotationQuat\", not both");
        bool ok = it->is_array() && it->size() == 4;
        float q[4] = {0, 0, 0, 0};
        for (size_t i = 0; ok && i < 4; ++i) {
            const double d = (*it)[i].is_number() ? (*it)[i].get<double>() : 0.0;
            // Beyond float range the quaternion would become infinite and normalise to NaN.
            ok = (*it)[i].is_number() && std::isfinite(d) &&
                 std::abs(d) <= double(std::numeric_limits<float>::max());
            if (ok) q[i] = float(d);
        }
        // The file gives x, y, z, w, but this glm constructor takes w first: [0, 0, 0, 1] becomes
        // quat(1, 0, 0, 0), which is no rotation.
        const glm::quat quat(q[3], q[0], q[1], q[2]);
        // Four numbers within float range can still have an infinite length: 1e30 squared is
        // beyond what a float holds. A length close to zero is refused as well, because
        // normalising divides by it.
        const float length = glm::length(quat);
        if (!ok || !std::isfinite(length) || length < 1e-6f) {
            fail(tree, node,
                 "rotationQuat: expected a non-zero quaternion [x, y, z, w] of float-range numbers, found " +
                     shown(*it));
        }
        tree.nodes[size_t(node)].rotation = glm::normalize(quat);
    }
}

// ---- components and fields --------------------------------------------------------------------------------

void Loader::readComponent(const Json& j, Tree& tree, int node, size_t index, RefContext context) {
    // Names the component by its position until its type is known; later messages use the type
    // name.
    const std::string where = fmt::format("components[{}]", index);
    if (!j.is_object()) fail(tree, node, where + ": expected a component object, found " + shown(j));
    auto type = j.find("type");
    if (type == j.end() || !type->is_string()) {
        fail(tree, node,
             where + ": expected a \"type\" naming a component type, found " +
                 (type == j.end() ? std::string("nothing") : shown(*type)));
    }
    const std::string& typeName = type->get_ref<const std::string&>();
    const ComponentFactory* factory = ComponentRegistry::instance().find(typeName);
    if (!factory) fail(tree, node, fmt::format("{}: unknown component type {}", where, inQuotes(typeName)));
    if (auto it = unknownKey(j, kComponentKeys); it != j.end()) {
        fail(tree, node,
             fmt::format("{}: unknown key {} (expected {})", typeName, inQuotes(it.key()),
                         keyList(kComponentKeys)));
    }
    ComponentDesc desc;
    desc.factory = factory;
    if (auto it = j.find("enabled"); it != j.end()) {
        // "enabled" is wrapped into a one-field object and goes through readFields like any other
        // field, with the same checks. It is read before "fields", so an "enabled" given in there
        // as well replaces this one.
        Json one = Json::object();
        one["enabled"] = *it;
        readFields(one, tree, node, desc, context, typeName);
    }
    if (auto it = j.find("fields"); it != j.end()) readFields(*it, tree, node, desc, context, typeName);
    tree.nodes[size_t(node)].components.push_back(std::move(desc));
}

void Loader::readFields(const Json& fields, Tree& tree, int node, ComponentDesc& desc, RefContext context,
                        const std::string& label) {
    if (!fields.is_object())
        fail(tree, node, label + ": fields: expected an object of fields, found " + shown(fields));
    // The scratch instance stands in for the component that does not exist yet. Values are tried
    // on it and stay in it, so it must not be used to learn a field's default.
    Component& scratch = scratch_.of(*desc.factory);
    const FieldTable& table = FieldTable::of(*desc.factory);
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const std::string& name = it.key();
        std::optional<FieldRef> ref;
        // With a table, the field is found by hash and its stored offset is added to the scratch
        // instance's address. Without usable offsets, the instance itself is asked to describe its
        // fields.
        if (!table.byOffset) {
            ref = findField(scratch, name);
        } else if (const FieldTable::Entry* e = table.find(name)) {
            ref = FieldTable::bind(*e, scratch);
        }
        if (!ref) {
            std::string known;
            for (auto& [n, r] : listFields(scratch)) known += (known.empty() ? "" : ", ") + n;
            fail(tree, node,
                 fmt::format("{}: unknown field {} (fields: {})", desc.typeName(), inQuotes(name),
                             known.empty() ? "none" : known));
        }
        FieldDesc f = readField(it.value(), *ref, name, tree, node, fieldLabel(desc, name), context);
        // A name occurs once in desc.fields. When an override sets a field that the template has
        // already set, the new value takes the old one's place, so the order stays as it was and
        // later overrides win.
        auto same =
            std::find_if(desc.fields.begin(), desc.fields.end(), [&](auto& x) { return x.name == name; });
        if (same != desc.fields.end()) {
            *same = std::move(f);
        } else {
            desc.fields.push_back(std::move(f));
        }
    }
}

FieldDesc Loader::readField(const Json& j, const FieldRef& ref, const std::string& name, Tree& tree, int node,
                            const std::string& label, RefContext context) {
    FieldDesc f;
    f.name = name;
    f.kind = ref.kind;
    f.context = context;
    const Site site{tree, node, label};
    if (ref.kind == Kind::Bindings) {
        readBindings(j, f, site);
        // Null and an empty list leave no bindings, so there is nothing for resolve() to do.
        f.resolved = f.bindings.empty();
        return f;
    }
    f.value = readValue(j, ref.kind, ref.element, ref.componentType, ref.assetKind, site);
    // A value with references cannot be tried yet, because its entities are not known. Other
    // values are turned into their final form, with empty entity and component lists, and given to
    // the scratch instance; a setter that returns false refuses them.
    if (f.value.hasReferences()) {
        f.resolved = false;
    } else if (!ref.set(ref.target, materialize(f.value, {}, {}))) {
        // The field's own setter is the last word on what it takes.
        fail(tree, node, fmt::format("{}: expected {}, found {}", label, expectedOf(ref), shown(j)));
    }
    return f;
}

ValueDesc Loader::readValue(const Json& j, Kind kind, Kind element, const TypeCheck& check,
                            std::string_view assetKind, const Site& site) {
    // Declared to return a ValueDesc just so the cases below can write "return expected(...)". It
    // throws and does not return.
    auto expected = [&](std::string_view what) -> ValueDesc {
        fail(site.tree, site.node,
             fmt::format("{}{}expected {}, found {}", site.label, site.label.empty() ? "" : ": ", what,
                         shown(j)));
    };
    auto number = [&](const Json& x, float& out) {
        if (!x.is_number()) return false;
        // The range is tested as a double, because converting a double beyond float range to float
        // is undefined. Infinity and NaN are tested too, as overrides built in code can hold them.
        const double d = x.get<double>();
        if (!std::isfinite(d) || std::abs(d) > double(std::numeric_limits<float>::max())) return false;
        out = float(d);
        return true;
    };
    auto plain = [](Value v) {
        ValueDesc s;
        s.plain = std::move(v);
        return s;
    };
    switch (kind) {
        case Kind::Bool:
            if (!j.is_boolean()) return expected(kindName(kind));
            return plain(j.get<bool>());
        case Kind::Int: {
            if (!j.is_number_integer()) return expected(kindName(kind));
            // Unsigned values are compared as unsigned. Read as int64_t, 18446744073709551615
            // would turn into -1 and pass the range test. A number written as 3.0 is not an
            // integer here and has been refused above.
            const bool fits = j.is_number_unsigned()
                                  ? j.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                                  : j.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                        j.get<int64_t>() <= std::numeric_limits<int32_t>::max();
            if (!fits) return expected("a 32-bit integer");
            return plain(int(j.get<int64_t>()));
        }
        case Kind::Float: {
            float f = 0;
            if (!number(j, f)) return expected(kindName(kind));
            return plain(f);
        }
        case Kind::String:
            if (!j.is_string()) return expected(kindName(kind));
            return plain(j.get<std::string>());
        case Kind::Vec2:
        case Kind::Vec3: {
            const size_t n = kind == Kind::Vec2 ? 2 : 3;
            float c[3] = {0, 0, 0};
            // The length must match exactly, so a 3-vector is not cut down for a 2-vector field.
            // The loop stops at the first element that is not a usable number.
            bool ok = j.is_array() && j.size() == n;
            for (size_t i = 0; ok && i < n; ++i) ok = number(j[i], c[i]);
            if (!ok) return expected(n == 2 ? "a 2-vector [x, y]" : "a 3-vector [x, y, z]");
            return n == 2 ? plain(glm::vec2(c[0], c[1])) : plain(glm::vec3(c[0], c[1], c[2]));
        }
        case Kind::Color: {
            Color out;
            // The starting values supply the alpha for "#rrggbb", which sets just the first three.
            float c[4] = {1, 1, 1, 1};
            bool ok = false;
            if (j.is_array() && j.size() == 4) {
                ok = true;
                for (size_t i = 0; ok && i < 4; ++i) ok = number(j[i], c[i]);
            } else if (j.is_string()) {
                const std::string& s = j.get_ref<const std::string&>();
                // Length and digits are checked before the conversion, so std::stoi below gets two
                // hex digits and cannot throw.
                ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                     s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
                // Reads pairs at 1, 3, 5 and, for nine characters, 7. "#ff8000" gives 255/255 = 1,
                // 128/255 = about 0.502 and 0; at i = 3 the position 7 equals the size and the
                // loop ends.
                for (size_t i = 0; ok && 1 + 2 * i < s.size(); ++i) {
                    c[i] = float(std::stoi(s.substr(1 + 2 * i, 2), nullptr, 16)) / 255.0f;
                }
            }
            if (!ok) return expected("a colour [r, g, b, a] or \"#rrggbb\" or \"#rrggbbaa\"");
            out = {c[0], c[1], c[2], c[3]};
            return plain(out);
        }
        case Kind::Entity:
        case Kind::Component: {
            // Null is a finished value, not a pending one, so it needs no resolving and is tried
            // on the scratch instance at once.
            if (j.is_null()) return plain(Value());
            if (!j.is_string() || j.get_ref<const std::string&>().empty()) {
                return expected(kind == Kind::Entity ? "an entity path or null" : "a component path or null");
            }
            ValueDesc s;
            s.form = kind == Kind::Entity ? Form::PendingEntity : Form::PendingComponent;
            s.path = j.get<std::string>();
            // The check travels with the path, since resolveValue has no access to the field's
            // description when it later picks a component.
            s.check = check;
            return s;
        }
        case Kind::Template: {
            if (j.is_null()) return plain(TemplateRef{});
            if (!j.is_string()) return expected("a template name or null");
            ValueDesc s;
            s.form = Form::Template;
            try {
                // Passing false lets a field name a template that is still loading, including the
                // one that holds the field. The desc keeps it weakly; the catalog's cache is what
                // owns it.
                s.tmpl = loadTemplate(j.get_ref<const std::string&>(), false);
            } catch (const LoadError& e) {
                fail(site.tree, site.node, site.label + ": " + e.message);
            }
            return s;
        }
        case Kind::Asset: {
            if (j.is_null()) return plain(Asset{});
            if (!j.is_string()) return expected("an asset name or null");
            const std::string& name = j.get_ref<const std::string&>();
            // A field that names no kind accepts a name from any table and takes the kind of the
            // first one listing it. That kind is stored in the Asset along with the name.
            std::string found(assetKind.empty() ? content_.assetKindOf(name) : assetKind);
            if (found.empty() || !content_.hasAsset(found, name)) {
                return expected(assetKind.empty()
                                    ? std::string("an asset name listed in assets.json")
                                    : fmt::format("a {} name listed in assets.json", assetKind));
            }
            return plain(Asset{found, name});
        }
        case Kind::List: {
            if (!j.is_array()) return expected("a list");
            // Items are read with Kind::None as their own element kind, so a list inside a list
            // would have nothing to say what it holds.
            if (element == Kind::List || element == Kind::Bindings || element == Kind::None) {
                return expected("a kind of list scene data cannot hold");
            }
            ValueDesc s;
            s.form = Form::List;
            for (size_t i = 0; i < j.size(); ++i) {
                // Null items are kept, so the positions in the list match those in the file.
                s.items.push_back(readValue(j[i], element, Kind::None, check, assetKind, site.item(i)));
            }
            return s;
        }
        case Kind::Bindings:
        // readField sends bindings to readBindings before it gets to readValue, so this pair ends
        // in the error below.
        case Kind::None:
            break;
    }
    return expected("a value scene data can hold");
}

void Loader::readBindings(const Json& j, FieldDesc& field, const Site& site) {
    if (j.is_null()) return;
    if (!j.is_array()) {
        fail(site.tree, site.node,
             site.label + ": expected a list of bindings {\"target\", \"op\", \"arg\"}, found " + shown(j));
    }
    for (size_t i = 0; i < j.size(); ++i) {
        const Json& b = j[i];
        const Site at = site.item(i);
        // Throws, which is why the code after each test may dereference the iterators it has
        // tested.
        auto bad = [&](std::string_view what) {
            fail(at.tree, at.node, at.label + ": " + std::string(what));
        };
        if (!b.is_object()) bad("expected a binding {\"target\", \"op\", \"arg\"}, found " + shown(b));
        if (auto it = unknownKey(b, kBindingKeys); it != b.end()) {
            bad(fmt::format("unknown key {} (expected {})", inQuotes(it.key()), keyList(kBindingKeys)));
        }
        auto target = b.find("target");
        auto op = b.find("op");
        if (target == b.end() || !target->is_string() || target->get_ref<const std::string&>().empty()) {
            bad("target: expected a component path such as \"/Canvas/Menu#Menu\", found " +
                (target == b.end() ? std::string("nothing") : shown(*target)));
        }
        if (op == b.end() || !op->is_string() || op->get_ref<const std::string&>().empty()) {
            bad("op: expected an operation name, found " +
                (op == b.end() ? std::string("nothing") : shown(*op)));
        }
        BindingDesc desc;
        // The target is marked as pending but is resolved by resolveBinding, not resolveValue. Its
        // type check stays empty, because what makes a component suitable is having the operation.
        desc.target.form = Form::PendingComponent;
        desc.target.path = target->get<std::string>();
        desc.op = op->get<std::string>();
        // A null "arg" is stored as a present argument, unlike a missing one. It can thus pass
        // "none" to an operation that takes an entity or a component.
        if (auto arg = b.find("arg"); arg != b.end()) desc.rawArg = *arg;
        field.bindings.push_back(std::move(desc));
    }
}

// ---- template instances -----------------------------------------------------------------------------------

void Loader::readOverrideList(const Json& list, Tree& tree, int instanceRoot, Absolute absolute,
                              const std::string& templateName) {
    if (!list.is_array())
        fail(tree, instanceRoot, "overrides: expected a list of overrides, found " + shown(list));
    // Entries are applied in order, so when two of them set the same field of the same component,
    // the later one holds.
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& o = list[i];
        const std::string where = fmt::format("overrides[{}]", i);
        if (!o.is_object())
            fail(tree, instanceRoot, where + ": expected an override object, found " + shown(o));
        if (auto it = unknownKey(o, kOverrideKeys); it != o.end()) {
            fail(tree, instanceRoot,
                 fmt::format("{}: unknown key {} (expected {})", where, inQuotes(it.key()),
                             keyList(kOverrideKeys)));
        }
        int target = instanceRoot;
        if (auto p = o.find("path"); p != o.end()) {
            if (!p->is_string())
                fail(tree, instanceRoot, where + ": path: expected a relative path, found " + shown(*p));
            if (!p->get_ref<const std::string&>().empty()) {
                // Holder and boundary are both the instance's root, so the path can only reach
                // entities of this instance. With Forbidden a leading "/" is refused, so the -2
                // result for live entities cannot come back and no place for one is passed.
                const RefContext inside{instanceRoot, instanceRoot, Absolute::Forbidden};
                target = findEntity(tree, p->get_ref<const std::string&>(), inside,
                                    Site{tree, instanceRoot, where + ".path"}, nullptr);
            }
        }
        if (auto a = o.find("active"); a != o.end()) {
            if (!a->is_boolean()) fail(tree, target, where + ": active: expected a bool, found " + shown(*a));
            tree.nodes[size_t(target)].active = a->get<bool>();
        }
        const bool touchesComponent = o.contains("fields") || o.contains("enabled");
        auto type = o.find("type");
        // Without a type an entry can change just the entity's active state. Component settings
        // without a type are refused, because nothing says which component they belong to.
        if (type == o.end()) {
            if (touchesComponent)
                fail(tree, target, where + ": expected a \"type\" naming the component to change");
            continue;
        }
        if (!type->is_string())
            fail(tree, target, where + ": type: expected a component type, found " + shown(*type));
        auto& comps = tree.nodes[size_t(target)].components;
        // The written name is first mapped to the data name, so an alias finds the component too.
        // The first component of that type on the entity is the one changed.
        auto comp = std::find_if(comps.begin(), comps.end(), [&](const ComponentDesc& c) {
            return c.typeName() ==
                   ComponentRegistry::instance().dataName(type->get_ref<const std::string&>());
        });
        if (comp == comps.end()) {
            fail(tree, target,
                 fmt::format("{}: expected a component {} of template {} here, found none", where,
                             type->get_ref<const std::string&>(), inQuotes(templateName)));
        }
        const size_t index = size_t(comp - comps.begin());
        // Override paths start at the entity they change; ".." stops at the template's root.
        const RefContext context{target, instanceRoot, absolute};
        // readFields may not grow the node list, so the component stays where it is.
        ComponentDesc& desc = tree.nodes[size_t(target)].components[index];
        if (auto e = o.find("enabled"); e != o.end()) {
            Json one = Json::object();
            one["enabled"] = *e;
            readFields(one, tree, target, desc, context, std::string(desc.typeName()));
        }
        if (auto f = o.find("fields"); f != o.end())
            readFields(*f, tree, target, desc, context, std::string(desc.typeName()));
    }
}

// ---- resolving --------------------------------------------------------------------------------------------

void Loader::resolve(Tree& tree) {
    // Runs once the whole tree has been read, so paths may point forwards as well as backwards.
    for (size_t n = 0; n < tree.nodes.size(); ++n) {
        for (size_t c = 0; c < tree.nodes[n].components.size(); ++c) {
            for (size_t f = 0; f < tree.nodes[n].components[c].fields.size(); ++f) {
                FieldDesc& field = tree.nodes[n].components[c].fields[f];
                // Fields without references, and those copied from a template, are resolved
                // already. Following the latter again would use the wrong context, as their paths
                // belonged to the template.
                if (field.resolved) continue;
                const Site site{tree, int(n), fieldLabel(tree.nodes[n].components[c], field.name)};
                if (field.kind == Kind::Bindings) {
                    for (size_t b = 0; b < field.bindings.size(); ++b) {
                        resolveBinding(field.bindings[b], tree, field.context, site.item(b));
                    }
                } else {
                    resolveValue(field.value, tree, field.context, site);
                }
                // Reached only on success, since a path that does not resolve throws.
                field.resolved = true;
            }
        }
    }
}

// Returns the index of the entity in the tree, or -2 when it is a live one, which is then stored
// in `live`. From an entity Menu, "../Gun[1]" goes up to Menu's parent and then down to that
// parent's second child named Gun.
int Loader::findEntity(const Tree& tree, std::string_view path, const RefContext& ctx, const Site& site,
                       EntityRef* live) {
    // `path` is consumed part by part below, so messages need their own copy of the full text.
    const std::string full(path);
    auto bad = [&](std::string_view what) -> int {
        fail(site.tree, site.node,
             fmt::format("{}: unresolved reference {}: {}", site.label, inQuotes(full), what));
    };
    if (path.empty()) return bad("expected an entity path");
    int at = ctx.holder;
    if (path.front() == '/') {
        if (ctx.absolute == Absolute::Forbidden) {
            return bad(
                "expected a path relative to this entity (inside a template there is no scene to start "
                "from)");
        }
        // The running scene is searched by the engine, not through the tree. The caller has to
        // offer a place for the result, or the path is refused.
        if (ctx.absolute == Absolute::Live) {
            Engine* engine = currentEngine();
            Entity* e = engine ? engine->find(path) : nullptr;
            if (!e || !live) return bad("expected an entity of the running scene there, found none");
            *live = EntityRef(e);
            return -2;
        }
        // Here -1 stands for the level above the roots, so the first name is looked up among them.
        at = -1;
        path.remove_prefix(1);
    }
    // Takes one part per turn: for "A/B" first "A" with more to come, then "B" as the last. After
    // "A/" there is still one turn to come, with an empty part, so a trailing slash is refused.
    for (bool more = !path.empty(); more;) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        more = slash != std::string_view::npos;
        path = more ? path.substr(slash + 1) : std::string_view();
        if (part.empty()) return bad("expected a name between slashes");
        if (part == ".") continue;
        if (part == "..") {
            // This test must stand before the step up, which would otherwise index the node list
            // with -1. Going up from a root is allowed and leads to the level of the roots.
            if (at < 0) return bad("\"..\" climbs above the scene's roots");
            if (at == ctx.boundary) return bad("\"..\" climbs out of the template");
            at = tree.nodes[size_t(at)].parent;
            continue;
        }
        const auto [name, k] = splitSibling(part);
        const std::vector<int> candidates = at >= 0 ? tree.nodes[size_t(at)].children : tree.roots();
        int next = -1;
        size_t seen = 0;
        for (int c : candidates) {
            // `seen` is incremented only when the name matches, so k counts siblings of the same
            // name. For "Enemy[1]" the first Enemy compares 0 with 1 and is passed over, and the
            // second one matches.
            if (tree.nodes[size_t(c)].name == name && seen++ == k) {
                next = c;
                break;
            }
        }
        if (next < 0) {
            return bad(fmt::format("expected an entity {} under {}, found none", inQuotes(part),
                                   at >= 0 ? tree.path(at) : "the scene's roots"));
        }
        at = next;
    }
    // A path that ends at the level of the roots, such as "/" or "A/..", has not named an entity.
    if (at < 0) return bad("names no entity");
    return at;
}

namespace {
std::string componentOfType(std::string_view type) {
    return type.empty() ? std::string("a component") : fmt::format("a component of type {}", type);
}
}  // namespace

// Picks the first component that fits. If the path names a type, a component of that type which
// the field does not accept is an error; if it names none, unsuitable components are skipped. The
// check runs on the scratch instance, because the real component is not built yet.
int Loader::pickComponent(const Tree& tree, int node, std::string_view typeName, const TypeCheck& check,
                          std::string_view path, const Site& site) {
    const auto& comps = tree.nodes[size_t(node)].components;
    for (size_t i = 0; i < comps.size(); ++i) {
        if (!typeName.empty() && comps[i].typeName() != typeName) continue;
        if (check.accepts && !check.accepts(&scratch_.of(*comps[i].factory))) {
            if (typeName.empty()) continue;
            fail(site.tree, site.node,
                 fmt::format("{}: expected a reference to {}, found {} (type {})", site.label,
                             componentOfType(check.name), inQuotes(path), comps[i].typeName()));
        }
        return int(i);
    }
    fail(site.tree, site.node,
         fmt::format("{}: unresolved reference {}: expected {} on {}, found none", site.label, inQuotes(path),
                     componentOfType(typeName.empty() ? check.name : typeName), tree.path(node)));
}

namespace {
std::pair<std::string_view, std::string_view> splitComponentPath(std::string_view path) {
    // Splits at the last "#": "/Canvas/Menu#Menu" gives "/Canvas/Menu" and "Menu". "#Gun" alone
    // leaves an empty entity path, which findEntity refuses; a component on the holder itself is
    // written ".#Gun". The entity part is a view into the argument, which must outlive it.
    const size_t hash = path.rfind('#');
    if (hash == std::string_view::npos) return {path, {}};
    // A type may be named by an alias of its data name.
    return {path.substr(0, hash), ComponentRegistry::instance().dataName(path.substr(hash + 1))};
}
}  // namespace

void Loader::resolveValue(ValueDesc& v, const Tree& tree, const RefContext& ctx, const Site& site) {
    if (v.form == Form::List) {
        for (size_t i = 0; i < v.items.size(); ++i) resolveValue(v.items[i], tree, ctx, site.item(i));
        return;
    }
    // Values that are ready already, including null references, pass through untouched.
    if (v.form != Form::PendingEntity && v.form != Form::PendingComponent) return;
    const bool isEntity = v.form == Form::PendingEntity;
    const auto [entityPath, typeName] =
        isEntity ? std::pair<std::string_view, std::string_view>(v.path, {}) : splitComponentPath(v.path);
    EntityRef live;
    const int node = findEntity(tree, entityPath, ctx, site, &live);
    if (node == -2) {
        v.form = Form::External;
        if (isEntity) {
            v.plain = live;
            return;
        }
        // Follows the same rule as pickComponent, but the components exist here, so the check is
        // asked about the real one and the result is a direct reference to it.
        for (const auto& c : live->components()) {
            if (!typeName.empty() && c->typeName() != typeName) continue;
            if (v.check.accepts && !v.check.accepts(c.get())) {
                if (typeName.empty()) continue;
                fail(site.tree, site.node,
                     fmt::format("{}: expected a reference to {}, found {} (type {})", site.label,
                                 componentOfType(v.check.name), inQuotes(v.path), c->typeName()));
            }
            v.plain = Ref<Component>(c.get());
            return;
        }
        fail(site.tree, site.node,
             fmt::format("{}: unresolved reference {}: expected {} on {}, found none", site.label,
                         inQuotes(v.path), componentOfType(typeName.empty() ? v.check.name : typeName),
                         live->path(true)));
    }
    // Indexes are stored instead of pointers, so one tree can be built many times; materialize()
    // looks them up among the entities and components of each build.
    v.node = node;
    if (isEntity) {
        v.form = Form::Node;
    } else {
        v.form = Form::Component;
        v.component = pickComponent(tree, node, typeName, v.check, v.path, site);
    }
}

void Loader::resolveBinding(BindingDesc& b, Tree& tree, const RefContext& ctx, const Site& site) {
    const auto [entityPath, typeName] = splitComponentPath(b.target.path);
    auto bad = [&](std::string_view what) {
        fail(site.tree, site.node, site.label + ": " + std::string(what));
    };
    EntityRef live;
    const int node = findEntity(tree, entityPath, ctx, site, &live);

    // The target: the named type, or else the first component that has the operation.
    std::optional<OpRef> op;
    // Holds the type of the component looked at last. If a type was named and this is still empty
    // after the search, the entity has no such component; that is how the two errors below are
    // told apart.
    std::string targetType;
    if (node == -2) {
        for (const auto& c : live->components()) {
            if (!typeName.empty() && c->typeName() != typeName) continue;
            targetType = c->typeName();
            op = findOperation(*c, b.op);
            // With a named type the search ends at that component whether or not it has the
            // operation. Without one it goes on until a component has it.
            if (op || !typeName.empty()) {
                b.target.form = Form::External;
                b.target.plain = Ref<Component>(c.get());
                break;
            }
        }
    } else {
        const auto& comps = tree.nodes[size_t(node)].components;
        for (size_t i = 0; i < comps.size(); ++i) {
            if (!typeName.empty() && comps[i].typeName() != typeName) continue;
            targetType = comps[i].typeName();
            op = findOperation(scratch_.of(*comps[i].factory), b.op);
            if (op || !typeName.empty()) {
                b.target.form = Form::Component;
                b.target.node = node;
                b.target.component = int(i);
                break;
            }
        }
    }
    if (!typeName.empty() && targetType.empty()) {
        bad(fmt::format("unresolved reference {}: expected {} on that entity, found none",
                        inQuotes(b.target.path), componentOfType(typeName)));
    }
    if (!op) {
        bad(typeName.empty()
                ? fmt::format("expected a component with an operation {} on {}, found none", inQuotes(b.op),
                              inQuotes(b.target.path))
                : fmt::format("expected an operation of {}, found {}", typeName, inQuotes(b.op)));
    }
    const std::string opName = fmt::format("{}.{}", targetType, b.op);
    if (op->params.size() > 1) {
        bad(fmt::format("{} takes {} arguments, and a binding passes at most one", opName,
                        op->params.size()));
    }
    // A binding without "arg" is accepted even if the operation takes a parameter; b.arg then
    // stays empty.
    if (!b.rawArg) return;
    if (op->params.empty())
        bad(fmt::format("arg: expected no argument, since {} takes none, found {}", opName,
                        shown(*b.rawArg)));
    const Kind kind = op->params[0];
    if (kind != Kind::Bool && kind != Kind::Int && kind != Kind::Float && kind != Kind::String &&
        kind != Kind::Entity && kind != Kind::Component) {
        bad(fmt::format("{} takes {}, which a binding cannot pass", opName, kindName(kind)));
    }
    const Site argSite = site.sub("arg");
    // The operation's parameter now supplies the kind and the type check that were unknown when
    // the file was read.
    ValueDesc arg = readValue(*b.rawArg, kind, Kind::None, op->paramTypes[0], {}, argSite);
    // Only a finished value can be tried against the parameter's own test. Entity and component
    // paths are still pending here and are checked while they are resolved below.
    if (arg.form == Form::Plain && !op->paramAccepts.empty() && !op->paramAccepts[0](arg.plain)) {
        bad(fmt::format("arg: {} takes {}, found {}", opName, op->paramExpected[0](), shown(*b.rawArg)));
    }
    // The argument's paths start from the same place and obey the same limits as the target's.
    resolveValue(arg, tree, ctx, argSite);
    b.arg = std::move(arg);
}

}  // namespace cf::scene
