// The binding file: what a player writes in bindings.json, and what a bad file tells them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/desktop/bindings.h"

using namespace cf::desktop;

namespace {

// One text exercises each section, and the form of a value picks the target's kind: a plain name
// is a button, or an axis under "gamepadAxes"; a leading + or - makes a push on an axis; "Back
// Key" is a kind of its own.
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
    // Checked first because a rejected text also yields usable bindings, the defaults; only the
    // empty error shows that this one was accepted.
    EXPECT_EQ(error, "");
    EXPECT_EQ(b.keys.at("K"), (BindingTarget{BindingTarget::Kind::Button, "Fire", 1}));
    // An empty string keeps the key in the table with kind None. Were the entry erased instead,
    // at() would throw here.
    EXPECT_EQ(b.keys.at("W").kind, BindingTarget::Kind::None);  // unbound
    EXPECT_EQ(b.keys.at("Up"), (BindingTarget{BindingTarget::Kind::AxisPush, "Joystick Look Y", 1}));
    EXPECT_EQ(b.keys.at("Escape").kind, BindingTarget::Kind::BackKey);
    EXPECT_EQ(b.keys.at("S"), Bindings::defaults().keys.at("S"));  // untouched entries keep their default
    EXPECT_EQ(b.mouseButtons.at("Left").name, "Zoom");
    // The sign leaves the name and becomes the scale: "-Xbox Dpad X" is stored as "Xbox Dpad X"
    // with -1.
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
    // Starts non-empty so that the load has to clear it, not merely leave it alone.
    std::string error = "stale";
    const Bindings b =
        loadBindings(std::filesystem::temp_directory_path() / "cf-no-such-dir" / "bindings.json", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(b.keys, Bindings::defaults().keys);
}

// ---- writing the table back (the options screen's remapping)

bool sameTable(const Bindings& a, const Bindings& b) {
    return a.keys == b.keys && a.mouseButtons == b.mouseButtons && a.gamepadButtons == b.gamepadButtons &&
           a.gamepadAxes == b.gamepadAxes && a.mouseSensitivity == b.mouseSensitivity;
}

// What the screen writes reads back as the same table over the defaults, whatever was changed: a default
// source unbound, a new one bound, an axis inverted, the sensitivity.
TEST(BindingsFile, TheWrittenTableReadsBackAsItWas) {
    Bindings b = Bindings::defaults();
    b.keys["W"] = {};                                                      // unbound
    b.keys.erase("S");                                                     // gone from the table
    b.keys["K"] = {BindingTarget::Kind::AxisPush, "Joystick Move Y", -1};  // new
    b.keys["Escape"] = {BindingTarget::Kind::PauseKey, "Pause", 1};
    b.mouseButtons["X1"] = {BindingTarget::Kind::SprintModifier, "Sprint Modifier", 1};
    b.gamepadButtons["a"] = {BindingTarget::Kind::ConfirmKey, "Confirm Key", 1};
    b.gamepadAxes["righty"] = {BindingTarget::Kind::Axis, "Joystick Look Y", 1};  // inverted look
    b.mouseSensitivity = 0.137f;
    std::string error;
    const Bindings back = parseBindings(bindingsText(b), "bindings.json", error);
    ASSERT_EQ(error, "") << bindingsText(b);
    EXPECT_EQ(back.keys.at("S").kind, BindingTarget::Kind::None);  // a default gone is written unbound
    b.keys["S"] = {};
    EXPECT_TRUE(sameTable(back, b)) << bindingsText(b);
}

// Binding a source to an action: beside what it has, in place of one of its sources, and taken from
// another action, which then gets the replaced source (a swap) or loses it.
TEST(BindingsFile, BindingASourceSwapsWithTheActionThatHadIt) {
    const BindingTarget jump{BindingTarget::Kind::Button, "Jump", 1},
        crouch{BindingTarget::Kind::Button, "Crouch", 1};
    const BindingSource space{BindingSource::Device::Key, "Space"}, c{BindingSource::Device::Key, "C"},
        k{BindingSource::Device::Key, "K"}, middle{BindingSource::Device::Mouse, "Middle"};
    struct Case {
        const char* what;
        std::optional<BindingSource> replaced;
        BindingSource source;
        bool changed;
        std::optional<BindingTarget> takenFrom;
        std::optional<BindingSource> givenBack;
        const BindingTarget* spaceAfter;  // null: unbound
        const BindingTarget* cAfter;
    };
    const Case cases[] = {
        {"a free key in Space's place", space, k, true, {}, {}, nullptr, &crouch},
        {"Crouch's key in Space's place: swapped", space, c, true, crouch, space, &crouch, &jump},
        {"Crouch's key beside Space: Crouch loses it", {}, c, true, crouch, {}, &jump, &jump},
        {"Jump's own key: nothing", {}, space, false, {}, {}, &jump, &crouch},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        Bindings b = Bindings::defaults();
        const Reassignment r = bindSource(b, jump, t.replaced, t.source);
        EXPECT_EQ(r.changed, t.changed);
        EXPECT_EQ(r.takenFrom, t.takenFrom);
        EXPECT_EQ(r.givenBack, t.givenBack);
        ASSERT_NE(boundTarget(b, t.source), nullptr);
        EXPECT_EQ(*boundTarget(b, t.source), jump);
        if (const BindingTarget* nowSpace = boundTarget(b, space); !t.spaceAfter) {
            EXPECT_EQ(nowSpace, nullptr);
        } else {
            ASSERT_NE(nowSpace, nullptr);
            EXPECT_EQ(*nowSpace, *t.spaceAfter);
        }
        const BindingTarget* nowC = boundTarget(b, c);
        ASSERT_NE(nowC, nullptr);
        EXPECT_EQ(*nowC, *t.cAfter);
    }
    // The swapped mouse button: Melee gets Space back.
    Bindings b = Bindings::defaults();
    bindSource(b, jump, space, middle);
    ASSERT_NE(boundTarget(b, space), nullptr);
    EXPECT_EQ(boundTarget(b, space)->name, "Melee Attack");
    EXPECT_EQ(sourcesBoundTo(b, jump, false), (std::vector<BindingSource>{middle}));
    unbindSource(b, middle);
    EXPECT_TRUE(sourcesBoundTo(b, jump, false).empty());
}

// A save killed at any moment leaves the old file or the new one, whole: the temporary file is renamed
// over it only once it is written and synced.
TEST(BindingsFile, ASaveKilledAtAnyMomentLeavesAWholeFile) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("cf-bindings-kill-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "bindings.json";
    Bindings a = Bindings::defaults(), b = Bindings::defaults();
    // Two tables of different lengths, so a torn write would show.
    for (int n = 0; n < 200; ++n)
        b.keys["F" + std::to_string(n % 12 + 1)] = {BindingTarget::Kind::Button, "Help", 1};
    b.mouseSensitivity = 0.3f;
    std::string error;
    ASSERT_TRUE(saveBindings(file, a, error)) << error;
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string why;
            for (int n = 0;; ++n) saveBindings(file, n % 2 ? a : b, why);
        }
        ::usleep(useconds_t(1000 + random() % 20000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const Bindings read = loadBindings(file, error);
        ASSERT_EQ(error, "") << "round " << round;
        EXPECT_TRUE(sameTable(read, a) || sameTable(read, b)) << "round " << round;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
