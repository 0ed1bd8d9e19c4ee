#pragma once
// The level panel's own script: the native-ad panel is hidden whenever the panel opens.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"

class LevelSelection : public cf::Behaviour {
  public:
    CF_COMPONENT(LevelSelection);

    cf::EntityRef nativeAdObject;

    void describe(cf::Describer& d) override;
    void onEnable() override;
};
