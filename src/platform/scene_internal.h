#pragma once
// Inside the scene loader: a scene or template file read and checked into a tree of plain data, which can
// then be built any number of times without anything left to fail.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/describe.h"
#include "platform/json_read.h"
#include "platform/registry.h"
#include "platform/scene_loader.h"

namespace cf::scene {

using cf::Json;

enum class Form : uint8_t {
    Plain,      // a ready value (also "none")
    Template,   // held weakly: templates may refer to each other, even to themselves
    Node,       // an entity of the tree being built
    Component,  // a component of the tree being built
    External,   // a live entity or component of the running scene (run-time overrides)
    List,
    PendingEntity,     // a path, until the whole file is read
    PendingComponent,  // a path with an optional "#Type"
};

struct ValueDesc {
    Form form = Form::Plain;
    Value plain;
    std::weak_ptr<const Template> tmpl;
    int node = -1;
    int component = -1;
    std::string path;  // pending forms
    TypeCheck check;   // pending components: what the field or parameter takes
    std::vector<ValueDesc> items;

    bool hasReferences() const;  // anything that must wait for every entity and component to exist
};

// Where the paths written in one field resolve.
enum class Absolute : uint8_t {
    Tree,       // "/A/B" names an entity of the scene being read
    Forbidden,  // inside a template file: only relative paths
    Live,       // run-time overrides: "/A/B" names an entity of the running scene
};
struct RefContext {
    int holder = -1;    // relative paths start at this entity; -1: at the scene's roots
    int boundary = -1;  // ".." may not climb above this entity (the template's root); -1: no bound
    Absolute absolute = Absolute::Tree;
};

struct BindingDesc {
    ValueDesc target;
    std::string op;
    std::optional<Json> rawArg;  // converted once the target's operation, and so its parameter, is known
    std::optional<ValueDesc> arg;
};

struct FieldDesc {
    std::string name;
    Kind kind = Kind::None;
    ValueDesc value;
    std::vector<BindingDesc> bindings;  // Kind::Bindings
    RefContext context;
    bool resolved = true;
};

struct ComponentDesc {
    const ComponentFactory* factory = nullptr;
    std::vector<FieldDesc> fields;  // in file order

    std::string_view typeName() const { return factory->type->name; }
};

struct NodeDesc {
    std::string name;
    std::string tag = "Untagged";
    bool active = true;
    bool keepAcrossLoads = false;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    int parent = -1;
    std::vector<int> children;
    std::vector<ComponentDesc> components;
};

// Nodes in scene order (every parent before its children, children in their order).
struct Tree {
    std::vector<NodeDesc> nodes;

    std::vector<int> roots() const;
    // Copies another tree (a template's) under `parent` (-1: as a root); returns the copy's first node.
    int splice(const Tree& other, int parent);
    // "/Root/Child", with "[k]" for a k-th sibling of the same name.
    std::string path(int node) const;
};

// A component type's fields, learnt once from its description: each field's kind and converters with its
// place as an offset into the component, and a name index. Loading then sets a field of an instance by a
// hash lookup instead of describing every instance again and searching a list. A type whose description
// reaches outside the component (so that the offset differs between instances) is not tabled: its
// instances are described one by one, as before.
struct FieldTable {
    struct Entry {
        std::string name;
        FieldRef ref;  // target: null
        std::ptrdiff_t offset = 0;
    };
    std::vector<Entry> fields;  // in describe order
    std::unordered_map<std::string_view, size_t> byName;
    bool byOffset = true;

    const Entry* find(std::string_view name) const;
    static FieldRef bind(const Entry& e, Component& c) {
        FieldRef r = e.ref;
        r.target = reinterpret_cast<char*>(&c) + e.offset;
        return r;
    }
    // The table of a factory's type, built on first use and kept for the process.
    static const FieldTable& of(const ComponentFactory& factory);
};

// One scratch instance per component type, never attached: what a type's fields and operations are, and
// whether a value fits a field, are learnt from it.
class Scratch {
  public:
    Component& of(const ComponentFactory& factory);

  private:
    std::map<const ComponentType*, std::unique_ptr<Component>> byType_;
};

class JsonTemplate final : public Template {
  public:
    JsonTemplate(std::string name, std::weak_ptr<const ContentCatalog> content)
        : name_(std::move(name)), content_(std::move(content)) {}
    const std::string& templateName() const override { return name_; }
    Entity* build(Engine& engine, Entity* parent) const override;

    Tree tree;  // one root, node 0
    bool loading = true;
    const std::weak_ptr<const ContentCatalog>& content() const { return content_; }

  private:
    std::string name_;
    std::weak_ptr<const ContentCatalog> content_;
};

// The value a desc stands for, given the entities and components built for its tree.
Value materialize(const ValueDesc& v, const std::vector<Entity*>& entities,
                  const std::vector<std::vector<Component*>>& components);

// Creates the tree's entities and components (unspawned), sets the plain fields, then references and
// bindings. Roots go under `parent` when one is given.
void buildTree(Engine& engine, const Tree& tree, Entity* parent, std::vector<Entity*>& roots);

// Thrown inside the loader only; prepare() and the public functions turn it into their error text.
struct LoadError {
    std::string message;
};

// Reads one file (or one set of run-time overrides) into a tree. Throws LoadError.
class Loader {
  public:
    Loader(const ContentCatalog& content, Scratch& scratch, std::string fileLabel, int templateDepth = 0);

    void readScene(const Json& doc, Tree& tree);
    void readTemplate(const Json& doc, Tree& tree);
    // Run-time overrides onto a copy of a template's tree; absolute paths name the running scene.
    void readOverrides(const Json& overrides, Tree& tree, const std::string& templateName);
    // Resolves every path read so far and checks bindings against the operations they name.
    void resolve(Tree& tree);

    // Cached template load, shared by template fields, template entities and loadTemplate().
    std::shared_ptr<scene::JsonTemplate> loadTemplate(std::string_view name, bool forInstance);

    [[noreturn]] void fail(const Tree& tree, int node, std::string_view what) const;
    [[noreturn]] void failFile(std::string_view what) const;

  private:
    struct Site;
    int readEntity(const Json& j, Tree& tree, int parent, const std::string& placeholder, Absolute absolute,
                   int boundary, int depth);
    void readTransform(const Json& j, Tree& tree, int node);
    void readComponent(const Json& j, Tree& tree, int node, size_t index, RefContext context);
    void readOverrideList(const Json& list, Tree& tree, int instanceRoot, Absolute absolute,
                          const std::string& templateName);
    void readFields(const Json& fields, Tree& tree, int node, ComponentDesc& desc, RefContext context,
                    const std::string& label);
    FieldDesc readField(const Json& j, const FieldRef& ref, const std::string& name, Tree& tree, int node,
                        const std::string& label, RefContext context);
    ValueDesc readValue(const Json& j, Kind kind, Kind element, const TypeCheck& check,
                        std::string_view assetKind, const Site& site);
    void readBindings(const Json& j, FieldDesc& field, const Site& site);

    void resolveValue(ValueDesc& v, const Tree& tree, const RefContext& ctx, const Site& site);
    void resolveBinding(BindingDesc& b, Tree& tree, const RefContext& ctx, const Site& site);
    int findEntity(const Tree& tree, std::string_view path, const RefContext& ctx, const Site& site,
                   EntityRef* live);
    int pickComponent(const Tree& tree, int node, std::string_view typeName, const TypeCheck& check,
                      std::string_view path, const Site& site);

    const ContentCatalog& content_;
    Scratch& scratch_;
    std::string file_;
    int templateDepth_;
};

// Reads a whole file; parse errors come back as "file:line:column: ...". Throws LoadError.
Json readJsonFile(const std::filesystem::path& file, const std::string& label);
Json parseJsonText(const std::string& text, const std::string& label);

}  // namespace cf::scene
