#pragma once
// What the level scripts of this folder share: who a body entering a trigger volume is, and the optional
// scene references they switch.
#include <string>
#include <string_view>

#include "platform/animation.h"
#include "platform/entity.h"
#include "platform/handle.h"
#include "platform/path.h"
#include "platform/physics.h"

class FPSPlayer;

namespace scripting {

// Scene references of these scripts are optional: one the scene left out is skipped.
inline void setActive(const cf::EntityRef& ref, bool on) {
    if (cf::Entity* e = ref.get()) e->setActive(on);
}

// The player: the entering collider's own entity carries the player component.
FPSPlayer* playerBody(const cf::Collider& other);

// The nearest entity at or above `e` that carries `tag`. A tagged character nested in a rig (a player
// under the level's root, an NPC under its squad) still counts as itself, which the topmost root would not.
cf::Entity* taggedAncestor(cf::Entity& e, std::string_view tag);

// A body a path mover carries: the entering collider's own entity has one.
inline cf::PathMover* pathMovedBody(const cf::Collider& other) {
    return other.entity().get<cf::PathMover>();
}

inline cf::AnimationController* animatorOf(const cf::Entity* e) {
    return e ? e->get<cf::AnimationController>() : nullptr;
}

// Sets a boolean on the entity's animation controller; an entity without one is logged and skipped.
void setAnimBool(const cf::Entity* e, const std::string& parameter, bool value, std::string_view who);

}  // namespace scripting
