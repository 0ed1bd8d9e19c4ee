#pragma once
// A volume that completes the level when the player reaches it.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"

class LevelCompleteTriggerHandler : public cf::Behaviour {
  public:
    CF_COMPONENT(LevelCompleteTriggerHandler);

    void describe(cf::Describer& d) override;
    void onTriggerEnter(cf::Collider& other) override;
};
