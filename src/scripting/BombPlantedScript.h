#pragma once
// On the planted bomb: when it is enabled the player gets the joystick back and the destination marker
// goes; on its first frame the level's countdown shows and starts; its blast completes the level when
// the player has lived through it.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"

class Level_EventHandler;

class BombPlantedScript : public cf::Behaviour {
  public:
    CF_COMPONENT(BombPlantedScript);

    cf::Ref<Level_EventHandler> _currentLevelModel;  // the level being played, looked up when enabled

    void describe(cf::Describer& d) override;

    void onEnable() override;
    void start() override;
    // The explosive has gone off; the player's health already includes its damage.
    void Blasted();
};
