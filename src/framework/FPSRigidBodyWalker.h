#pragma once
// Player locomotion: walking, sprinting, crouching, jumping, and the forward input the drop reads.
// Moves the player's rigid body on the physics engine; without a body (or a world) it moves the entity.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <glm/glm.hpp>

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
    float walkSpeed = 4.0f;
    float sprintSpeed = 7.0f;
    float crouchSpeedFactor = 0.5f;
    float jumpSpeed = 5.0f;
    float groundCheckHeight = 1.0f;  // the ground ray starts this far above the feet (the entity origin)
    float groundCheckDistance = 1.15f;
    bool crouched = false;

    void describe(cf::Describer& d) override;

    void fixedUpdate() override;
    void update() override;
    // Death: no more movement input, no sprint.
    void stopMoving();

  private:
    bool wantJump_ = false;
    bool stopped_ = false;
};
