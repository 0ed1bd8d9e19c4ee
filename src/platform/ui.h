#pragma once
// The user-interface canvas: canvases, interface transforms, texts, images, buttons and sliders. Headless
// runs keep their values only; the desktop renderer draws them from the same fields.
//
//   text->text = "3 / 10";
//   image->color.a = 0.5f;                  // pictures and texts fade through the colour's alpha
//   button->interactable = false;           // a click then does nothing
//   slider->setValue(0.6f);                 // clamped to [0, 1]; onValueChanged gets 0.6
//   canvas->setRenderMode(Canvas::RenderMode::Camera, 7);
//
// Clicks and slider changes call what scene data bound to them (Bindings): a binding whose target is gone,
// or whose operation is unknown, is logged and skipped by Bindings::invoke; the others still run.
#include <glm/glm.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/describe.h"
#include "platform/value.h"

namespace cf {

class Canvas : public Behaviour {
  public:
    CF_COMPONENT(Canvas);
    // Overlay draws over the whole screen; camera draws through `camera` at `planeDistance`, so 3D models
    // and the interface appear together. A camera-mode canvas without a camera draws as an overlay.
    enum class RenderMode { Overlay, Camera };

    RenderMode renderMode = RenderMode::Overlay;
    float planeDistance = 100;
    EntityRef camera;
    // The screen size the layout was authored for: positions and sizes scale with the window from it,
    // by the smaller of the two ratios, so nothing authored for the reference leaves the screen.
    glm::vec2 referenceResolution{1280.0f, 720.0f};

    void setRenderMode(RenderMode mode) { renderMode = mode; }
    void setRenderMode(RenderMode mode, float distance) {
        renderMode = mode;
        planeDistance = distance;
    }
    bool drawsThroughCamera() const { return renderMode == RenderMode::Camera && camera; }

    // Scene data and scenarios write the mode as "overlay" or "camera" (or 0 and 1).
    static std::optional<RenderMode> parseRenderMode(const Value& v);
    static const char* renderModeName(RenderMode mode);

    void describe(Describer& d) override;
};

// Where an interface element sits: its position relative to its anchors, and its size, in canvas units.
// The anchor is a point of the parent's rectangle ((0, 0) its lower left corner, (1, 1) its upper right);
// the pivot is the point of this rectangle that sits at the anchor plus anchoredPosition. An element
// without a UITransform parent is laid out in its canvas's rectangle.
class UITransform : public Component {
  public:
    CF_COMPONENT(UITransform);
    glm::vec2 anchoredPosition{0.0f};
    glm::vec2 size{100.0f, 100.0f};
    glm::vec2 anchor{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};

    void describe(Describer& d) override {
        d("anchoredPosition", anchoredPosition);
        d("size", size);
        d("anchor", anchor);
        d("pivot", pivot);
    }
};

class Text : public Behaviour {
  public:
    CF_COMPONENT(Text);
    std::string text;
    Color color{0, 0, 0, 1};
    float fontSize = 24;  // canvas units, centred in the element's rectangle

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("text", text);
        d("color", color);
        d("fontSize", fontSize);
    }
};

class Image : public Behaviour {
  public:
    CF_COMPONENT(Image);
    Asset picture{"picture", ""};
    Color color;  // tints the picture; its alpha fades it

    // Sets the UITransform's size to the picture's own pixel size. Headless runs know a picture's pixel size
    // only when it was registered (setPicturePixelSize, filled from the content's asset catalog); for an
    // unknown picture, or without a picture or a UITransform, the size stays as it is and a log line says so.
    void setNativeSize();

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d.asset("picture", picture, "picture");
        d("color", color);
        d.op("setNativeSize", &Image::setNativeSize);
    }
};

// Pixel sizes of pictures by name, for Image::setNativeSize. One table for the process: pictures are
// content, the same for every engine.
void setPicturePixelSize(std::string_view picture, glm::vec2 pixels);
std::optional<glm::vec2> picturePixelSize(std::string_view picture);
void clearPicturePixelSizes();

class Button : public Behaviour {
  public:
    CF_COMPONENT(Button);
    bool interactable = true;
    Bindings onClick;
    // A dialog's keys: Enter presses its default button, Escape its cancel button, while the button is the
    // topmost one on screen (the desktop's keyboard; a dialog on top of another answers first).
    bool isDefault = false;
    bool isCancel = false;
    // A key that presses it while it is on top, as Enter presses the default button: a key name of the
    // desktop's ("O"); empty for none. Keys meant for the world never reach a button this way, since a
    // dialog is up wherever such a button is.
    std::string key;

    // A press: runs onClick in order. Only a button the player could press reacts: interactable, enabled
    // and on an active entity; any other click does nothing.
    void click();
    bool clickable() const { return interactable && isActiveAndEnabled(); }

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("interactable", interactable);
        d("onClick", onClick);
        d("isDefault", isDefault);
        d("isCancel", isCancel);
        d("key", key);
        d.op("click", &Button::click);
    }

  private:
    bool clicking_ = false;  // a binding that clicks its own button would never end
};

class Slider : public Behaviour {
  public:
    CF_COMPONENT(Slider);
    float value = 0;  // in [0, 1]; write it through setValue, which keeps it there
    Bindings onValueChanged;

    // Clamps to [0, 1]; when that changes the value, onValueChanged runs with the new value (a binding
    // that sets its own argument gets that instead). A value that is not a number is logged and ignored.
    void setValue(float v);
    // The same without the event: for code that mirrors a value it already applied.
    void setValueWithoutNotify(float v);

    // The described field "value" is the slider's data: writing it (scene data, a scenario's set) clamps
    // but does not raise the event; the operation setValue does, as a player's drag would.
    void describe(Describer& d) override;

  private:
    bool assign(float v);     // false when nothing changed
    bool notifying_ = false;  // a change made by the slider's own event does not raise it again
};

}  // namespace cf
