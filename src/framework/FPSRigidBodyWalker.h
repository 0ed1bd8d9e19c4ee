#pragma once
// Player locomotion: walking, sprinting, crouching, jumping, and the forward input the drop reads.
#include "platform/component.h"

class FPSRigidBodyWalker : public cf::Behaviour {
  public:
    CF_COMPONENT(FPSRigidBodyWalker);

    bool grounded = false;
    bool holdingObject = false;
    bool sprintActive = false;
    bool hideWeapon = false;  // e.g. while climbing
    float inputY = 0;         // forward input

    // The framework's own working.
    float inputX = 0;     // sideways input
    bool canRun = false;  // running now (switch animations read it)

    void describe(cf::Describer& d) override;

    void fixedUpdate() override;
    void update() override;
};
