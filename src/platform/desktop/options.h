#pragma once
// The options screen (docs/options.md): the player's controls, look, display and language, opened by the
// settings dialog's and the pause dialog's Options buttons (Device::openOptions). It is the window's own
// screen, built while it is open as an interface tree of its own (a canvas root kept across scene loads,
// with the ordinary texts, pictures and buttons), so the interface draws it and takes its clicks and
// touches as any screen's, the layout check measures it (buildForCheck), and nothing under it is reached:
// its backdrop covers the screen, and the window hands it every key and pad button while it is open.
//
//   Pages: controls (every action of the binding table, three pages: two key or mouse columns and a pad
//   column, "reset to defaults"), look (mouse sensitivity and invert, pad look speed and invert, field of
//   view, aim assist), display (window size, full screen, vertical sync, crosshair style and colour,
//   language). A choice is saved at once, in the saved store (OptionKeys) or, for the binding table and the
//   mouse's sensitivity, in bindings.json (saveBindings: whole or not at all), and takes effect at once.
//
// Remapping: a press on a cell waits for the next key or mouse button (the pad column: pad button);
// Escape, a touch or 8 seconds give up, Delete clears the cell. A source bound to another action swaps:
// that action gets what the cell had, and a line under the table says so.
#include <glm/glm.hpp>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/bindings.h"
#include "platform/desktop/texts.h"
#include "platform/handle.h"

namespace cf {
class Engine;
class Entity;
class Button;
class Text;
}  // namespace cf

namespace cf::desktop {

// What the screen changes beyond the saved store: the window's binding table and its display.
class OptionsHost {
  public:
    virtual ~OptionsHost() = default;
    virtual Bindings& bindings() = 0;
    // The table changed: use it from now on and save it. Empty, or why it could not be saved.
    virtual std::string bindingsChanged() = 0;
    // The window sizes a player may choose, smallest first.
    virtual std::vector<glm::ivec2> windowSizes() = 0;
    // The window's size in pixels when not full screen.
    virtual glm::ivec2 windowSize() = 0;
    // The display options in the saved store changed: the window follows them now.
    virtual void displayChanged() = 0;
};

// One row of the controls pages: an action and the binding targets that do it (the first is what a new
// source is bound to; the others are the pad's direction pushes that do the same).
struct RemapAction {
    TextId label;
    int number = -1;  // a weapon's number key, shown in the label
    std::vector<BindingTarget> targets;
};
// Every action of the binding table, in the order the screen lists them.
const std::vector<RemapAction>& remapActions();

class OptionsScreen {
  public:
    OptionsScreen(Engine& engine, OptionsHost& host);
    ~OptionsScreen();
    OptionsScreen(const OptionsScreen&) = delete;
    OptionsScreen& operator=(const OptionsScreen&) = delete;

    // Builds the screen over everything (on its first page); true when it is open.
    bool open();
    void close();
    bool isOpen() const;
    // The screen's root entity while it is open (tests find its parts below it by path).
    Entity* root() const;
    static constexpr const char* kRootName = "OptionsScreen";

    // ---- input while it is open: the window hands it every key and pad button
    void key(const std::string& name);
    // A mouse button went down: true when a remap took it (then it is not a click).
    bool mouseButton(const std::string& name);
    void padButton(const std::string& name);
    // A finger went down: it gives up a remap (fingers bind nothing).
    void touch();
    // A remap waits for a key, mouse button or pad button.
    bool waiting() const { return waiting_.has_value(); }

    // Each frame before the interface is drawn: every text as things stand (a language changed, a key
    // remapped), the focus, a remap's time running out.
    void update(double realTime);

    // A press of one of the screen's buttons (its own component calls it).
    void press(int id);

    // The screen as the content check lays it out: built over `engine` with the default binding table,
    // every page present (all but the first inactive), the line under the table at its longest. The
    // caller destroys the root.
    static Entity& buildForCheck(Engine& engine);

  private:
    enum class Setting {
        MouseSensitivity,
        InvertMouseY,
        PadLookSpeed,
        InvertPadY,
        FieldOfView,
        AimAssist,
        WindowSize,
        Fullscreen,
        VerticalSync,
        CrosshairStyle,
        CrosshairColour,
        Language,
        ShakeAndFlash,  // on the look page, after aim assist
        Count
    };
    struct Cell {
        Ref<Button> button;
        Ref<Text> label;
    };
    struct Waiting {
        size_t action;
        int column;  // 0, 1: keys and mouse buttons; 2: pad buttons
        std::optional<BindingSource> replaced;
        double since = -1;
    };

    void build(bool forCheck);
    Entity& node(Entity& parent, const std::string& name, glm::vec2 pos, glm::vec2 size);
    Text& label(Entity& parent, const std::string& name, glm::vec2 pos, glm::vec2 size, float fontSize,
                bool onButton = false);
    Cell button(Entity& parent, const std::string& name, glm::vec2 pos, glm::vec2 size, int id,
                const char* picture = "button", float fontSize = 24);
    void showPage(int page);
    void refresh();
    std::optional<BindingSource> cellSource(size_t action, int column) const;
    std::string sourceName(const BindingSource& s) const;
    std::string actionName(size_t action) const;
    std::string targetName(const BindingTarget& t) const;
    void startRemap(size_t action, int column);
    void finishRemap(const BindingSource& source);
    void clearCell();
    void resetBindings();
    void saveBindings();
    std::string settingValue(Setting s) const;
    void step(Setting s, int direction);
    // Focus: the keyboard's and the pad's way round the page.
    std::vector<std::vector<int>> focusGrid() const;
    // The settings of the look page (0) or the display page (1), top to bottom.
    static std::vector<int> settingsOnPage(int page);
    void moveFocus(int rows, int columns);
    void pressFocused();
    int focusedId() const;

    Engine& engine_;
    OptionsHost& host_;
    EntityRef root_;
    std::vector<EntityRef> pages_;  // controls pages, look, display
    int page_ = 0;
    int controlsPage_ = 0;                    // the controls page the tab returns to
    std::vector<std::array<Cell, 3>> cells_;  // by action
    std::vector<Ref<Text>> actionLabels_;
    std::vector<Cell> tabs_;
    std::vector<Ref<Text>> settingValues_;  // by setting
    std::vector<Ref<Text>> settingLabels_;
    Ref<Text> notice_;
    std::string noticeText_;
    std::optional<Waiting> waiting_;
    std::vector<size_t> marked_;  // actions a swap changed, shown marked until the next remap
    std::optional<std::pair<int, int>> focus_;
    double now_ = 0;
};

}  // namespace cf::desktop
