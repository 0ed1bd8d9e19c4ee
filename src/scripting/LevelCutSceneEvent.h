#pragma once
// Fires once when a character tagged "Player" enters: the entering body jumps, `npc` appears, and the
// script's own box volume is switched off.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"

class LevelCutSceneEvent : public cf::Behaviour {
  public:
    CF_COMPONENT(LevelCutSceneEvent);

    cf::EntityRef npc;  // a character or group to activate

    void describe(cf::Describer& d) override;
    void onTriggerEnter(cf::Collider& other) override;
};
