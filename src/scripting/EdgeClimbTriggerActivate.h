#pragma once
// Arms a disabled edge-climb volume when any body enters this one.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/physics.h"

class EdgeClimbTriggerActivate : public cf::Behaviour {
  public:
    CF_COMPONENT(EdgeClimbTriggerActivate);

    cf::Ref<cf::BoxCollider> triggerToActivate;

    void describe(cf::Describer& d) override;
    void onTriggerEnter(cf::Collider& other) override;
};
