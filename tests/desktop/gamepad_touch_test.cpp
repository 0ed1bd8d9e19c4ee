// The touch layout editor and the gamepad, in a real window (an Xvfb display of the test's own): a control
// moved in the editor is drawn and touched where it was put, after a restart too, and never where it was;
// nothing reaches the game while the editor is open; the editor fits the screens players have; SDL's
// virtual gamepad walks the menus into level 1 with its focus, and plays level 1 to its end (the playtest
// bot's choices, given to the game through the virtual pad alone), unplugged and plugged in again on the
// way.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/bot/bot.h"
#include "app/bot/session.h"
#include "core/OptionKeys.h"
#include "core/Scenes.h"
#include "framework/FPSPlayer.h"
#include "framework/PlayerInput.h"
#include "picture.h"
#include "platform/ads.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/touch_editor.h"
#include "platform/desktop/touch_layout.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/input.h"
#include "platform/language.h"
#include "platform/prefs_system.h"
#include "platform/scene_loader.h"
#include "platform/touch_control.h"
#include "platform/trace.h"
#include "platform/ui.h"
#include "scratch.h"

using namespace cf;
using namespace cf::desktop;
namespace fs = std::filesystem;

namespace {

constexpr double kDt = 1.0 / 60.0;
constexpr int kW = 640, kH = 360;  // a compact screen: its shorter side is under 600
const fs::path kSource = CINDER_SOURCE_DIR;
using Rect = std::array<float, 4>;  // window pixels from the top left: x, y, width, height

glm::vec2 centreOf(const Rect& r) {
    return {r[0] + r[2] / 2, r[1] + r[3] / 2};
}

// ---- the layout file, without a window ------------------------------------------------------------------

TEST(TouchLayoutFile, ScreensAreClassedByTheirShorterSide) {
    EXPECT_EQ(screenClassOf({800, 480}), ScreenClass::Compact);
    EXPECT_EQ(screenClassOf({1280, 720}), ScreenClass::Regular);
    EXPECT_EQ(screenClassOf({1920, 1080}), ScreenClass::Regular);
    EXPECT_EQ(screenClassOf({2560, 1440}), ScreenClass::Large);
    EXPECT_EQ(screenClassOf({720, 1280}), ScreenClass::Regular);  // turned on its side
}

TEST(TouchLayoutFile, ALayoutIsWrittenAtomicallyAndReadBackClampedAndABadFileSaysWhere) {
    const fs::path dir = fs::temp_directory_path() / ("cf-touch-layout-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    TouchLayout layout;
    layout.set(ScreenClass::Regular, "GP2/Fire", {{0.25f, 0.5f}, 1.5f, 0.6f});
    layout.set(ScreenClass::Compact, "GP1/Joystick", {{1.5f, -1.0f}, 9.0f, 0.0f});  // clamped
    const ControlPlace* clamped = layout.find(ScreenClass::Compact, "GP1/Joystick");
    ASSERT_NE(clamped, nullptr);
    EXPECT_EQ(*clamped, (ControlPlace{{1.0f, 0.0f}, kMaxControlScale, kMinControlOpacity}));
    EXPECT_EQ(layout.find(ScreenClass::Large, "GP2/Fire"), nullptr) << "each screen class has its own layout";
    std::string error;
    const fs::path file = dir / std::string(kTouchLayoutFileName);
    ASSERT_TRUE(layout.save(file, error)) << error;
    EXPECT_FALSE(fs::exists(file.string() + ".new")) << "the file written beside it is left behind";
    EXPECT_EQ(TouchLayout::load(file, error), layout);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(TouchLayout::load(dir / "missing.json", error).empty(ScreenClass::Regular));
    EXPECT_EQ(error, "") << "no file is no error";

    const TouchLayout bad = TouchLayout::parse(
        "{\n  \"regular\": {\n    \"GP2/Fire\": {\"scale\": 7}\n  }\n}", "touch-layout.json", error);
    EXPECT_TRUE(bad.empty(ScreenClass::Regular));
    EXPECT_NE(error.find("touch-layout.json:3:"), std::string::npos) << error;
    EXPECT_NE(error.find("\"scale\""), std::string::npos) << error;
    TouchLayout::parse("{\"huge\": {}}", "f", error);
    EXPECT_NE(error.find("unknown screen class"), std::string::npos) << error;
    fs::remove_all(dir);
}

TEST(TouchLayoutFile, APlacedControlStaysOnTheScreen) {
    const LayoutRect authored{{10, 10}, {110, 110}};
    const LayoutRect r = placedRect({{1.0f, 1.0f}, 2.0f, 1.0f}, authored, {800, 480});
    EXPECT_FLOAT_EQ(r.max.x, 800);
    EXPECT_FLOAT_EQ(r.max.y, 480);
    EXPECT_FLOAT_EQ(r.size().x, 200);
}

// The editor laid out on the screens players have, in both languages, with the window's font: its buttons
// and labels on the screen, apart and fitting their boxes, and every control of the game (from the gameplay
// template, as the menus show them) on the screen and not hidden under the toolbar.
TEST(TouchEditorLayout, FitsAt800x480And1280x720And2560x1440) {
    std::string error;
    auto measure = openWindowFont(error);
    ASSERT_NE(measure, nullptr) << error;
    const auto content = ContentCatalog::open(kSource / "content", error);
    ASSERT_NE(content, nullptr) << error;
    ASSERT_TRUE(texts().load(kSource / "content", error)) << error;
    struct Case {
        glm::vec2 screen;
        Language language;
    };
    std::vector<Case> cases;
    for (Language l : kLanguages) {
        for (const glm::vec2 screen : {glm::vec2(800, 480), glm::vec2(1280, 720), glm::vec2(2560, 1440)})
            cases.push_back({screen, l});
    }
    for (const auto& [screen, language] : cases) {
        SCOPED_TRACE(::testing::Message() << screen.x << "x" << screen.y << " in " << languageCode(language));
        texts().use(language);
        TouchLayout layout;
        TouchEditor editor(
            layout,
            [&](glm::vec2 s) {
                std::vector<TouchEditor::Control> out;
                std::string why;
                for (auto& c : touchControlsOfTemplate(*content, "templates/gameplay/Shell", s, why))
                    out.push_back({c.name, c.picture, c.color, c.rect});
                EXPECT_EQ(why, "");
                return out;
            },
            {});
        editor.open();
        const TouchEditor::View v = editor.view(screen, measure.get());
        const LayoutRect whole{{0, 0}, screen};
        std::vector<std::string> names;
        for (const auto& h : v.handles) names.push_back(h.name);
        EXPECT_EQ(names, (std::vector<std::string>{"GP1/Joystick", "GP1/Sprint", "GP2/Grenade", "GP2/Fire",
                                                   "GP2/PlantBomb", "GP3/PauseButton"}));
        for (const auto& h : v.handles) {
            EXPECT_TRUE(h.rect.inside(whole)) << h.name << " leaves the screen";
            EXPECT_FALSE(v.panel.contains(h.rect.centre())) << h.name << " lies under the toolbar";
        }
        EXPECT_TRUE(v.panel.inside(whole));
        ASSERT_EQ(v.buttons.size(), 6u);
        for (size_t i = 0; i < v.buttons.size(); ++i) {
            const auto& b = v.buttons[i];
            EXPECT_TRUE(b.rect.inside(v.panel));
            EXPECT_LE(measure->width(b.label, b.textPixels), b.rect.size().x) << b.label << " does not fit";
            EXPECT_LE(measure->lineHeight(b.textPixels), b.rect.size().y) << b.label;
            EXPECT_GE(b.textPixels, 12) << b.label << " is too small to read";
            EXPECT_FALSE(b.rect.overlaps(v.status.rect));
            for (size_t j = i + 1; j < v.buttons.size(); ++j)
                EXPECT_FALSE(b.rect.overlaps(v.buttons[j].rect)) << b.label << " over " << v.buttons[j].label;
        }
        for (const auto* l : {&v.status, &v.hint}) {
            EXPECT_TRUE(l->rect.inside(v.panel));
            EXPECT_LE(measure->width(l->text, l->textPixels), l->rect.size().x) << l->text << " does not fit";
            EXPECT_GE(l->textPixels, 12) << l->text;
        }
    }
    texts().use(Language::Chinese);
}

// ---- in the window ------------------------------------------------------------------------------------

struct PadAndTouch : ::testing::Test {
    Trace trace{"", true};
    fs::path save;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    DesktopFrontEnd* front = nullptr;
    SDL_Joystick* pad = nullptr;
    int padIndex = -1;

    void SetUp() override { save = desktoptest::freshScratchFolder("cf-padtouch-"); }
    void TearDown() override {
        unplug();
        if (engine) engine->shutdown();
        engine.reset();
        fs::remove_all(save);
    }
    void open(int scene, int width = kW, int height = kH) {
        std::string error;
        const fs::path content = kSource / "content";
        ASSERT_TRUE(loadContent(*engine, content, kSceneCount, error)) << error;
        DesktopOptions d;
        d.width = width;
        d.height = height;
        d.contentDir = content;
        d.mute = true;
        front = installDesktopServices(*engine, {.saveDir = save}, d, error);
        ASSERT_NE(front, nullptr) << error;
        ASSERT_TRUE(engine->loadSceneNow(scene));
    }
    // The game quits and starts again on the same save folder.
    void restart(int scene) {
        unplug();
        engine->shutdown();
        engine.reset();
        engine = std::make_unique<Engine>();
        open(scene);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kDt);
    }
    bool waitActive(const char* path, int n) {
        for (int i = 0; i < n; ++i) {
            if (Entity* e = engine->find(path); e && e->activeInHierarchy()) return true;
            frames(1);
        }
        Entity* e = engine->find(path);
        return e && e->activeInHierarchy();
    }
    Rect rectOf(const char* path) {
        Entity* e = engine->find(path);
        EXPECT_NE(e, nullptr) << path;
        const auto r = e ? front->screenRectOf(*e) : std::nullopt;
        EXPECT_TRUE(r) << path << " is not drawn";
        return r.value_or(Rect{0, 0, 0, 0});
    }
    static Rect named(const DesktopFrontEnd::NamedRects& rects, const std::string& name) {
        for (const auto& [n, r] : rects) {
            if (n == name) return r;
        }
        ADD_FAILURE() << name << " is not shown";
        return {0, 0, 0, 0};
    }
    void mouse(Uint32 type, glm::vec2 p) {
        SDL_Event ev{};
        ev.type = type;
        if (type == SDL_MOUSEMOTION) {
            ev.motion.x = int(p.x);
            ev.motion.y = int(p.y);
        } else {
            ev.button.button = SDL_BUTTON_LEFT;
            ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            ev.button.x = int(p.x);
            ev.button.y = int(p.y);
        }
        SDL_PushEvent(&ev);
    }
    void clickAt(glm::vec2 p) {
        mouse(SDL_MOUSEBUTTONDOWN, p);
        mouse(SDL_MOUSEBUTTONUP, p);
        frames(2);
    }
    // A press, a drag in a few steps and a release, as a hand does it.
    void drag(glm::vec2 from, glm::vec2 to) {
        mouse(SDL_MOUSEBUTTONDOWN, from);
        frames(1);
        for (int i = 1; i <= 4; ++i) {
            mouse(SDL_MOUSEMOTION, from + (to - from) * (float(i) / 4));
            frames(1);
        }
        mouse(SDL_MOUSEBUTTONUP, to);
        frames(2);
    }
    void finger(Uint32 type, SDL_FingerID id, glm::vec2 p) {
        SDL_Event ev{};
        ev.type = type;
        ev.tfinger.fingerId = id;
        ev.tfinger.x = p.x / float(kW);
        ev.tfinger.y = p.y / float(kH);
        SDL_PushEvent(&ev);
    }
    void key(SDL_Keycode k, bool down) {
        SDL_Event ev{};
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.keysym.sym = k;
        ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&ev);
    }
    // ---- SDL's virtual gamepad
    void plug() {
        padIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                             SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(padIndex, 0) << SDL_GetError();
        pad = SDL_JoystickOpen(padIndex);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
        frames(1);  // the window hears of the new pad and opens it
    }
    void unplug() {
        if (!pad) return;
        SDL_JoystickClose(pad);
        SDL_JoystickDetachVirtual(padIndex);
        pad = nullptr;
        padIndex = -1;
    }
    // A button pressed for a frame and let go.
    void tap(SDL_GameControllerButton b) {
        SDL_JoystickSetVirtualButton(pad, b, 1);
        frames(1);
        SDL_JoystickSetVirtualButton(pad, b, 0);
        frames(2);
    }
    std::string focused() {
        const Button* b = front->gamepadFocus();
        return b ? b->entity().path() : std::string("(none)");
    }
    // The shipped level 1 with its objective confirmed by a click, as a person starts it.
    void enterLevel1() {
        open(1);
        prefs().setInt("Selected_level", 1);
        engine->loadScene(2);
        frames(2);
        ASSERT_TRUE(waitActive("/Gameplay/Canvas/Objective", 300));
        frames(1);
        const Rect ok = rectOf("/Gameplay/Canvas/Objective/Panel/Ok");
        clickAt(centreOf(ok));
        ASSERT_FALSE(engine->find("/Gameplay/Canvas/Objective")->activeSelf());
        ASSERT_TRUE(waitActive("/Gameplay/Canvas/GP2/Fire", 120));
        frames(2);
    }
};

// The fire button dragged in the editor to a place of its own, made larger and fainter: drawn there at
// once, saved in the save folder, drawn there again after a restart, and a finger there fires while a
// finger where it was fires nothing.
TEST_F(PadAndTouch, AControlMovedInTheEditorStaysWhereItWasPutAcrossARestartAndIsTouchedThereOnly) {
    enterLevel1();
    const Rect before = rectOf("/Gameplay/Canvas/GP2/Fire");
    const glm::vec2 old = centreOf(before);
    ASSERT_TRUE(front->openTouchLayoutEditor());
    frames(2);
    ASSERT_TRUE(front->touchLayoutEditorOpen());
    const Rect handle = named(front->touchLayoutEditorHandles(), "GP2/Fire");
    EXPECT_NEAR(centreOf(handle).x, old.x, 1.0f) << "the handle is not where the control is";
    EXPECT_NEAR(centreOf(handle).y, old.y, 1.0f);
    const glm::vec2 target{180, 150};  // under the toolbar, clear of the HUD's panels
    drag(centreOf(handle), target);
    clickAt(centreOf(named(front->touchLayoutEditorButtons(), "larger")));
    clickAt(centreOf(named(front->touchLayoutEditorButtons(), "fainter")));
    const Rect moved = named(front->touchLayoutEditorHandles(), "GP2/Fire");
    EXPECT_NEAR(centreOf(moved).x, target.x, 1.5f);
    EXPECT_NEAR(centreOf(moved).y, target.y, 1.5f);
    EXPECT_NEAR(moved[2], before[2] * TouchEditor::kScaleStep, 1.0f) << "larger did not grow it";
    clickAt(centreOf(named(front->touchLayoutEditorButtons(), "done")));
    EXPECT_FALSE(front->touchLayoutEditorOpen()) << "done did not close the editor";

    const Rect now = rectOf("/Gameplay/Canvas/GP2/Fire");
    EXPECT_NEAR(centreOf(now).x, target.x, 1.5f) << "the control is not drawn where it was put";
    EXPECT_NEAR(centreOf(now).y, target.y, 1.5f);
    ASSERT_TRUE(fs::exists(front->touchLayoutFile()));
    std::stringstream saved;
    saved << std::ifstream(front->touchLayoutFile()).rdbuf();
    EXPECT_NE(saved.str().find("\"compact\""), std::string::npos) << saved.str();
    EXPECT_NE(saved.str().find("\"GP2/Fire\""), std::string::npos) << saved.str();
    EXPECT_NE(saved.str().find("\"opacity\": 0.9"), std::string::npos) << saved.str();

    restart(1);
    prefs().setInt("Selected_level", 1);
    engine->loadScene(2);
    frames(2);
    ASSERT_TRUE(waitActive("/Gameplay/Canvas/Objective", 300));
    frames(1);
    clickAt(centreOf(rectOf("/Gameplay/Canvas/Objective/Panel/Ok")));
    ASSERT_TRUE(waitActive("/Gameplay/Canvas/GP2/Fire", 120));
    frames(2);
    const Rect again = rectOf("/Gameplay/Canvas/GP2/Fire");
    EXPECT_NEAR(centreOf(again).x, target.x, 1.5f) << "the layout did not survive the restart";
    EXPECT_NEAR(centreOf(again).y, target.y, 1.5f);
    EXPECT_NEAR(again[2], moved[2], 1.0f);
    // The game's touch controls on: a finger where the fire button now is fires.
    finger(SDL_FINGERDOWN, 1, target);
    frames(1);
    EXPECT_TRUE(touchInput().getButton("Fire")) << "a touch where the control was put does not fire";
    finger(SDL_FINGERUP, 1, target);
    frames(2);
    EXPECT_FALSE(touchInput().getButton("Fire"));
    finger(SDL_FINGERDOWN, 2, old);
    frames(1);
    EXPECT_FALSE(touchInput().getButton("Fire")) << "a touch where the control was still fires";
    finger(SDL_FINGERUP, 2, old);
    frames(1);
}

// While the editor is open, keys, clicks, fingers and the pad are the editor's: the walking key held when
// it opened is let go, and nothing pressed since reaches the game. Closed, the game hears them again.
TEST_F(PadAndTouch, NothingReachesTheGameWhileTheEditorIsOpen) {
    enterLevel1();
    plug();
    Entity* player = engine->find("/Gameplay/PlayerRig/Player");
    ASSERT_NE(player, nullptr);
    key(SDLK_w, true);
    frames(10);
    ASSERT_GT(touchInput().getAxisRaw("Joystick Move Y"), 0.5f);
    ASSERT_TRUE(device().openTouchLayoutEditor()) << "the device's entry point (an options screen's)";
    EXPECT_TRUE(device().touchLayoutEditorOpen());
    frames(2);
    EXPECT_EQ(touchInput().getAxisRaw("Joystick Move Y"), 0.0f) << "the key held when it opened still walks";
    frames(30);  // the player comes to rest
    const glm::vec3 at = player->position();
    const Rect fire = named(front->touchLayoutEditorHandles(), "GP2/Fire");
    const Rect pauseButton = named(front->touchLayoutEditorHandles(), "GP3/PauseButton");
    key(SDLK_SPACE, true);
    key(SDLK_r, true);
    finger(SDL_FINGERDOWN, 1, centreOf(fire));
    mouse(SDL_MOUSEBUTTONDOWN, centreOf(pauseButton));
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_X, 1);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32767);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    for (int i = 0; i < 30; ++i) {
        frames(1);
        for (const char* b : {"Fire", "Jump", "Reload", "Pause"})
            ASSERT_FALSE(touchInput().getButton(b)) << b;
        for (const char* a : {"Joystick Move Y", "Joystick Look X", "Xbox R Trigger", "Mouse X"})
            ASSERT_EQ(touchInput().getAxisRaw(a), 0.0f) << a;
    }
    mouse(SDL_MOUSEBUTTONUP, centreOf(pauseButton));
    finger(SDL_FINGERUP, 1, centreOf(fire));
    frames(2);
    EXPECT_FALSE(engine->find("/Gameplay/Canvas/Pause")->activeSelf()) << "the pause button took a press";
    EXPECT_LT(glm::distance(player->position(), at), 0.05f) << "the player moved under the editor";
    EXPECT_TRUE(front->touchLayoutEditorOpen());
    for (SDL_GameControllerButton b : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_X})
        SDL_JoystickSetVirtualButton(pad, b, 0);
    for (SDL_GameControllerAxis a :
         {SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_TRIGGERRIGHT})
        SDL_JoystickSetVirtualAxis(pad, a, 0);
    key(SDLK_SPACE, false);
    key(SDLK_r, false);
    key(SDLK_w, false);
    frames(2);
    key(SDLK_ESCAPE, true);
    key(SDLK_ESCAPE, false);
    frames(2);
    EXPECT_FALSE(front->touchLayoutEditorOpen()) << "Escape did not close the editor";
    EXPECT_FALSE(engine->find("/Gameplay/Canvas/Pause")->activeSelf()) << "the Escape that closed it paused";
    key(SDLK_w, true);
    frames(10);
    EXPECT_GT(touchInput().getAxisRaw("Joystick Move Y"), 0.5f) << "the keys do not come back";
    key(SDLK_w, false);
    frames(2);
}

// Opened from the options screen over the menus (no level, so no controls in the scene), the editor shows
// the game's controls from the gameplay template, at 800x480; done, the options screen is there again.
TEST_F(PadAndTouch, FromTheOptionsScreenTheEditorShowsTheGamesControls) {
    open(1, 800, 480);
    frames(3);
    ASSERT_TRUE(device().openOptions());
    frames(2);
    mouse(SDL_MOUSEBUTTONDOWN, centreOf(rectOf("/OptionsScreen/Tab2")));
    mouse(SDL_MOUSEBUTTONUP, centreOf(rectOf("/OptionsScreen/Tab2")));
    frames(2);
    ASSERT_TRUE(engine->find("/OptionsScreen/Display")->activeSelf());
    const glm::vec2 button = centreOf(rectOf("/OptionsScreen/Display/TouchLayout"));
    mouse(SDL_MOUSEBUTTONDOWN, button);
    mouse(SDL_MOUSEBUTTONUP, button);
    frames(2);
    ASSERT_TRUE(front->touchLayoutEditorOpen()) << "the options screen's button did not open the editor";
    EXPECT_EQ(front->touchLayoutEditorHandles().size(), 6u);
    EXPECT_EQ(front->touchLayoutEditorButtons().size(), 6u);
    for (const auto& [name, r] : front->touchLayoutEditorHandles()) {
        EXPECT_GE(r[0], 0) << name;
        EXPECT_GE(r[1], 0) << name;
        EXPECT_LE(r[0] + r[2], 800) << name;
        EXPECT_LE(r[1] + r[3], 480) << name;
    }
    if (const char* keep = std::getenv("CF_SCREEN_SHOTS")) {
        front->requestScreenshot(fs::path(keep) / "touch-editor.png");
        frames(1);
    }
    EXPECT_FALSE(engine->find("/Canvas/Selection")->activeSelf());
    clickAt(centreOf(named(front->touchLayoutEditorButtons(), "done")));
    EXPECT_FALSE(front->touchLayoutEditorOpen());
    EXPECT_TRUE(front->optionsOpen()) << "the options screen is gone after the editor";
    EXPECT_FALSE(engine->find("/Canvas/Selection")->activeSelf())
        << "the click that closed it reached the menu";
}

// From the main menu into level 1 with the pad alone: a plugged-in pad shows its focus on Play, the
// direction pad moves it and comes back, A presses, B goes back, and through the selection, the level grid,
// the opening cutscene's skip and the objective's OK the pad reaches level 1, where its stick walks.
TEST_F(PadAndTouch, AGamepadNavigatesTheMenusIntoLevelOne) {
    open(1);
    plug();
    // While the menu loads its loading picture covers it: nothing can be pressed, by a pad either.
    for (int i = 0; i < 600 && !front->gamepadFocus(); ++i) frames(1);
    frames(2);
    EXPECT_TRUE(front->gamepadFocusShown());
    EXPECT_EQ(focused(), "/Canvas/MainMenu/Play");
    const Rect play = rectOf("/Canvas/MainMenu/Play");
    {
        // The focus is drawn: a gold frame just outside the button.
        const fs::path file = save / "focus.png";
        front->requestScreenshot(file);
        frames(1);
        const desktoptest::Picture shot(file);
        const desktoptest::Rgb c = shot.at(int(play[0] + play[2] / 2), int(play[1]) - 1);
        EXPECT_TRUE(c.r > 200 && c.g > 150 && c.b < 90) << c.r << " " << c.g << " " << c.b;
    }
    tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_NE(focused(), "/Canvas/MainMenu/Play") << "the direction pad did not move the focus";
    tap(SDL_CONTROLLER_BUTTON_DPAD_UP);
    EXPECT_EQ(focused(), "/Canvas/MainMenu/Play");
    tap(SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(waitActive("/Canvas/Selection/Modes/Levels", 60)) << "A did not press Play";
    frames(2);
    // B is the back key: the selection goes back to the main menu, and A comes in again.
    tap(SDL_CONTROLLER_BUTTON_B);
    ASSERT_TRUE(waitActive("/Canvas/MainMenu/Play", 60)) << "B did not go back";
    frames(2);
    EXPECT_EQ(focused(), "/Canvas/MainMenu/Play");
    tap(SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(waitActive("/Canvas/Selection/Modes/Levels", 60));
    frames(2);
    // To the levels mode with the stick this time.
    for (int i = 0; i < 3 && focused() != "/Canvas/Selection/Modes/Levels"; ++i) {
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32767);
        frames(2);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
        frames(2);
    }
    ASSERT_EQ(focused(), "/Canvas/Selection/Modes/Levels");
    tap(SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(waitActive("/Canvas/Selection/LevelPanel", 60));
    frames(2);
    for (int i = 0; i < 8 && focused() != "/Canvas/Selection/LevelPanel/Content/Level1"; ++i) {
        const Rect at = rectOf(focused().c_str());
        const Rect want = rectOf("/Canvas/Selection/LevelPanel/Content/Level1");
        const glm::vec2 d = centreOf(want) - centreOf(at);
        tap(std::abs(d.x) > std::abs(d.y)
                ? (d.x < 0 ? SDL_CONTROLLER_BUTTON_DPAD_LEFT : SDL_CONTROLLER_BUTTON_DPAD_RIGHT)
                : (d.y < 0 ? SDL_CONTROLLER_BUTTON_DPAD_UP : SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    }
    ASSERT_EQ(focused(), "/Canvas/Selection/LevelPanel/Content/Level1");
    tap(SDL_CONTROLLER_BUTTON_A);
    // Level 1 opens with its cutscene, whose skip the pad presses, then the level's objective.
    for (int i = 0; i < 900 && engine->activeSceneIndex() != 2; ++i) {
        frames(1);
        if (front->gamepadFocus() && front->gamepadFocus()->entity().path().ends_with("Canvas/Skip")) {
            tap(SDL_CONTROLLER_BUTTON_A);
        }
    }
    ASSERT_EQ(engine->activeSceneIndex(), 2) << "the pad did not reach level 1";
    EXPECT_EQ(prefs().getInt("Selected_level"), 1);
    ASSERT_TRUE(waitActive("/Gameplay/Canvas/Objective", 300));
    frames(2);
    EXPECT_EQ(focused(), "/Gameplay/Canvas/Objective/Panel/Ok");
    tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_FALSE(engine->find("/Gameplay/Canvas/Objective")->activeSelf())
        << "A did not confirm the objective";
    EXPECT_FALSE(touchInput().getButton("Jump"));
    ASSERT_TRUE(waitActive("/Gameplay/Canvas/GP1/Joystick", 120));
    frames(2);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32767);
    frames(3);
    EXPECT_NEAR(touchInput().getAxisRaw("Joystick Move Y"), 1.0f, 0.01f) << "in the level the stick walks";
    EXPECT_FALSE(front->gamepadFocusShown()) << "a focus is drawn over the level being played";
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
    frames(2);
}

// ---- the bot's hands on a virtual pad -------------------------------------------------------------------

// The playtest bot's choices reach the game through SDL's virtual gamepad alone, as the window reads it:
// its walking stick is the left stick, its look the right stick (deflected so that the game's own stick
// curve and dead zone give the look it asked for), its trigger the right trigger, its presses the pad's
// buttons of the default bindings, and a press of a button on screen the direction pad stepping the focus
// there and A.
class PadHands final : public bot::Hands {
  public:
    PadHands(Engine& engine, DesktopFrontEnd& front) : engine_(engine), front_(front) {}
    SDL_Joystick* pad = nullptr;
    int unmapped = 0;

    void hold(std::string_view name, bool held) override {
        if (name == "Fire") {
            trigger_ = held;
            return;
        }
        const SDL_GameControllerButton b = buttonFor(name);
        if (b != SDL_CONTROLLER_BUTTON_INVALID) held_[b] = held;
    }
    void press(std::string_view name) override {
        if (name == "Fire") {
            triggerPulse_ = true;
            return;
        }
        const SDL_GameControllerButton b = buttonFor(name);
        if (b != SDL_CONTROLLER_BUTTON_INVALID) pulses_.push_back(b);
    }
    void axis(std::string_view name, float v) override {
        if (name == "Joystick Move X")
            move_.x = v;
        else if (name == "Joystick Move Y")
            move_.y = v;
        else if (name == "Mouse X")
            look_.x = v;
        else if (name == "Mouse Y")
            look_.y = v;
        else
            ++unmapped;
    }
    void click(Button& b) override { target_ = Ref<Button>(&b); }

    // Before each frame: what the bot chose, on the pad.
    void beforeFrame() {
        if (!pad) return;
        // The ad network's cards are no buttons of the scene: a person answers them with A (a rewarded
        // video's once it has played to its end, which is when A collects).
        const AdNetwork* ads = engine_.system<AdNetwork>();
        const bool card = ads && ads->cardOpen();
        auto set = [&](SDL_GameControllerAxis a, float v) {
            SDL_JoystickSetVirtualAxis(pad, a, Sint16(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)));
        };
        set(SDL_CONTROLLER_AXIS_LEFTX, move_.x);
        set(SDL_CONTROLLER_AXIS_LEFTY, -move_.y);  // SDL's stick y grows downwards
        const glm::vec2 stick = lookStick();
        set(SDL_CONTROLLER_AXIS_RIGHTX, stick.x);
        set(SDL_CONTROLLER_AXIS_RIGHTY, -stick.y);
        set(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, trigger_ || triggerPulse_ ? 1.0f : 0.0f);
        triggerPulse_ = false;
        // A press lasts one frame: down now, up before the next.
        std::map<SDL_GameControllerButton, bool> state = held_;
        for (SDL_GameControllerButton b : released_) state.try_emplace(b, false);
        released_.clear();
        for (SDL_GameControllerButton b : pulses_) {
            state[b] = true;
            released_.push_back(b);
        }
        pulses_.clear();
        if (card && ++cardFrames_ % 20 == 0) {
            state[SDL_CONTROLLER_BUTTON_A] = true;
            released_.push_back(SDL_CONTROLLER_BUTTON_A);
        }
        if (!card) steer(state);
        for (auto [b, on] : state) SDL_JoystickSetVirtualButton(pad, b, on ? 1 : 0);
    }
    void plug(SDL_Joystick* p) { pad = p; }
    void unplugged() {
        pad = nullptr;
        released_.clear();
    }

  private:
    static SDL_GameControllerButton buttonFor(std::string_view name) {
        // The default bindings' (bindings.h).
        if (name == "Jump") return SDL_CONTROLLER_BUTTON_A;
        if (name == "Crouch") return SDL_CONTROLLER_BUTTON_B;
        if (name == "Reload") return SDL_CONTROLLER_BUTTON_X;
        if (name == "Select Next Weapon") return SDL_CONTROLLER_BUTTON_Y;
        if (name == "Throw Grenade") return SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
        if (name == "Use") return SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
        if (name == "Melee Attack") return SDL_CONTROLLER_BUTTON_RIGHTSTICK;
        if (name == "Planting Bomb") return SDL_CONTROLLER_BUTTON_LEFTSTICK;
        ADD_FAILURE() << "the pad has no button for " << name;
        return SDL_CONTROLLER_BUTTON_INVALID;
    }
    // The look stick's deflection that InputControl turns into the look the bot asked for: a radial dead
    // zone over x|x| per axis at 60 frames a second. Past a full push it gives the most it can.
    glm::vec2 lookStick() const {
        const float len = glm::length(look_);
        if (len <= 0) return {0, 0};
        float dz = 0.2f;
        if (const auto* in = FPSPlayer::fps_script.get()
                                 ? FPSPlayer::fps_script.get()->entity().get<PlayerInput>()
                                 : nullptr)
            dz = in->deadzone;
        const glm::vec2 curve = look_ / len * (dz + std::min(len, 1.0f) * (1 - dz));
        return {std::copysign(std::sqrt(std::abs(curve.x)), curve.x),
                std::copysign(std::sqrt(std::abs(curve.y)), curve.y)};
    }
    // A button on screen: the direction pad toward it, one step every other frame, then A.
    void steer(std::map<SDL_GameControllerButton, bool>& state) {
        Button* want = target_.get();
        if (!want) return;
        if (!want->clickable() || ++steps_ > 40) {
            target_.reset();
            steps_ = 0;
            return;
        }
        const Button* at = front_.gamepadFocus();
        if (!at || !front_.gamepadFocusShown() || (steps_ % 2) == 0) return;
        if (at == want) {
            state[SDL_CONTROLLER_BUTTON_A] = true;
            released_.push_back(SDL_CONTROLLER_BUTTON_A);
            target_.reset();
            steps_ = 0;
            return;
        }
        const auto from = front_.screenRectOf(at->entity());
        const auto to = front_.screenRectOf(want->entity());
        if (!from || !to) return;
        const glm::vec2 d = centreOf(*to) - centreOf(*from);
        const SDL_GameControllerButton b =
            std::abs(d.x) > std::abs(d.y)
                ? (d.x < 0 ? SDL_CONTROLLER_BUTTON_DPAD_LEFT : SDL_CONTROLLER_BUTTON_DPAD_RIGHT)
                : (d.y < 0 ? SDL_CONTROLLER_BUTTON_DPAD_UP : SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        state[b] = true;
        released_.push_back(b);
    }

    Engine& engine_;
    DesktopFrontEnd& front_;
    glm::vec2 move_{0.0f}, look_{0.0f};
    bool trigger_ = false, triggerPulse_ = false;
    std::map<SDL_GameControllerButton, bool> held_;
    std::vector<SDL_GameControllerButton> pulses_, released_;
    Ref<Button> target_;
    int steps_ = 0;
    int cardFrames_ = 0;
};

// The shipped level 1 played to its end through the virtual pad: the bot confirms the objective and fights
// through the level with the pad's sticks, trigger and buttons; some seconds in, the pad is unplugged (the
// level pauses and stays paused) and plugged in again, and the bot resumes it with the pad.
TEST_F(PadAndTouch, AVirtualGamepadPlaysLevelOneToItsEndUnpluggedAndPluggedInOnTheWay) {
    open(1);
    prefs().setInt(OptionKeys::aimAssist, 0);  // the bot aims without help
    plug();
    PadHands hands(*engine, *front);
    hands.plug(pad);
    std::ostringstream report;
    bot::Bot player(*engine, {{"level", 1}}, 150, report, false, &hands);
    Entity* pause = nullptr;
    bool unpluggedOnce = false;
    int unpluggedAt = -1;
    int inLevel = 0;  // frames played in the level's scene
    const int limit = int(160 / kDt);
    for (int f = 0; f < limit && !player.done(); ++f) {
        if (auto jump = player.step()) {
            ASSERT_TRUE(bot::jumpTo(*engine, jump->mode, jump->number));
        }
        // Mid-level, once the player walks: the pad goes away.
        pause = engine->activeSceneIndex() == 2 ? engine->find("/Gameplay/Canvas/Pause") : nullptr;
        inLevel += pause ? 1 : 0;
        Entity* stick = pause ? engine->find("/Gameplay/Canvas/GP1/Joystick") : nullptr;
        if (!unpluggedOnce && inLevel > 600 && stick && stick->activeInHierarchy()) {
            unpluggedOnce = true;
            unpluggedAt = f;
            unplug();
            hands.unplugged();
        }
        if (unpluggedAt >= 0 && f == unpluggedAt + 3) {
            EXPECT_TRUE(pause && pause->activeSelf()) << "the level went on without its pad";
        }
        if (unpluggedAt >= 0 && f == unpluggedAt + 60) {
            EXPECT_TRUE(pause && pause->activeSelf()) << "the level resumed by itself";
            padIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
            ASSERT_GE(padIndex, 0) << SDL_GetError();
            pad = SDL_JoystickOpen(padIndex);
            ASSERT_NE(pad, nullptr);
            hands.plug(pad);
        }
        hands.beforeFrame();
        engine->frame(kDt);
    }
    ASSERT_EQ(player.reports().size(), 1u) << report.str();
    EXPECT_EQ(player.reports()[0].outcome, "complete") << report.str();
    EXPECT_TRUE(unpluggedOnce) << "the pad was never unplugged";
    EXPECT_EQ(hands.unmapped, 0) << "the bot wrote a name the pad has no control for";
    EXPECT_TRUE(engine->find("/Gameplay/Canvas/LevelComplete")->activeSelf());
}

}  // namespace
