#include "framework/ExplosiveObject.h"

#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(ExplosiveObject);

void ExplosiveObject::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("isAntiAirTerrot", isAntiAirTerrot);
    d("healthFiller", healthFiller);
    d("destructiveObj", destructiveObj);
    d("hitPoints", hitPoints);
    d("damageDelay", damageDelay);
    d("blastRadius", blastRadius);
    d("explosionDamage", explosionDamage);
    d("detonated", detonated);
    d.op("ApplyDamage", &ExplosiveObject::ApplyDamage);
    d.op("Detonate", &ExplosiveObject::Detonate);
}

void ExplosiveObject::start() {
    // BODY: ExplosiveObject::start
}

void ExplosiveObject::ApplyDamage(float /*damage*/) {
    // BODY: ExplosiveObject::ApplyDamage
}

cf::Seq ExplosiveObject::Detonate() {
    // BODY: ExplosiveObject::Detonate
    co_return;
}
