#pragma once
// A volume that completes the level when the player reaches it.
#include "platform/component.h"

class LevelCompleteTriggerHandler : public cf::Behaviour {
  public:
    CF_COMPONENT(LevelCompleteTriggerHandler);

    void describe(cf::Describer& d) override;
    void onTriggerEnter(cf::Collider& other) override;
};
