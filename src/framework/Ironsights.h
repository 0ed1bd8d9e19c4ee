#pragma once
// Aiming and zoom of the drawn weapon; PlayerWeapons hands it each weapon it draws.
#include "platform/component.h"
#include "platform/handle.h"

class WeaponBehavior;

class Ironsights : public cf::Behaviour {
  public:
    CF_COMPONENT(Ironsights);

    cf::EntityRef gunObj;
    cf::EntityRef gun;
    cf::Ref<WeaponBehavior> WeaponBehaviorComponent;
    float switchMove = 0;  // lowering offset during a switch
    bool reloading = false;

    void describe(cf::Describer& d) override;

    void update() override;
};
