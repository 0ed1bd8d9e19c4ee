#pragma once
// Aiming and zoom of the drawn weapon; the inventory hands it each weapon it draws. It eases the weapon
// back into place after a switch lowered it, and narrows the camera's view while aiming.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <glm/glm.hpp>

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

    // The framework's own working.
    cf::EntityRef mainCamera;  // carries the cf::Camera whose view narrows; found when not set
    float defaultFov = 60.0f;
    float settleSpeed = 10.0f;  // how fast the weapon returns to its place, per second

    void describe(cf::Describer& d) override;

    void update() override;
};
