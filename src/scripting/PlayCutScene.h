#pragma once
// A rescue cutscene started by the player walking into this trigger volume: the cutscene group plays, the
// prisoner stands up, and the level-complete dialog opens. Every entry starts the sequence again; the
// dialog itself opens once per level.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"

class PlayCutScene : public cf::Behaviour {
  public:
    CF_COMPONENT(PlayCutScene);

    cf::EntityRef cutScene;  // the cutscene group to play
    cf::EntityRef pow;       // the prisoner; his animation controller has "standUp"

    void describe(cf::Describer& d) override;
    void onTriggerEnter(cf::Collider& other) override;
    cf::Seq rescue();
};
