#pragma once
// An interface element that pulses between two scales each time it is enabled.
#include "scripting/TwoPointTween.h"

class ScaleTween : public TwoPointTween {
  public:
    CF_COMPONENT(ScaleTween);
    void onEnable() override;
};
