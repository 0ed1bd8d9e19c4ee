#pragma once
// A shine strip over a button that sweeps between two anchored positions each time it is enabled.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "scripting/TwoPointTween.h"

class btnShine : public TwoPointTween {
  public:
    CF_COMPONENT(btnShine);
    void onEnable() override;
};
