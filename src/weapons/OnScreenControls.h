#pragma once
// The gameplay screen's controls and the input names each stands for: a control that is not shown (itself
// or a parent inactive) gives no input, by touch, key, mouse or gamepad alike, because the touch-input
// layer reads a name as nothing while none of its controls is active in the hierarchy. The one table of
// which name stands for which control is kControlInputs; the desktop's key table maps keys to these names.
// Data contract: the type and field names here are the names scene data and scenarios use.
#include <array>
#include <string_view>

#include "platform/component.h"
#include "platform/handle.h"

class OnScreenControls : public cf::Behaviour {
  public:
    CF_COMPONENT(OnScreenControls);

    cf::EntityRef joystick;   // walking
    cf::EntityRef sprint;     // sprinting
    cf::EntityRef fire;       // firing
    cf::EntityRef grenade;    // throwing and picking grenades
    cf::EntityRef plantBomb;  // planting the bomb, on screen only inside a planting site
    cf::EntityRef pause;      // the pause key (the pause button is a button of its own)
    cf::EntityRef actions;    // the action side of the screen: looking, aiming, reloading, jumping, switching

    void describe(cf::Describer& d) override;
    void awake() override;
    void onDestroy() override;
};

struct ControlInputs {
    cf::EntityRef OnScreenControls::*control;
    const char* field;                        // the field's name in scene data
    std::array<std::string_view, 40> inputs;  // unused entries empty
};

extern const std::array<ControlInputs, 7> kControlInputs;
