#pragma once
// NPC hit points. Reaching 0 kills the NPC: the framework's clean-up, the death event `onDie`, the death
// rules of the game, then the fall (AI off, sequences stopped, the hit's push) and, later, the body's
// removal.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <glm/glm.hpp>

#include "platform/component.h"
#include "platform/describe.h"
#include "platform/handle.h"
#include "platform/sequence.h"
#include "platform/value.h"

namespace cf {
class RigidBody;
}  // namespace cf
class AI;

class CharacterDamage : public cf::Behaviour {
  public:
    CF_COMPONENT(CharacterDamage);

    float hitPoints = 100;
    cf::Bindings onDie;  // death event bound in scene data (survival wave counting)

    // The framework's own working.
    cf::Asset dieSnd{"clip", ""};
    cf::EntityRef minimapMarker;    // optional: hidden at 0 hit points
    cf::EntityRef objectiveMarker;  // optional: hidden when the NPC has died
    float ragdollForce = 6.0f;      // push given to the body along the killing hit
    float bodyRemovalTime = 10.0f;  // seconds the body stays; below 0 it stays for good

    void describe(cf::Describer& d) override;
    void ApplyDamage(float damage, glm::vec3 attackDir, glm::vec3 attackerPos, cf::EntityRef attacker,
                     bool isPlayer, bool isExplosion, cf::Ref<cf::RigidBody> hitBody, float bodyForce);
    // The death at 0 hit points, run once.
    void Die();
    // Undoes a death for an NPC that is used again (survival's next cycle): alive with these hit points,
    // its AI awake and enrolled, its body no longer pending removal. A living NPC only gets the hit points.
    void RestoreLife(float hitPoints);

    bool dead() const { return dead_; }
    AI* ai() const;

  private:
    void fall();
    cf::Seq removeBody(float seconds);

    bool dead_ = false;
    glm::vec3 lastDir_{0.0f};
    cf::Ref<cf::RigidBody> lastBody_;
    float lastForce_ = 0;
};
