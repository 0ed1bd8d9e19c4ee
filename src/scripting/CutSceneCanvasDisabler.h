#pragma once
// Hides the gameplay interface for the length of a cutscene: shortly after the cutscene's first frame, and
// back as soon as the cutscene entity goes away.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"

class CutSceneCanvasDisabler : public cf::Behaviour {
  public:
    CF_COMPONENT(CutSceneCanvasDisabler);

    cf::EntityRef CanvasFps;  // the gameplay interface canvas

    void describe(cf::Describer& d) override;
    void start() override;
    void onDisable() override;
    cf::Seq hideInterface();
};
