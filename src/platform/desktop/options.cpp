/*
 * Builds and runs the options screen as a tree of interface entities: pages of bindings, then a
 * look page and a display page. Buttons carry integer ids that OptionsPress hands to
 * OptionsScreen::press, and keyboard and pad input reach the same press through a focus grid of
 * those ids. press decodes an id into a page change, a remap or a setting step, then refresh
 * rewrites texts and tints from the stored values. A remap only sets waiting_; a later key, mouse
 * or pad event completes it, and update ends it after a time limit.
 */
#include "platform/desktop/options.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/desktop/hud.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/option_keys.h"
#include "platform/prefs_system.h"
#include "platform/ui.h"

namespace cf::desktop {

namespace {

// The screen's own buttons call back through this component (a click is the interface's, as any button's).
class OptionsPress : public Behaviour {
  public:
    CF_COMPONENT(OptionsPress);
    // Set by build and nulled when the screen lets go of the tree, so a click that arrives
    // afterwards is ignored instead of reaching a closed or destroyed screen.
    OptionsScreen* screen = nullptr;
    void press(int id) {
        if (screen) screen->press(id);
    }
    void describe(Describer& d) override {
        Behaviour::describe(d);
        // The name must match the one in the Binding that OptionsScreen::button makes, as the
        // click is bound by that string.
        d.op("press", &OptionsPress::press);
    }
};

// Button ids.
constexpr int kBack = 1;
constexpr int kTab = 2;  // + 0 controls, 1 look, 2 display
constexpr int kPreviousPage = 10, kNextPage = 11, kReset = 12;
constexpr int kTouchLayout = 13;  // opens the touch layout editor (touch_editor.h)
// Ids are told apart by range, so the ranges must not meet. The 37 actions take 1000 to 1110, well
// below kSetting; a table of more than 333 actions would run into the settings.
constexpr int kCell = 1000;       // + action * 3 + column
constexpr int kSetting = 2000;    // + setting * 2 + (0 down, 1 up)

// With 13 rows the last one sits at 222 - 12 * 38 = -234, above the notice at -282. More rows or a
// larger step would run into the notice and the footer.
constexpr int kRowsPerPage = 13;
// How long a cell waits for its new key or button before update gives up and leaves the binding as
// it was.
constexpr double kRemapSeconds = 8.0;
constexpr float kFont = 22;

// The reference layout (1280x720, scaled by the smaller ratio like the game's canvases).
constexpr float kTabY = 318, kHeaderY = 262, kFirstRowY = 222, kRowStep = 38, kNoticeY = -282,
                kFooterY = -326;
// The three columns are the key, the second key and the pad button; column index 2 means the pad
// throughout the code.
constexpr float kColumnX[3] = {-60, 160, 370};
constexpr float kColumnW[3] = {200, 200, 180};
// The look page has seven rows, so its last one is at 200 - 6 * 70 = -220, clear of the footer at
// -326.
constexpr float kSettingY0 = 200, kSettingStep = 70;

const Color kWhite{1, 1, 1, 1};
const Color kDim{0.75f, 0.78f, 0.82f, 1};
const Color kPlain{1, 1, 1, 1};
const Color kFocus{1.0f, 0.72f, 0.28f, 1};
const Color kWaiting{1.0f, 0.9f, 0.45f, 1};
const Color kMarked{1.0f, 0.45f, 0.4f, 1};

BindingTarget button(std::string_view name) {
    return {BindingTarget::Kind::Button, std::string(name), 1};
}
// The sign picks the direction on a shared axis: forward is +1 and back is -1 on "Joystick Move
// Y", so the two are different targets and can be bound separately.
BindingTarget push(std::string_view axis, float sign) {
    return {BindingTarget::Kind::AxisPush, std::string(axis), sign};
}

// Relative mouse sensitivities a player steps through (times the default).
constexpr float kMouseSteps[] = {0.25f, 0.35f, 0.5f, 0.65f, 0.8f, 1.0f, 1.25f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f};

// The pad's buttons as pads print them.
std::string padName(const std::string& n) {
    static const std::pair<const char*, const char*> kNames[] = {{"a", "A"},
                                                                 {"b", "B"},
                                                                 {"x", "X"},
                                                                 {"y", "Y"},
                                                                 {"back", "Back"},
                                                                 {"guide", "Guide"},
                                                                 {"start", "Start"},
                                                                 {"leftstick", "LS"},
                                                                 {"rightstick", "RS"},
                                                                 {"leftshoulder", "LB"},
                                                                 {"rightshoulder", "RB"},
                                                                 {"dpup", "D-pad Up"},
                                                                 {"dpdown", "D-pad Down"},
                                                                 {"dpleft", "D-pad Left"},
                                                                 {"dpright", "D-pad Right"},
                                                                 {"misc1", "Share"},
                                                                 {"paddle1", "P1"},
                                                                 {"paddle2", "P2"},
                                                                 {"paddle3", "P3"},
                                                                 {"paddle4", "P4"},
                                                                 {"touchpad", "Touchpad"}};
    for (auto& [sdl, shown] : kNames) {
        if (n == sdl) return shown;
    }
    // A button without an entry is shown under the name it came with.
    return n;
}

// Any code but "en" reads as Chinese, which agrees with the language step: it treats everything
// other than "en" as the other language.
std::string languageName(const std::string& code) {
    return code == "en" ? "English" : "中文";
}

// Reads a saved switch; a key that was never saved counts as off, so this suits only settings
// whose default is off.
bool on(const std::string& key) {
    return prefs().getInt(key, 0) != 0;
}

// A stand-in host for the content check: the default table, the common sizes.
class CheckHost final : public OptionsHost {
  public:
    // The table is the host's own copy of the defaults, so building the screen for the check
    // doesn't touch a player's bindings.
    Bindings& bindings() override { return b_; }
    std::string bindingsChanged() override { return ""; }
    std::vector<glm::ivec2> windowSizes() override { return {{1280, 720}}; }
    glm::ivec2 windowSize() override { return {1280, 720}; }
    void displayChanged() override {}

  private:
    Bindings b_ = Bindings::defaults();
};

}  // namespace

// The table is built once, on the first call, and the reference stays valid afterwards. An
// action's index here is its identity elsewhere: in the cell ids, cells_, waiting_ and marked_.
// The order also decides the row and page, so moving an entry moves its row.
const std::vector<RemapAction>& remapActions() {
    static const std::vector<RemapAction> kActions = [] {
        // The first target of an action receives new bindings. Further targets, such as the D-pad
        // push of the next weapon action, are listed so that their sources show in the row and
        // count as already belonging to the action.
        std::vector<RemapAction> a = {
            {TextId::ActionForward, -1, {push("Joystick Move Y", 1)}},
            {TextId::ActionBack, -1, {push("Joystick Move Y", -1)}},
            {TextId::ActionLeft, -1, {push("Joystick Move X", -1)}},
            {TextId::ActionRight, -1, {push("Joystick Move X", 1)}},
            {TextId::ActionSprint, -1, {{BindingTarget::Kind::SprintModifier, "Sprint Modifier", 1}}},
            {TextId::ActionJump, -1, {button("Jump")}},
            {TextId::ActionCrouch, -1, {button("Crouch")}},
            {TextId::ActionProne, -1, {button("Prone")}},
            {TextId::ActionFire, -1, {button("Fire")}},
            {TextId::ActionAim, -1, {button("Zoom")}},
            {TextId::ActionReload, -1, {button("Reload")}},
            {TextId::ActionFireMode, -1, {button("Fire Mode")}},
            {TextId::ActionMelee, -1, {button("Melee Attack")}},
            {TextId::ActionGrenade, -1, {button("Throw Grenade")}},
            {TextId::ActionUse, -1, {button("Use")}},
            {TextId::ActionPlantBomb, -1, {button("Planting Bomb")}},
            {TextId::ActionNextWeapon, -1, {button("Select Next Weapon"), push("Xbox Dpad X", 1)}},
            {TextId::ActionPreviousWeapon, -1, {button("Select Previous Weapon"), push("Xbox Dpad X", -1)}},
            {TextId::ActionNextGrenade, -1, {button("Select Next Grenade")}},
            {TextId::ActionHolster, -1, {button("Holster Weapon")}},
            {TextId::ActionDrop, -1, {button("Drop Weapon"), push("Xbox Dpad Y", -1)}},
        };
        // Ten weapon rows share one label, with the number filled in by actionName. Zero comes
        // last and is a real number here, which is why -1 stands for no number.
        for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0})
            a.push_back({TextId::ActionWeapon, n, {button(fmt::format("Select Weapon {}", n))}});
        a.push_back({TextId::ActionFlashlight, -1, {button("Toggle Flashlight")}});
        a.push_back({TextId::ActionCamera, -1, {button("Toggle Camera")}});
        a.push_back({TextId::ActionPause, -1, {{BindingTarget::Kind::PauseKey, "Pause", 1}}});
        a.push_back({TextId::ActionHelp, -1, {button("Help")}});
        a.push_back({TextId::ActionBackKey, -1, {{BindingTarget::Kind::BackKey, "Back Key", 1}}});
        a.push_back({TextId::ActionConfirm, -1, {{BindingTarget::Kind::ConfirmKey, "Confirm Key", 1}}});
        return a;
    }();
    return kActions;
}

OptionsScreen::OptionsScreen(Engine& engine, OptionsHost& host) : engine_(engine), host_(host) {}

// The window goes with the engine, and the screen's tree with it: nothing of it is reached from here.
OptionsScreen::~OptionsScreen() = default;

// The root reference is the whole of the open state: build sets it and close empties it, and the
// input methods check it before using the pages.
bool OptionsScreen::isOpen() const {
    return root_.get() != nullptr;
}

Entity* OptionsScreen::root() const {
    return root_.get();
}

// Opening an open screen changes nothing and still returns true, so no second tree is built. Each
// real opening builds the tree anew and starts on the first page.
bool OptionsScreen::open() {
    if (isOpen()) return true;
    build(false);
    logLine("options: open");
    return true;
}

// Detaches the button component first, then hides and destroys the tree, then drops everything
// that referred to it. The lists must be emptied because build appends to pages_ and tabs_;
// entries left over would upset the page arithmetic at the next opening. Bindings and preferences
// need no saving here, as each change was handed over when made.
void OptionsScreen::close() {
    Entity* r = root_.get();
    if (!r) return;
    if (OptionsPress* p = r->get<OptionsPress>()) p->screen = nullptr;
    r->setActive(false);  // gone from this frame's drawing, freed at its end
    engine_.destroy(r);
    root_ = nullptr;
    pages_.clear();
    cells_.clear();
    actionLabels_.clear();
    tabs_.clear();
    settingValues_.clear();
    settingLabels_.clear();
    waiting_.reset();
    marked_.clear();
    focus_.reset();
    noticeText_.clear();
    logLine("options: closed");
}

// Builds the tree with a short-lived screen and returns its root, which belongs to the engine. The
// host is static because the screen keeps using it while building. Before the local screen goes,
// its buttons are cut off from it, so pressing one in the returned tree does nothing.
Entity& OptionsScreen::buildForCheck(Engine& engine) {
    static CheckHost host;
    OptionsScreen screen(engine, host);
    screen.build(true);
    Entity* r = screen.root_.get();
    if (OptionsPress* p = r->get<OptionsPress>()) p->screen = nullptr;
    screen.root_ = nullptr;
    return *r;
}

// ---- building ---------------------------------------------------------------------------------------------

Entity& OptionsScreen::node(Entity& parent, const std::string& name, glm::vec2 pos, glm::vec2 size) {
    // Positions and sizes are in the reference layout's units and relative to the parent, so a
    // row's cells need only their x offset and follow the row's y.
    Entity& e = engine_.createEntity(name, &parent);
    auto& t = e.add<UITransform>();
    t.anchoredPosition = pos;
    t.size = size;
    return e;
}

Text& OptionsScreen::label(Entity& parent, const std::string& name, glm::vec2 pos, glm::vec2 size,
                           float fontSize, bool onButton) {
    // A button's label gets no UITransform of its own, and the position and size passed for it are
    // unused; other labels are placed by node.
    Entity& e = onButton ? engine_.createEntity(name, &parent) : node(parent, name, pos, size);
    Text& t = e.add<Text>();
    t.fontSize = fontSize;
    t.color = kWhite;
    return t;
}

OptionsScreen::Cell OptionsScreen::button(Entity& parent, const std::string& name, glm::vec2 pos,
                                          glm::vec2 size, int id, const char* picture, float fontSize) {
    Entity& e = node(parent, name, pos, size);
    Image& img = e.add<Image>();
    img.picture.name = picture;
    Button& b = e.add<Button>();
    // The binding points at the OptionsPress on the root, so root_ must be set and that component
    // added before the first button is made. The id travels as the argument, and refresh reads it
    // back from there to learn which button it is colouring.
    b.onClick.list.push_back(Binding{Ref<Component>(root_.get()->get<OptionsPress>()), "press", Value(id)});
    Text& t = label(e, "Label", {}, {}, fontSize, true);
    return {Ref<Button>(&b), Ref<Text>(&t)};
}

void OptionsScreen::build(bool forCheck) {
    Entity& root = engine_.createEntity(kRootName);
    root_ = root.ref();
    root.add<Canvas>();
    root.add<OptionsPress>().screen = this;
    // Over the whole screen, opaque: every press lands on the screen, none on what is under it.
    Entity& backdrop = engine_.createEntity("Backdrop", &root);
    backdrop.add<Image>().color = Color{0.07f, 0.08f, 0.1f, 1};

    Text& title = label(root, "Title", {-540, kTabY}, {160, 52}, 34);
    title.text = std::string(text(TextId::OptionsTitle));
    const TextId tabNames[] = {TextId::TabControls, TextId::TabLook, TextId::TabDisplay};
    for (int k = 0; k < 3; ++k) {
        Cell c =
            button(root, fmt::format("Tab{}", k), {-320 + 220.0f * float(k), kTabY}, {200, 52}, kTab + k);
        c.label.get()->text = std::string(text(tabNames[k]));
        tabs_.push_back(c);
    }
    Cell back = button(root, "Back", {530, kTabY}, {180, 52}, kBack);
    back.label.get()->text = std::string(text(TextId::OptionsBack));
    back.button.get()->isCancel = true;

    // Controls: the actions in pages of kRowsPerPage rows.
    const auto& actions = remapActions();
    // Rounds up so that a partly filled page counts: 37 actions give (37 + 12) / 13 = 3 pages, the
    // last with 11 rows. With look and display that makes five pages, indices 0 to 4.
    const int controlsPages = int((actions.size() + kRowsPerPage - 1) / kRowsPerPage);
    // Sized before the rows are made, because cells and labels are stored by action index and not
    // appended.
    cells_.resize(actions.size());
    actionLabels_.resize(actions.size());
    for (int p = 0; p < controlsPages; ++p) {
        // Controls pages must be added before look and display: the rest of the code finds those
        // two as the last two entries of pages_.
        Entity& page = engine_.createEntity(fmt::format("Controls{}", p + 1), &root);
        pages_.push_back(page.ref());
        const TextId heads[] = {TextId::ColumnAction, TextId::ColumnKey, TextId::ColumnKey2,
                                TextId::ColumnPad};
        // The headings run parallel to these arrays: the action column first, then the three
        // binding columns at the same x as the cells below them.
        const float headX[] = {-320, kColumnX[0], kColumnX[1], kColumnX[2]};
        const float headW[] = {300, kColumnW[0], kColumnW[1], kColumnW[2]};
        for (int h = 0; h < 4; ++h) {
            Text& t = label(page, fmt::format("Head{}", h), {headX[h], kHeaderY}, {headW[h], 36}, 20);
            t.text = std::string(text(heads[h]));
            t.color = kDim;
        }
        for (int r = 0; r < kRowsPerPage; ++r) {
            // The action index runs on across pages: row 0 of the second page is action 13. The
            // last page stops at the end of the table.
            const size_t a = size_t(p * kRowsPerPage + r);
            if (a >= actions.size()) break;
            const float y = kFirstRowY - kRowStep * float(r);
            Entity& row = node(page, fmt::format("Row{}", r + 1), {0, y}, {940, 34});
            actionLabels_[a] = Ref<Text>(&label(row, "Action", {-320, 0}, {300, 34}, kFont));
            for (int c = 0; c < 3; ++c)
                cells_[a][size_t(c)] = button(row, fmt::format("Cell{}", c + 1), {kColumnX[c], 0},
                                              {kColumnW[c], 34}, kCell + int(a) * 3 + c, "button", 20);
        }
        Cell prev = button(page, "Previous", {-300, kFooterY}, {170, 48}, kPreviousPage);
        prev.label.get()->text = std::string(text(TextId::PreviousPage));
        Text& of = label(page, "Page", {-120, kFooterY}, {150, 48}, kFont);
        of.text = fmt::format(fmt::runtime(text(TextId::PageOf)), p + 1, controlsPages);
        Cell next = button(page, "Next", {60, kFooterY}, {170, 48}, kNextPage);
        next.label.get()->text = std::string(text(TextId::NextPage));
        Cell reset = button(page, "Reset", {330, kFooterY}, {230, 48}, kReset);
        reset.label.get()->text = std::string(text(TextId::ResetBindings));
    }

    // Look and display: a name, and its value between a down and an up button.
    settingValues_.resize(size_t(Setting::Count));
    settingLabels_.resize(size_t(Setting::Count));
    // Indexed by the Setting's own number, so the order must follow the enum and there must be a
    // name for each setting placed on a page.
    const TextId settingNames[] = {TextId::MouseSensitivity, TextId::InvertMouseY,    TextId::PadLookSpeed,
                                   TextId::InvertPadY,       TextId::FieldOfView,     TextId::AimAssist,
                                   TextId::WindowSize,       TextId::Fullscreen,      TextId::VerticalSync,
                                   TextId::CrosshairStyle,   TextId::CrosshairColour, TextId::Language,
                                   TextId::ShakeAndFlash};
    for (int p = 0; p < 2; ++p) {
        Entity& page = engine_.createEntity(p == 0 ? "Look" : "Display", &root);
        pages_.push_back(page.ref());
        const std::vector<int> rows = settingsOnPage(p);
        for (int r = 0; r < int(rows.size()); ++r) {
            const int s = rows[size_t(r)];
            const float y = kSettingY0 - kSettingStep * float(r);
            Entity& row = node(page, fmt::format("Row{}", r + 1), {0, y}, {900, 56});
            Text& name = label(row, "Name", {-250, 0}, {420, 56}, 26);
            name.text = std::string(text(settingNames[s]));
            settingLabels_[size_t(s)] = Ref<Text>(&name);
            // Down takes the even id and up the odd one next to it. press, key, padButton and
            // pressFocused all rely on that pairing.
            Cell down = button(row, "Down", {40, 0}, {64, 52}, kSetting + s * 2, "button", 28);
            down.label.get()->text = "<";
            settingValues_[size_t(s)] = Ref<Text>(&label(row, "Value", {180, 0}, {200, 52}, 24));
            Cell up = button(row, "Up", {320, 0}, {64, 52}, kSetting + s * 2 + 1, "button", 28);
            up.label.get()->text = ">";
        }
        if (p == 1) {
            Cell touch = button(page, "TouchLayout", {0, kFooterY}, {260, 48}, kTouchLayout);
            touch.label.get()->text = std::string(text(TextId::TouchLayoutButton));
        }
    }

    Text& notice = label(root, "Notice", {0, kNoticeY}, {1180, 36}, 20);
    notice.color = Color{1.0f, 0.85f, 0.45f, 1};
    notice_ = Ref<Text>(&notice);
    // Only noticeText_ is set here; the refresh below copies it into the notice label.
    if (forCheck) {
        // The longest line the table can make, for the check to measure.
        noticeText_ = fmt::format(fmt::runtime(text(TextId::Swapped)), "Keypad Enter",
                                  text(TextId::ActionBackKey), text(TextId::ActionBackKey), "Right Shift");
    }

    root.keepAcrossLoads();
    // Only the first page starts active. refresh then fills in the texts and tints before the tree
    // is spawned, so the first frame shows real values and not empty labels.
    for (size_t k = 1; k < pages_.size(); ++k) pages_[k].get()->setActive(false);
    page_ = 0;
    refresh();
    engine_.spawn(root);
}

// ---- showing ---------------------------------------------------------------------------------------------

void OptionsScreen::showPage(int page) {
    // The page number is clamped, so callers may overshoot. A remap in progress is dropped,
    // because its cell may no longer be visible.
    const int count = int(pages_.size());
    if (count == 0) return;
    page = std::clamp(page, 0, count - 1);
    if (waiting_) waiting_.reset();
    for (int k = 0; k < count; ++k) {
        if (Entity* e = pages_[size_t(k)].get()) e->setActive(k == page);
    }
    page_ = page;
    // Remembers the last controls page, so that the controls tab returns to it after a visit to
    // look or display.
    if (page_ < count - 2) controlsPage_ = page_;
    // The old focus may have no counterpart on the new page, so it goes to the top row, which is
    // the same on each page. That row has four entries, hence the limit of 3.
    if (focus_) focus_ = std::make_pair(0, std::min(focus_->second, 3));
}

std::string OptionsScreen::sourceName(const BindingSource& s) const {
    switch (s.device) {
        case BindingSource::Device::Key:
            return s.name;
        case BindingSource::Device::Mouse: {
            // Mouse buttons have translated names; one outside this list is shown under its own
            // name. Key names are shown unchanged.
            static const std::pair<const char*, TextId> kMouse[] = {{"Left", TextId::MouseLeft},
                                                                    {"Right", TextId::MouseRight},
                                                                    {"Middle", TextId::MouseMiddle},
                                                                    {"X1", TextId::MouseX1},
                                                                    {"X2", TextId::MouseX2}};
            for (auto& [n, id] : kMouse) {
                if (s.name == n) return std::string(text(id));
            }
            return s.name;
        }
        case BindingSource::Device::Pad:
            return padName(s.name);
    }
    return s.name;
}

std::string OptionsScreen::actionName(size_t action) const {
    const RemapAction& a = remapActions()[action];
    // The label is a pattern with a place for the number. fmt::runtime is needed because the text
    // is chosen at run time, when fmt can't check it at compile time; a translation whose
    // placeholders don't fit the arguments would throw.
    if (a.number >= 0) return fmt::format(fmt::runtime(text(a.label)), a.number);
    return std::string(text(a.label));
}

std::string OptionsScreen::targetName(const BindingTarget& t) const {
    // The first action that lists the target gives its name. A target outside the table still gets
    // a readable name from targetText.
    const auto& actions = remapActions();
    for (size_t a = 0; a < actions.size(); ++a) {
        for (const BindingTarget& x : actions[a].targets) {
            if (x == t) return actionName(a);
        }
    }
    return targetText(t);
}

// Collects the sources of all the action's targets, in target order, and picks the one for the
// column. Columns 0 and 1 take the first and second source that isn't from the pad, and column 2
// takes the first pad source. Sources beyond those are not shown, and a column without one is
// empty.
std::optional<BindingSource> OptionsScreen::cellSource(size_t action, int column) const {
    std::vector<BindingSource> all;
    for (const BindingTarget& t : remapActions()[action].targets) {
        for (BindingSource& s : sourcesBoundTo(host_.bindings(), t, column == 2)) all.push_back(std::move(s));
    }
    const size_t k = column == 2 ? 0 : size_t(column);
    if (k < all.size()) return all[k];
    return std::nullopt;
}

// The argument counts from the look page, not from the first controls page: 0 is look and 1 is
// display. build and focusGrid both use this list, which keeps the focus order the same as the
// order on screen.
std::vector<int> OptionsScreen::settingsOnPage(int page) {
    if (page == 0)
        return {int(Setting::MouseSensitivity), int(Setting::InvertMouseY), int(Setting::PadLookSpeed),
                int(Setting::InvertPadY),       int(Setting::FieldOfView),  int(Setting::AimAssist),
                int(Setting::ShakeAndFlash)};
    return {int(Setting::WindowSize),     int(Setting::Fullscreen),      int(Setting::VerticalSync),
            int(Setting::CrosshairStyle), int(Setting::CrosshairColour), int(Setting::Language)};
}

// Gives the text for a setting's current value. Numbers from the preferences are brought into
// range before use, so a saved value outside the limits can't be shown or index past a list of
// names.
std::string OptionsScreen::settingValue(Setting s) const {
    const PrefsStore& p = prefs();
    switch (s) {
        case Setting::MouseSensitivity:
            // Shown relative to the default sensitivity, so 1.25 means a quarter faster than the
            // default, whatever the default's own value is.
            return fmt::format("{:.2f}",
                               host_.bindings().mouseSensitivity / Bindings::defaults().mouseSensitivity);
        case Setting::InvertMouseY:
            return std::string(text(on(OptionKeys::invertMouseY) ? TextId::On : TextId::Off));
        case Setting::PadLookSpeed:
            return fmt::format("{}%",
                               std::clamp(p.getInt(OptionKeys::padLookSpeed, OptionKeys::padLookSpeedDefault),
                                          OptionKeys::padLookSpeedMin, OptionKeys::padLookSpeedMax));
        case Setting::InvertPadY:
            return std::string(text(on(OptionKeys::invertPadY) ? TextId::On : TextId::Off));
        case Setting::FieldOfView:
            return fmt::format("{}°",
                               std::clamp(p.getInt(OptionKeys::fieldOfView, OptionKeys::fieldOfViewDefault),
                                          OptionKeys::fieldOfViewMin, OptionKeys::fieldOfViewMax));
        case Setting::AimAssist: {
            const TextId names[] = {TextId::AimAssistOff, TextId::AimAssistLow, TextId::AimAssistStandard};
            return std::string(
                text(names[std::clamp(p.getInt(OptionKeys::aimAssist, OptionKeys::aimAssistDefault), 0, 2)]));
        }
        case Setting::WindowSize: {
            const glm::ivec2 size = host_.windowSize();
            return fmt::format("{}x{}", size.x, size.y);
        }
        case Setting::Fullscreen:
            return std::string(text(on(OptionKeys::fullscreen) ? TextId::On : TextId::Off));
        case Setting::VerticalSync: {
            // Until the player has chosen, the device's present state is shown; after that the
            // saved choice is.
            const bool vsync =
                p.hasKey(OptionKeys::verticalSync) ? on(OptionKeys::verticalSync) : device().vSyncCount > 0;
            return std::string(text(vsync ? TextId::On : TextId::Off));
        }
        case Setting::CrosshairStyle: {
            const TextId names[] = {TextId::CrosshairCrossDot, TextId::CrosshairCross, TextId::CrosshairDot,
                                    TextId::CrosshairCircle};
            // An unknown number falls back to the first style. The names above must number at
            // least Hud::kCrosshairStyles, as the check uses that count and not the array's
            // length.
            const int k = p.getInt(OptionKeys::crosshairStyle, 0);
            return std::string(text(names[k >= 0 && k < Hud::kCrosshairStyles ? k : 0]));
        }
        case Setting::CrosshairColour: {
            const TextId names[] = {TextId::ColourWhite, TextId::ColourGreen, TextId::ColourYellow,
                                    TextId::ColourRed, TextId::ColourCyan};
            const int k = p.getInt(OptionKeys::crosshairColour, 0);
            return std::string(text(names[k >= 0 && k < Hud::kCrosshairColours ? k : 0]));
        }
        case Setting::Language:
            return languageName(p.getString(OptionKeys::language, "zh"));
        case Setting::ShakeAndFlash:
            return fmt::format(
                "{}%",
                std::clamp(p.getInt(OptionKeys::shakeAndFlash, OptionKeys::shakeAndFlashDefault), 0, 100));
        case Setting::Count:
            break;
    }
    return "";
}

// Rewrites the text and tint of the cells, values, tabs and buttons from the current state, and
// keeps no record of what changed. update calls it each frame, so a value changed elsewhere shows
// up too. It may run at any time while the tree exists.
void OptionsScreen::refresh() {
    for (size_t a = 0; a < cells_.size(); ++a) {
        if (Text* t = actionLabels_[a].get()) t->text = actionName(a);
        // Marked rows belong to the action that lost a source in the last remap, so the player can
        // see where the key was taken from.
        const bool marked = std::find(marked_.begin(), marked_.end(), a) != marked_.end();
        for (int c = 0; c < 3; ++c) {
            Cell& cell = cells_[a][size_t(c)];
            Text* t = cell.label.get();
            Button* b = cell.button.get();
            if (!t || !b) continue;
            const bool waitingHere = waiting_ && waiting_->action == a && waiting_->column == c;
            if (waitingHere) {
                t->text = "…";
            } else if (auto s = cellSource(a, c)) {
                t->text = sourceName(*s);
            } else {
                t->text = "—";
            }
            Color tint = waitingHere ? kWaiting : marked ? kMarked : kPlain;
            // The focus is applied last and wins over the waiting and marked tints; otherwise the
            // focused cell could not be found on a marked row.
            if (focusedId() == kCell + int(a) * 3 + c) tint = kFocus;
            if (Image* img = b->entity().get<Image>()) img->color = tint;
        }
    }
    for (int s = 0; s < int(Setting::Count); ++s) {
        Text* v = settingValues_[size_t(s)].get();
        if (!v) continue;
        v->text = settingValue(Setting(s));
        // The crosshair's colour reads in that colour.
        const glm::vec4 c = Hud::crosshairColour(prefs().getInt(OptionKeys::crosshairColour, 0));
        v->color = Setting(s) == Setting::CrosshairColour ? Color{c.r, c.g, c.b, 1} : kWhite;
    }
    // Tabs: the page's own shows as chosen.
    const int count = int(pages_.size());
    // With five pages, controls pages 0 to 2 give tab 0, page 3 gives 3 - 2 = 1 and page 4 gives
    // 2. The same sum is used where keys and pad buttons switch tabs.
    const int tab = page_ < count - 2 ? 0 : page_ - (count - 3);
    for (int k = 0; k < int(tabs_.size()); ++k) {
        if (Button* b = tabs_[size_t(k)].button.get()) {
            Image* img = b->entity().get<Image>();
            if (!img) continue;
            img->picture.name = k == tab ? "buttonOk" : "button";
            img->color = focusedId() == kTab + k ? kFocus : kPlain;
        }
    }
    // The page's other buttons show the focus too.
    if (Entity* r = root_.get()) {
        std::vector<Button*> buttons;
        r->getAllInChildren(buttons, true);
        for (Button* b : buttons) {
            // The button's id is the argument stored by button(); one without it can't be matched
            // with the focus and is left alone.
            if (b->onClick.list.empty() || !b->onClick.list[0].argument) continue;
            const int* id = b->onClick.list[0].argument->as<int>();
            // Cells and tabs were coloured above by richer rules, and painting them again here
            // would wipe out the waiting and marked tints.
            const bool ownTint = id && ((*id >= kCell && *id < kSetting) || (*id >= kTab && *id < kTab + 3));
            if (!id || ownTint) continue;
            if (Image* img = b->entity().get<Image>()) img->color = focusedId() == *id ? kFocus : kPlain;
        }
    }
    // While a cell waits, the prompt replaces the notice, worded for the pad column or for the
    // other two.
    std::string line = noticeText_;
    if (waiting_) line = std::string(text(waiting_->column == 2 ? TextId::PressPadButton : TextId::PressKey));
    if (Text* n = notice_.get()) n->text = line;
}

void OptionsScreen::update(double realTime) {
    now_ = realTime;
    if (!isOpen()) return;
    if (waiting_) {
        // A remap starts with since at -1, because startRemap has no clock. The first update after
        // it stamps the time, and the limit counts from there: stamped at 100.0, the wait ends at
        // the first update later than 108.0.
        if (waiting_->since < 0) waiting_->since = realTime;
        if (realTime - waiting_->since > kRemapSeconds) waiting_.reset();
    }
    refresh();
}

// ---- presses ---------------------------------------------------------------------------------------------

void OptionsScreen::press(int id) {
    // A press can arrive by click, key or pad button, and all of them end here. The id is decoded
    // by range, and an id that fits none only causes a refresh.
    if (!isOpen()) return;
    const int count = int(pages_.size());
    if (id == kBack) {
        close();
        return;
    }
    if (id >= kTab && id < kTab + 3) {
        const int k = id - kTab;
        // Controls returns to the remembered page. Otherwise, with five pages, tab 1 gives 5 - 3 +
        // 1 = 3, look, and tab 2 gives 4, display.
        showPage(k == 0 ? controlsPage_ : count - 3 + k);
    } else if (id == kPreviousPage) {
        showPage(std::max(0, page_ - 1));
    } else if (id == kNextPage) {
        // The last controls page is count - 3, so next stops there and doesn't run on into look;
        // previous stops at 0 in the same way.
        showPage(std::min(count - 3, page_ + 1));
    } else if (id == kReset) {
        resetBindings();
    } else if (id == kTouchLayout) {
        // Over everything, this screen too, until its Done; this screen is there again after it.
        device().openTouchLayoutEditor();
    } else if (id >= kCell && id < kSetting) {
        // Undoes the id's sum: 1034 leaves 34, which is action 34 / 3 = 11 and column 34 % 3 = 1,
        // the second key of the fire mode.
        const int k = id - kCell;
        startRemap(size_t(k / 3), k % 3);
    } else if (id >= kSetting && id < kSetting + 2 * int(Setting::Count)) {
        const int k = id - kSetting;
        step(Setting(k / 2), k % 2 == 0 ? -1 : 1);
    }
    refresh();
}

void OptionsScreen::startRemap(size_t action, int column) {
    if (action >= remapActions().size()) return;
    noticeText_.clear();
    // Remembers what the cell showed at the start, so finishRemap knows which source to replace
    // and clearCell which to remove. It is empty for an empty cell. No binding changes yet.
    waiting_ = Waiting{action, column, cellSource(action, column), -1};
}

void OptionsScreen::finishRemap(const BindingSource& source) {
    // Needs waiting_ to be set, which callers check. It is copied and reset first, so the wait is
    // over on every way out, including the early return.
    const Waiting w = *waiting_;
    waiting_.reset();
    const RemapAction& action = remapActions()[w.action];
    marked_.clear();
    if (const BindingTarget* t = boundTarget(host_.bindings(), source)) {
        // Pressing a source the action already has, even in another column, changes nothing and
        // saves nothing; otherwise the action would be seen as taking the key from itself.
        if (std::find(action.targets.begin(), action.targets.end(), *t) != action.targets.end()) {
            noticeText_.clear();
            return;  // already this action's
        }
    }
    // The new source goes to the action's first target. If it belonged to another action, the
    // result says which target lost it and, where there was a swap, which source that target got
    // in return.
    const Reassignment r = bindSource(host_.bindings(), action.targets[0], w.replaced, source);
    noticeText_.clear();
    if (r.takenFrom) {
        const std::string other = targetName(*r.takenFrom);
        // The notice for a swap names both sources; the other one says only that the source was
        // taken.
        noticeText_ = r.givenBack ? fmt::format(fmt::runtime(text(TextId::Swapped)), sourceName(source),
                                                other, other, sourceName(*r.givenBack))
                                  : fmt::format(fmt::runtime(text(TextId::Taken)), sourceName(source), other);
        const auto& actions = remapActions();
        for (size_t a = 0; a < actions.size(); ++a) {
            for (const BindingTarget& t : actions[a].targets) {
                // The loser comes back as a target, so its row has to be found through the table
                // before refresh can mark it.
                if (t == *r.takenFrom) marked_.push_back(a);
            }
        }
    }
    // Saving comes last because a failure replaces the notice set above with the error. The new
    // binding stays in the table either way.
    saveBindings();
}

void OptionsScreen::clearCell() {
    const Waiting w = *waiting_;
    waiting_.reset();
    marked_.clear();
    // Clearing an empty cell just ends the wait: nothing is unbound, announced or saved.
    if (!w.replaced) return;
    unbindSource(host_.bindings(), *w.replaced);
    noticeText_ = fmt::format(fmt::runtime(text(TextId::Cleared)), actionName(w.action));
    saveBindings();
}

// Replaces the whole table at once, in the host's own object, so the host sees the defaults
// without being given a new table.
void OptionsScreen::resetBindings() {
    waiting_.reset();
    marked_.clear();
    Bindings& b = host_.bindings();
    const float sensitivity = b.mouseSensitivity;
    b = Bindings::defaults();
    b.mouseSensitivity = sensitivity;  // the look page's, not the table's
    noticeText_ = std::string(text(TextId::BindingsReset));
    saveBindings();
}

void OptionsScreen::saveBindings() {
    // An empty string means the host saved the table; otherwise it is the reason, shown to the
    // player. Callers must set their own notice before this call, or they would hide the error.
    const std::string error = host_.bindingsChanged();
    if (!error.empty()) noticeText_ = fmt::format(fmt::runtime(text(TextId::BindingsNotSaved)), error);
}

void OptionsScreen::step(Setting s, int direction) {
    PrefsStore& p = prefs();
    // Wraps at both ends. The count is added before the remainder because direction may be -1:
    // from 0 with a count of 4, (0 - 1 + 4) % 4 = 3, where the plain remainder would be negative.
    auto cycle = [&](const std::string& key, int def, int count) {
        const int now = std::clamp(p.getInt(key, def), 0, count - 1);
        p.setInt(key, (now + direction + count) % count);
    };
    // Stops at the ends instead of wrapping. A value between steps is cut to the limit: 90 with a
    // stride of 25 and a limit of 100 goes to 100, not 115.
    auto range = [&](const std::string& key, int def, int lo, int hi, int stride) {
        const int now = std::clamp(p.getInt(key, def), lo, hi);
        p.setInt(key, std::clamp(now + direction * stride, lo, hi));
    };
    switch (s) {
        case Setting::MouseSensitivity: {
            // The mouse sensitivity is part of the bindings and not a preference, so it is written
            // to the host's table and saved with it.
            Bindings& b = host_.bindings();
            const float base = Bindings::defaults().mouseSensitivity;
            const float rel = b.mouseSensitivity / base;
            // The nearest step, then one further.
            size_t k = 0;
            for (size_t i = 0; i < std::size(kMouseSteps); ++i) {
                // Strictly nearer, so a tie keeps the lower step. A hand-set 1.1 is nearest to
                // 1.0, and one press up gives 1.25.
                if (std::abs(kMouseSteps[i] - rel) < std::abs(kMouseSteps[k] - rel)) k = i;
            }
            const int next = std::clamp(int(k) + direction, 0, int(std::size(kMouseSteps)) - 1);
            b.mouseSensitivity = base * kMouseSteps[next];
            noticeText_.clear();
            saveBindings();
            break;
        }
        case Setting::InvertMouseY:
            cycle(OptionKeys::invertMouseY, 0, 2);
            break;
        case Setting::PadLookSpeed:
            range(OptionKeys::padLookSpeed, OptionKeys::padLookSpeedDefault, OptionKeys::padLookSpeedMin,
                  OptionKeys::padLookSpeedMax, 25);
            break;
        case Setting::InvertPadY:
            cycle(OptionKeys::invertPadY, 0, 2);
            break;
        case Setting::FieldOfView:
            range(OptionKeys::fieldOfView, OptionKeys::fieldOfViewDefault, OptionKeys::fieldOfViewMin,
                  OptionKeys::fieldOfViewMax, 5);
            break;
        case Setting::AimAssist:
            range(OptionKeys::aimAssist, OptionKeys::aimAssistDefault, 0, 2, 1);
            break;
        case Setting::WindowSize: {
            const std::vector<glm::ivec2> sizes = host_.windowSizes();
            // Without sizes to choose from there is nothing to step to, and the indexing below
            // needs at least one entry.
            if (sizes.empty()) break;
            // Sizes are compared by area and the first match is taken, so the nearest size is
            // found only if the host lists them from small to large. From 1600x900, up skips
            // 1280x720 and takes the first entry above 1,440,000 pixels. When none is larger, up
            // takes the last entry; when none is smaller, down takes the first.
            const glm::ivec2 now = host_.windowSize();
            // The next size up or down from the one the window has.
            int k = direction > 0 ? int(sizes.size()) - 1 : 0;
            if (direction > 0) {
                for (int i = 0; i < int(sizes.size()); ++i) {
                    if (sizes[size_t(i)].x * sizes[size_t(i)].y > now.x * now.y) {
                        k = i;
                        break;
                    }
                }
            } else {
                for (int i = int(sizes.size()) - 1; i >= 0; --i) {
                    if (sizes[size_t(i)].x * sizes[size_t(i)].y < now.x * now.y) {
                        k = i;
                        break;
                    }
                }
            }
            // Both numbers are stored before the host is told of the change, so it doesn't find a
            // new width with an old height.
            p.setInt(OptionKeys::windowWidth, sizes[size_t(k)].x);
            p.setInt(OptionKeys::windowHeight, sizes[size_t(k)].y);
            host_.displayChanged();
            break;
        }
        case Setting::Fullscreen:
            cycle(OptionKeys::fullscreen, 0, 2);
            host_.displayChanged();
            break;
        case Setting::VerticalSync:
            // The first press reverses what the device is doing now, which is what the screen
            // showed. It also saves the key, so from then on the saved value counts.
            p.setInt(OptionKeys::verticalSync, p.hasKey(OptionKeys::verticalSync)
                                                   ? !on(OptionKeys::verticalSync)
                                                   : !(device().vSyncCount > 0));
            host_.displayChanged();
            break;
        case Setting::CrosshairStyle:
            cycle(OptionKeys::crosshairStyle, 0, Hud::kCrosshairStyles);
            break;
        case Setting::CrosshairColour:
            cycle(OptionKeys::crosshairColour, 0, Hud::kCrosshairColours);
            break;
        case Setting::Language:
            // With two languages, both directions do the same. Without a saved choice the language
            // counts as "zh", so the first press gives "en".
            p.setString(OptionKeys::language, p.getString(OptionKeys::language, "zh") == "en" ? "zh" : "en");
            break;
        case Setting::ShakeAndFlash:
            range(OptionKeys::shakeAndFlash, OptionKeys::shakeAndFlashDefault, 0, 100, 25);
            break;
        case Setting::Count:
            break;
    }
}

// ---- keys and pad buttons --------------------------------------------------------------------------------

std::vector<std::vector<int>> OptionsScreen::focusGrid() const {
    // Lists the current page's button ids in rows as they lie on screen, the tabs and Back always
    // first. It is made anew on each call, so the focus needs to hold only a row and a column and
    // can't point at a button of another page.
    std::vector<std::vector<int>> grid;
    grid.push_back({kTab, kTab + 1, kTab + 2, kBack});
    const int count = int(pages_.size());
    if (page_ < count - 2) {
        const size_t first = size_t(page_) * kRowsPerPage;
        // The last controls page is shorter: page index 2 starts at action 26 and ends at 36,
        // giving 11 rows before the footer row.
        for (size_t a = first; a < std::min(first + kRowsPerPage, remapActions().size()); ++a)
            grid.push_back({kCell + int(a) * 3, kCell + int(a) * 3 + 1, kCell + int(a) * 3 + 2});
        grid.push_back({kPreviousPage, kNextPage, kReset});
    } else {
        // page_ - (count - 2) turns page 3 of five into 0, look, and page 4 into 1, display.
        for (int s : settingsOnPage(page_ - (count - 2)))
            grid.push_back({kSetting + s * 2, kSetting + s * 2 + 1});
        if (page_ == count - 1) grid.push_back({kTouchLayout});
    }
    return grid;
}

int OptionsScreen::focusedId() const {
    // -1 matches no button id, so without a focus refresh tints nothing as focused.
    if (!focus_) return -1;
    const auto grid = focusGrid();
    // Rows differ in width and pages in height, so both parts are clamped here and the lookup
    // stays within the grid.
    const int r = std::clamp(focus_->first, 0, int(grid.size()) - 1);
    const auto& row = grid[size_t(r)];
    return row[size_t(std::clamp(focus_->second, 0, int(row.size()) - 1))];
}

void OptionsScreen::moveFocus(int rows, int columns) {
    const auto grid = focusGrid();
    // The first movement only makes the focus appear on the page's first row, whatever its
    // direction; a player with a mouse never sees it before that.
    if (!focus_) {
        focus_ = std::make_pair(1, 0);  // the page's first row
        return;
    }
    int r = std::clamp(focus_->first + rows, 0, int(grid.size()) - 1);
    const int width = int(grid[size_t(r)].size());
    // The column is cut to the new row's width before the sideways step. Going down from column 2
    // of a three-wide row to a two-wide one lands on column 1. The edges stop the focus; it
    // doesn't wrap.
    int c = std::clamp(std::min(focus_->second, width - 1) + columns, 0, width - 1);
    focus_ = std::make_pair(r, c);
}

void OptionsScreen::pressFocused() {
    if (!focus_) {
        // With no focus yet, the first confirm only shows where it is, so nothing is pressed
        // unseen.
        moveFocus(0, 0);
        return;
    }
    const int id = focusedId();
    // A setting row's value goes up with Enter, as with its right-hand button.
    if (id >= kSetting && (id - kSetting) % 2 == 0) {
        press(id + 1);
        return;
    }
    press(id);
}

// While a cell waits, each key belongs to the remap and none moves the focus or closes the screen.
// Otherwise the arrows move, Tab changes the tab, and Enter or Space presses the focused button.
void OptionsScreen::key(const std::string& name) {
    if (!isOpen()) return;
    if (waiting_) {
        // Escape cancels and Delete empties the cell, whichever column waits, so neither can be
        // bound from here. F11 and F12 are refused with a notice, and the old binding stays.
        if (name == "Escape") {
            waiting_.reset();
        } else if (name == "Delete") {
            clearCell();
        } else if (name == "F11" || name == "F12") {
            waiting_.reset();
            noticeText_ = fmt::format(fmt::runtime(text(TextId::Reserved)), name);
        } else if (waiting_->column != 2) {
            finishRemap({BindingSource::Device::Key, name});
        }
        refresh();
        return;
    }
    // On a setting row left and right change the value, so they can't move the focus there.
    const bool settingRow = focus_ && focusedId() >= kSetting;
    if (name == "Escape") {
        close();
        return;
    }
    if (name == "Up") moveFocus(-1, 0);
    if (name == "Down") moveFocus(1, 0);
    if (name == "Left" || name == "Right") {
        const int d = name == "Left" ? -1 : 1;
        if (settingRow) {
            const int id = focusedId();
            // Goes to the pair's even id, then adds 1 for right. With the focus on 2007, left
            // presses 2007 - 1 = 2006 and right presses 2007, so it doesn't matter which of the
            // two has the focus.
            press(id - (id - kSetting) % 2 + (d > 0 ? 1 : 0));
            return;
        }
        moveFocus(0, d);
    }
    if (name == "Tab") {
        const int count = int(pages_.size());
        const int tab = page_ < count - 2 ? 0 : page_ - (count - 3);
        // Goes round the three tabs: from display, (2 + 1) % 3 = 0 is controls again.
        press(kTab + (tab + 1) % 3);
        return;
    }
    if (name == "Return" || name == "Keypad Enter" || name == "Space") {
        pressFocused();
        return;
    }
    refresh();
}

bool OptionsScreen::mouseButton(const std::string& name) {
    // The result tells the caller whether the click was used up by a remap. False leaves it to the
    // ordinary handling of clicks.
    if (!isOpen() || !waiting_) return false;
    if (waiting_->column == 2) return true;  // the pad column takes pad buttons only
    finishRemap({BindingSource::Device::Mouse, name});
    refresh();
    return true;
}

void OptionsScreen::padButton(const std::string& name) {
    if (!isOpen()) return;
    if (waiting_) {
        // In the pad column any button completes the remap, including those that otherwise close
        // the screen. In the other columns a pad button is swallowed and the wait goes on.
        if (waiting_->column == 2) finishRemap({BindingSource::Device::Pad, name});
        refresh();
        return;
    }
    const bool settingRow = focus_ && focusedId() >= kSetting;
    // Outside a remap these three close the screen, as Escape does on the keyboard.
    if (name == "b" || name == "back" || name == "start") {
        close();
        return;
    }
    if (name == "dpup") moveFocus(-1, 0);
    if (name == "dpdown") moveFocus(1, 0);
    if (name == "dpleft" || name == "dpright") {
        const int d = name == "dpleft" ? -1 : 1;
        if (settingRow) {
            const int id = focusedId();
            press(id - (id - kSetting) % 2 + (d > 0 ? 1 : 0));
            return;
        }
        moveFocus(0, d);
    }
    if (name == "leftshoulder" || name == "rightshoulder") {
        const int count = int(pages_.size());
        const int tab = page_ < count - 2 ? 0 : page_ - (count - 3);
        // Adding 2 modulo 3 is one step back without a negative number: the left shoulder goes
        // from tab 0 to 2, and from 2 to 1.
        press(kTab + (tab + (name == "rightshoulder" ? 1 : 2)) % 3);
        return;
    }
    if (name == "a") {
        pressFocused();
        return;
    }
    refresh();
}

void OptionsScreen::touch() {
    // A touch can't be bound, so it ends the wait and leaves the binding as it was.
    if (waiting_) {
        waiting_.reset();
        refresh();
    }
}

}  // namespace cf::desktop
