#pragma once
// The planted bomb's sounds and the step that takes the joystick away, called by the bomb's animations.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/value.h"

class BombDetonating : public cf::Behaviour {
  public:
    CF_COMPONENT(BombDetonating);

    cf::Asset _bombPlanted{"clip", ""};
    cf::Asset _bombCountDown{"clip", ""};
    cf::Asset _bombTicking{"clip", ""};
    cf::Asset _bombDetonated{"clip", ""};

    void describe(cf::Describer& d) override;

    // Each on the sound manager's passed-effect channel; nothing without a sound manager.
    void PlayBombPlanted();
    void PlayBombCountDown();
    void PlayBombticking();
    void PlayBombDetonation();
    void DisableMovement();
};
