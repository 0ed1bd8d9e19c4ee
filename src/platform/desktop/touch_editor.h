#pragma once
// The touch layout editor: every on-screen touch control as a handle over a dimmed screen. A handle is
// dragged to move its control, its corner square is dragged to resize it; a toolbar in the middle of the
// screen makes the chosen control smaller or larger, fainter or bolder, resets every control of this
// screen size class to the scene's place, and closes the editor. Each change is kept in the touch layout
// (touch_layout.h) of the window's size class and saved at once.
//
// While it is open the controls are handles only: the window gives it every press, key and pad button,
// and nothing reaches the game (what the game held is let go when it opens). Opened through the device
// (Device::openTouchLayoutEditor), from an options screen, or DesktopFrontEnd::openTouchLayoutEditor.
//
// The editor itself draws nothing and knows no window: view() lays it out for a screen size (what is
// drawn, and what a test checks fits at 800x480, 1280x720 and 2560x1440), and the pointer calls take
// window pixels from the lower left.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/desktop/touch_layout.h"
#include "platform/layout.h"
#include "platform/value.h"

namespace cf::desktop {

class TouchEditor {
  public:
    // A control as the scene lays it out (before the layout moves it).
    struct Control {
        std::string name;  // path below its canvas
        std::string picture;
        Color color;
        LayoutRect authored;
    };
    using Controls = std::function<std::vector<Control>(glm::vec2 screen)>;
    // Called after every change, to save the layout.
    using Changed = std::function<void()>;

    enum class Tool { Smaller, Larger, Fainter, Bolder, Reset, Done };
    struct View {
        struct Handle {
            std::string name, picture;
            Color color;
            LayoutRect rect, grip;
            float opacity = 1;
            bool selected = false;
        };
        struct Button {
            Tool tool;
            LayoutRect rect;
            std::string label;
            int textPixels = 0;
            bool enabled = true;
        };
        struct Label {
            LayoutRect rect;
            std::string text;
            int textPixels = 0;
        };
        float scale = 1;  // of the reference 1280x720
        std::vector<Handle> handles;
        LayoutRect panel;  // behind the buttons and labels
        std::vector<Button> buttons;
        Label status, hint;
    };

    TouchEditor(TouchLayout& layout, Controls controls, Changed changed)
        : layout_(layout), controls_(std::move(controls)), changed_(std::move(changed)) {}

    void open();
    void close();
    bool isOpen() const { return open_; }

    // Laid out for a screen of `screen` pixels; labels are fitted to their boxes through `measure` when
    // one is given. The pointer calls act on the last screen laid out.
    View view(glm::vec2 screen, TextMeasure* measure = nullptr);

    void pointerDown(glm::vec2 p);
    void pointerMove(glm::vec2 p);
    void pointerUp(glm::vec2 p);
    bool dragging() const { return drag_ != Drag::None; }
    void press(Tool tool);
    const std::string& selected() const { return selected_; }
    void select(const std::string& control) { selected_ = control; }

    // Step of the smaller/larger and fainter/bolder buttons.
    static constexpr float kScaleStep = 1.15f;
    static constexpr float kOpacityStep = 0.1f;

  private:
    enum class Drag { None, Move, Resize };
    const std::vector<Control>& controls(glm::vec2 screen);
    ControlPlace placeOf(const Control& c) const;
    const Control* control(const std::string& name) const;
    void change(const std::string& name, ControlPlace p);

    TouchLayout& layout_;
    Controls controls_;
    Changed changed_;
    bool open_ = false;
    glm::vec2 screen_{1280, 720};
    glm::vec2 controlsFor_{-1, -1};
    std::vector<Control> controlList_;
    std::string selected_;
    Drag drag_ = Drag::None;
    std::string dragged_;
    glm::vec2 grabOffset_{0.0f};  // from the control's centre to where it was taken
    float grabDistance_ = 1, grabScale_ = 1;
    std::optional<Tool> pressedTool_;
    View last_;
};

}  // namespace cf::desktop
