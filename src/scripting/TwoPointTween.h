#pragma once
// What ScaleTween and btnShine share: a value driven from a start to an end on up to two axes, on real
// time, repeating from the start for ever unless told otherwise.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "scripting/TweenSet.h"

namespace cf {
class Describer;
}

class TwoPointTween : public cf::Behaviour {
  public:
    bool isX = false, isY = false;
    bool isLoop = true;
    float startX = 0, endX = 0, startY = 0, endY = 0;
    float duration = 2;

    void describe(cf::Describer& d) override;

  protected:
    glm::vec2 startFrom(glm::vec2 now) const { return {isX ? startX : now.x, isY ? startY : now.y}; }
    glm::vec2 endFrom(glm::vec2 now) const { return {isX ? endX : now.x, isY ? endY : now.y}; }
    int loops() const { return isLoop ? -1 : 1; }
    scripting::TweenSet own_;
};
