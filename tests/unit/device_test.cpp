// The device: which pages may be opened, what is traced, quality levels, fog per scene and movies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/movie.h"
#include "platform/trace.h"

using namespace cf;

namespace {

// The tests drive a Device installed as an engine system and judge it by its state and by the
// records it leaves in the trace, where log lines appear as well under the kind "log". Most use
// this fixture's device, which is headless; the desktop and no-engine tests build their own engine
// and switch the log's stderr output themselves. The trace is declared before the engine and so
// outlives it.
struct DeviceFixture : ::testing::Test {
    Trace trace{"", true};
    Engine engine;
    Device& dev = engine.addSystem<Device>();

    void SetUp() override { setLogToStderr(false); }
    void TearDown() override { setLogToStderr(true); }

    // Returns a fresh copy in trace order, so a count taken before a call can be compared with one
    // taken after it.
    std::vector<std::string> names(const std::string& kind) const {
        std::vector<std::string> out;
        for (const auto& r : trace.records()) {
            if (r.kind == kind) out.push_back(r.name);
        }
        return out;
    }
};

using DevicePages = DeviceFixture;
using DeviceSettings = DeviceFixture;
using DeviceMovies = DeviceFixture;

TEST_F(DevicePages, OnlyWebMailAndStoreAddressesAreOpened) {
    struct Case {
        std::string address;
        bool opened;
    };
    // The case with a zero byte passes its length, 22, because a plain literal would end at that
    // byte: 20 characters up to the last slash, then the zero and the x. Cut short there, it would
    // be an ordinary web address.
    const Case cases[] = {
        {"https://example.org/privacy", true},
        {"http://example.org", true},
        {"HTTPS://Example.org/", true},  // schemes are case-blind
        {"mailto:support@example.org", true},
        {"market://details?id=com.example.game", true},
        {"itms-apps://itunes.apple.com/app/id123", true},
        {"", false},
        {"https://", false},             // nothing after the scheme
        {"https:///etc/passwd", false},  // no host
        {"mailto:", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"intent://scan/#Intent;end", false},
        {"ftp://example.org", false},
        {"example.org", false},
        {"-https://example.org", false},  // would read as an option of the opener
        {"https://example.org/a b", false},
        {"https://example.org/\n--new-window", false},
        {std::string("https://example.org/\0x", 22), false},
        {"https://example.org/" + std::string(3000, 'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The trace keeps growing over the loop, so each case is measured against the counts just
        // before it.
        const size_t urls = names("url").size();
        const size_t logs = names("log").size();
        EXPECT_EQ(dev.openUrl(c.address), c.opened);
        EXPECT_EQ(Device::refusalReason(c.address).empty(), c.opened);
        // Opened: traced with the address as given. Refused: not traced, and a log line says why.
        ASSERT_EQ(names("url").size(), urls + (c.opened ? 1 : 0));
        // After a refusal the last url record still belongs to an earlier case, so it is compared
        // only for opened ones.
        if (c.opened) {
            EXPECT_EQ(names("url").back(), c.address);
        }
        EXPECT_EQ(names("log").size(), logs + (c.opened ? 0 : 1));
    }
}

TEST_F(DevicePages, ARefusedAddressIsLoggedOnOneEscapedLine) {
    dev.openUrl("javascript:x\nerror: forged");
    const auto logs = names("log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].find('\n'), std::string::npos) << logs[0];
    // The doubled backslash makes this look for a backslash followed by the letter n, the escaped
    // form of the newline passed in.
    EXPECT_NE(logs[0].find("javascript:x\\nerror: forged"), std::string::npos) << logs[0];
}

TEST_F(DeviceSettings, VibrationIsTraced) {
    dev.vibrate();
    dev.vibrate();
    // A vibration record has an empty name, and two calls in a row leave two records.
    EXPECT_EQ(names("vibrate"), (std::vector<std::string>{"", ""}));
}

TEST_F(DeviceSettings, QualityLevelsAreClampedToTheTable) {
    EXPECT_EQ(dev.qualityLevel(), Device::kDefaultQualityLevel);
    struct Case {
        int asked, got;
        bool logged;
    };
    // The order matters: the level is 0 before 6 is asked and 5 before -1 is, so neither clamped
    // result can be a leftover from the previous case.
    const Case cases[] = {{1, 1, false}, {5, 5, false}, {0, 0, false}, {6, 5, true}, {-1, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const size_t logs = names("log").size();
        dev.setQualityLevel(c.asked);
        EXPECT_EQ(dev.qualityLevel(), c.got);
        EXPECT_FALSE(dev.expensiveChangesApplied());
        EXPECT_EQ(names("log").size() > logs, c.logged);
    }
    // The loop's calls leave out the second argument and the flag stays false; passing true sets
    // it.
    dev.setQualityLevel(3, true);
    EXPECT_TRUE(dev.expensiveChangesApplied());
}

TEST_F(DeviceSettings, FogBelongsToTheSceneAndEveryLoadSetsItBack) {
    engine.setScene(2, std::make_unique<CodeScene>("gameplay", [](Engine&, std::vector<Entity*>&) {}));
    ASSERT_TRUE(engine.loadSceneNow(2));
    // Set after the first load, since a load would set it back. The scene's builder is empty, so
    // no scene code touches the fog.
    dev.fogDensity = 0.006f;  // a foggy level
    engine.reloadScene();     // the next level of the same scene
    engine.frame(1.0 / 60);
    EXPECT_EQ(dev.fogDensity, dev.defaultFogDensity);
}

TEST_F(DeviceMovies, AHeadlessMovieIsTracedAndOverAtOnce) {
    // No movie folder is set here, unlike in the next test, so there is no file to take a length
    // from.
    dev.playFullScreenMovie("Brix.mp4");
    EXPECT_FALSE(dev.moviePlaying());
    EXPECT_EQ(names("movie"), std::vector<std::string>{"Brix.mp4"});
}

TEST_F(DeviceMovies, AHeadlessMovieLastsItsFilesLengthInRealTime) {
    const std::filesystem::path folder = CINDER_SOURCE_DIR "/content/movies";
    const double length = movieLength(folder / "Brix.mp4");
    // Rules out a length of zero or close to it, with which a movie that ended at once would pass
    // the final check.
    ASSERT_GT(length, 0.5);
    dev.setMovieFolder(folder.string());
    dev.playFullScreenMovie("Brix.mp4");
    EXPECT_EQ(names("movie"), std::vector<std::string>{"Brix.mp4"});
    double played = 0;
    // The 10 second cap keeps a movie that never ends from hanging the test.
    while (dev.moviePlaying() && played < 10) {
        engine.frame(1.0 / 50);
        played = engine.time().realTime;
    }
    // The end is noticed only at a frame boundary, so it may be off by one frame of 0.02 s: a
    // length of 1.01 s would be seen as over at 1.02 s. The tiny extra allows for rounding.
    EXPECT_NEAR(played, length, 1.0 / 50 + 1e-9);
}

TEST_F(DeviceMovies, AMovieThatCannotBePlayedEndsAtOnceWithALogLine) {
    // Per process: the debug and sanitizer runs may play this test at the same time.
    const auto dir =
        std::filesystem::temp_directory_path() / ("cf_device_movies_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Brix.mp4") << "x";
    // A real movie under a valid name, so the last step can show that the six refusals before it
    // leave the device able to play.
    std::filesystem::copy_file(CINDER_SOURCE_DIR "/content/movies/Orlo.mp4", dir / "Orlo.mp4",
                               std::filesystem::copy_options::overwrite_existing);
    dev.setMovieFolder(dir.string());
    // Brix.mp4 holds no movie; Tovik.mp4 is not there.
    for (const char* bad : {"", "Brix.mp4", "Tovik.mp4", "../Orlo.mp4", "sub/Orlo.mp4", ".."}) {
        SCOPED_TRACE(bad);
        const size_t logs = names("log").size();
        dev.playFullScreenMovie(bad);
        EXPECT_FALSE(dev.moviePlaying());
        // Exactly one log line per refusal, whether the name is empty, has a path in it, or names
        // a missing or unreadable file.
        EXPECT_EQ(names("log").size(), logs + 1);
    }
    EXPECT_TRUE(names("movie").empty());
    dev.playFullScreenMovie("Orlo.mp4");
    EXPECT_EQ(names("movie"), std::vector<std::string>{"Orlo.mp4"});
    // Still playing because no frame has run since the start, so no time has passed for it.
    EXPECT_TRUE(dev.moviePlaying());
    std::filesystem::remove_all(dir);
}

// Not a fixture test, because the fixture has already installed a device in the default mode.
TEST(DeviceDesktopMovies, ThePlayerDecidesAndEndMovieEndsIt) {
    setLogToStderr(false);
    Trace trace{"", true};
    Engine engine;
    Device& dev = engine.addSystem<Device>(Device::Mode::Desktop);
    dev.playFullScreenMovie("Brix.mp4");  // no player: cannot be played
    EXPECT_FALSE(dev.moviePlaying());

    std::vector<std::string> started;
    bool playable = false;
    // The lambda captures by reference, so changing playable later changes the answer the device
    // gets on its next call.
    dev.setMoviePlayer([&](const std::string& path) {
        started.push_back(path);
        return playable;
    });
    dev.playFullScreenMovie("Brix.mp4");
    EXPECT_FALSE(dev.moviePlaying());
    playable = true;
    dev.playFullScreenMovie("Brix.mp4");
    EXPECT_TRUE(dev.moviePlaying());  // until the movie ends or a touch cancels it
    dev.endMovie();
    EXPECT_FALSE(dev.moviePlaying());
    // The player was asked for both the refused and the accepted movie; the first call came before
    // it was set.
    EXPECT_EQ(started.size(), 2u);
    setLogToStderr(true);
}

// A scene's Options button asks the device for the window's options screen: headless there is none, and
// nothing is traced; with one, its answer decides and an opening is traced.
TEST_F(DeviceFixture, AnOptionsButtonOpensTheWindowsScreenWhenThereIsOne) {
    Entity& e = engine.createEntity("Options");
    OptionsButton& button = e.add<OptionsButton>();
    engine.spawn(e);
    button.open();
    EXPECT_TRUE(names("options").empty());
    int asked = 0;
    bool opens = false;
    dev.setOptionsScreen([&] {
        ++asked;
        return opens;
    });
    // The screen is asked but answers false, so no opening is traced.
    button.open();
    EXPECT_TRUE(names("options").empty());
    opens = true;
    // An empty string from callOperation means the call succeeded.
    ASSERT_EQ(callOperation(button, "open", {}), "");  // as scene data calls it
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(names("options").size(), 1u);
}

TEST(DeviceAccess, WithoutAnInstalledDeviceNothingGoesOut) {
    setLogToStderr(false);
    Trace trace{"", true};
    {
        // The inner scope destroys the engine and its device before the rest runs, while the trace
        // outside it lives on to catch whatever is recorded afterwards.
        Engine engine;
        Device& installed = engine.addSystem<Device>();
        EXPECT_EQ(&device(), &installed);
    }
    Device& inert = device();
    EXPECT_TRUE(inert.inert());
    inert.vibrate();
    EXPECT_FALSE(inert.openUrl("https://example.org"));
    inert.playFullScreenMovie("Brix.mp4");
    EXPECT_FALSE(inert.openOptions());
    // This covers records of every kind, so the refused address may not leave a log record here
    // either.
    EXPECT_TRUE(trace.records().empty());
    setLogToStderr(true);
}

}  // namespace
