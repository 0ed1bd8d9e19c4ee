#pragma once
// Marks an interface element as an on-screen touch control: a finger on it holds a button of the
// touch-input layer, or drags a movement stick, by the names the game reads. The front end finds these
// where they are drawn, so the scene's own controls (its joystick, its fire button) are the ones played.
#include <string>

#include "platform/component.h"
#include "platform/describe.h"

namespace cf {

class TouchControl : public Behaviour {
  public:
    CF_COMPONENT(TouchControl);
    std::string button;  // held while a finger is on the element ("Fire"), or
    std::string stickX;  // a stick: the finger's offset from the element's centre, over half its size,
    std::string stickY;  // written to these two axes ("Joystick Move X", "Joystick Move Y")

    bool isStick() const { return !stickX.empty() || !stickY.empty(); }

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("button", button);
        d("stickX", stickX);
        d("stickY", stickY);
    }
};

}  // namespace cf
