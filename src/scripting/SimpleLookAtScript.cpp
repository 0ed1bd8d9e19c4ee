#include "scripting/SimpleLookAtScript.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>

#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "scripting/scripting_common.h"

CF_REGISTER_COMPONENT(SimpleLookAtScript);

void SimpleLookAtScript::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("newTarget", newTarget);
    d("fullEnv", fullEnv);
}

void SimpleLookAtScript::awake() {
    scripting::setActive(fullEnv, true);
}

void SimpleLookAtScript::update() {
    cf::Entity* target = newTarget.get();
    if (!target) return;
    cf::Entity& e = entity();
    const glm::vec3 to = target->position() - e.position();
    const float length = glm::length(to);
    // A target on the entity itself, or straight above or below it, gives no direction that world up can
    // turn towards: the entity keeps its rotation rather than taking one of NaN.
    if (!std::isfinite(length) || length < 1e-5f) return;
    const glm::vec3 dir = to / length;
    if (std::abs(dir.y) > 1.0f - 1e-6f) return;
    e.lookAt(target->position());
}
