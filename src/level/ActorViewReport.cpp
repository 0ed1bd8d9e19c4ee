// The game's answer to a viewer's question "how does this character stand": read from its AI and its hit
// points, never written.
#include <algorithm>

#include "framework/AI.h"
#include "framework/CharacterDamage.h"
#include "platform/actor_view.h"
#include "platform/entity.h"

namespace {

bool fill(const cf::Entity& e, cf::ActorView& v) {
    const AI* ai = e.get<AI>();
    const CharacterDamage* damage = e.get<CharacterDamage>();
    if (!ai && !damage) return false;
    if (ai) {
        v.faction = ai->factionNum;
        v.fighting = ai->enabled() && ai->target.get() != nullptr;
        v.shots = uint64_t(std::max(0L, ai->shotsFired));
    }
    if (damage) {
        v.dead = damage->dead();
        v.health = damage->hitPoints;
    }
    return true;
}

const bool kRegistered = (cf::setActorViewProbe(fill), true);

}  // namespace
