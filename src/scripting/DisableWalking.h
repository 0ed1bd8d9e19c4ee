#pragma once
// Stops a walking cutscene character in an idle pose when the path mover carrying him reaches this volume.
#include "platform/component.h"

class DisableWalking : public cf::Behaviour {
  public:
    CF_COMPONENT(DisableWalking);

    void describe(cf::Describer& d) override;
    void onTriggerEnter(cf::Collider& other) override;
};
