#pragma once
// On a weapon model: briefly shows one of four authored parts, from the model's animation events.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"

class WeaponBehaiourExtension : public cf::Behaviour {
  public:
    CF_COMPONENT(WeaponBehaiourExtension);

    cf::EntityRef upperLeft;
    cf::EntityRef upperRight;
    cf::EntityRef lowerLeft;
    cf::EntityRef lowerRight;

    void describe(cf::Describer& d) override;
    // 1 upper right, 2 lower right, 3 upper left, 4 lower left, for 0.1 s; any other value nothing.
    void EnableMeshRenderer(int temp);
};
