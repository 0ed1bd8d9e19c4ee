#include "framework/CharacterDamage.h"

#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(CharacterDamage);

void CharacterDamage::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("hitPoints", hitPoints);
    d("onDie", onDie);
    d.op("Die", &CharacterDamage::Die);
}

void CharacterDamage::ApplyDamage(float /*damage*/, glm::vec3 /*attackDir*/, glm::vec3 /*attackerPos*/,
                                  cf::EntityRef /*attacker*/, bool /*isPlayer*/, bool /*isExplosion*/,
                                  cf::Ref<cf::RigidBody> /*hitBody*/, float /*bodyForce*/) {
    // BODY: CharacterDamage::ApplyDamage
}

void CharacterDamage::Die() {
    // BODY: CharacterDamage::Die
}
