/*
 * Sets "setIdle" on the entity whose collider entered, once pathMovedBody() accepts it; the path
 * mover itself is not paused here.
 */
#include "scripting/DisableWalking.h"

#include "platform/describe.h"
#include "platform/registry.h"
#include "scripting/scripting_common.h"

CF_REGISTER_COMPONENT(DisableWalking);

void DisableWalking::describe(cf::Describer& d) {
    Behaviour::describe(d);
}

void DisableWalking::onTriggerEnter(cf::Collider& other) {
    if (!scripting::pathMovedBody(other)) return;
    scripting::setAnimBool(&other.entity(), "setIdle", true, entity().path());
}
