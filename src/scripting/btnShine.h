#pragma once
// A shine strip over a button that sweeps between two anchored positions each time it is enabled.
#include "scripting/TwoPointTween.h"

class btnShine : public TwoPointTween {
  public:
    CF_COMPONENT(btnShine);
    void onEnable() override;
};
