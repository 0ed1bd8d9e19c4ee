#pragma once
// On a dialog entity: while the dialog is up the player cannot be hurt, and from its first frame the game
// is silent, until crossed() (or the dialog going away) ends the guard.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"

class FPSPlayer;

class DialougEnabled_Disabled : public cf::Behaviour {
  public:
    CF_COMPONENT(DialougEnabled_Disabled);

    cf::Ref<FPSPlayer> fpsPlayer;

    void describe(cf::Describer& d) override;
    void onEnable() override;
    void start() override;
    void onDisable() override;
    // Bound in scene data: the dialog's close button or its last event.
    void crossed();

  private:
    void endGuard();
    bool guarding_ = false;  // the guard has not ended yet
};
