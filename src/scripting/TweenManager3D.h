#pragma once
// A body in the world that, each time it is enabled, moves along its local position and scales in to its
// normal size, on scaled time.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/ease.h"
#include "platform/handle.h"
#include "scripting/TweenSet.h"

class TweenManager3D : public cf::Behaviour {
  public:
    CF_COMPONENT(TweenManager3D);

    bool isPosition = true;
    bool isX = false, isY = true, isZ = true;
    float startX = 0, endX = 0, startY = 0, endY = 0, startZ = 0, endZ = 0;
    bool isScale = false;
    float startScale = 2;
    float duration = 1;
    cf::Ease ease = cf::Ease::Linear;
    cf::EntityRef rect;  // the body's own transform, taken at each enabling

    void describe(cf::Describer& d) override;
    void onEnable() override;

  private:
    scripting::TweenSet own_;
};
