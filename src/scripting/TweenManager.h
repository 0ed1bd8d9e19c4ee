#pragma once
// The general interface animation: each time its element is enabled it slides in along its anchored
// position, pops from one scale to another (optionally shaking once the pop is over), and fades in or out
// with its child images and texts. Interface tweens run on real time; the shake runs on scaled time.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/ease.h"
#include "platform/handle.h"
#include "platform/ui.h"
#include "scripting/TweenSet.h"

class TweenManager : public cf::Behaviour {
  public:
    CF_COMPONENT(TweenManager);

    bool isPosition = true;
    bool isX = false;
    bool isY = true;
    float startX = 0, endX = 0, startY = 0, endY = 0;
    bool isLoopable = false;
    bool isScale = false;
    float startScale = 2, endScale = 1;
    float delayDuration = 0;
    bool isScaleLoop = false;
    cf::LoopType scaleLoopType = cf::LoopType::Yoyo;
    bool isShake = false;
    float strength = 0, shakeDuration = 0;
    bool isFade = false;
    float startFadeVal = 1, endFadeVal = 0;
    bool isChild = true;
    bool isLoop = false;
    cf::LoopType fadeLoopType = cf::LoopType::Yoyo;
    float duration = 1;
    cf::Ease ease = cf::Ease::Linear;
    cf::Ref<cf::UITransform> rect;  // taken at each enabling

    void describe(cf::Describer& d) override;
    void onEnable() override;
    // Runs when the pop completes.
    void Shake();

    // Tweens of the current enabling still running (for scenarios and dumps).
    int runningTweens();

  private:
    void slide(cf::UITransform& r);
    void pop();
    void fade();
    scripting::TweenSet own_;
};
