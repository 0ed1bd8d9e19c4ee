/*
 * Enables the referenced box collider on entry, without looking at which body came in; an empty
 * reference is skipped.
 */
#include "scripting/EdgeClimbTriggerActivate.h"

#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(EdgeClimbTriggerActivate);

void EdgeClimbTriggerActivate::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("triggerToActivate", triggerToActivate);
}

void EdgeClimbTriggerActivate::onTriggerEnter(cf::Collider&) {
    if (cf::BoxCollider* volume = triggerToActivate.get()) volume->setEnabled(true);
}
