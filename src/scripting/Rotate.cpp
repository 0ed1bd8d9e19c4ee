#include "scripting/Rotate.h"

#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(Rotate);

void Rotate::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("rot", rot);
    d("speed", speed);
    d("stopped", stopped);
    d.op("StopRotation", &Rotate::StopRotation);
}

void Rotate::fixedUpdate() {
    if (stopped) return;
    const glm::vec3 degrees = rot * speed * float(cf::time().deltaTime);
    cf::Entity& e = entity();
    // About the entity's own axes: the turn is applied after its present rotation.
    e.setLocalRotation(e.localRotation() * cf::quatFromEuler(degrees));
}

void Rotate::StopRotation() {
    stopped = true;
}
