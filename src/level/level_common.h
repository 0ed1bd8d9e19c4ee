#pragma once
// Small rules the level scripts (the gameplay controller and the level handler) share, kept in one place
// so that the controller's concerns and the handler's cannot drift apart.
#include "core/LevelRules.h"
#include "platform/entity.h"
#include "platform/handle.h"

namespace level {

// Scene fields of the level scripts are optional: an element the scene left out is skipped, not an error.
inline void setActive(const cf::EntityRef& ref, bool on) {
    if (cf::Entity* e = ref.get()) e->setActive(on);
}

// The rain levels: their first frame starts the rain, and pause, resume and the outcome stop or restart
// its sounds.
inline bool isRainLevel(int n) {
    return LevelRules::oneOf(n, LevelRules::kRain);
}

}  // namespace level
