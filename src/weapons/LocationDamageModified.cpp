#include "weapons/LocationDamageModified.h"

#include "framework/AI.h"
#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(LocationDamageModified);

void LocationDamageModified::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("AIComponent", AIComponent);
    d("isHeadShot", isHeadShot);
    d("myTransform", myTransform);
    d.op("ApplyDamage", &LocationDamageModified::ApplyDamage);
}

void LocationDamageModified::onEnable() {
    // BODY: LocationDamageModified::onEnable
}

void LocationDamageModified::onCollisionEnter(const cf::Collision& /*collision*/) {
    // BODY: LocationDamageModified::onCollisionEnter
}

void LocationDamageModified::ApplyDamage(float /*damage*/, glm::vec3 /*attackDir*/, glm::vec3 /*attackerPos*/,
                                         cf::EntityRef /*attacker*/, bool /*isPlayer*/,
                                         bool /*isExplosion*/) {
    // BODY: LocationDamageModified::ApplyDamage
}
