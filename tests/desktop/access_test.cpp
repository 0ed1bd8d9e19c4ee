// What the window does for players who cannot rely on colour, sound or motion, and for those who read
// English: the marks of allies and enemies differ in shape, captions are drawn while their sound plays,
// the saved option turns a blast's flash down, and the language follows the locale on a first start and
// a saved choice at once. Pictures are checked by region and colour.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/OptionKeys.h"
#include "core/Scenes.h"
#include "picture.h"
#include "platform/captions.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/texts.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/language.h"
#include "platform/layout.h"
#include "platform/prefs_system.h"
#include "platform/scene_loader.h"
#include "platform/trace.h"
#include "platform/world_view.h"
#include "scratch.h"

using namespace cf;
namespace fs = std::filesystem;

namespace {

constexpr double kDt = 1.0 / 60.0;
constexpr int kW = 640, kH = 360;
const fs::path kSource = CINDER_SOURCE_DIR;

using desktoptest::Picture;
using desktoptest::Rgb;

bool enemyRed(Rgb c) {
    return c.r > 190 && c.g < 110 && c.b < 100;
}
bool allyBlue(Rgb c) {
    return c.b > 200 && c.r < 130 && c.g > 130 && c.g < 230;
}
bool white(Rgb c) {
    return c.r > 225 && c.g > 225 && c.b > 225;
}
int brightness(Rgb c) {
    return (c.r + c.g + c.b) / 3;
}

struct Access : ::testing::Test {
    Trace trace{"", true};
    fs::path save;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    DesktopFrontEnd* front = nullptr;

    void SetUp() override { save = desktoptest::freshScratchFolder("cf-access-"); }
    void TearDown() override {
        if (engine) engine->shutdown();
        engine.reset();
        fs::remove_all(save);
        clearCaptions();
    }
    void open(const fs::path& content, int scene, int width = kW, int height = kH) {
        std::string error;
        ASSERT_TRUE(loadContent(*engine, content, kSceneCount, error)) << error;
        DesktopOptions d;
        d.width = width;
        d.height = height;
        d.contentDir = content;
        d.mute = true;
        front = installDesktopServices(*engine, {.saveDir = save}, d, error);
        ASSERT_NE(front, nullptr) << error;
        ASSERT_TRUE(engine->loadSceneNow(scene));
        frames(2);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kDt);
    }
    Picture shot(const std::string& name = "shot.png") {
        const fs::path file = save / name;
        front->requestScreenshot(file);
        frames(1);
        EXPECT_EQ(front->screenshotError(), "");
        if (const char* keep = std::getenv("CF_SCREEN_SHOTS"))
            fs::copy_file(file, fs::path(keep) / name, fs::copy_options::overwrite_existing);
        return Picture(file);
    }
};

TEST_F(Access, AnEnemysMarkAndAnAllysDifferInShapeAsWellAsColour) {
    // The world fixture's camera looks down +z from (0, 2, -8): an enemy on the left, an ally on the right.
    // The marks are what differs from the same picture without them.
    static bool marked = false;
    setPlayerViewProbe([](PlayerView& v) {
        v.present = true;
        v.eye = {0, 2, -8};  // the player sees through the fixture's camera: marks are his
        if (marked) v.actors = {{{-2.5f, 2.6f, 0}, true}, {{2.5f, 2.6f, 0}, false}};
        return true;
    });
    open(kSource / "tests/fixtures/desktop", 0, 1280, 720);
    const Picture plain = shot("plain.png");
    marked = true;
    const Picture p = shot("marks.png");
    setPlayerViewProbe({});
    ASSERT_TRUE(p.ok() && plain.ok());
    const int w = p.width(), h = p.height();
    auto changed = [&](int x, int y) {
        const Rgb a = p.at(x, y), b = plain.at(x, y);
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60;
    };
    // Each half's mark: the rows it takes (their widths from the top down), and its colour.
    struct Mark {
        std::vector<int> rows;  // width of each row
        int top = -1, bottom = -1, red = 0, blue = 0, pixels = 0;
    };
    auto markIn = [&](int x0, int x1) {
        Mark m;
        for (int y = 0; y < h; ++y) {
            int n = 0;
            for (int x = x0; x < x1; ++x) {
                if (!changed(x, y)) continue;
                ++n;
                if (enemyRed(p.at(x, y))) ++m.red;
                if (allyBlue(p.at(x, y))) ++m.blue;
            }
            if (n == 0) continue;
            if (m.top < 0) m.top = y;
            m.bottom = y;
            m.rows.push_back(n);
            m.pixels += n;
        }
        return m;
    };
    const Mark enemy = markIn(0, w / 2), ally = markIn(w / 2, w);
    ASSERT_GT(enemy.pixels, 60) << "no enemy mark on the left";
    ASSERT_GT(ally.pixels, 60) << "no ally mark on the right";
    // By colour: red for the enemy, blue for the ally.
    EXPECT_GT(enemy.red, enemy.pixels / 2);
    EXPECT_EQ(enemy.blue, 0);
    EXPECT_GT(ally.blue, ally.pixels / 3);
    EXPECT_EQ(ally.red, 0);
    // By shape: the enemy's is a triangle on its point, its rows narrowing from the top down.
    ASSERT_GE(enemy.rows.size(), 10u);
    EXPECT_GT(enemy.rows.front(), 4 * enemy.rows.back());
    for (size_t i = 3; i < enemy.rows.size(); ++i) EXPECT_LE(enemy.rows[i], enemy.rows[i - 3]) << "row " << i;
    // The ally's is a ring: narrow at the top and the bottom, widest in the middle, and hollow there (its
    // middle row crosses the ring's two sides and the dark middle between them).
    ASSERT_GE(ally.rows.size(), 10u);
    const int widest = *std::max_element(ally.rows.begin(), ally.rows.end());
    EXPECT_LT(ally.rows.front(), widest / 2);
    EXPECT_LT(ally.rows.back(), widest / 2);
    const int middle = (ally.top + ally.bottom) / 2;
    int runs = 0;
    bool in = false;
    for (int x = w / 2; x < w; ++x) {
        const bool b = changed(x, middle) && allyBlue(p.at(x, middle));
        runs += b && !in;
        in = b;
    }
    EXPECT_EQ(runs, 2) << "the ally's mark is not a ring";
}

TEST_F(Access, ACaptionIsDrawnAtTheBottomWhileItsSoundPlaysThenGoes) {
    open(kSource / "tests/fixtures/desktop", 0);
    auto captionInk = [&](const Picture& p) { return p.count(kW / 8, kH * 3 / 4, kW * 7 / 8, kH, white); };
    const int before = captionInk(shot("before.png"));
    showCaption("（爆炸声）", 1.0);
    const Picture shown = shot("caption.png");
    EXPECT_GT(captionInk(shown), before + 30) << "no caption at the bottom";
    frames(int(kCaptionMinSeconds / kDt) + 10);
    EXPECT_LT(captionInk(shot("after.png")), before + 10) << "the caption stayed";
}

TEST_F(Access, TheShakeAndFlashOptionTurnsABlastsFlashDown) {
    open(kSource / "tests/fixtures/desktop", 0);
    // The sky at the top left corner, away from where the fireball is drawn.
    auto corner = [&](const Picture& p) {
        long sum = 0;
        for (int y = 4; y < 40; ++y)
            for (int x = 4; x < 60; ++x) sum += brightness(p.at(x, y));
        return int(sum / (36 * 56));
    };
    const int calm = corner(shot("calm.png"));
    auto blast = [&](int percent) {
        prefs().setInt(OptionKeys::shakeAndFlash, percent);
        frames(90);  // any earlier flash has died down
        reportWorldEvent({WorldEvent::Kind::Explosion, {0, 1, -4}, {0, 1, 0}, 3.0f});
        return corner(shot("blast" + std::to_string(percent) + ".png"));
    };
    const int full = blast(100), none = blast(0), quarter = blast(25);
    EXPECT_GT(full, calm + 15) << "a near blast whitens the screen";
    EXPECT_LE(std::abs(none - calm), 4) << "turned off, there is no flash";
    EXPECT_GT(quarter, none + 2) << "a quarter of the flash is left";
    EXPECT_LT(quarter, full - 8) << "a quarter of the flash is left";
}

TEST_F(Access, TheFirstStartFollowsTheLocaleAndASavedChoiceShowsAtOnce) {
    const char* was = std::getenv("LANG");
    const std::string old = was ? was : "";
    ::setenv("LANG", "en_US.UTF-8", 1);
    open(kSource / "content", 1);
    ::setenv("LANG", old.c_str(), 1);
    EXPECT_EQ(prefs().getString(OptionKeys::language), "en") << "the first start saved the locale's language";
    EXPECT_EQ(texts().language(), Language::English);
    Entity* play = engine->find("/Canvas/MainMenu/Play");
    ASSERT_NE(play, nullptr);
    const auto r = front->screenRectOf(*play);
    ASSERT_TRUE(r);
    auto ink = [&](const Picture& p) {
        return p.count(int((*r)[0]), int((*r)[1]), int((*r)[0] + (*r)[2]), int((*r)[1] + (*r)[3]), white);
    };
    for (int i = 0; i < 900 && engine->find("/Canvas/Loading")->activeInHierarchy(); ++i) frames(1);
    frames(5);
    const int english = ink(shot("menu-en.png"));
    // The options screen writes the key; the next frame is drawn in Chinese, with no restart.
    prefs().setString(OptionKeys::language, "zh");
    frames(1);
    EXPECT_EQ(texts().language(), Language::Chinese);
    const int chinese = ink(shot("menu-zh.png"));
    EXPECT_GT(english, 20);
    EXPECT_GT(chinese, 20);
    EXPECT_GT(std::abs(english - chinese), std::min(english, chinese) / 5)
        << "the Play button looks the same in both languages (" << english << " and " << chinese
        << " pixels)";
}

// The desktop layer's own texts (cards, prompts, notices) are keys of both tables: a text added to its
// table without its English fails here.
TEST(DesktopTexts, EveryTextOfTheDesktopLayerIsInBothTables) {
    TextTables tables;
    std::string error;
    ASSERT_TRUE(tables.load(kSource / "content", error)) << error;
    for (size_t id = 0; id < size_t(desktop::TextId::Count); ++id) {
        const std::string_view key = desktop::textTable()[id];
        for (Language l : kLanguages) EXPECT_TRUE(tables.knows(l, key)) << languageCode(l) << ": " << key;
        EXPECT_FALSE(hasChineseText(tables.shownIn(Language::English, key))) << key;
    }
}

}  // namespace
