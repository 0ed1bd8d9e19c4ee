#pragma once
// A destructible object that explodes once at 0 hit points; turrets show a health bar, leave a wreck and
// count as a killed enemy. Thrown grenades and planted bombs are explosive objects with a fuse.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <vector>

#include "platform/component.h"
#include "platform/describe.h"
#include "platform/handle.h"
#include "platform/sequence.h"
#include "platform/ui.h"
#include "platform/value.h"

class ExplosiveObject : public cf::Behaviour {
  public:
    CF_COMPONENT(ExplosiveObject);

    bool isAntiAirTerrot = false;     // a turret
    cf::Ref<cf::Image> healthFiller;  // turret health bar fill; its grandparent is the bar's canvas
    cf::EntityRef destructiveObj;     // the wreck shown at the turret's place

    // The framework's own working.
    float hitPoints = 100;
    float damageDelay = 0.2f;  // seconds between 0 hit points and the blast (a fuse's length)
    float blastRadius = 5;
    float explosionDamage = 200;      // at the centre, falling off to nothing at the radius
    float blastForce = 12;            // push given to loose bodies in the radius
    bool detonated = false;           // an object explodes once
    bool detonateOnStart = false;     // a fuse: thrown grenades and planted bombs go off by themselves
    cf::TemplateRef explosionEffect;  // created at the blast
    cf::Asset explosionSnd{"clip", ""};
    std::vector<cf::EntityRef> renderers;  // a turret's visible parts, hidden at the blast
    cf::Bindings onDetonate;               // scene events of the blast (after the game's own steps)

    void describe(cf::Describer& d) override;

    void start() override;
    void ApplyDamage(float damage);
    cf::Seq Detonate();

  private:
    void blast();
    float initialHitPoints();
    float initialHitPoints_ = -1;  // not taken yet
    bool fuseLit_ = false;         // a Detonate is under way
};
