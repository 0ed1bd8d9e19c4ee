// The binding file: what a player writes in bindings.json, and what a bad file tells them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/desktop/bindings.h"

using namespace cf::desktop;

namespace {

TEST(BindingsFile, EntriesLayOverTheDefaults) {
    std::string error;
    const Bindings b = parseBindings(R"({
  "keys": {"K": "Fire", "W": "", "Up": "+Joystick Look Y", "Escape": "Back Key"},
  "mouseButtons": {"Left": "Zoom"},
  "gamepadButtons": {"dpleft": "-Xbox Dpad X"},
  "gamepadAxes": {"righty": "Joystick Look Y"},
  "mouseSensitivity": 0.25
})",
                                     "bindings.json", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(b.keys.at("K"), (BindingTarget{BindingTarget::Kind::Button, "Fire", 1}));
    EXPECT_EQ(b.keys.at("W").kind, BindingTarget::Kind::None);  // unbound
    EXPECT_EQ(b.keys.at("Up"), (BindingTarget{BindingTarget::Kind::AxisPush, "Joystick Look Y", 1}));
    EXPECT_EQ(b.keys.at("Escape").kind, BindingTarget::Kind::BackKey);
    EXPECT_EQ(b.keys.at("S"), Bindings::defaults().keys.at("S"));  // untouched entries keep their default
    EXPECT_EQ(b.mouseButtons.at("Left").name, "Zoom");
    EXPECT_EQ(b.gamepadButtons.at("dpleft"),
              (BindingTarget{BindingTarget::Kind::AxisPush, "Xbox Dpad X", -1}));
    EXPECT_EQ(b.gamepadAxes.at("righty"), (BindingTarget{BindingTarget::Kind::Axis, "Joystick Look Y", 1}));
    EXPECT_FLOAT_EQ(b.mouseSensitivity, 0.25f);
}

TEST(BindingsFile, ADefaultTableCoversTheControlsAPlayerNeeds) {
    const Bindings b = Bindings::defaults();
    EXPECT_EQ(b.mouseButtons.at("Left").name, "Fire");
    // Walking keys push the movement stick (walking, or sprinting with Shift); Enter and P are dialog keys.
    EXPECT_EQ(b.keys.at("W"), (BindingTarget{BindingTarget::Kind::AxisPush, "Joystick Move Y", 1}));
    EXPECT_EQ(b.keys.at("A"), (BindingTarget{BindingTarget::Kind::AxisPush, "Joystick Move X", -1}));
    EXPECT_EQ(b.keys.at("Left Shift").kind, BindingTarget::Kind::SprintModifier);
    EXPECT_EQ(b.keys.at("Return").kind, BindingTarget::Kind::ConfirmKey);
    EXPECT_EQ(b.keys.at("P").kind, BindingTarget::Kind::PauseKey);
    EXPECT_EQ(b.keys.at("Escape").kind, BindingTarget::Kind::BackKey);
    EXPECT_EQ(b.gamepadButtons.at("back").kind, BindingTarget::Kind::BackKey);
    EXPECT_EQ(b.gamepadAxes.at("lefty"), (BindingTarget{BindingTarget::Kind::Axis, "Joystick Move Y", -1}));
    for (const auto* table : {&b.keys, &b.mouseButtons, &b.gamepadButtons}) {
        for (const auto& [source, t] : *table) {
            if (t.kind == BindingTarget::Kind::Button) {
                EXPECT_TRUE(isKnownButton(t.name)) << source;
            }
            if (t.kind == BindingTarget::Kind::AxisPush) {
                EXPECT_TRUE(isKnownAxis(t.name)) << source;
            }
        }
    }
}

// Each bad file names its line and what is wrong, and the defaults are used whole.
TEST(BindingsFile, ABadFileSaysWhichLineAndColumnAndTheDefaultsAreUsed) {
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {"{\n  \"keys\": {\n    \"K\": \"Fire\",\n  }\n}", "bindings.json:4:3: "},  // trailing comma
        {"{\n  \"keys\": {\n    \"Kee\": \"Fire\"\n  }\n}",
         "bindings.json:3:5: \"keys\": unknown key name \"Kee\""},
        {"{\n  \"keys\": {\"K\": \"Fire\"},\n  \"mouseButtons\": {\"Left\": \"Fyre\"}\n}",
         "bindings.json:3:20: \"mouseButtons\": \"Left\": unknown button name \"Fyre\""},
        {"{\"gamepadAxes\": {\n\"leftx\": \"Joystick Walk X\"}}",
         "bindings.json:2:1: \"gamepadAxes\": \"leftx\": unknown axis name \"Joystick Walk X\""},
        {"{\"keys\": {\"K\": 3}}",
         "bindings.json:1:11: \"keys\": \"K\": expected a name as a string, found 3"},
        {"{\n\n\"buttons\": {}}", "bindings.json:3:1: unknown section \"buttons\""},
        {"{\"mouseSensitivity\": -1}",
         "bindings.json:1:2: \"mouseSensitivity\": expected a number more than 0"},
        {"[]", "bindings.json:1:1: expected an object"},
        // Hostile files: a number past any range, a value nested far past any real file, bytes that are
        // not UTF-8, a file cut off.
        {"{\"mouseSensitivity\": 1e999}", "bindings.json:1:26: number overflow"},
        {"{\"mouseSensitivity\": 1e300}", "bindings.json:1:2: \"mouseSensitivity\": expected a number"},
        {"{\"keys\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         "bindings.json:1:41: nested more than 32 levels deep"},
        {"{\"keys\": {\"K\": \"\xff\xfe\"}}",
         "bindings.json:1:17: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
        {"{\"keys\": {\"K\": \"Fi", "bindings.json:1:19: "},
        // A name far longer than any is quoted short.
        {"{\"keys\": {\"" + std::string(100000, 'K') + "\": \"Fire\"}}",
         "bindings.json:1:11: \"keys\": unknown key name \"KKK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        std::string error;
        const Bindings b = parseBindings(c.text, "bindings.json", error);
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
        EXPECT_NE(error.find("the default bindings are used"), std::string::npos) << error;
        EXPECT_LT(error.size(), 300u) << "a refusal is a short message, not a dump of the file";
        EXPECT_EQ(b.keys, Bindings::defaults().keys);
        EXPECT_EQ(b.mouseButtons, Bindings::defaults().mouseButtons);
    }
}

// What sits where the file belongs may be no file at all: a link to an endless device, a pipe nobody
// writes, a file far larger than any table of keys. Each is refused at once, without reading it.
TEST(BindingsFile, ALinkToADeviceAPipeOrAHugeFileIsRefusedWithoutReadingIt) {
    const auto dir = std::filesystem::temp_directory_path() / ("cf-bindings-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.json");
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    {
        std::ofstream huge(dir / "huge.json");
        huge << "{\"keys\": {\"K\": \"" << std::string(2 << 20, 'x') << "\"}}";
    }
    const std::pair<const char*, const char*> cases[] = {{"zero.json", "is not a regular file"},
                                                         {"fifo.json", "is not a regular file"},
                                                         {"huge.json", "is larger than 1 MB"}};
    for (const auto& [name, why] : cases) {
        std::string error;
        const Bindings b = loadBindings(dir / name, error);
        EXPECT_NE(error.find((dir / name).string() + ": " + why), std::string::npos) << error;
        EXPECT_NE(error.find("the default bindings are used"), std::string::npos) << error;
        EXPECT_EQ(b.keys, Bindings::defaults().keys);
    }
    std::filesystem::remove_all(dir);
}

TEST(BindingsFile, NoFileIsNoError) {
    std::string error = "stale";
    const Bindings b =
        loadBindings(std::filesystem::temp_directory_path() / "cf-no-such-dir" / "bindings.json", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(b.keys, Bindings::defaults().keys);
}

}  // namespace
