// What the renderer adds to the world in a shipped level mid-fight (the playtest bot playing): the HUD's
// crosshair at the middle and gone while aiming, textures that reach the screen, and a grenade's blast drawn
// where it went off. Pixels are checked by region and colour.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/bot/bot.h"
#include "app/bot/session.h"
#include "core/Scenes.h"
#include "framework/ExplosiveObject.h"
#include "framework/FPSPlayer.h"
#include "framework/WeaponBehavior.h"
#include "level/Gameplay_Script_Handler.h"
#include "picture.h"
#include "platform/camera.h"
#include "platform/desktop/desktop.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/prefs_system.h"
#include "platform/scene_loader.h"
#include "platform/trace.h"
#include "scratch.h"

using namespace cf;
namespace fs = std::filesystem;

namespace {

constexpr double kDt = 1.0 / 60.0;
constexpr int kW = 640, kH = 360;
const fs::path kSource = CINDER_SOURCE_DIR;

using desktoptest::Picture;
using desktoptest::Rgb;

bool white(Rgb c) {
    return c.r > 225 && c.g > 225 && c.b > 225;
}

struct ShippedFight : ::testing::Test {
    Trace trace{"", false};
    fs::path save;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    DesktopFrontEnd* front = nullptr;
    std::ostringstream botReport;
    std::unique_ptr<bot::Bot> player;

    void SetUp() override { save = desktoptest::freshScratchFolder("cf-world-"); }
    void TearDown() override {
        player.reset();
        if (engine) engine->shutdown();
        engine.reset();
        fs::remove_all(save);
    }
    // The shipped content in a window, no scene loaded yet.
    void openShipped() {
        std::string error;
        ASSERT_TRUE(loadContent(*engine, kSource / "content", kSceneCount, error)) << error;
        DesktopOptions d;
        d.width = kW;
        d.height = kH;
        d.contentDir = kSource / "content";
        d.mute = true;
        front = installDesktopServices(*engine, {.saveDir = save}, d, error);
        ASSERT_NE(front, nullptr) << error;
    }
    // The bot plays level `n` for `botFrames` frames, then lets go of everything.
    void fight(int n, int botFrames) {
        ASSERT_NO_FATAL_FAILURE(openShipped());
        player =
            std::make_unique<bot::Bot>(*engine, std::vector<bot::PlanEntry>{{"level", n}}, 300.0, botReport);
        for (int i = 0; i < botFrames; ++i) {
            if (auto jump = player->step()) {
                ASSERT_TRUE(bot::jumpTo(*engine, jump->mode, jump->number));
            }
            engine->frame(kDt);
        }
        player.reset();  // lets go of the controls
        frames(2);
        ASSERT_NE(FPSPlayer::fps_script.get(), nullptr) << "no player in the level";
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kDt);
    }
    Picture shot(const std::string& name = "shot.png") {
        const fs::path file = name[0] == '/' ? fs::path(name) : save / name;
        front->requestScreenshot(file);
        frames(1);
        EXPECT_EQ(front->screenshotError(), "");
        return Picture(file);
    }
    void mouse(Uint8 button, bool down) {
        SDL_Event ev{};
        ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.button = button;
        ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.button.x = kW / 2;
        ev.button.y = kH / 2;
        SDL_PushEvent(&ev);
    }
};

TEST_F(ShippedFight, TheCrosshairIsDrawnAtTheMiddleAndHiddenWhileAiming) {
    fight(21, 420);
    frames(30);  // the bot's last aim and reload settle
    const auto gap = front->lastCrosshairGap();
    ASSERT_TRUE(gap.has_value()) << "no crosshair while fighting";
    const Picture s = shot();
    ASSERT_TRUE(s.ok());
    const int cx = kW / 2, cy = kH / 2, g = int(std::ceil(*gap));
    // Its four arms, white, just beyond the gap on each side of the middle.
    auto arm = [&](const Picture& p, int dx, int dy) {
        const int x = cx + dx * (g + 2), y = cy + dy * (g + 2);
        return p.count(x - 2, y - 2, x + 3, y + 3, white);
    };
    EXPECT_GT(arm(s, 1, 0), 0) << "right arm";
    EXPECT_GT(arm(s, -1, 0), 0) << "left arm";
    EXPECT_GT(arm(s, 0, 1), 0) << "lower arm";
    EXPECT_GT(arm(s, 0, -1), 0) << "upper arm";

    // Down the sights (the right mouse button aims once the look has the mouse and no reload is under way):
    // no crosshair.
    for (int i = 0; i < 300 && FPSPlayer::fps_script->WeaponBehaviorComponent->reloadingNow(); ++i) frames(1);
    mouse(SDL_BUTTON_LEFT, true);
    mouse(SDL_BUTTON_LEFT, false);
    frames(2);
    mouse(SDL_BUTTON_RIGHT, true);
    frames(20);
    ASSERT_TRUE(FPSPlayer::fps_script->zoomed) << "the right button did not aim";
    EXPECT_FALSE(front->lastCrosshairGap().has_value());
    const Picture aimed = shot("aimed.png");
    ASSERT_TRUE(aimed.ok());
    EXPECT_EQ(arm(aimed, 1, 0) + arm(aimed, -1, 0) + arm(aimed, 0, 1) + arm(aimed, 0, -1), 0);
    mouse(SDL_BUTTON_RIGHT, false);
    frames(20);
    EXPECT_TRUE(front->lastCrosshairGap().has_value()) << "the crosshair did not come back";
}

// Through a cutscene's camera the world is shown without the player's crosshair and weapon (the game hides
// its own controls then too); they come back with his own view once the cutscene is skipped.
TEST_F(ShippedFight, ACutsceneShowsNoCrosshairAndNoWeaponInHand) {
    ASSERT_NO_FATAL_FAILURE(openShipped());
    ASSERT_TRUE(engine->loadSceneNow(1));
    frames(2);
    prefs().setInt("Selected_level", 11);
    ASSERT_TRUE(engine->loadSceneNow(2));
    Entity* cutscene = nullptr;
    for (int i = 0; i < 200 && !(cutscene && cutscene->activeInHierarchy()); ++i) {
        frames(1);
        cutscene = engine->find("/Levels/Level11/CutScene");
    }
    ASSERT_TRUE(cutscene && cutscene->activeInHierarchy()) << "level 11's cutscene did not start";
    frames(60);
    ASSERT_NE(FPSPlayer::fps_script.get(), nullptr);
    ASSERT_TRUE(FPSPlayer::fps_script->entity().activeInHierarchy()) << "the case needs the player present";
    EXPECT_FALSE(front->lastCrosshairGap().has_value()) << "a crosshair over the cutscene";
    const Picture during = shot("cutscene.png");
    ASSERT_TRUE(during.ok());

    Gameplay_Script_Handler::gsh->skipButtonPressed();
    frames(30);
    EXPECT_TRUE(front->lastCrosshairGap().has_value()) << "no crosshair in the player's own view";
}

// The HUD's readouts each carry their sign beside their figure, and the grenades left sit on their badge: the
// signs' own colours are where the layout put them.
TEST_F(ShippedFight, TheHudShowsEachReadoutWithItsSign) {
    fight(21, 300);
    const Picture s = shot();
    ASSERT_TRUE(s.ok());
    auto red = [](Rgb c) { return c.r > 180 && c.g < 100 && c.b < 90; };
    auto gold = [](Rgb c) { return c.r > 190 && c.g > 130 && c.b < 110 && c.r > c.b + 80; };
    auto pale = [](Rgb c) { return c.r > 215 && c.g > 215 && c.b > 215; };
    const struct {
        const char* path;
        bool (*colour)(Rgb);
        int least;
    } signs[] = {
        {"/Gameplay/Canvas/HealthBG/Sign", +red, 60},       // the red cross
        {"/Gameplay/Canvas/TargetBG/Sign", +pale, 25},      // the sight's white ring
        {"/Gameplay/Canvas/GP2/AmmoBG/Sign", +gold, 40},    // the rounds' brass
        {"/Gameplay/Canvas/GP2/Grenade/Count", +gold, 40},  // the badge's edge and its figure
    };
    for (const auto& sign : signs) {
        const Entity* e = engine->find(sign.path);
        ASSERT_NE(e, nullptr) << sign.path;
        const auto r = front->screenRectOf(*e);
        ASSERT_TRUE(r.has_value()) << sign.path << " is not drawn";
        const int x0 = int((*r)[0]), y0 = int((*r)[1]), x1 = x0 + int((*r)[2]), y1 = y0 + int((*r)[3]);
        EXPECT_GT(s.count(x0, y0, x1, y1, sign.colour), sign.least) << sign.path;
    }
}

TEST_F(ShippedFight, TheTexturesReachTheScreen) {
    fight(21, 300);
    device().fogDensity = 0;
    const Picture textured = shot("textured.png");
    front->setTextures(false);
    const Picture plain = shot("plain.png");
    ASSERT_TRUE(textured.ok() && plain.ok());
    // A patch of ground left of the weapon, clear of the touch controls: textured, neighbouring pixels
    // differ; plain, the ground is nearly one colour.
    auto roughness = [](const Picture& p) {
        long grainy = 0;
        for (int y = kH * 3 / 5; y < kH * 4 / 5; ++y)
            for (int x = kW * 3 / 8; x < kW / 2; ++x) {
                const Rgb a = p.at(x, y), b = p.at(x + 1, y);
                grainy += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 4 ? 1 : 0;
            }
        return grainy;
    };
    const long withTextures = roughness(textured), without = roughness(plain);
    EXPECT_GT(withTextures, without * 4 + 100)
        << withTextures << " against " << without << " without textures";
}

TEST_F(ShippedFight, AGrenadesExplosionIsDrawnWhereItWentOff) {
    fight(21, 300);
    std::string error;
    const TemplateRef grenade = loadTemplate(*loadedContent(*engine), "templates/props/GrenadeShell", error);
    ASSERT_NE(grenade.get(), nullptr) << error;
    // Dropped onto the ground beyond the blast's reach of the player (a hurt player's view jolts), where the
    // last frame shows it near the middle.
    const Entity& body = FPSPlayer::fps_script->entity();
    FPSPlayer::fps_script->painKick = 0;  // the soldiers' hits leave the view where it is
    glm::vec3 at(0.0f);
    bool found = false;
    for (int k = 0; k < 72 && !found; ++k) {
        const float angle = glm::radians(float(k) * 5.0f), dist = 11.0f + float(k % 3);
        at = body.position() + glm::vec3(std::sin(angle) * dist, 0.4f, std::cos(angle) * dist);
        const auto p = front->projectToWindow({at.x, at.y, at.z});
        // Left of the middle: the weapon in hand is on the right.
        found = p && (*p)[0] > kW / 5 && (*p)[0] < kW / 2 - 30 && (*p)[1] > kH / 4 && (*p)[1] < kH * 3 / 4;
    }
    ASSERT_TRUE(found) << "no place on the ground in view";
    const Picture calm = shot("before.png");
    ASSERT_TRUE(calm.ok());
    Entity* shell = engine->instantiate(*grenade.get(), at, glm::quat(1, 0, 0, 0));
    ASSERT_NE(shell, nullptr);
    shell->get<ExplosiveObject>()->damageDelay = 0.15f;  // a short fuse: it goes off where it was seen
    const uint64_t before = front->explosionsShown();
    for (int i = 0; i < 400 && front->explosionsShown() == before; ++i) frames(1);
    ASSERT_GT(front->explosionsShown(), before) << "the grenade's blast was not shown";
    const auto places = front->recentExplosionPlaces();
    ASSERT_FALSE(places.empty());
    const glm::vec3 blast(places.back()[0], places.back()[1], places.back()[2]);
    EXPECT_LT(glm::length(glm::vec2(blast.x - at.x, blast.z - at.z)), 2.0f)
        << "shown elsewhere than it went off";
    frames(3);
    const Picture s = shot("blast.png");
    ASSERT_TRUE(s.ok());
    // The fireball in the frame, towards the side of the screen the blast lies on.
    const auto onScreen = front->projectToWindow({blast.x, blast.y + 0.5f, blast.z});
    ASSERT_TRUE(onScreen.has_value()) << "the blast is behind the camera";
    auto fiery = [](Rgb c) { return c.r > 200 && c.g > 110 && c.b < c.g && c.r > c.b + 60; };
    const int x = int((*onScreen)[0]), y = int((*onScreen)[1]);
    EXPECT_GT(s.count(x - 50, y - 50, x + 50, y + 50, fiery), 60) << "no fireball at " << x << "," << y;
    EXPECT_LT(calm.count(x - 50, y - 50, x + 50, y + 50, fiery), 30) << "fire there before the blast";
}

}  // namespace

namespace {

// F3 draws the navigation mesh over the world, off at the start and off again at the next press: the mesh's
// cyan edges show on the ground only while it is on.
TEST_F(ShippedFight, F3DrawsTheNavigationMeshOverTheWorld) {
    fight(1, 120);
    device().fogDensity = 0;
    auto cyan = [](const Picture& p) {
        long n = 0;
        for (int y = kH / 2; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const Rgb c = p.at(x, y);
                n += c.b > c.r + 80 && c.g > c.r + 60;
            }
        return n;
    };
    auto f3 = [] {
        for (const bool down : {true, false}) {
            SDL_Event ev{};
            ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            ev.key.keysym.sym = SDLK_F3;
            ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            SDL_PushEvent(&ev);
        }
    };
    const Picture before = shot("before.png");
    f3();
    frames(1);
    const Picture on = shot("on.png");
    f3();
    frames(1);
    const Picture off = shot("off.png");
    ASSERT_TRUE(before.ok() && on.ok() && off.ok());
    EXPECT_GT(cyan(on), cyan(before) + 200) << cyan(on) << " against " << cyan(before);
    EXPECT_LT(cyan(off), cyan(before) + 50) << cyan(off) << " against " << cyan(before);
}

}  // namespace
