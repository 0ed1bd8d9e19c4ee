#include "framework/FPSRigidBodyWalker.h"

#include "platform/describe.h"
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
}

void FPSRigidBodyWalker::fixedUpdate() {
    // BODY: FPSRigidBodyWalker::fixedUpdate
}

void FPSRigidBodyWalker::update() {
    // BODY: FPSRigidBodyWalker::update
}
