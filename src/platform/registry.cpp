#include "platform/registry.h"

#include "platform/log.h"
#include "platform/pool.h"

namespace cf {

void* Component::operator new(std::size_t size) { return poolAllocate(size); }
void Component::operator delete(void* p, std::size_t size) noexcept { poolFree(p, size); }

ComponentRegistry& ComponentRegistry::instance() {
    static ComponentRegistry registry;  // built on first use: registrations run during static start-up
    return registry;
}

void ComponentRegistry::add(const ComponentType& type, std::unique_ptr<Component> (*create)()) {
    auto [it, inserted] = byName_.emplace(type.name, ComponentFactory{&type, create});
    if (!inserted && it->second.type != &type) logf("error: two component types are named {}", type.name);
}

const ComponentFactory* ComponentRegistry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::names() const {
    std::vector<std::string> out;
    for (auto& [name, f] : byName_) out.push_back(name);
    return out;
}

}  // namespace cf
