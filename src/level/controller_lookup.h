#pragma once
// The gameplay controller for a step that needs it, found before the step changes anything: null with one
// line naming the caller and what is left undone, so that the step can end with nothing half applied.
#include <string_view>

#include "level/Gameplay_Script_Handler.h"
#include "platform/entity.h"
#include "platform/log.h"

namespace level {

inline Gameplay_Script_Handler* controllerFor(const cf::Entity& caller, std::string_view undone) {
    Gameplay_Script_Handler* g = Gameplay_Script_Handler::gsh.get();
    if (!g) cf::logf("{}: no gameplay controller; {}", caller.path(), undone);
    return g;
}

}  // namespace level
