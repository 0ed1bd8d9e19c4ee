#pragma once
// The interface on screen: canvases laid out from their reference resolution, images, texts, buttons and
// sliders, drawn after the scene; and the pointer (mouse or touch) on them. Clicks go through
// Button::click, the same path the scenario runner's clicks take.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/desktop/gpu.h"
#include "platform/desktop/renderer.h"
#include "platform/desktop/text.h"
#include "platform/desktop/touch_layout.h"
#include "platform/handle.h"
#include "platform/layout.h"
#include "platform/touch_control.h"
#include "platform/ui.h"

namespace cf::desktop {

// A rectangle in window pixels, origin at the lower left.
struct PixelRect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    bool contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    glm::vec2 centre() const { return (min + max) * 0.5f; }
};

class Interface {
  public:
    bool init(const std::filesystem::path& contentDir, std::string& error);
    ~Interface();
    void draw(const SceneView& view, int width, int height, Batch2D& batch);
    TextCache& texts() { return texts_; }
    // A picture of content/pictures/NAME.png as a texture; none (a log line, once) when it cannot be read.
    GLuint picture(const std::string& name);

    // The pointer, in window pixels with the origin at the lower left. Down reports whether the interface
    // took it (a button, a slider, or an image that covers what is behind it).
    bool pointerDown(glm::vec2 p);
    void pointerMove(glm::vec2 p);
    void pointerUp(glm::vec2 p);
    bool pointerHeld() const { return pressed_ || dragging_; }

    // Buttons that could be clicked in the last frame drawn.
    const std::set<uint64_t>& clickableButtons() const { return clickable_; }
    // Where an entity's element was drawn in the last frame.
    std::optional<PixelRect> rectOf(const Entity& e) const;

    // The topmost button of the last frame marked as its dialog's default (Enter) or cancel (Escape) one:
    // clickable, and not covered at its centre by anything drawn after it. Null when there is none.
    Button* keyButton(bool cancel) const;
    // Likewise the topmost button whose own key (Button::key) is `keyName`.
    Button* shortcutButton(std::string_view keyName) const;
    // A dialog is up: some default or cancel button is on top. Keys meant for the world then stay out of it.
    bool dialogUp() const { return keyButton(false) || keyButton(true); }
    // The touch control drawn topmost at a point, if nothing else is drawn over it there, and its rectangle.
    struct TouchHit {
        Ref<TouchControl> control;
        PixelRect rect;
    };
    std::optional<TouchHit> touchControlAt(glm::vec2 p) const;
    // What an ad must leave uncovered, as drawn in the last frame: every button a player could press, and
    // the panel of every dialog (an element with a picture holding a default or cancel button).
    const std::vector<PixelRect>& keepClear() const { return keepClear_; }

    // The player's touch layout: each touch control is drawn, and takes its touches, at its place there
    // (null: where the scene puts it). Kept by the caller.
    void setTouchLayout(const TouchLayout* layout) { touchLayout_ = layout; }
    // The scene's own touch controls were drawn in the last frame: a level is being played.
    bool touchControlsDrawn() const { return touchControlsDrawn_; }
    // A gamepad steers the focus rather than the world: a dialog is up, or no level is being played (the
    // menus, a cutscene's skip). An ad card over it takes the pad first (the window's affair).
    bool padSteersFocus() const { return dialogUp() || !touchControlsDrawn_; }

    // ---- a gamepad's focus: the button its A presses in the menus and dialogs
    // The focused button among those a press could reach in the last frame (clickable, on top at their
    // centre): kept while it stays one of them, else the topmost dialog's default button, else the one
    // nearest the screen's middle. Null when no button can be pressed.
    Button* focus() const { return focus_.get(); }
    // To the nearest button the other way of `direction` (x right, y up) from the focused one; false when
    // there is none.
    bool moveFocus(glm::vec2 direction);
    // The focus is drawn (a frame around its button) while shown, from the pad's first move or press in a
    // menu until the mouse or a finger presses, and while the pad steers it.
    void showFocus(bool on) { focusShown_ = on; }
    bool focusShown() const { return focusShown_ && padSteersFocus(); }

  private:
    struct Target {
        PixelRect rect;
        Ref<Button> button;
        Ref<Slider> slider;
        EntityRef entity;
    };
    void drawElement(const LaidOut& el, float opacity, Batch2D& batch);
    void chooseFocus(glm::vec2 screen);
    const Target* hit(glm::vec2 p) const;
    // The button a hit presses: its own, or the button it is part of.
    static Button* buttonOf(const Target& t);
    void dragSlider(glm::vec2 p);

    std::filesystem::path contentDir_;
    TextCache texts_;
    std::map<std::string, Texture> pictures_;
    std::vector<Target> targets_;  // in drawing order: the last is on top
    std::map<uint64_t, PixelRect> rects_;
    Ref<Button> pressed_;
    Ref<Slider> dragging_;
    PixelRect dragRect_;
    std::set<uint64_t> clickable_;
    std::vector<PixelRect> keepClear_;
    const TouchLayout* touchLayout_ = nullptr;
    bool touchControlsDrawn_ = false;
    struct Focusable {
        Ref<Button> button;
        PixelRect rect;
    };
    std::vector<Focusable> focusables_;
    Ref<Button> focus_;
    bool focusShown_ = false;
};

}  // namespace cf::desktop
