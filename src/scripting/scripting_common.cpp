/*
 * Finds a body's player component or tagged ancestor and sets animation flags, with null or a log
 * line when the thing sought is absent.
 */
#include "scripting/scripting_common.h"

#include "framework/FPSPlayer.h"
#include "platform/log.h"

namespace scripting {

FPSPlayer* playerBody(const cf::Collider& other) {
    return other.entity().get<FPSPlayer>();
}

cf::Entity* taggedAncestor(cf::Entity& e, std::string_view tag) {
    // Begins at `e` itself, so its own tag wins over the same tag higher up.
    for (cf::Entity* at = &e; at; at = at->parent()) {
        if (at->tag() == tag) return at;
    }
    return nullptr;
}

void setAnimBool(const cf::Entity* e, const std::string& parameter, bool value, std::string_view who) {
    if (!e) return;
    if (cf::AnimationController* anim = animatorOf(e)) {
        anim->setBool(parameter, value);
    } else {
        cf::logf("{}: {} has no AnimationController; \"{}\" is not set", who, e->path(), parameter);
    }
}

}  // namespace scripting
