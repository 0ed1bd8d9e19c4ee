#pragma once
// A camera tour: the camera runs through its shots in order and again from the first, for ever, with a
// fader covering the screen between shots. Shots and fades run on scaled time; the hold between shots is
// real time.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"
#include "platform/ui.h"
#include "scripting/TransitionTween.h"
#include "scripting/TweenSet.h"

class TweenManager;

class CutsceneTweener : public cf::Behaviour {
  public:
    CF_COMPONENT(CutsceneTweener);

    cf::EntityRef cameraObject;
    std::vector<cf::Ref<TransitionTweenEntry>> CameraTransform;  // the shots
    cf::Ref<cf::Image> fader;
    cf::Ref<TweenManager> faderTweenManager;  // its duration is the length of the fade back in
    int index = 0;

    void describe(cf::Describer& d) override;
    void onEnable() override;
    void onDisable() override;
    // Plays the current shot.
    void ChangeCamera();
    // The change to the next shot.
    cf::Seq NextCamera();

  private:
    const TransitionTween* shot(int i) const;
    void place(const TransitionTween& s);
    // A step scheduled by an earlier enabling (a completion, a hold) that arrives now does nothing.
    bool current(uint32_t serial) const { return isActiveAndEnabled() && own_.serial() == serial; }

    scripting::TweenSet own_;
    cf::SeqRef hold_;
};
