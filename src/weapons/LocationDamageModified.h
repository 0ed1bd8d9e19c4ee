#pragma once
// On each collider of an NPC's body: relays a weapon hit on that part to the NPC's hit points (every part
// counts the same), and stops living NPCs from bumping into the parts of dead ones.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <glm/glm.hpp>

#include "platform/component.h"
#include "platform/handle.h"

class AI;

class LocationDamageModified : public cf::Behaviour {
  public:
    CF_COMPONENT(LocationDamageModified);

    cf::Ref<AI> AIComponent;  // the NPC this part belongs to
    bool isHeadShot = false;
    cf::EntityRef myTransform;  // taken each time it becomes enabled

    void describe(cf::Describer& d) override;

    void onEnable() override;
    void onCollisionEnter(const cf::Collision& collision) override;
    void ApplyDamage(float damage, glm::vec3 attackDir, glm::vec3 attackerPos, cf::EntityRef attacker,
                     bool isPlayer, bool isExplosion);
};
