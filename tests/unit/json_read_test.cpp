// The one reader of the JSON files the game takes from outside: every hostile file is refused with its
// place and a short reason, never read without bound, never waited on, never recursed into.
#include "platform/json_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/content_settings.h"

namespace {
namespace fs = std::filesystem;

// Feeds the JSON reader bad files, out-of-range numbers and deeply nested values, and checks both
// the refusal and the exact start of its message. The fixture gives each test a scratch folder,
// which write() fills and the readers then open by path. The folder is emptied before and after a
// test, so a crashed run leaves nothing that could change a later result.
struct JsonReader : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // The test name and process id keep tests running in parallel processes out of each
        // other's folders.
        dir = fs::temp_directory_path() /
              ("cf-json-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // remove_all deletes a symlink itself and does not follow it, so the link to /dev/zero is
    // harmless here.
    void TearDown() override { fs::remove_all(dir); }
    fs::path write(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before the path is returned. Binary mode keeps them exact.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    }
};

// The object is level 1 and its six leading characters put the first '[' at column 7, so the 32nd
// '[', at column 38, opens level 33.
const std::string kDeep = "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}";

TEST_F(JsonReader, HostileFilesAreRefusedWithTheirPlaceAndAShortReason) {
    // /dev/zero never ends, and opening a fifo normally blocks until a writer comes, so both must
    // be refused by file type before any read.
    fs::create_symlink("/dev/zero", dir / "zero.json");
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.json");
    struct Case {
        fs::path file;
        const char* expected;
    };
    // The write() calls run while this array is built, so every file exists before the loop.
    // Columns count bytes: in utf8.json 0xC3 is byte 8, and the error falls on byte 9, which
    // cannot continue it.
    const Case cases[] = {
        {write("deep.json", kDeep), "deep.json:1:38: nested more than 32 levels deep"},
        {write("number.json", "{\n  \"a\": -1e999\n}"), "number.json:2:13: number overflow parsing '-1e999'"},
        {write("huge.json", "{\"a\": \"" + std::string(size_t(2) << 20, 'x') + "\"}"),
         "huge.json: is larger than 1 MB, the most a data file may hold"},
        {dir / "zero.json", "zero.json: is not a regular file (a device, pipe or socket)"},
        {dir / "fifo.json", "fifo.json: is not a regular file (a device, pipe or socket)"},
        {dir / "folder.json", "folder.json: is a folder, not a file"},
        {write("utf8.json", "{\"a\": \"\xc3\x28\"}"),
         "utf8.json:1:9: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
        {write("cut.json", "{\"a\": [1, 2"), "cut.json:1:12: syntax error while parsing array"},
        {write("empty.json", ""),
         "empty.json:1:1: syntax error while parsing value - unexpected end of input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        cf::Json out;
        std::string error;
        EXPECT_FALSE(cf::readJsonFile(c.file, c.file.filename().string(), out, error, cf::kSmallJsonLimits));
        // rfind from position 0 tests for a prefix, leaving the rest of the parser's wording free.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error.substr(0, 200);
        EXPECT_LT(error.size(), 300u);
    }
}

TEST_F(JsonReader, NumbersAreTakenOnlyInTheirRange) {
    cf::Json j;
    std::string error;
    // 1e300 still fits a double, so it parses and only the range check refuses it.
    // 18446744073709551615 is the largest unsigned 64-bit value, too big for int64_t.
    ASSERT_TRUE(cf::parseJsonText(R"([1e300, 3, -4, 2.5, 18446744073709551615, "7"])", "n.json", j, error))
        << error;
    double d = 0;
    int64_t i = 0;
    EXPECT_FALSE(cf::jsonNumberIn(j[0], -1e9, 1e9, d));
    EXPECT_TRUE(cf::jsonNumberIn(j[1], 0, 10, d));
    EXPECT_EQ(d, 3);
    EXPECT_FALSE(cf::jsonIntegerIn(j[2], 0, 10, i));
    EXPECT_FALSE(cf::jsonIntegerIn(j[3], 0, 10, i)) << "a fraction is no whole number";
    EXPECT_FALSE(cf::jsonIntegerIn(j[4], 0, INT32_MAX, i));
    EXPECT_FALSE(cf::jsonNumberIn(j[5], 0, 10, d)) << "a string is no number";
}

TEST_F(JsonReader, AnExcerptIsShortAndNeverRecurses) {
    cf::Json j;
    std::string error;
    // No limits are passed here, and 401 levels of arrays are accepted, unlike under
    // kSmallJsonLimits.
    ASSERT_TRUE(cf::parseJsonText("[" + std::string(400, '[') + std::string(400, ']') + ", \"" +
                                      std::string(5000, 'y') + "\", 3, 4, 5]",
                                  "x.json", j, error))
        << error;
    EXPECT_EQ(cf::jsonExcerpt(j).substr(0, 10), "[[...], \"y");
    EXPECT_LE(cf::jsonExcerpt(j).size(), 80u);
}

// The content's settings.json at every start, headless too: a value nested far past any setting is refused
// with its place, not printed back recursively.
TEST_F(JsonReader, TheContentSettingsRefuseAHostileFileWithItsPlace) {
    // Two objects and 23 characters come before the brackets, so the 31st '[' opens level 33, at
    // column 23 + 31 = 54.
    write("settings.json",
          "{\"ads\": {\"rateUsLink\": " + std::string(100000, '[') + std::string(100000, ']') + "}}");
    cf::ServiceOptions options;
    std::string error;
    EXPECT_FALSE(cf::readContentSettings(dir, options, error));
    EXPECT_EQ(error, "settings.json:1:54: nested more than 32 levels deep");
    // create_symlink fails if the name is already taken, so the first file has to go.
    fs::remove(dir / "settings.json");
    fs::create_symlink("/dev/zero", dir / "settings.json");
    EXPECT_FALSE(cf::readContentSettings(dir, options, error));
    EXPECT_EQ(error, "settings.json: is not a regular file (a device, pipe or socket)");
}

}  // namespace
