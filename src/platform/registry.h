#pragma once
// Component types by their scene-data name. A type registers once, in its own .cpp:
//
//   CF_REGISTER_COMPONENT(Gameplay_Script_Handler)
//
// and the class carries CF_COMPONENT(Gameplay_Script_Handler) so that its name is known everywhere.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"

namespace cf {

struct ComponentFactory {
    const ComponentType* type = nullptr;
    std::unique_ptr<Component> (*create)() = nullptr;
};

class ComponentRegistry {
public:
    static ComponentRegistry& instance();
    void add(const ComponentType& type, std::unique_ptr<Component> (*create)());
    const ComponentFactory* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, ComponentFactory, std::less<>> byName_;
};

template <class T>
struct AutoRegister {
    AutoRegister() {
        ComponentRegistry::instance().add(componentTypeOf<T>(),
                                          []() -> std::unique_ptr<Component> { return std::make_unique<T>(); });
    }
};

#define CF_REGISTER_COMPONENT(Type) \
    static const ::cf::AutoRegister<Type> cf_registered_##Type {}

}  // namespace cf
