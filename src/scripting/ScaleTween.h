#pragma once
// An interface element that pulses between two scales each time it is enabled.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "scripting/TwoPointTween.h"

class ScaleTween : public TwoPointTween {
  public:
    CF_COMPONENT(ScaleTween);
    void onEnable() override;
};
