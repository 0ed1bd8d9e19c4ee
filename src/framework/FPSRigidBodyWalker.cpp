/*
 * Turns the player's input into movement of the body. update reads the input each frame and stores
 * the direction, sprint, crouch and any jump request; fixedUpdate checks the ground and applies
 * them. With a simulated rigid body it sets the velocity, otherwise it moves the entity directly.
 * Ground contact found in one fixed step decides whether later updates accept a jump or sprint.
 */
#include "framework/FPSRigidBodyWalker.h"

#include <algorithm>
#include <cmath>

#include "framework/FPSPlayer.h"
#include "framework/PlayerInput.h"
#include "framework/WeaponInventory.h"
#include "framework/combat.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(FPSRigidBodyWalker);

void FPSRigidBodyWalker::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("grounded", grounded);
    d("holdingObject", holdingObject);
    d("sprintActive", sprintActive);
    d("hideWeapon", hideWeapon);
    d("inputY", inputY);
    d("inputX", inputX);
    d("canRun", canRun);
    d("walkSpeed", walkSpeed);
    d("sprintSpeed", sprintSpeed);
    d("crouchSpeedFactor", crouchSpeedFactor);
    d("jumpSpeed", jumpSpeed);
    d("groundCheckHeight", groundCheckHeight);
    d("groundCheckDistance", groundCheckDistance);
    d("crouched", crouched);
    d.op("stopMoving", &FPSRigidBodyWalker::stopMoving);
}

void FPSRigidBodyWalker::stopMoving() {
    // A latch: update tests it first, so held keys cannot bring the movement back in the next
    // frame.
    stopped_ = true;
    inputX = inputY = 0;
    wantJump_ = false;
    sprintActive = canRun = false;
}

void FPSRigidBodyWalker::update() {
    FPSPlayer* player = entity().get<FPSPlayer>();
    const PlayerInput* in = entity().get<PlayerInput>();
    const bool alive = player && !player->dead() && player->hitPoints >= 1;
    if (stopped_ || !alive || !in) {
        inputX = inputY = 0;
        sprintActive = canRun = false;
        return;
    }
    inputX = std::clamp(in->moveX, -1.0f, 1.0f);
    inputY = std::clamp(in->moveY, -1.0f, 1.0f);
    crouched = in->crouchHold;
    // The press is remembered because a frame may pass without a fixed step, and the input would
    // be gone by the next one.
    if (in->jumpPress && grounded) wantJump_ = true;

    const bool sprintNow = grounded && in->sprintHold && inputY > 0 && !crouched && !player->zoomed;
    // Only a change is stamped; writing the time in every frame would keep restarting the weapons'
    // timing.
    if (sprintNow != sprintActive) {
        sprintActive = sprintNow;
        // The weapons lower and raise with a sprint change; they time it from here.
        if (WeaponInventory* pw = player->weapons()) pw->sprintSwitchTime = float(cf::time().time);
    }
    canRun = sprintActive;
}

void FPSRigidBodyWalker::fixedUpdate() {
    cf::Entity& e = entity();
    const glm::vec3 feet = e.position();
    auto* body = e.get<cf::RigidBody>();
    const bool simulated = body && body->inWorld() && !body->isKinematic && cf::physicsWorld();
    if (simulated) {
        // The ray starts above the feet, so it reaches groundCheckDistance minus groundCheckHeight
        // below them. A height of 0.5 and a distance of 0.6 would accept ground up to 0.1 below
        // the feet.
        const glm::vec3 from = feet + glm::vec3(0, groundCheckHeight, 0);
        grounded = framework::castRay(from, glm::vec3(0, -1, 0), groundCheckDistance, {&e}).has_value();
    } else {
        grounded = true;  // no simulation: the entity moves on its own plane
    }

    float speed = sprintActive ? sprintSpeed : walkSpeed;
    if (crouched) speed *= crouchSpeedFactor;
    glm::vec3 forward = e.forward();
    forward.y = 0;
    // Facing straight up or down leaves nothing after flattening, so the world's z axis stands in
    // for a zero vector that cannot be normalized.
    forward = glm::length(forward) > 1e-5f ? glm::normalize(forward) : glm::vec3(0, 0, 1);
    const glm::vec3 right(forward.z, 0, -forward.x);
    glm::vec3 move = forward * inputY + right * inputX;
    // Forward and sideways together give a length of about 1.41, which is cut to 1 so diagonals
    // are no faster; a half-pushed stick keeps its smaller length.
    if (glm::length(move) > 1.0f) move = glm::normalize(move);
    const glm::vec3 velocity = move * speed;

    if (simulated) {
        glm::vec3 v = body->velocity;
        // Only x and z are replaced, so falling and rising carry on; a jump alone overwrites y.
        v.x = velocity.x;
        v.z = velocity.z;
        if (wantJump_ && grounded) v.y = jumpSpeed;
        body->velocity = v;
    } else {
        e.translate(velocity * float(cf::time().deltaTime));
    }
    // Dropped after every step, so a jump that could not be used does not fire later on landing.
    wantJump_ = false;
}
