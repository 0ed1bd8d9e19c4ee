#pragma once
// The camera release of a cutscene: some seconds after DoTheMagic() the camera leaves the rig it rode on
// and drifts down while zooming in.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"

class CutsceneManager : public cf::Behaviour {
  public:
    CF_COMPONENT(CutsceneManager);

    cf::EntityRef camera;  // a camera entity parented to a moving rig

    void describe(cf::Describer& d) override;
    void onDisable() override;
    // Bound in scene data.
    void DoTheMagic();
    cf::Seq cameraRelease();

  private:
    cf::EntityRef released_;  // the camera once detached: it no longer goes away with its cutscene
};
