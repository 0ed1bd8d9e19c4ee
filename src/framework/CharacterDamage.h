#pragma once
// NPC hit points. Reaching 0 kills the NPC: the death rules of the game run and `onDie` is raised.
#include <glm/glm.hpp>

#include "platform/component.h"
#include "platform/describe.h"
#include "platform/handle.h"

namespace cf {
class RigidBody;
}  // namespace cf

class CharacterDamage : public cf::Behaviour {
  public:
    CF_COMPONENT(CharacterDamage);

    float hitPoints = 100;
    cf::Bindings onDie;  // death event bound in scene data (survival wave counting)

    void describe(cf::Describer& d) override;
    void ApplyDamage(float damage, glm::vec3 attackDir, glm::vec3 attackerPos, cf::EntityRef attacker,
                     bool isPlayer, bool isExplosion, cf::Ref<cf::RigidBody> hitBody, float bodyForce);
    // The death at 0 hit points, run once.
    void Die();
};
