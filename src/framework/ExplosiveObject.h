#pragma once
// A destructible object that explodes once at 0 hit points; turrets show a health bar, leave a wreck and
// count as a killed enemy.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"
#include "platform/ui.h"

class ExplosiveObject : public cf::Behaviour {
  public:
    CF_COMPONENT(ExplosiveObject);

    bool isAntiAirTerrot = false;     // a turret
    cf::Ref<cf::Image> healthFiller;  // turret health bar fill; its grandparent is the bar's canvas
    cf::EntityRef destructiveObj;     // the wreck shown at the turret's place

    // The framework's own working.
    float hitPoints = 100;
    float damageDelay = 0.2f;  // seconds between 0 hit points and the blast
    float blastRadius = 5;
    float explosionDamage = 200;
    bool detonated = false;  // an object explodes once

    void describe(cf::Describer& d) override;

    void start() override;
    void ApplyDamage(float damage);
    cf::Seq Detonate();
};
