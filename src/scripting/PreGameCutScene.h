#pragma once
// The end of the opening cutscene (its own scene): when the walking character tagged "NPC" reaches this
// volume he stops, an overlay comes up, and the levels-mode gameplay scene loads.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"

class PreGameCutScene : public cf::Behaviour {
  public:
    CF_COMPONENT(PreGameCutScene);

    cf::EntityRef canvas;  // the overlay shown near the end

    void describe(cf::Describer& d) override;
    void onTriggerEnter(cf::Collider& other) override;
    cf::Seq ending();
};
