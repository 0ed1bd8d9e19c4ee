#pragma once
// Stops a walking cutscene character in an idle pose when the path mover carrying him reaches this volume.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"

class DisableWalking : public cf::Behaviour {
  public:
    CF_COMPONENT(DisableWalking);

    void describe(cf::Describer& d) override;
    void onTriggerEnter(cf::Collider& other) override;
};
