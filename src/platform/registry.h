#pragma once
// Component types by their scene-data name. A type registers once, in its own .cpp:
//
//   CF_REGISTER_COMPONENT(Gameplay_Script_Handler)
//
// and the class carries CF_COMPONENT(Gameplay_Script_Handler) so that its name is known everywhere. The
// data name is the class name unless the class says otherwise with CF_COMPONENT_NAMED(Class, "DataName"),
// so a class can be renamed in C++ while scene files keep the name they were written with; a data name
// that changed keeps working as an alias of the new one:
//
//   CF_REGISTER_ALIAS(Gameplay_Script_Handler, "OldName")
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
    bool game = false;  // registered by the game's own libraries (not by a test or tool of its own)
};

class ComponentRegistry {
  public:
    static ComponentRegistry& instance();
    void add(const ComponentType& type, std::unique_ptr<Component> (*create)(), bool game = false);
    // `alias` names the type registered as `dataName` (in whatever order the two register).
    void addAlias(std::string_view alias, std::string_view dataName);
    // By data name or alias.
    const ComponentFactory* find(std::string_view name) const;
    // The data name an alias stands for; any other name as it is.
    std::string_view dataName(std::string_view nameOrAlias) const;
    std::vector<std::string> names() const;  // data names, without aliases
    // The data names of the types the game's libraries register (the content check's list).
    std::vector<std::string> gameTypeNames() const;

  private:
    std::map<std::string, ComponentFactory, std::less<>> byName_;
    std::map<std::string, std::string, std::less<>> aliases_;  // alias -> data name
};

struct AutoAlias {
    AutoAlias(std::string_view alias, std::string_view dataName) {
        ComponentRegistry::instance().addAlias(alias, dataName);
    }
};

template <class T>
struct AutoRegister {
    explicit AutoRegister(bool game) {
        ComponentRegistry::instance().add(
            componentTypeOf<T>(), []() -> std::unique_ptr<Component> { return std::make_unique<T>(); }, game);
    }
};

// The game's libraries are built with CINDER_GAME_TYPES, so what they register is known as the game's.
#ifdef CINDER_GAME_TYPES
#define CF_REGISTERED_BY_GAME true
#else
#define CF_REGISTERED_BY_GAME false
#endif

#define CF_REGISTER_COMPONENT(Type)                              \
    static const ::cf::AutoRegister<Type> cf_registered_##Type { \
        CF_REGISTERED_BY_GAME                                    \
    }

// An older data name of a registered type, so scene files that use it still load.
#define CF_REGISTER_ALIAS(Type, oldName)                                       \
    static const ::cf::AutoAlias CF_ALIAS_NAME(cf_alias_##Type##_, __LINE__) { \
        oldName, Type::kTypeName                                               \
    }
#define CF_ALIAS_NAME(prefix, line) CF_ALIAS_NAME_(prefix, line)
#define CF_ALIAS_NAME_(prefix, line) prefix##line

}  // namespace cf
