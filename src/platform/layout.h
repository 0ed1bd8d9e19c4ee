#pragma once
// The interface laid out on a screen of a given size, headless: every element's rectangle in pixels, in
// the order the renderer draws them (the last drawn is on top), what each shows and how opaque it is. The
// desktop renderer draws from it, the bot and the scenario runner read the screen from it, and the content
// check measures it: one layout for all of them.
//
//   const Layout layout = Layout::ofEngine(engine, {1280, 720});
//   const LaidOut* top = layout.hit({640, 360});       // what a press at the centre takes
//   std::string why;
//   bool seen = layout.visible(dialog, &why);          // on screen, not transparent, not covered
//
// Texts are wrapped by wrapText through a TextMeasure: the desktop implements it with the window's font
// (desktop.h), so the check and the renderer break lines the same way.
#include <glm/glm.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cf {

class Engine;
class Entity;
class Canvas;
class Image;
class Text;
class Button;
class Slider;

// A rectangle in screen pixels, origin at the lower left.
struct LayoutRect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    bool contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    glm::vec2 centre() const { return (min + max) * 0.5f; }
    glm::vec2 size() const { return max - min; }
    // Shares an area (not only an edge) with `o`.
    bool overlaps(const LayoutRect& o, float margin = 0) const {
        return min.x + margin < o.max.x && o.min.x + margin < max.x && min.y + margin < o.max.y &&
               o.min.y + margin < max.y;
    }
    bool inside(const LayoutRect& o, float slack = 0.5f) const {
        return min.x >= o.min.x - slack && min.y >= o.min.y - slack && max.x <= o.max.x + slack &&
               max.y <= o.max.y + slack;
    }
};

// One element as it is drawn.
struct LaidOut {
    const Entity* entity = nullptr;
    const Canvas* canvas = nullptr;  // the top canvas it is drawn on
    int parent = -1;                 // index of the element it is laid out in; -1 for a canvas
    LayoutRect rect;                 // its own (UITransform) or its parent's
    bool ownRect = false;            // it has a UITransform
    float scale = 1;                 // canvas units to pixels
    // What it draws, in this order: an enabled picture (or the plain quad of a button without one), an
    // enabled slider, an enabled non-empty text.
    const Image* image = nullptr;
    bool buttonQuad = false;  // a button with a rectangle of its own but no picture: a plain quad
    const Slider* slider = nullptr;
    const Text* text = nullptr;
    const Button* button = nullptr;  // any button on the entity, enabled or not
    float alpha = 0;                 // of the picture or quad (0 when it draws none)
    // It takes a press: an enabled picture, an enabled slider or a button.
    bool target() const { return image != nullptr || slider != nullptr || button != nullptr; }
    // Its pixel size for a text of `fontSize` canvas units.
    int textPixels(float fontSize) const;
};

// How wide a line of text is at a pixel size, and how tall lines are: the font's own figures.
class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    virtual float width(std::string_view line, int pixelSize) = 0;
    virtual float lineHeight(int pixelSize) = 0;  // one line
    virtual float lineSkip(int pixelSize) = 0;    // from one line's top to the next one's
};

// `text` broken into the lines drawn in `wrapWidth` pixels (0: only at its own line breaks). A line
// breaks at its last space, or between two characters of Chinese or Japanese text; a word wider than
// the box is broken where it leaves it. Spaces where a line breaks are dropped.
std::vector<std::string> wrapText(std::string_view text, int pixelSize, float wrapWidth,
                                  TextMeasure& measure);
// The size of the block of those lines.
glm::vec2 textBlockSize(const std::vector<std::string>& lines, int pixelSize, TextMeasure& measure);

class Layout {
  public:
    // Which entities count as shown; by default each entity's own active flag. The check lays out
    // dialogs that are closed in the scene by showing them here, without touching the scene.
    using Shown = std::function<bool(const Entity&)>;

    // The canvases in the order they are drawn: camera-mode canvases stand in the world and go first,
    // overlays follow, each group in scene order. Canvases inside another canvas are drawn as part of it.
    static std::vector<const Canvas*> drawOrder(const std::vector<const Canvas*>& sceneOrder);
    // The enabled top canvases of the running scene's shown entities, in scene order (the renderer's walk).
    static std::vector<const Canvas*> sceneCanvases(const Engine& engine, const Shown& shown = {});

    // Lays out `canvases` (scene order) on a screen of `screen` pixels.
    static Layout of(const std::vector<const Canvas*>& canvases, glm::vec2 screen, const Shown& shown = {});
    static Layout ofEngine(const Engine& engine, glm::vec2 screen, const Shown& shown = {});

    glm::vec2 screen() const { return screen_; }
    const std::vector<LaidOut>& elements() const { return elements_; }
    // The element of `e`, or null when it is not drawn.
    const LaidOut* find(const Entity& e) const;
    int indexOf(const Entity& e) const;
    // The topmost target at `p`: what a press there takes.
    const LaidOut* hit(glm::vec2 p) const;
    // Whether element `inner` is laid out inside element `outer` (or is it).
    bool within(int inner, int outer) const;
    // The button a press on element `i` presses: its own, or the nearest one it sits in.
    const Button* pressedBy(int i) const;

    // Seen by a player: `e` is drawn (it and its parents active, on an enabled canvas), its rectangle lies
    // on the screen, it or something inside it is not fully transparent, and at its centre nothing drawn
    // after it (other than its own contents) covers it with an alpha above one half. False with the
    // reason in `why`.
    bool visible(const Entity& e, std::string* why = nullptr) const;

  private:
    void lay(const Entity& e, const Canvas* canvas, int parent, LayoutRect rect, float scale,
             const Shown& shown);

    glm::vec2 screen_{0.0f};
    std::vector<LaidOut> elements_;
};

}  // namespace cf
