// The build's settings beside its scenes: the ad links and the movie folder, with clear errors for a
// settings file that does not say what it should.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/content_settings.h"

using namespace cf;

namespace {

// Each test gives readContentSettings a directory of its own, which SetUp empties and creates and
// TearDown deletes. A test first shapes that directory, through write for settings.json and by
// creating a movies folder, then passes in fresh options and an empty error string. It checks the
// returned bool, the options filled in and, on failure, the exact message.
struct ContentSettings : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("cinder_settings_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // reader opens it. Opening truncates, so each write replaces the last case's file.
    void write(const std::string& text) { std::ofstream(dir / "settings.json") << text; }
};

TEST_F(ContentSettings, WithoutAFileOrMoviesTheLinksAreEmptyAndAnyMovieNamePlays) {
    ServiceOptions o;
    std::string error;
    ASSERT_TRUE(readContentSettings(dir, o, error)) << error;
    EXPECT_TRUE(o.ads.rateUsLink.empty());
    EXPECT_TRUE(o.movieFolder.empty());
}

TEST_F(ContentSettings, TheLinksAndTheMovieFolderAreRead) {
    std::filesystem::create_directories(dir / "movies");
    write(R"({"ads": {"rateUsLink": "market://details?id=x", "moreAppsLink": "https://a.example/b"}})");
    ServiceOptions o;
    std::string error;
    ASSERT_TRUE(readContentSettings(dir, o, error)) << error;
    EXPECT_EQ(o.ads.rateUsLink, "market://details?id=x");
    EXPECT_EQ(o.ads.moreAppsLink, "https://a.example/b");
    // No key in settings.json names this folder; it is found because it exists beside the file.
    EXPECT_EQ(o.movieFolder, dir / "movies");
}

TEST_F(ContentSettings, AFileThatDoesNotSayWhatItShouldFailsWithTheReason) {
    // Positions are line:column, counted from 1, and point at the offending key rather than its
    // value: in the rateUsLink case the outer brace is column 1, "ads" starts at 2 and the inner
    // key at 10.
    const std::pair<const char*, const char*> cases[] = {
        {"{",
         "settings.json:1:2: syntax error while parsing object key - unexpected end of input; expected "
         "string literal"},
        {"[1]", "settings.json:1:1: expected a JSON object, found [1]"},
        {R"({"add": {}})", "settings.json:1:2: unknown key \"add\" (keys: ads)"},
        {"{\n \"ads\": {\"rateUs\": \"x\"}}",
         "settings.json:2:10: ads: unknown key \"rateUs\" (keys: rateUsLink, moreAppsLink)"},
        {R"({"ads": {"rateUsLink": 3}})", "settings.json:1:10: ads.rateUsLink: expected a string, found 3"},
        {R"({"ads": []})", "settings.json:1:2: ads: expected an object, found []"},
    };
    for (const auto& [text, message] : cases) {
        write(text);
        ServiceOptions o;
        std::string error;
        EXPECT_FALSE(readContentSettings(dir, o, error)) << text;
        EXPECT_EQ(error, message);
        EXPECT_TRUE(o.ads.rateUsLink.empty());
    }
}

}  // namespace
