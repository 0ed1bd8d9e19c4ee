// The desktop game in a real window (an Xvfb display of the test's own, drawn by Mesa): what is on screen,
// clicks at on-screen positions, keys through the binding table, focus loss, and the ad cards a person
// answers. Pixels are checked by region and colour, never byte for byte.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Scenes.h"
#include "framework/CharacterDamage.h"
#include "framework/FPSPlayer.h"
#include "framework/PlayerInput.h"
#include "level/Gameplay_Script_Handler.h"
#include "picture.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/sound.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/input.h"
#include "platform/layout.h"
#include "platform/prefs.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"
#include "platform/scene_loader.h"
#include "platform/trace.h"
#include "platform/ui.h"
#include "scratch.h"

using namespace cf;
namespace fs = std::filesystem;

namespace {

constexpr double kDt = 1.0 / 60.0;
constexpr int kW = 640, kH = 360;  // half the reference resolution: every layout size halves
const fs::path kSource = CINDER_SOURCE_DIR;

using desktoptest::Rgb;
using Shot = desktoptest::Picture;

bool near(Rgb c, Rgb want, int tolerance = 14) {
    return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
           std::abs(c.b - want.b) <= tolerance;
}
// The renderer's sky: a blue that pales towards the horizon.
bool sky(Rgb c) {
    return c.b > 150 && c.b > c.r + 20 && c.b >= c.g;
}

// Counts the rewarded-video events a listener of the game would get.
class RewardProbe : public Behaviour {
  public:
    CF_COMPONENT(RewardProbe);
    int shown = 0, completed = 0;
    void onEnable() override {
        ads().rewardedVideoShown.subscribe(*this, [this] { ++shown; });
        ads().rewardedVideoCompleted.subscribe(*this, [this] { ++completed; });
    }
};
CF_REGISTER_COMPONENT(RewardProbe);

struct DesktopWindow : ::testing::Test {
    Trace trace{"", true};
    fs::path save;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    DesktopFrontEnd* front = nullptr;
    bool displayAds = false;  // --ads simulated

    void SetUp() override { save = desktoptest::freshScratchFolder("cf-desktop-"); }
    void TearDown() override {
        if (engine) engine->shutdown();
        engine.reset();
        fs::remove_all(save);
    }
    void open(const fs::path& content, int scene, bool mute = true, int width = kW, int height = kH) {
        std::string error;
        ASSERT_TRUE(loadContent(*engine, content, kSceneCount, error)) << error;
        DesktopOptions d;
        d.width = width;
        d.height = height;
        d.contentDir = content;
        d.mute = mute;
        d.displayAds = displayAds;
        ServiceOptions services{.saveDir = save};
        if (fs::is_directory(content / "movies")) services.movieFolder = content / "movies";
        front = installDesktopServices(*engine, services, d, error);
        ASSERT_NE(front, nullptr) << error;
        ASSERT_TRUE(engine->loadSceneNow(scene));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kDt);
    }
    Shot shot() {
        const fs::path file = save / "shot.png";
        front->requestScreenshot(file);
        frames(1);
        EXPECT_EQ(front->screenshotError(), "");
        return Shot(file);
    }
    // A press and release of the left button at a window position (from the top left).
    void click(int x, int y) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event ev{};
            ev.type = type;
            ev.button.button = SDL_BUTTON_LEFT;
            ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            ev.button.x = x;
            ev.button.y = y;
            SDL_PushEvent(&ev);
        }
    }
    void key(SDL_Keycode k, bool down) {
        SDL_Event ev{};
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.keysym.sym = k;
        ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&ev);
    }
    void windowEvent(Uint8 what) {
        SDL_Event ev{};
        ev.type = SDL_WINDOWEVENT;
        ev.window.event = what;
        SDL_PushEvent(&ev);
    }
    Slider& volume() { return *engine->find("/Canvas/Volume")->get<Slider>(); }

    bool waitActive(const char* path, int n) {
        for (int i = 0; i < n; ++i) {
            if (Entity* e = engine->find(path); e && e->activeInHierarchy()) return true;
            frames(1);
        }
        Entity* e = engine->find(path);
        return e && e->activeInHierarchy();
    }
    // Where an element was drawn, and its centre, in window pixels from the top left.
    std::array<float, 4> rectOf(const char* path) {
        Entity* e = engine->find(path);
        EXPECT_NE(e, nullptr) << path;
        const auto r = e ? front->screenRectOf(*e) : std::nullopt;
        EXPECT_TRUE(r) << path << " is not drawn";
        return r.value_or(std::array<float, 4>{0, 0, 0, 0});
    }
    void clickOn(const char* path) {
        const auto r = rectOf(path);
        click(int(r[0] + r[2] / 2), int(r[1] + r[3] / 2));
        frames(2);
    }
    // The shipped game's level (or survival, scene 3) with its objective confirmed, as a person starts it.
    void enterShipped(int level, int scene = 2, bool confirm = true, bool mute = true) {
        open(kSource / "content", 1, mute);
        prefs().setInt("Selected_level", level);
        prefs().setInt("unlockLevel", std::max(level, 6));
        engine->loadScene(scene);
        frames(2);
        if (scene != 2) {
            ASSERT_TRUE(waitActive("/Gameplay/Canvas/GP1/Joystick", 300));
            return;
        }
        ASSERT_TRUE(waitActive("/Gameplay/Canvas/Objective", 300));
        frames(1);
        if (!confirm) return;
        clickOn("/Gameplay/Canvas/Objective/Panel/Ok");
        ASSERT_FALSE(engine->find("/Gameplay/Canvas/Objective")->activeSelf());
    }
    FPSPlayer& player() { return *engine->find("/Gameplay/PlayerRig/Player")->get<FPSPlayer>(); }

    // A rectangle of the window's picture, from its top left.
    struct Box {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    // The window's picture (at 1280x720) and `box`, where `e` is laid out in it, once the layout says `e` is
    // seen there. CF_SCREEN_SHOTS=DIR keeps the picture as NAME.png, to look at.
    Shot shotOfSeen(const std::string& name, const Entity& e, Box& box) {
        Shot s = shot();
        if (const char* keep = std::getenv("CF_SCREEN_SHOTS"))
            fs::copy_file(save / "shot.png", fs::path(keep) / (name + ".png"),
                          fs::copy_options::overwrite_existing);
        std::string why;
        const Layout layout = Layout::ofEngine(*engine, {1280, 720});
        EXPECT_TRUE(layout.visible(e, &why)) << e.path() << ": " << why;
        if (const LaidOut* el = layout.find(e)) {
            // The layout's origin is the lower left.
            box = {int(el->rect.min.x), 720 - int(el->rect.max.y), int(el->rect.max.x),
                   720 - int(el->rect.min.y)};
        } else {
            ADD_FAILURE() << e.path() << " is not laid out";
        }
        return s;
    }
};

TEST_F(DesktopWindow, TheWorldFixtureShowsSkyLitShapesPicturesAndText) {
    open(kSource / "tests/fixtures/desktop", 0);
    frames(1);
    const Shot s = shot();
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.width(), kW);
    EXPECT_EQ(s.height(), kH);
    EXPECT_TRUE(sky(s.at(5, 100))) << s.at(5, 100).r << "," << s.at(5, 100).g << "," << s.at(5, 100).b;
    // The red box in the middle: its sunlit face is much brighter than its face in shadow.
    const Rgb lit = s.at(290, 175), shade = s.at(350, 170);
    EXPECT_GT(lit.r, 180);
    EXPECT_LT(lit.g, 90);
    EXPECT_LT(shade.r, lit.r - 60) << "the box is not lit from one side";
    EXPECT_GT(shade.r, shade.g + 30) << "the shaded face is still the box's red";
    // The ground below the horizon is the plane's green.
    const Rgb ground = s.at(320, 300);
    EXPECT_GT(ground.g, ground.r + 30);
    EXPECT_GT(ground.g, ground.b + 30);
    // The title, white on the sky, across the top (with its Chinese half on the right).
    auto white = [](Rgb c) { return c.r > 235 && c.g > 235 && c.b > 235; };
    EXPECT_GT(s.count(150, 15, 320, 50, white), 60);
    EXPECT_GT(s.count(320, 15, 490, 50, white), 60) << "the Chinese text did not render";
    // The picture in the upper right corner: its yellow and dark squares.
    auto yellow = [](Rgb c) { return c.r > 200 && c.g > 150 && c.b < 90; };
    auto dark = [](Rgb c) { return c.r < 60 && c.g < 60 && c.b < 60; };
    EXPECT_GT(s.count(598, 10, 630, 42, yellow), 150);
    EXPECT_GT(s.count(598, 10, 630, 42, dark), 150);
    // The button's blue panel in the lower left, anchored there from the reference layout.
    EXPECT_TRUE(near(s.at(30, 330), {51, 102, 242}, 20));
}

// The quality presets choose what is drawn: the sun's shadows at medium (the default) and high, none at low.
// The fixture stands still, so the two pictures differ only by what the preset draws: the shadow of the
// floating sphere on the ground below it, while the box's sunlit face stays as it is (no shadow acne).
TEST_F(DesktopWindow, TheSunsShadowsAreDrawnAtMediumAndHighButNotAtLow) {
    open(kSource / "tests/fixtures/desktop", 0);
    frames(1);
    auto luma = [](Rgb c) { return (299 * c.r + 587 * c.g + 114 * c.b) / 1000; };
    auto at = [&](int level) {
        device().setQualityLevel(level);
        frames(1);
        return shot();
    };
    const Shot low = at(1), medium = at(3), high = at(5), lowAgain = at(1);
    ASSERT_TRUE(low.ok() && medium.ok() && high.ok() && lowAgain.ok());
    // The ground under and behind the sphere (left of the box), where its shadow falls.
    auto darkened = [&](const Shot& a, const Shot& b) {
        int n = 0;
        for (int y = 180; y < 225; ++y)
            for (int x = 170; x < 260; ++x) n += luma(b.at(x, y)) < luma(a.at(x, y)) - 20 ? 1 : 0;
        return n;
    };
    EXPECT_GT(darkened(low, medium), 150) << "no shadow under the sphere at medium";
    EXPECT_GT(darkened(low, high), 150) << "no shadow under the sphere at high";
    EXPECT_EQ(darkened(low, lowAgain), 0) << "the low preset's picture changed on its own";
    EXPECT_EQ(darkened(medium, low), 0) << "the low preset darkened the ground";
    const Rgb litLow = low.at(290, 175), litMedium = medium.at(290, 175);
    EXPECT_NEAR(litMedium.r, litLow.r, 8) << "the box's sunlit face is shadowed by itself";
}

// The device's anti-aliasing setting reaches the window on the next frame, both ways: the box's edges against
// the sky gain the in-between colours of multisampling, and the frame is otherwise the same picture.
TEST_F(DesktopWindow, AntiAliasingFollowsTheDeviceSettingWhilePlaying) {
    open(kSource / "tests/fixtures/desktop", 0);
    frames(1);
    EXPECT_EQ(front->lastFrameSamples(), 0) << "no anti-aliasing was asked for";
    // Pixels that differ from the frame drawn without anti-aliasing: with it, only the edges change.
    auto changed = [](const Shot& a, const Shot& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) n += near(a.at(x, y), b.at(x, y), 8) ? 0 : 1;
        return n;
    };
    const Shot plain = shot();
    ASSERT_TRUE(plain.ok());

    struct Case {
        int setting, fewestSamples;
    };
    for (const Case c : {Case{1, 0}, Case{4, 2}, Case{64, 2}}) {
        device().antiAliasing = c.setting;
        frames(1);
        const int samples = front->lastFrameSamples();
        if (c.fewestSamples == 0) {
            EXPECT_EQ(samples, 0) << "one sample is no multisampling";
            continue;
        }
        EXPECT_GE(samples, c.fewestSamples) << "setting " << c.setting;
        EXPECT_LE(samples, 64);
        const Shot smooth = shot();
        ASSERT_TRUE(smooth.ok());
        EXPECT_TRUE(sky(smooth.at(5, 100)));
        EXPECT_TRUE(near(smooth.at(290, 175), plain.at(290, 175), 4)) << "the lit face changed colour";
        const int edges = changed(smooth, plain);
        EXPECT_GT(edges, 100) << "setting " << c.setting << ": no smoothed edges";
        EXPECT_LT(edges, kW * kH / 20) << "setting " << c.setting << ": more than the edges changed";
    }
    device().antiAliasing = 0;
    frames(1);
    EXPECT_EQ(front->lastFrameSamples(), 0);
    EXPECT_EQ(changed(shot(), plain), 0) << "the frame did not go back to the plain one";
}

TEST_F(DesktopWindow, AGameplayFixtureLevelRendersItsSkyAndItsObjective) {
    open(kSource / "tests/fixtures/gameplay", 2);
    for (int i = 0; i < 200 && !engine->find("/Gameplay/Canvas/Objective")->activeSelf(); ++i) frames(1);
    ASSERT_TRUE(engine->find("/Gameplay/Canvas/Objective")->activeSelf());
    const Shot s = shot();
    ASSERT_TRUE(s.ok());
    // The sky, or one of the level's clouds on it (a pale grey that leans no way but blue).
    const Rgb top = s.at(10, 10);
    EXPECT_TRUE(sky(top) || (top.r > 140 && top.b >= top.r - 4 && top.b >= top.g - 4))
        << top.r << "," << top.g << "," << top.b;
    auto black = [](Rgb c) { return c.r < 50 && c.g < 50 && c.b < 50; };
    EXPECT_GT(s.count(260, 165, 380, 195, black), 20) << "the objective's text is not on screen";
}

TEST_F(DesktopWindow, AClickAtAButtonsPlaceRunsItsBindingAndADisabledOneShowsItAndDoesNot) {
    open(kSource / "tests/fixtures/desktop", 0);
    frames(1);
    ASSERT_FLOAT_EQ(volume().value, 0.25f);
    // The button sits 40 reference pixels in from the lower left, 240 x 100: at half size, 20..140 across
    // and 20..70 up from the bottom.
    click(130, kH - 25);
    frames(1);
    EXPECT_FLOAT_EQ(volume().value, 0.75f);

    volume().setValue(0.25f);
    engine->find("/Canvas/Button")->get<Button>()->interactable = false;
    frames(1);
    click(130, kH - 25);
    frames(1);
    EXPECT_FLOAT_EQ(volume().value, 0.25f);
    const Shot s = shot();
    const Rgb dimmed = s.at(30, 330);
    EXPECT_LT(dimmed.b, 180) << "a button that cannot be pressed looks the same as one that can";

    // Dragging the slider's track sets its value where the pointer is.
    engine->find("/Canvas/Button")->get<Button>()->interactable = true;
    const int trackLeft = kW - 20 - 150, trackY = kH - 30;
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.x = trackLeft + 15;
    ev.button.y = trackY;
    SDL_PushEvent(&ev);
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = trackLeft + 120;
    ev.motion.y = trackY;
    SDL_PushEvent(&ev);
    frames(1);
    EXPECT_NEAR(volume().value, 0.8f, 0.02f);
}

TEST_F(DesktopWindow, AKeyBoundToFireInTheBindingFileReachesTheInputLayer) {
    std::ofstream(save / "bindings.json") << "{\"keys\": {\"K\": \"Fire\"}}\n";
    open(kSource / "tests/fixtures/desktop", 0);
    key(SDLK_k, true);
    key(SDLK_w, true);
    frames(1);
    EXPECT_TRUE(touchInput().getButtonDown("Fire"));
    EXPECT_TRUE(touchInput().getButton("Fire"));
    // The defaults still stand beside the file's entry: W walks the movement stick.
    EXPECT_NEAR(touchInput().getAxisRaw("Joystick Move Y"), 0.9f, 0.01f);
    key(SDLK_k, false);
    frames(1);
    EXPECT_FALSE(touchInput().getButton("Fire"));
    EXPECT_TRUE(touchInput().getButtonUp("Fire"));
    key(SDLK_ESCAPE, true);
    frames(1);
    EXPECT_TRUE(touchInput().backKeyDown());
}

TEST_F(DesktopWindow, ABadBindingFileIsReportedWithItsLineOnScreenTooAndTheDefaultsPlay) {
    std::ofstream(save / "bindings.json") << "{\n  \"keys\": {\"K\": \"Fyre\"}\n}\n";
    open(kSource / "tests/fixtures/desktop", 0);
    bool reported = false;
    for (const auto& r : trace.records())
        reported = reported || r.name.find("bindings.json:2:") != std::string::npos;
    EXPECT_TRUE(reported);
    // The notice: a dark band low in the middle, with letters in it, for a while and then gone.
    auto dark = [](Rgb c) { return c.r < 40 && c.g < 40 && c.b < 40; };
    auto white = [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    const Shot on = shot();
    EXPECT_GT(on.count(40, kH - 75, kW - 40, kH - 45, dark), 2000) << "no notice on screen";
    EXPECT_GT(on.count(40, kH - 75, kW - 40, kH - 45, white), 40) << "the notice has no text";
    for (int i = 0; i < 27; ++i) engine->frame(1.0 / 3.0);  // nine seconds
    const Shot off = shot();
    EXPECT_LT(off.count(40, kH - 75, kW - 40, kH - 45, dark), 200) << "the notice stayed";
    key(SDLK_w, true);
    frames(1);
    EXPECT_GT(touchInput().getAxisRaw("Joystick Move Y"), 0.5f);
}

TEST_F(DesktopWindow, LosingFocusPausesTheLevelAndCommitsTheStoreAndComingBackStaysPaused) {
    open(kSource / "tests/fixtures/gameplay", 2);
    Entity* objective = engine->find("/Gameplay/Canvas/Objective");
    for (int i = 0; i < 200 && !objective->activeSelf(); ++i) frames(1);
    ASSERT_TRUE(objective->activeSelf());
    Entity* pause = engine->find("/Gameplay/Canvas/Pause");
    ASSERT_FALSE(pause->activeSelf());
    prefs().setInt("desktopProbe", 5);
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    frames(1);
    EXPECT_TRUE(engine->applicationPaused());
    EXPECT_TRUE(pause->activeSelf());
    {
        PrefsStore reader(save / kPrefsFileName);
        EXPECT_EQ(reader.getInt("desktopProbe", 0), 5);
    }
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    frames(2);
    EXPECT_FALSE(engine->applicationPaused());
    EXPECT_TRUE(pause->activeSelf()) << "coming back resumed by itself";
}

TEST_F(DesktopWindow, ClosingTheWindowQuitsThroughTheEngine) {
    open(kSource / "tests/fixtures/desktop", 0);
    SDL_Event ev{};
    ev.type = SDL_QUIT;
    SDL_PushEvent(&ev);
    frames(1);
    EXPECT_TRUE(engine->quitRequested());
}

// A person plays both rewarded paths: watching to the end pays, closing early does not.
TEST_F(DesktopWindow, ARewardedCardPaysOnlyWhenWatchedToTheEnd) {
    open(kSource / "tests/fixtures/desktop", 0);
    Entity& e = engine->createEntity("Probe");
    auto& probe = e.add<RewardProbe>();
    engine->spawn(e);
    // The card's one button sits centred near its foot: (320, 269) at half size.
    const int bx = kW / 2, by = kH - 91;

    ads().showRewardedVideo();
    frames(2);
    EXPECT_EQ(probe.shown, 1);
    const Shot card = shot();
    EXPECT_TRUE(near(card.at(kW / 2, 120), {26, 115, 51}, 20)) << "no card on screen";
    click(bx, by);  // "Close" while the countdown runs
    frames(2);
    EXPECT_EQ(probe.completed, 0);

    ads().showRewardedVideo();
    frames(1);
    for (int i = 0; i < 18; ++i) engine->frame(1.0 / 3.0);  // more than five seconds of real time
    click(bx, by);                                          // "Collect reward"
    frames(2);
    EXPECT_EQ(probe.shown, 2);
    EXPECT_EQ(probe.completed, 1);
}

// In a level whose controls are on screen the pad plays the world (in the menus and under a dialog it
// steers a focus instead: gamepad_touch_test.cpp).
TEST_F(DesktopWindow, AGamepadPluggedInWhilePlayingDrivesTheControlsAndLetsGoWhenUnplugged) {
    enterShipped(1);
    // The level's controls are all up (a button that comes up later would take the mouse back).
    ASSERT_TRUE(waitActive("/Gameplay/Canvas/GP3/PauseButton", 300));
    frames(2);
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    frames(1);  // the window hears of the new pad and opens it
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32767);  // stick pushed away from the player
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    frames(1);
    EXPECT_TRUE(touchInput().getButton("Jump"));
    EXPECT_NEAR(touchInput().getAxisRaw("Joystick Move Y"), 1.0f, 0.01f);
    EXPECT_NEAR(touchInput().getAxisRaw("Xbox R Trigger"), 1.0f, 0.01f);
    EXPECT_EQ(touchInput().getAxisRaw("Assisted Look"), 1.0f) << "a stick's look is helped";
    // The mouse takes the look back, and with it the help goes.
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    frames(2);
    // The level starts with bare hands: the trigger opened the ammunition shop. The pad's B closes it
    // through its cancel button, as Escape does.
    Entity* shop = engine->find("/Gameplay/Canvas/BuyAmmo");
    ASSERT_TRUE(shop->activeSelf());
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 1);
    frames(1);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 0);
    frames(3);
    EXPECT_FALSE(shop->activeSelf()) << "B did not close the shop";
    EXPECT_FALSE(touchInput().getButton("Crouch")) << "the B that closed the shop crouched";
    click(5, 100);
    frames(1);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 12;
    SDL_PushEvent(&motion);
    frames(2);
    EXPECT_EQ(touchInput().getAxisRaw("Assisted Look"), 0.0f) << "a mouse's look is not helped";
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    frames(2);
    EXPECT_FALSE(touchInput().getButton("Jump")) << "an unplugged pad still holds its button";
    EXPECT_EQ(touchInput().getAxisRaw("Joystick Move Y"), 0.0f);
}

TEST_F(DesktopWindow, AGamepadUnpluggedInMidLevelPausesIt) {
    open(kSource / "tests/fixtures/gameplay", 2);
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    Entity* objective = engine->find("/Gameplay/Canvas/Objective");
    for (int i = 0; i < 200 && !objective->activeSelf(); ++i) frames(1);
    ASSERT_TRUE(objective->activeSelf());
    Entity* pause = engine->find("/Gameplay/Canvas/Pause");
    ASSERT_FALSE(pause->activeSelf());
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32767);
    frames(2);
    EXPECT_FALSE(pause->activeSelf()) << "a pad that plays does not pause";
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    frames(2);
    EXPECT_TRUE(pause->activeSelf()) << "the level went on without its pad";
    EXPECT_EQ(touchInput().getAxisRaw("Joystick Move Y"), 0.0f);
    frames(30);
    EXPECT_TRUE(pause->activeSelf()) << "it resumed by itself";

    // Plugged in again the pad leaves the pause to the player (it resumes nothing by itself), and its A
    // there jumps nothing; unplugged again, the level stays paused with nothing held. (The shipped level
    // 1, played to its end by a pad, is unplugged mid-level and resumed with the pad plugged in again:
    // gamepad_touch_test.cpp.)
    const int again = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(again, 0) << SDL_GetError();
    pad = SDL_JoystickOpen(again);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    frames(10);
    EXPECT_TRUE(pause->activeSelf()) << "plugging the pad in resumed the level";
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32767);
    frames(2);
    EXPECT_FALSE(touchInput().getButton("Jump")) << "A jumped under the pause";
    EXPECT_EQ(touchInput().getAxisRaw("Joystick Move Y"), 0.0f) << "the stick walks under the pause";
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(again);
    frames(2);
    EXPECT_TRUE(pause->activeSelf()) << "the second unplugging did not pause";
}

TEST_F(DesktopWindow, AFingerOnTheInterfaceClicksItAndNoControlsOfOurOwnAreDrawn) {
    open(kSource / "tests/fixtures/desktop", 0);
    frames(1);
    auto finger = [&](Uint32 type, SDL_FingerID id, float x, float yFromBottom) {
        SDL_Event ev{};
        ev.type = type;
        ev.tfinger.fingerId = id;
        ev.tfinger.x = x / float(kW);
        ev.tfinger.y = 1.0f - yFromBottom / float(kH);
        SDL_PushEvent(&ev);
    };
    // A scene without touch controls: a finger on the world is only a look, and nothing is drawn for it.
    const Shot before = shot();
    finger(SDL_FINGERDOWN, 1, kW - 75, 85);
    frames(1);
    EXPECT_FALSE(touchInput().getButton("Fire"));
    const Shot after = shot();
    EXPECT_TRUE(near(after.at(kW - 75, kH - 85), before.at(kW - 75, kH - 85), 3))
        << "a control of our own drawn";
    finger(SDL_FINGERUP, 1, kW - 75, 85);
    // A finger on the interface presses its button, as a click does.
    finger(SDL_FINGERDOWN, 3, 80, 45);
    finger(SDL_FINGERUP, 3, 80, 45);
    frames(1);
    EXPECT_FLOAT_EQ(volume().value, 0.75f);
}

TEST_F(DesktopWindow, SoundReadsItsClipsAndAMissingOneIsSilentWithOneLine) {
    open(kSource / "tests/fixtures/desktop", 0, /*mute=*/false);
    EXPECT_NEAR(clipLength("beep"), 0.25, 0.01) << "the clip's length was not read from its file";
    AudioSource* box = engine->find("/LitBox")->get<AudioSource>();
    box->play();
    EXPECT_TRUE(box->isPlaying());
    box->clip = Asset{"clip", "nothere"};
    box->play();
    box->play();
    frames(1);
    int lines = 0;
    for (const auto& r : trace.records()) lines += r.name.find("clip nothere not found") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

// An interstitial stays until closed, and the exit dialog's Quit quits; both answered at their buttons.
TEST_F(DesktopWindow, AnInterstitialWaitsForItsCloseAndTheExitDialogQuitsOnQuit) {
    displayAds = true;
    open(kSource / "tests/fixtures/desktop", 0);
    AdNetwork* network = engine->system<AdNetwork>();
    ads().showInterstitial(2);
    frames(3);
    EXPECT_EQ(network->interstitialsOnScreen(), 1);
    click(kW / 2, kH - 91);  // its Close button
    frames(1);
    EXPECT_EQ(network->interstitialsOnScreen(), 0);

    ads().exitDialog();
    frames(1);
    ASSERT_TRUE(network->exitDialogOpen());
    // Quit and Stay sit side by side at the card's foot; Quit is the left one.
    click(kW / 2 - 72, kH - 126);
    frames(1);
    EXPECT_TRUE(engine->quitRequested());
}

TEST_F(DesktopWindow, F12WritesAScreenshotIntoTheSaveFolder) {
    open(kSource / "tests/fixtures/desktop", 0);
    key(SDLK_F12, true);
    frames(2);
    int pictures = 0;
    for (const auto& f : fs::directory_iterator(save)) pictures += f.path().extension() == ".png";
    EXPECT_EQ(pictures, 1);
}

// The shipped game as a person plays it: level 1, its objective confirmed with a click where the button is,
// then keys walk the player and a click on the world hands the mouse to the look, whose left button fires.
TEST_F(DesktopWindow, TheShippedFirstLevelPlaysWithClicksKeysAndTheMouse) {
    open(kSource / "content", 1);
    prefs().setInt("Selected_level", 1);
    engine->loadScene(2);
    Entity* objective = nullptr;
    for (int i = 0; i < 400 && !(objective && objective->activeInHierarchy()); ++i) {
        frames(1);
        objective = engine->find("/Gameplay/Canvas/Objective");
    }
    ASSERT_TRUE(objective && objective->activeInHierarchy());
    frames(1);
    const auto ok = front->screenRectOf(*engine->find("/Gameplay/Canvas/Objective/Panel/Ok"));
    ASSERT_TRUE(ok);
    click(int((*ok)[0] + (*ok)[2] / 2), int((*ok)[1] + (*ok)[3] / 2));
    frames(2);
    EXPECT_FALSE(objective->activeSelf()) << "the objective's OK did not take the click";

    Entity* player = engine->find("/Gameplay/PlayerRig/Player");
    ASSERT_NE(player, nullptr);
    const glm::vec3 before = player->position();
    key(SDLK_w, true);
    frames(90);
    key(SDLK_w, false);
    EXPECT_GT(glm::distance(player->position(), before), 1.0f) << "W did not walk the player";

    click(kW / 2, kH / 3);  // on the world: the look takes the mouse
    frames(1);
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&ev);
    frames(1);
    EXPECT_TRUE(touchInput().getButton("Fire"));
}

// A fixture level played to its outcome by a person: the objective's OK clicked where it is drawn, W held
// until the player walks into the exit volume, then the complete dialog's Next clicked where it is drawn
// (level 19 is followed by level 20 in the same scene). Shift+W sprints there.
TEST_F(DesktopWindow, AFixtureLevelPlaysToItsCompletionWithClicksAndKeys) {
    open(kSource / "tests/fixtures/gameplay", 1);
    prefs().setInt("Selected_level", 19);
    prefs().setInt("unlockLevel", 19);
    engine->loadScene(2);
    ASSERT_TRUE(waitActive("/Gameplay/Canvas/Objective", 200));
    frames(1);
    clickOn("/Gameplay/Canvas/Objective/Panel/Ok");
    EXPECT_FALSE(engine->find("/Gameplay/Canvas/Objective")->activeSelf());

    key(SDLK_LSHIFT, true);  // sprinting
    key(SDLK_w, true);
    frames(60);
    key(SDLK_w, false);
    key(SDLK_LSHIFT, false);
    EXPECT_FALSE(engine->find("/Gameplay/Canvas/LevelComplete")->activeSelf());
    ASSERT_TRUE(waitActive("/Gameplay/Canvas/LevelComplete", 240)) << "the level was not completed";
    EXPECT_EQ(prefs().getInt("unlockLevel"), 20);
    frames(1);
    clickOn("/Gameplay/Canvas/LevelComplete/Next");
    EXPECT_EQ(prefs().getString("Coming_From_GP"), "Yes") << "Next did not take the click";
    frames(3);
    // The next level starts in the same scene, reloaded: its complete dialog is closed again.
    EXPECT_EQ(engine->activeSceneIndex(), 2);
    Entity* again = engine->find("/Gameplay/Canvas/LevelComplete");
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->activeSelf());
}

// The shipped splash plays its brand movie over the window: the screenshot's pixels are the movie's (the
// Brix background around the emblem, the movie scaled to the whole 16:9 window), and a key press skips it
// to the menu. A file that holds no movie ends at once with one line.
TEST_F(DesktopWindow, TheSplashShowsTheBrandMovieAndAKeySkipsIt) {
    open(kSource / "content", 0);
    frames(2);
    ASSERT_TRUE(device().moviePlaying());
    Shot s = shot();
    ASSERT_TRUE(s.ok());
    const Rgb brix{150, 40, 30};
    // Corners and edges are background in every frame of the movie; the middle is the emblem's ring.
    for (auto [x, y] : {std::pair{8, 8}, {kW - 8, 8}, {8, kH - 8}, {kW - 8, kH - 8}, {kW / 2, 12}})
        EXPECT_TRUE(near(s.at(x, y), brix)) << x << "," << y;
    EXPECT_GT(s.count(kW / 2 - 90, kH / 2 - 70, kW / 2 + 90, kH / 2 + 40,
                      [](Rgb c) {
                          return near(c, {250, 230, 200}, 24);
                      }),
              200)
        << "the emblem is not on screen";
    EXPECT_EQ(engine->activeSceneIndex(), 0);
    key(SDLK_SPACE, true);
    frames(1);
    key(SDLK_SPACE, false);
    EXPECT_FALSE(device().moviePlaying());
    frames(2);
    EXPECT_EQ(engine->activeSceneIndex(), 1);
}

TEST_F(DesktopWindow, AMovieFileThatHoldsNoMovieEndsAtOnce) {
    open(kSource / "tests/fixtures/desktop", 0);
    const fs::path dir = save / "movies";
    fs::create_directories(dir);
    std::ofstream(dir / "brand.mp4") << "not a movie";
    device().setMovieFolder(dir.string());
    device().playFullScreenMovie("brand.mp4");
    EXPECT_FALSE(device().moviePlaying());
    int lines = 0;
    for (const auto& r : trace.records())
        lines += r.name.find("brand.mp4: no Theora video") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

// ---- what a player sees ----------------------------------------------------------------------------------

// A picture's colour at a point given as fractions of its size from the top left.
Rgb pictureAt(const char* picture, float fx, float fy) {
    const Shot p(kSource / "content/pictures" / (std::string(picture) + ".png"));
    EXPECT_TRUE(p.ok()) << picture;
    if (!p.ok()) return {0, 0, 0};
    return p.at(std::min(p.width() - 1, int(fx * float(p.width()))),
                std::min(p.height() - 1, int(fy * float(p.height()))));
}

// The dialog is what is seen where it is drawn: its header band and its body show its own picture's colours
// (not the black of the fade, not the world), and its title's light letters stand on it.
void expectDialogSeen(DesktopWindow& t, const Shot& s, const char* path, const char* picture) {
    SCOPED_TRACE(path);
    const auto r = t.rectOf(path);
    ASSERT_GT(r[2], 100.0f);
    auto at = [&](float fx, float fy) { return s.at(int(r[0] + fx * r[2]), int(r[1] + fy * r[3])); };
    for (auto [fx, fy] : {std::pair{0.06f, 0.1f}, std::pair{0.06f, 0.5f}, std::pair{0.94f, 0.5f}}) {
        const Rgb got = at(fx, fy), want = pictureAt(picture, fx, fy);
        EXPECT_TRUE(near(got, want, 8))
            << "at (" << fx << ", " << fy << "): " << got.r << "," << got.g << "," << got.b
            << " where the picture has " << want.r << "," << want.g << "," << want.b;
    }
    auto light = [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    EXPECT_GT(s.count(int(r[0] + 0.3f * r[2]), int(r[1] + 0.05f * r[3]), int(r[0] + 0.7f * r[2]),
                      int(r[1] + 0.25f * r[3]), light),
              30)
        << "no title on the dialog";
}

// Every outcome dialog is on top and readable in the window: the complete dialog, the fail dialog after a
// declined revive (its fade gone to black behind it), the revive offer itself, and the survival fail.
TEST_F(DesktopWindow, EveryOutcomeDialogIsSeenOnTopAndItsButtonsWork) {
    enterShipped(10);
    player().hitPoints = 20;
    player().ApplyDamage(15, {}, false);
    ASSERT_TRUE(waitActive("/Gameplay/Canvas/Revive", 3));
    frames(1);
    expectDialogSeen(*this, shot(), "/Gameplay/Canvas/Revive", "dialog");
    // The back key pauses over the offer, where the pause is seen (its green resume button on top) and the
    // next Escape closes it again.
    key(SDLK_ESCAPE, true);
    key(SDLK_ESCAPE, false);
    frames(2);
    ASSERT_TRUE(engine->find("/Gameplay/Canvas/Pause")->activeSelf());
    {
        const Shot paused = shot();
        const auto r = rectOf("/Gameplay/Canvas/Pause/Resume");
        const Rgb got = paused.at(int(r[0] + 0.1f * r[2]), int(r[1] + 0.8f * r[3]));
        EXPECT_TRUE(near(got, pictureAt("buttonOk", 0.1f, 0.8f), 10)) << "the pause is not on top";
    }
    key(SDLK_ESCAPE, true);
    key(SDLK_ESCAPE, false);
    frames(2);
    EXPECT_FALSE(engine->find("/Gameplay/Canvas/Pause")->activeSelf());
    ASSERT_TRUE(engine->find("/Gameplay/Canvas/Revive")->activeSelf());

    // Declined: the screen fades, from clear, and the fail dialog opens over it 2 s later.
    clickOn("/Gameplay/Canvas/Revive/Close");
    ASSERT_TRUE(engine->find("/Gameplay/Canvas/Fade")->activeSelf());
    const Shot early = shot();
    auto black = [](Rgb c) { return c.r < 8 && c.g < 8 && c.b < 8; };
    EXPECT_LT(early.count(0, 0, kW, kH, black), kW * kH / 2) << "the screen went black at once";
    ASSERT_TRUE(waitActive("/Gameplay/Canvas/LevelFail", 200));
    for (int i = 0; i < 18; ++i) engine->frame(1.0 / 3.0);  // the rest of the fade: six seconds
    const Shot fail = shot();
    expectDialogSeen(*this, fail, "/Gameplay/Canvas/LevelFail", "dialogFail");
    EXPECT_TRUE(black(fail.at(8, kH / 2))) << "the fade did not reach black around the dialog";
    // Enter presses its default button: restart.
    const uint64_t loads = engine->sceneLoadCount();
    key(SDLK_RETURN, true);
    key(SDLK_RETURN, false);
    frames(2);
    EXPECT_EQ(engine->sceneLoadCount(), loads + 1) << "Enter did not restart";

    // Complete.
    ASSERT_TRUE(waitActive("/Gameplay/Canvas/Objective", 300));
    frames(1);
    clickOn("/Gameplay/Canvas/Objective/Panel/Ok");
    Gameplay_Script_Handler::gsh->levelComplete_FailStatus(true);
    ASSERT_TRUE(waitActive("/Gameplay/Canvas/LevelComplete", 200));
    frames(1);
    expectDialogSeen(*this, shot(), "/Gameplay/Canvas/LevelComplete", "dialogComplete");
    // A finger on its next button goes on, as a click does.
    {
        const auto r = rectOf("/Gameplay/Canvas/LevelComplete/Next");
        const uint64_t atComplete = engine->sceneLoadCount();
        for (Uint32 type : {SDL_FINGERDOWN, SDL_FINGERUP}) {
            SDL_Event ev{};
            ev.type = type;
            ev.tfinger.fingerId = 7;
            ev.tfinger.x = (r[0] + r[2] / 2) / float(kW);
            ev.tfinger.y = (r[1] + r[3] / 2) / float(kH);
            SDL_PushEvent(&ev);
        }
        frames(2);
        EXPECT_EQ(engine->sceneLoadCount(), atComplete + 1) << "the next button did not take the touch";
    }

    // Survival: the starting gun chosen (Enter: the chooser's default, straight to the fight), then the
    // player killed.
    // The chooser is under the loading screen until the controls come on.
    engine->loadScene(3);
    frames(2);
    ASSERT_TRUE(waitActive("/GunChooser/Main", 300));
    ASSERT_TRUE(waitActive("/Gameplay/Canvas/GP1/Joystick", 300));
    key(SDLK_RETURN, true);
    key(SDLK_RETURN, false);
    frames(2);
    ASSERT_FALSE(engine->find("/GunChooser")->activeInHierarchy()) << "Enter did not answer the chooser";
    player().ApplyDamage(500, {}, false);
    ASSERT_TRUE(waitActive("/Gameplay/Canvas/LevelFail", 200));
    frames(1);
    expectDialogSeen(*this, shot(), "/Gameplay/Canvas/LevelFail", "dialogFail");
    // Its restart works by mouse.
    const uint64_t before = engine->sceneLoadCount();
    clickOn("/Gameplay/Canvas/LevelFail/Restart");
    EXPECT_EQ(engine->sceneLoadCount(), before + 1) << "the restart button did not take the click";
}

// Escape closes what it opened, the newest first: the pause opens, its interstitial card comes, one Escape
// closes the card (only the card), the next closes the pause; P pauses and resumes as well. While the card
// is up the level stands still and its keys reach nothing.
TEST_F(DesktopWindow, EscapeClosesTheCardThenThePauseAndTheLevelStandsStillUnderTheCard) {
    displayAds = true;
    enterShipped(1);
    AdNetwork* network = engine->system<AdNetwork>();
    Entity* pause = engine->find("/Gameplay/Canvas/Pause");
    key(SDLK_ESCAPE, true);
    key(SDLK_ESCAPE, false);
    frames(2);
    ASSERT_TRUE(pause->activeSelf());
    for (int i = 0; i < 60 && network->interstitialsOnScreen() == 0; ++i) frames(1);
    ASSERT_EQ(network->interstitialsOnScreen(), 1) << "no interstitial at the pause";
    frames(1);

    const double scaled = engine->time().time;
    const glm::vec3 at = engine->find("/Gameplay/PlayerRig/Player")->position();
    key(SDLK_w, true);
    key(SDLK_SPACE, true);
    frames(30);
    EXPECT_EQ(engine->time().time, scaled) << "the level's clock ran under the card";
    EXPECT_EQ(engine->find("/Gameplay/PlayerRig/Player")->position(), at);
    EXPECT_EQ(touchInput().getAxisRaw("Joystick Move Y"), 0.0f) << "a key reached the game under the card";
    EXPECT_FALSE(touchInput().getButton("Jump"));
    key(SDLK_w, false);
    key(SDLK_SPACE, false);

    key(SDLK_ESCAPE, true);
    key(SDLK_ESCAPE, false);
    frames(2);
    EXPECT_EQ(network->interstitialsOnScreen(), 0);
    EXPECT_TRUE(pause->activeSelf()) << "one Escape closed more than the card";
    EXPECT_GT(engine->time().time, scaled) << "the clock did not go on after the card";
    // Space reaches nothing behind the pause dialog either.
    key(SDLK_SPACE, true);
    frames(1);
    EXPECT_FALSE(touchInput().getButton("Jump"));
    key(SDLK_SPACE, false);
    key(SDLK_ESCAPE, true);
    key(SDLK_ESCAPE, false);
    frames(2);
    EXPECT_FALSE(pause->activeSelf()) << "Escape did not close the pause";
    EXPECT_EQ(network->interstitialsOnScreen(), 0);

    // P: pauses, and (past its card) resumes.
    key(SDLK_p, true);
    key(SDLK_p, false);
    frames(2);
    ASSERT_TRUE(pause->activeSelf()) << "P did not pause";
    for (int i = 0; i < 60 && network->interstitialsOnScreen() == 0; ++i) frames(1);
    key(SDLK_ESCAPE, true);
    key(SDLK_ESCAPE, false);
    frames(2);
    key(SDLK_p, true);
    key(SDLK_p, false);
    frames(2);
    EXPECT_FALSE(pause->activeSelf()) << "P did not resume";
}

// A rewarded card shows its count-down and a skip that pays nothing; the level and its sound stand still
// under it.
TEST_F(DesktopWindow, ARewardedCardHoldsTheLevelAndItsSoundAndItsSkipPaysNothing) {
    enterShipped(1, 2, true, /*mute=*/false);
    const auto* sound = engine->system<desktop::Sound>();
    ASSERT_NE(sound, nullptr);
    ASSERT_GT(sound->stats().voices, 0) << "the level plays no sound to pause";
    EXPECT_EQ(sound->stats().pausedVoices, 0);
    Entity& e = engine->createEntity("Probe");
    auto& probe = e.add<RewardProbe>();
    engine->spawn(e);
    ads().showRewardedVideo();
    frames(2);
    const double scaled = engine->time().time, sinceLoad = engine->time().timeSinceSceneLoad;
    const uint64_t steps = engine->time().physicsSteps;
    frames(40);
    EXPECT_EQ(engine->time().time, scaled);
    EXPECT_EQ(engine->time().timeSinceSceneLoad, sinceLoad);
    EXPECT_EQ(engine->time().physicsSteps, steps);
    EXPECT_TRUE(engine->timeHeld());
    EXPECT_EQ(sound->stats().pausedVoices, sound->stats().voices) << "sound plays on under the card";
    const Shot card = shot();
    EXPECT_TRUE(near(card.at(kW / 2, 120), {26, 115, 51}, 20)) << "no card on screen";
    auto light = [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    EXPECT_GT(card.count(kW / 2 - 150, kH / 2 - 25, kW / 2 + 150, kH / 2 + 5, light), 40) << "no count-down";
    key(SDLK_ESCAPE, true);  // skip
    key(SDLK_ESCAPE, false);
    frames(2);
    EXPECT_FALSE(engine->timeHeld());
    EXPECT_EQ(sound->stats().pausedVoices, 0) << "the sound did not come back";
    EXPECT_GT(engine->time().time, scaled);
    EXPECT_EQ(probe.shown, 1);
    EXPECT_EQ(probe.completed, 0);
}

// The story dialogs that open while a level runs answer the keys as every dialog does: Enter presses their
// button, and so does Escape, before it would pause the level.
struct StoryDialogKeys : DesktopWindow {
    void answers(int level, const char* dialog, SDL_Keycode k) {
        enterShipped(level);
        // The enemies shoot before the dialog comes: health to spare, or the revive offer stops time first.
        player().hitPoints = 1000;
        ASSERT_TRUE(waitActive(dialog, 600));
        frames(1);
        key(k, true);
        key(k, false);
        frames(2);
        EXPECT_FALSE(engine->find(dialog)->activeSelf()) << "the key did not answer the dialog";
        EXPECT_FALSE(engine->find("/Gameplay/Canvas/Pause")->activeSelf()) << "the key paused instead";
    }
};

TEST_F(StoryDialogKeys, EnterClosesLevel12sBriefing) {
    answers(12, "/Levels/Level12/Briefing", SDLK_RETURN);
}

TEST_F(StoryDialogKeys, EscapeClosesLevel24sPleaBeforeItPauses) {
    answers(24, "/Levels/Level24/Plea", SDLK_ESCAPE);
}

// Behind the objective the world hears no key and Enter confirms it; then W walks and Shift+W sprints: the
// keys set the movement stick, and the stick's own rule decides the sprint.
TEST_F(DesktopWindow, KeysWaitForTheObjectiveThenWWalksAndShiftWSprints) {
    enterShipped(1, 2, /*confirm=*/false);
    Entity* objective = engine->find("/Gameplay/Canvas/Objective");
    key(SDLK_SPACE, true);
    key(SDLK_w, true);
    frames(10);
    EXPECT_FALSE(touchInput().getButton("Jump")) << "Space jumped behind the objective";
    EXPECT_EQ(touchInput().getAxisRaw("Joystick Move Y"), 0.0f) << "W walked behind the objective";
    key(SDLK_SPACE, false);
    key(SDLK_w, false);
    key(SDLK_RETURN, true);
    key(SDLK_RETURN, false);
    frames(2);
    EXPECT_FALSE(objective->activeSelf()) << "Enter did not confirm the objective";
    key(SDLK_w, true);
    frames(10);  // the smoothed stick gets there
    EXPECT_NEAR(touchInput().getAxisRaw("Joystick Move Y"), 0.9f, 0.01f);
    auto* in = engine->find("/Gameplay/PlayerRig/Player")->get<PlayerInput>();
    ASSERT_NE(in, nullptr);
    EXPECT_GT(in->moveY, 0.5f);
    EXPECT_FALSE(in->sprintHold);
    key(SDLK_LSHIFT, true);
    frames(10);
    EXPECT_NEAR(touchInput().getAxisRaw("Joystick Move Y"), 1.0f, 0.01f);
    EXPECT_TRUE(in->sprintHold);
    key(SDLK_LSHIFT, false);
    key(SDLK_w, false);
    frames(3);
    EXPECT_EQ(touchInput().getAxisRaw("Joystick Move Y"), 0.0f);
}

// --touch-controls plays the level's own HUD: a finger on its fire picture fires, one on its joystick walks.
TEST_F(DesktopWindow, TouchesPlayTheLevelsOwnOnScreenControls) {
    enterShipped(1);
    frames(2);
    auto finger = [&](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event ev{};
        ev.type = type;
        ev.tfinger.fingerId = id;
        ev.tfinger.x = x / float(kW);
        ev.tfinger.y = y / float(kH);
        SDL_PushEvent(&ev);
    };
    const auto fire = rectOf("/Gameplay/Canvas/GP2/Fire");
    const auto stick = rectOf("/Gameplay/Canvas/GP1/Joystick");
    const float fx = fire[0] + fire[2] / 2, fy = fire[1] + fire[3] / 2;
    const float sx = stick[0] + stick[2] / 2, sy = stick[1] + stick[3] / 2;
    finger(SDL_FINGERDOWN, 1, fx, fy);
    finger(SDL_FINGERDOWN, 2, sx, sy);
    finger(SDL_FINGERMOTION, 2, sx + stick[2] / 2, sy);  // pushed right by its whole reach
    frames(1);
    EXPECT_TRUE(touchInput().getButton("Fire"));
    EXPECT_NEAR(touchInput().getAxisRaw("Joystick Move X"), 1.0f, 0.02f);
    EXPECT_EQ(touchInput().getAxisRaw("Assisted Look"), 1.0f) << "a thumb's look is helped";
    finger(SDL_FINGERUP, 1, fx, fy);
    finger(SDL_FINGERUP, 2, sx + stick[2] / 2, sy);
    frames(1);
    EXPECT_FALSE(touchInput().getButton("Fire"));
    EXPECT_EQ(touchInput().getAxisRaw("Joystick Move X"), 0.0f);
}

}  // namespace

// The shipped menu's dialogs and the level's HUD and dialogs at 1280x720, each opened over what it opens on:
// the layout says each is seen, and its pixels are its own (not the screen under it). CF_SCREEN_SHOTS=DIR
// keeps the pictures, to look at.
TEST_F(DesktopWindow, TheShippedDialogsAreSeenOverTheirScreens) {
    open(kSource / "content", 1, true, 1280, 720);
    frames(300);  // past the loading screen
    auto look = [&](const std::string& name, const std::string& path) {
        Entity* e = engine->find(path);
        ASSERT_NE(e, nullptr) << path;
        e->setActive(true);
        for (Entity* p = e->parent(); p; p = p->parent()) p->setActive(true);
        frames(3);
        Box b;
        const Shot s = shotOfSeen(name, *e, b);
        ASSERT_TRUE(s.ok());
        // Light pixels of its texts inside its rectangle: something readable is drawn there.
        const int light =
            s.count(b.x0, b.y0, b.x1, b.y1, [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; });
        EXPECT_GT(light, 50) << path << " shows no readable text";
        e->setActive(false);
    };
    look("settings", "/Canvas/Settings");
    look("about", "/Canvas/AboutUs");
    look("rate", "/Canvas/RateUs");
    look("weapons", "/Canvas/WeaponSelection");
    look("coins", "/Canvas/NotEnoughCoins");
    look("store", "/Store");
    look("store-coins", "/Store/NotEnoughCoins");
    engine->find("/Store")->setActive(false);
    prefs().setInt("Selected_level", 2);
    engine->loadScene(2);
    frames(200);
    for (const char* hud : {"GP1", "GP2", "GP3", "TargetBG", "HealthBG"})
        engine->find(std::string("/Gameplay/Canvas/") + hud)->setActive(true);
    look("objective", "/Gameplay/Canvas/Objective");
    engine->find("/Gameplay/Canvas/Objective")->setActive(false);
    look("hud", "/Gameplay/Canvas/HealthBG");
    look("pause", "/Gameplay/Canvas/Pause");
    look("shop", "/Gameplay/Canvas/BuyAmmo");
}

// The outcome dialogs as the game opens them, in the window at 1280x720: the complete dialog on level 8's
// captain's death, the fail dialog on level 9's ally's death, the revive offer when a blow leaves the player
// in its range. Each is on top (the layout says it is seen) and its pixels are its own: mostly its dark
// fill, with light text on it, neither black nor the world.
TEST_F(DesktopWindow, TheShippedOutcomeDialogsAreOnTopAndReadable) {
    open(kSource / "content", 1, true, 1280, 720);
    frames(2);
    auto play = [&](int level) {
        prefs().setInt("Selected_level", level);
        prefs().setInt("unlockLevel", level);
        engine->loadScene(2);
        Entity* objective = nullptr;
        for (int i = 0; i < 400 && !(objective && objective->activeInHierarchy()); ++i) {
            frames(1);
            objective = engine->find("/Gameplay/Canvas/Objective");
        }
        ASSERT_TRUE(objective && objective->activeInHierarchy());
        engine->find("/Gameplay/Canvas/Objective/Panel/Ok")->get<Button>()->click();
        frames(70);
    };
    auto seen = [&](const std::string& name, const std::string& path) {
        Entity* dialog = nullptr;
        for (int i = 0; i < 200 && !(dialog && dialog->activeInHierarchy()); ++i) {
            frames(1);
            dialog = engine->find(path);
        }
        ASSERT_TRUE(dialog && dialog->activeInHierarchy()) << path << " did not open";
        frames(30);
        Box b;
        const Shot s = shotOfSeen(name, *dialog, b);
        ASSERT_TRUE(s.ok());
        const int x0 = b.x0, x1 = b.x1, y0 = b.y0, y1 = b.y1;
        const int area = (x1 - x0) * (y1 - y0);
        const int fill = s.count(x0, y0, x1, y1, [](Rgb c) { return near(c, {30, 34, 40}, 24); });
        const int light = s.count(x0, y0, x1, y1, [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; });
        const int black = s.count(x0, y0, x1, y1, [](Rgb c) { return c.r < 8 && c.g < 8 && c.b < 8; });
        EXPECT_GT(fill, area / 3) << path << ": its own fill is not what is drawn there";
        EXPECT_GT(light, 200) << path << ": no readable text on it";
        EXPECT_LT(black, area / 10) << path << ": black over it";
    };
    play(8);
    Entity* captain = engine->find("/Levels/Level8/Enemies/Captain");
    ASSERT_NE(captain, nullptr);
    captain->get<CharacterDamage>()->hitPoints = 0;
    captain->get<CharacterDamage>()->Die();
    seen("outcome-complete", "/Gameplay/Canvas/LevelComplete");

    play(9);
    Entity* ally = engine->find("/Allies_Soldier");
    ASSERT_NE(ally, nullptr);
    ally->get<CharacterDamage>()->hitPoints = 0;
    ally->get<CharacterDamage>()->Die();
    seen("outcome-fail", "/Gameplay/Canvas/LevelFail");

    play(2);
    FPSPlayer* player = engine->find("/Gameplay/PlayerRig/Player")->get<FPSPlayer>();
    player->hitPoints = 258;
    player->ApplyDamage(252, {}, false);
    seen("outcome-revive", "/Gameplay/Canvas/Revive");
}
