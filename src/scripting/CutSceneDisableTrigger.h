#pragma once
// Ends a cutscene when the body a path mover carries (its camera rig, a walking character) reaches this
// volume: either play resumes at once, or, at the end of the last cutscene, the screen fades while the
// next group is switched on.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"

class CutSceneDisableTrigger : public cf::Behaviour {
  public:
    CF_COMPONENT(CutSceneDisableTrigger);

    cf::EntityRef prevCutScene;      // the cutscene group this trigger ends; may be empty
    cf::EntityRef cutSceneDisabler;  // activated when the last cutscene ends
    cf::EntityRef Document;          // activated by DocumentEnabler
    bool notLastCutScene = false;

    void describe(cf::Describer& d) override;
    void onTriggerEnter(cf::Collider& other) override;
    cf::Seq lastCutSceneEnd();
    // Bound in scene data (an animation or an authored event).
    void CutSceneCompleted();
    cf::Seq cutSceneComplete();
    void DocumentEnabler();
    void onDisable() override;

  private:
    bool fading_ = false;  // the fade entity is up for one of this trigger's sequences
};
