// The options screen in a real window: opened by a press from the settings dialog and the pause dialog,
// nothing under it acting, a remap saving bindings.json and the new key firing, a conflict swapping, the
// look and display options taking effect at once, and what it saved surviving a restart and a SIGKILL.
// CF_SCREEN_SHOTS=DIR keeps its pictures at the three layout sizes (options-LANGUAGE-WxH-PAGE.png), to look
// at.
#include <SDL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Scenes.h"
#include "framework/CameraControl.h"
#include "picture.h"
#include "platform/desktop/access.h"
#include "platform/desktop/bindings.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/options.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/input.h"
#include "platform/layout.h"
#include "platform/option_keys.h"
#include "platform/prefs.h"
#include "platform/prefs_system.h"
#include "platform/scene_loader.h"
#include "platform/trace.h"
#include "platform/ui.h"
#include "scratch.h"

extern char** environ;

using namespace cf;
namespace fs = std::filesystem;

namespace {

constexpr double kDt = 1.0 / 60.0;
const fs::path kSource = CINDER_SOURCE_DIR;

// Where an action's row is: its controls page and row (remapActions order, 13 rows a page).
std::string cellPath(size_t action, int column) {
    return "/OptionsScreen/Controls" + std::to_string(action / 13 + 1) + "/Row" +
           std::to_string(action % 13 + 1) + "/Cell" + std::to_string(column + 1);
}
size_t actionIndex(std::string_view target) {
    const auto& actions = desktop::remapActions();
    for (size_t a = 0; a < actions.size(); ++a)
        if (actions[a].targets[0].name == target) return a;
    ADD_FAILURE() << "no action " << target;
    return 0;
}

struct Options : ::testing::Test {
    Trace trace{"", true};
    fs::path save;
    std::unique_ptr<Engine> engine;
    DesktopFrontEnd* front = nullptr;

    void SetUp() override { save = desktoptest::freshScratchFolder("cf-options-"); }
    void TearDown() override {
        shut();
        fs::remove_all(save);
    }
    void shut() {
        if (engine) engine->shutdown();
        engine.reset();
        front = nullptr;
    }
    void open(const fs::path& content, int scene, int width = 1280, int height = 720, int tries = 1) {
        engine = std::make_unique<Engine>();
        std::string error;
        ASSERT_TRUE(loadContent(*engine, content, kSceneCount, error)) << error;
        DesktopOptions d;
        d.width = width;
        d.height = height;
        d.sizeGiven = true;
        d.contentDir = content;
        d.mute = true;
        for (int k = 0; k < tries && !front; ++k) {
            if (k > 0) ::usleep(200000);
            front = installDesktopServices(*engine, ServiceOptions{.saveDir = save}, d, error);
        }
        ASSERT_NE(front, nullptr) << error;
        ASSERT_TRUE(engine->loadSceneNow(scene));
        frames(2);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kDt);
    }
    void push(SDL_Event ev) { SDL_PushEvent(&ev); }
    void click(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event ev{};
            ev.type = type;
            ev.button.button = button;
            ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            ev.button.x = x;
            ev.button.y = y;
            push(ev);
        }
    }
    void key(SDL_Keycode k, bool down) {
        SDL_Event ev{};
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.keysym.sym = k;
        ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        push(ev);
    }
    void tap(SDL_Keycode k) {
        key(k, true);
        key(k, false);
        frames(2);
    }
    std::array<float, 4> rectOf(const std::string& path) {
        Entity* e = engine->find(path);
        EXPECT_NE(e, nullptr) << path;
        const auto r = e ? front->screenRectOf(*e) : std::nullopt;
        EXPECT_TRUE(r) << path << " is not drawn";
        return r.value_or(std::array<float, 4>{0, 0, 0, 0});
    }
    void clickOn(const std::string& path) {
        const auto r = rectOf(path);
        click(int(r[0] + r[2] / 2), int(r[1] + r[3] / 2));
        frames(2);
    }
    std::string textOf(const std::string& path) {
        Entity* e = engine->find(path);
        const Text* t = e ? e->get<Text>() : nullptr;
        return t ? t->text : "<no text at " + path + ">";
    }
    bool waitActive(const char* path, int n) {
        for (int i = 0; i < n; ++i) {
            if (Entity* e = engine->find(path); e && e->activeInHierarchy()) return true;
            frames(1);
        }
        return false;
    }
    // The shipped first level, its objective confirmed.
    void enterLevel() {
        open(kSource / "content", 1);
        prefs().setInt("Selected_level", 1);
        engine->loadScene(2);
        frames(2);
        ASSERT_TRUE(waitActive("/Gameplay/Canvas/Objective", 300));
        frames(1);
        clickOn("/Gameplay/Canvas/Objective/Panel/Ok");
        ASSERT_FALSE(engine->find("/Gameplay/Canvas/Objective")->activeSelf());
    }
    void openOptions() {
        ASSERT_TRUE(device().openOptions());
        frames(2);
        ASSERT_TRUE(front->optionsOpen());
    }
    // CF_SCREEN_SHOTS=DIR keeps a picture of the window as NAME.png.
    void keepShot(const std::string& name) {
        const char* keep = std::getenv("CF_SCREEN_SHOTS");
        if (!keep) return;
        front->requestScreenshot(fs::path(keep) / (name + ".png"));
        frames(1);
    }
    std::string bindingsFile() {
        std::ifstream in(save / "bindings.json");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(Options, OpensByAPressFromTheSettingsDialogAndTheKeyOAndNothingUnderItActs) {
    open(kSource / "content", 1);
    for (int i = 0; i < 400 && engine->find("/Canvas/Loading")->activeSelf(); ++i) frames(1);
    frames(2);
    clickOn("/Canvas/MainMenu/Settings");
    Entity* settings = engine->find("/Canvas/Settings");
    ASSERT_TRUE(settings->activeSelf());
    keepShot("settings-with-options");
    clickOn("/Canvas/Settings/Options");
    ASSERT_TRUE(front->optionsOpen()) << "the settings dialog's Options did not open the screen";
    std::string why;
    EXPECT_TRUE(Layout::ofEngine(*engine, {1280, 720}).visible(*engine->find("/OptionsScreen/Tab0"), &why))
        << why;
    // A click where the settings dialog's Close lies reaches the screen, not the dialog under it.
    ASSERT_TRUE(settings->activeSelf()) << "the Options press closed the settings";
    const auto close = rectOf("/Canvas/Settings/Close");
    click(int(close[0] + close[2] / 2), int(close[1] + close[3] / 2));
    frames(2);
    EXPECT_TRUE(settings->activeSelf()) << "a click went through the options screen";
    EXPECT_TRUE(front->optionsOpen());
    // The click may have landed on a cell of the screen's own, which then waits for a key: Escape gives
    // that up first.
    if (textOf("/OptionsScreen/Notice") == desktop::text(desktop::TextId::PressKey)) {
        tap(SDLK_ESCAPE);
        EXPECT_TRUE(front->optionsOpen());
    }
    // Escape closes the screen alone; the dialog's key O opens it again; its Back closes it.
    tap(SDLK_ESCAPE);
    EXPECT_FALSE(front->optionsOpen());
    EXPECT_TRUE(settings->activeSelf()) << "Escape closed the settings under the options screen";
    tap(SDLK_o);
    ASSERT_TRUE(front->optionsOpen()) << "the key O did not press the Options button";
    clickOn("/OptionsScreen/Back");
    EXPECT_FALSE(front->optionsOpen());
    EXPECT_EQ(engine->find("/OptionsScreen"), nullptr) << "the screen's tree outlived it";
    // A finger opens it too.
    const auto r = rectOf("/Canvas/Settings/Options");
    for (Uint32 type : {SDL_FINGERDOWN, SDL_FINGERUP}) {
        SDL_Event ev{};
        ev.type = type;
        ev.tfinger.fingerId = 5;
        ev.tfinger.x = (r[0] + r[2] / 2) / 1280.0f;
        ev.tfinger.y = (r[1] + r[3] / 2) / 720.0f;
        push(ev);
    }
    frames(2);
    ASSERT_TRUE(front->optionsOpen()) << "a touch did not press the Options button";
    tap(SDLK_ESCAPE);
    // The settings' own buttons are as they were.
    clickOn("/Canvas/Settings/Close");
    EXPECT_FALSE(settings->activeSelf());
}

TEST_F(Options, OpensByAPressFromThePauseDialogOverWhichTheLevelStandsStill) {
    ASSERT_NO_FATAL_FAILURE(enterLevel());
    tap(SDLK_ESCAPE);
    Entity* pause = engine->find("/Gameplay/Canvas/Pause");
    ASSERT_TRUE(pause->activeSelf());
    keepShot("pause-with-options");
    clickOn("/Gameplay/Canvas/Pause/Options");
    ASSERT_TRUE(front->optionsOpen()) << "the pause dialog's Options did not open the screen";
    frames(30);
    const glm::vec3 at = engine->find("/Gameplay/PlayerRig/Player")->position();
    // Resume is under the screen: neither its place nor the pause's keys reach it.
    clickOn("/Gameplay/Canvas/Pause/Resume");
    key(SDLK_p, true);
    key(SDLK_w, true);
    key(SDLK_SPACE, true);
    frames(20);
    EXPECT_TRUE(pause->activeSelf()) << "the pause under the screen was answered";
    EXPECT_FALSE(touchInput().getButton("Jump"));
    EXPECT_EQ(touchInput().getAxisRaw("Joystick Move Y"), 0.0f);
    key(SDLK_p, false);
    key(SDLK_w, false);
    key(SDLK_SPACE, false);
    frames(2);
    EXPECT_LT(glm::distance(engine->find("/Gameplay/PlayerRig/Player")->position(), at), 1e-3f);
    tap(SDLK_ESCAPE);
    EXPECT_FALSE(front->optionsOpen());
    EXPECT_TRUE(pause->activeSelf()) << "one Escape closed the pause too";
    tap(SDLK_ESCAPE);
    EXPECT_FALSE(pause->activeSelf());
}

// A remap through the screen: the cell waits, the key pressed is bound, bindings.json is written whole and
// read back gives the same table, and the key fires the action once the screen is closed. A key that is
// another action's swaps: that action gets the key the cell had.
TEST_F(Options, ARemapSavesTheFileAndTheNewKeyFiresAndAConflictSwaps) {
    open(kSource / "tests/fixtures/desktop", 0);
    openOptions();
    const size_t jump = actionIndex("Jump"), crouch = actionIndex("Crouch");
    EXPECT_EQ(textOf(cellPath(jump, 0) + "/Label"), "Space");
    clickOn(cellPath(jump, 0));
    EXPECT_EQ(textOf(cellPath(jump, 0) + "/Label"), "…") << "the cell does not wait for a key";
    tap(SDLK_k);
    EXPECT_EQ(textOf(cellPath(jump, 0) + "/Label"), "K");
    std::string error;
    desktop::Bindings saved = desktop::loadBindings(save / "bindings.json", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(saved.keys.at("K").name, "Jump");
    EXPECT_EQ(saved.keys.at("Space").kind, desktop::BindingTarget::Kind::None) << bindingsFile();
    EXPECT_FALSE(fs::exists(save / "bindings.json.tmp"));

    // C is Crouch's: bound to Jump in K's place, Crouch gets K.
    clickOn(cellPath(jump, 0));
    tap(SDLK_c);
    saved = desktop::loadBindings(save / "bindings.json", error);
    EXPECT_EQ(saved.keys.at("C").name, "Jump");
    EXPECT_EQ(saved.keys.at("K").name, "Crouch");
    EXPECT_NE(textOf("/OptionsScreen/Notice").find("C"), std::string::npos)
        << textOf("/OptionsScreen/Notice");
    std::vector<std::string> crouchCells = {textOf(cellPath(crouch, 0) + "/Label"),
                                            textOf(cellPath(crouch, 1) + "/Label")};
    EXPECT_NE(std::find(crouchCells.begin(), crouchCells.end(), "K"), crouchCells.end());

    // A mouse button binds in a key column; Escape gives a wait up and changes nothing.
    clickOn(cellPath(jump, 1));
    const auto r = rectOf("/OptionsScreen/Title");
    click(int(r[0]), int(r[1]), SDL_BUTTON_MIDDLE);
    frames(2);
    saved = desktop::loadBindings(save / "bindings.json", error);
    EXPECT_EQ(saved.mouseButtons.at("Middle").name, "Jump");
    clickOn(cellPath(jump, 0));
    tap(SDLK_F11);  // the window's own: not bound, and the window stays as it is
    EXPECT_NE(textOf("/OptionsScreen/Notice").find("F11"), std::string::npos)
        << textOf("/OptionsScreen/Notice");
    EXPECT_FALSE(desktop::loadBindings(save / "bindings.json", error).keys.count("F11") &&
                 desktop::loadBindings(save / "bindings.json", error).keys.at("F11").name == "Jump");
    EXPECT_FALSE(prefs().hasKey(OptionKeys::fullscreen));
    clickOn(cellPath(jump, 0));
    tap(SDLK_ESCAPE);
    EXPECT_TRUE(front->optionsOpen()) << "Escape during a wait closed the screen";
    EXPECT_EQ(textOf(cellPath(jump, 0) + "/Label"), "C");

    tap(SDLK_ESCAPE);
    ASSERT_FALSE(front->optionsOpen());
    key(SDLK_c, true);
    frames(1);
    EXPECT_TRUE(touchInput().getButton("Jump")) << "the new key does not fire";
    EXPECT_FALSE(touchInput().getButton("Crouch"));
    key(SDLK_c, false);
    key(SDLK_k, true);
    frames(1);
    EXPECT_TRUE(touchInput().getButton("Crouch")) << "the swapped key does not fire its new action";
    key(SDLK_k, false);
    frames(1);

    // Reset to defaults: the table as it ships, the file too.
    openOptions();
    clickOn("/OptionsScreen/Controls1/Reset");
    saved = desktop::loadBindings(save / "bindings.json", error);
    EXPECT_EQ(saved.keys, desktop::Bindings::defaults().keys);
    EXPECT_EQ(saved.mouseButtons, desktop::Bindings::defaults().mouseButtons);
}

// Without a mouse: the arrows (a pad's D-pad) move the highlight, Enter (A) presses, Tab (a shoulder)
// changes page, and a remap through the keyboard and one through the pad's own column bind.
TEST_F(Options, TheKeyboardAndThePadReachEveryControl) {
    open(kSource / "tests/fixtures/desktop", 0);
    openOptions();
    auto pad = [&](SDL_GameControllerButton b) {
        for (Uint32 type : {SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP}) {
            SDL_Event ev{};
            ev.type = type;
            ev.cbutton.button = Uint8(b);
            ev.cbutton.which = 0;
            push(ev);
        }
        frames(2);
    };
    auto tint = [&](const std::string& path) { return engine->find(path)->get<Image>()->color; };
    tap(SDLK_DOWN);  // the first row's first cell: Forward's key
    EXPECT_NE(tint(cellPath(0, 0)), (Color{1, 1, 1, 1})) << "no highlight";
    for (int i = 0; i < 5; ++i) tap(SDLK_DOWN);  // Jump
    tap(SDLK_RIGHT);
    tap(SDLK_RETURN);
    tap(SDLK_n);
    std::string error;
    EXPECT_EQ(desktop::loadBindings(save / "bindings.json", error).keys.at("N").name, "Jump");
    tap(SDLK_RIGHT);
    pad(SDL_CONTROLLER_BUTTON_A);  // Jump's pad cell waits for a pad button
    pad(SDL_CONTROLLER_BUTTON_Y);
    EXPECT_EQ(desktop::loadBindings(save / "bindings.json", error).gamepadButtons.at("y").name, "Jump");
    // The look page by Tab; Right raises the value of the highlighted row.
    tap(SDLK_TAB);
    ASSERT_TRUE(engine->find("/OptionsScreen/Look")->activeSelf());
    tap(SDLK_DOWN);  // mouse sensitivity
    tap(SDLK_DOWN);  // mouse invert
    tap(SDLK_DOWN);  // pad look speed
    tap(SDLK_RIGHT);
    EXPECT_EQ(prefs().getInt(OptionKeys::padLookSpeed), 125);
    pad(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    EXPECT_TRUE(engine->find("/OptionsScreen/Display")->activeSelf());
    pad(SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(front->optionsOpen());
}

// Sensitivity, invert and field of view change the camera's response and the projection at once.
TEST_F(Options, TheLookOptionsTakeEffectWithoutARestart) {
    ASSERT_NO_FATAL_FAILURE(enterLevel());
    const CameraControl* cam = engine->find("/Gameplay/PlayerRig/CameraRig/MainCamera")->get<CameraControl>();
    ASSERT_NE(cam, nullptr);
    click(640, 240);  // on the world: the look takes the mouse
    frames(2);
    auto turn = [&](int dx, int dy) {
        const float yaw = cam->yaw, pitch = cam->pitch;
        SDL_Event ev{};
        ev.type = SDL_MOUSEMOTION;
        ev.motion.xrel = dx;
        ev.motion.yrel = dy;
        push(ev);
        frames(1);
        return glm::vec2(normalizeDegrees(cam->yaw - yaw + 180) - 180, cam->pitch - pitch);
    };
    const glm::vec2 plain = turn(10, -10);
    ASSERT_GT(std::abs(plain.x), 0.1f);
    ASSERT_GT(std::abs(plain.y), 0.1f);
    // A point ahead and to the right of the view: how far from the middle it is drawn tells the view's width.
    const Entity* eye = engine->find("/Gameplay/PlayerRig/CameraRig/MainCamera");
    auto offset = [&] {
        const glm::vec3 p = eye->position() + eye->forward() * 20.0f + eye->right() * 4.0f;
        const auto at = front->projectToWindow({p.x, p.y, p.z});
        EXPECT_TRUE(at);
        return at ? (*at)[0] - float(front->width()) / 2 : 0.0f;
    };
    const float narrow = offset();
    ASSERT_GT(narrow, 10.0f);

    // Through the screen: mouse sensitivity up three steps (1.0 to 2.0), invert on, field of view 75.
    tap(SDLK_ESCAPE);
    clickOn("/Gameplay/Canvas/Pause/Options");
    clickOn("/OptionsScreen/Tab1");
    for (int i = 0; i < 3; ++i) clickOn("/OptionsScreen/Look/Row1/Up");
    EXPECT_EQ(textOf("/OptionsScreen/Look/Row1/Value"), "2.00");
    clickOn("/OptionsScreen/Look/Row2/Up");
    for (int i = 0; i < 3; ++i) clickOn("/OptionsScreen/Look/Row5/Up");
    EXPECT_EQ(textOf("/OptionsScreen/Look/Row5/Value"), "75°");
    EXPECT_EQ(prefs().getInt(OptionKeys::fieldOfView), 75);
    EXPECT_EQ(prefs().getInt(OptionKeys::invertMouseY), 1);
    // Shake and flashes turned down to half, below aim assist on the same page.
    for (int i = 0; i < 2; ++i) clickOn("/OptionsScreen/Look/Row7/Down");
    EXPECT_EQ(textOf("/OptionsScreen/Look/Row7/Value"), "50%");
    EXPECT_EQ(prefs().getInt(OptionKeys::shakeAndFlash), 50);
    frames(1);
    EXPECT_FLOAT_EQ(desktop::shakeAndFlashScale(), 0.5f);
    tap(SDLK_ESCAPE);
    tap(SDLK_ESCAPE);  // the pause
    ASSERT_FALSE(engine->find("/Gameplay/Canvas/Pause")->activeSelf());
    click(640, 240);
    frames(2);
    const glm::vec2 changed = turn(10, -10);
    EXPECT_NEAR(changed.x, plain.x * 2, std::abs(plain.x) * 0.05f)
        << "the sensitivity did not double the turn";
    EXPECT_NEAR(changed.y, -plain.y * 2, std::abs(plain.y) * 0.05f) << "the vertical look is not inverted";
    // A wider view draws the point nearer the middle: by tan(30°) / tan(37.5°) for 60° to 75°. (The player's
    // view, crosshair and all, may take a few frames to come back after the pause.)
    for (int i = 0; i < 60 && !front->lastCrosshairGap(); ++i) frames(1);
    EXPECT_NEAR(offset() / narrow, std::tan(glm::radians(30.0f)) / std::tan(glm::radians(37.5f)), 0.02f);
    std::string error;
    EXPECT_FLOAT_EQ(desktop::loadBindings(save / "bindings.json", error).mouseSensitivity, 0.2f);

    // The crosshair as chosen: the white cross by default; a green dot, with no arms, once chosen.
    auto crosshair = [&] {
        const fs::path file = save / "shot.png";
        front->requestScreenshot(file);
        frames(1);
        return desktoptest::Picture(file);
    };
    ASSERT_TRUE(front->lastCrosshairGap());
    const int gap = int(*front->lastCrosshairGap()) + 3;
    auto green = [](desktoptest::Rgb c) { return c.g > 200 && c.r < 150 && c.b < 150; };
    // The arms' white is neutral; a snowfield behind them is as bright but blue.
    auto white = [](desktoptest::Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200 && c.b - c.r < 12; };
    const desktoptest::Picture before = crosshair();
    EXPECT_GT(before.count(640 + gap, 357, 640 + gap + 6, 363, white), 0) << "no white arm";
    prefs().setInt(OptionKeys::crosshairStyle, 2);
    prefs().setInt(OptionKeys::crosshairColour, 1);
    frames(1);
    const desktoptest::Picture after = crosshair();
    EXPECT_GT(after.count(636, 356, 644, 364, green), 4) << "no green dot in the middle";
    EXPECT_LT(after.count(640 + gap, 357, 640 + gap + 6, 363, white) * 2,
              before.count(640 + gap, 357, 640 + gap + 6, 363, white))
        << "the dot style drew an arm";
    // The circle: red dots round the middle at the arms' distance.
    prefs().setInt(OptionKeys::crosshairStyle, 3);
    prefs().setInt(OptionKeys::crosshairColour, 3);
    frames(1);
    keepShot("crosshair-circle");
    auto red = [](desktoptest::Rgb c) { return c.r > 180 && c.g < 120 && c.b < 120; };
    const int ring = int(*front->lastCrosshairGap() + 4.5f);
    EXPECT_GT(crosshair().count(640 + ring - 4, 356, 640 + ring + 5, 365, red), 2) << "no red circle";
}

// The display page: full screen and the window size follow at once, and the crosshair's colour.
TEST_F(Options, TheDisplayOptionsTakeEffectAtOnce) {
    open(kSource / "tests/fixtures/desktop", 0, 1280, 720);
    openOptions();
    clickOn("/OptionsScreen/Tab2");
    clickOn("/OptionsScreen/Display/Row1/Down");  // one size down: 1024x576
    frames(3);
    EXPECT_EQ(front->width(), 1024);
    EXPECT_EQ(front->height(), 576);
    EXPECT_EQ(prefs().getInt(OptionKeys::windowWidth), 1024);
    EXPECT_EQ(textOf("/OptionsScreen/Display/Row1/Value"), "1024x576");
    clickOn("/OptionsScreen/Display/Row3/Up");  // vertical sync: the game's on, so off
    EXPECT_EQ(prefs().getInt(OptionKeys::verticalSync, -1), 0);
    clickOn("/OptionsScreen/Display/Row5/Up");
    EXPECT_EQ(prefs().getInt(OptionKeys::crosshairColour), 1);
    EXPECT_EQ(textOf("/OptionsScreen/Display/Row5/Value"),
              std::string(desktop::text(desktop::TextId::ColourGreen)));
}

// What the screen saved is there after a restart, and after a SIGKILL: a child (tests/options_kill_child)
// changes the field of view and a key through the screen, says so once a frame has committed, and is
// killed; the game started again on its save folder has both, and again after a clean restart.
TEST_F(Options, ASettingAndARemapSurviveARestartAndASigkill) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string exe = OPTIONS_KILL_CHILD, content = (kSource / "tests/fixtures/desktop").string(),
                      dir = save.string();
    char* args[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(content.c_str()),
                    const_cast<char*>(dir.c_str()), nullptr};
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, exe.c_str(), &actions, nullptr, args, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char said = 0;
    const ssize_t n = ::read(out[0], &said, 1);
    ::close(out[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(n, 1) << "the child ended before it saved (exit " << WEXITSTATUS(status) << ")";
    ASSERT_EQ(said, 'y');
    ASSERT_TRUE(WIFSIGNALED(status));

    for (int run = 0; run < 2; ++run) {  // after the kill, then after a clean restart
        // The display server may still be letting go of the killed client (seen once on a loaded
        // machine: no display for a moment): a few tries.
        open(kSource / "tests/fixtures/desktop", 0, 1280, 720, 10);
        EXPECT_EQ(prefs().getInt(OptionKeys::fieldOfView), 65);
        openOptions();
        EXPECT_EQ(textOf(cellPath(actionIndex("Reload"), 0) + "/Label"), "J");
        clickOn("/OptionsScreen/Tab1");
        EXPECT_EQ(textOf("/OptionsScreen/Look/Row5/Value"), "65°");
        tap(SDLK_ESCAPE);
        key(SDLK_j, true);
        frames(1);
        EXPECT_TRUE(touchInput().getButton("Reload"));
        key(SDLK_j, false);
        frames(1);
        shut();
    }
}

// Pictures of every page at the three layout sizes in both languages, each row seen by the layout
// (CF_SCREEN_SHOTS keeps them).
TEST_F(Options, EveryPageIsSeenAtTheThreeSizesInBothLanguages) {
    for (glm::ivec2 size : {glm::ivec2(800, 480), glm::ivec2(1280, 720), glm::ivec2(2560, 1440)})
        for (const char* language : {"zh", "en"}) {
            open(kSource / "content", 1, size.x, size.y);
            prefs().setString(OptionKeys::language, language);
            frames(1);
            openOptions();
            EXPECT_EQ(textOf("/OptionsScreen/Tab0/Label"),
                      std::string(language) == "en" ? "Controls" : "按键");
            for (const char* page : {"Controls1", "Controls2", "Controls3", "Look", "Display"}) {
                if (std::string(page) == "Look") clickOn("/OptionsScreen/Tab1");
                if (std::string(page) == "Display") clickOn("/OptionsScreen/Tab2");
                if (std::string(page) == "Controls2" || std::string(page) == "Controls3")
                    clickOn(std::string("/OptionsScreen/Controls") + char(page[8] - 1) + "/Next");
                Entity* p = engine->find(std::string("/OptionsScreen/") + page);
                ASSERT_NE(p, nullptr);
                EXPECT_TRUE(p->activeSelf()) << page << " is not shown";
                const fs::path file = save / "shot.png";
                front->requestScreenshot(file);
                frames(1);
                const desktoptest::Picture shot(file);
                ASSERT_TRUE(shot.ok());
                EXPECT_EQ(shot.width(), size.x);
                if (const char* keep = std::getenv("CF_SCREEN_SHOTS"))
                    fs::copy_file(file,
                                  fs::path(keep) /
                                      fmt::format("options-{}-{}x{}-{}.png", language, size.x, size.y, page),
                                  fs::copy_options::overwrite_existing);
                std::string why;
                const Layout layout = Layout::ofEngine(*engine, {float(size.x), float(size.y)});
                for (Entity* row : p->children()) {
                    if (row->name().rfind("Row", 0) != 0) continue;
                    EXPECT_TRUE(layout.visible(*row, &why)) << page << ": " << why;
                }
            }
            shut();
        }
}

}  // namespace
