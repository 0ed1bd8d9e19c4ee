/*
 * Maps scene-data names to the functions that create components, and draws component memory from
 * the pool. Static objects register types and aliases in no fixed order across source files, so an
 * alias is kept as text and resolved only at lookup.
 */
#include "platform/registry.h"

#include "platform/log.h"
#include "platform/pool.h"

namespace cf {

// Derived types inherit this pair, so make_unique in AutoRegister takes pool memory too.
void* Component::operator new(std::size_t size) {
    return poolAllocate(size);
}
void Component::operator delete(void* p, std::size_t size) noexcept {
    poolFree(p, size);
}

ComponentRegistry& ComponentRegistry::instance() {
    static ComponentRegistry registry;  // built on first use: registrations run during static start-up
    return registry;
}

// The first registration of a name stays; a repeat with the same type object is ignored silently.
void ComponentRegistry::add(const ComponentType& type, std::unique_ptr<Component> (*create)(), bool game) {
    auto [it, inserted] = byName_.emplace(type.name, ComponentFactory{&type, create, game});
    if (!inserted && it->second.type != &type) logf("error: two component types are named {}", type.name);
}

void ComponentRegistry::addAlias(std::string_view alias, std::string_view dataName) {
    if (alias == dataName) return;
    auto [it, inserted] = aliases_.emplace(std::string(alias), std::string(dataName));
    if (!inserted && it->second != dataName) {
        logf("error: {} is an alias of both {} and {}", alias, it->second, dataName);
    }
}

const ComponentFactory* ComponentRegistry::find(std::string_view name) const {
    auto it = byName_.find(dataName(name));
    return it == byName_.end() ? nullptr : &it->second;
}

// Follows a single alias step: with A to B and B to C, A gives B. The result may view the caller's
// text, so it must not outlive the argument.
std::string_view ComponentRegistry::dataName(std::string_view nameOrAlias) const {
    // A data name wins over an alias of the same spelling: a new type may take an old name back.
    if (byName_.find(nameOrAlias) != byName_.end()) return nameOrAlias;
    auto it = aliases_.find(nameOrAlias);
    return it == aliases_.end() ? nameOrAlias : std::string_view(it->second);
}

std::vector<std::string> ComponentRegistry::names() const {
    std::vector<std::string> out;
    for (auto& [name, f] : byName_) out.push_back(name);
    return out;
}

std::vector<std::string> ComponentRegistry::gameTypeNames() const {
    std::vector<std::string> out;
    for (auto& [name, f] : byName_)
        if (f.game) out.push_back(name);
    return out;
}

}  // namespace cf
