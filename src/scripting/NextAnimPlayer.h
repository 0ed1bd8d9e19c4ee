#pragma once
// A marker of a cutscene: the body a path mover carries stops here while an ally plays his next animation,
// then goes on and arms the next marker. On the first cutscene's marker the player's weapon is drawn once
// the body has moved on.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/path.h"
#include "platform/sequence.h"

class NextAnimPlayer : public cf::Behaviour {
  public:
    CF_COMPONENT(NextAnimPlayer);

    cf::EntityRef Ally;          // his animation controller has "newAnim"
    cf::EntityRef nextWaypoint;  // the next marker, its box volume disabled until this one is passed
    bool isFirstCutscene = false;

    void describe(cf::Describer& d) override;
    void onTriggerEnter(cf::Collider& other) override;
    cf::Seq markerStop(cf::Ref<cf::PathMover> body);
};
