#pragma once
// Keeps its entity turned towards a target, world up as up, and switches an environment group on when it
// is created.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"

class SimpleLookAtScript : public cf::Behaviour {
  public:
    CF_COMPONENT(SimpleLookAtScript);

    cf::EntityRef newTarget;
    cf::EntityRef fullEnv;

    void describe(cf::Describer& d) override;
    void awake() override;
    void update() override;
};
