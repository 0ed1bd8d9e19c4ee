#pragma once
// Marks an interface element as an on-screen touch control: a finger on it holds a button of the
// touch-input layer, or drags a movement stick, by the names the game reads. The front end finds these
// where they are drawn, so the scene's own controls (its joystick, its fire button) are the ones played.
// A control with neither (a button of the scene's, such as the pause button) is only a place of the
// touch layout: a press there reaches the element as any press does.
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/describe.h"
#include "platform/layout.h"
#include "platform/value.h"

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

class ContentCatalog;

// A touch control of a template as the template lays it out, without building it: what the desktop's
// touch layout editor shows where no scene holds the controls (the menus).
struct TemplateTouchControl {
    std::string name;     // its path below its canvas ("GP2/Fire")
    std::string picture;  // its picture, or empty
    Color color;
    LayoutRect rect;  // on a screen of the size asked for, its own and its parents' active flags ignored
};
// The touch controls of the first canvas of template `templateName`, in drawing order; empty with the
// reason when the template cannot be loaded.
std::vector<TemplateTouchControl> touchControlsOfTemplate(const ContentCatalog& content,
                                                          std::string_view templateName, glm::vec2 screen,
                                                          std::string& error);

}  // namespace cf
