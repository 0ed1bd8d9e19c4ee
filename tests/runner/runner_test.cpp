// The scenario runner and the cinderfront program, played on the fixture content in tests/fixtures/runner.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/scenario.h"
#include "core/Scenes.h"
#include "platform/ads.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"
#include "platform/scene_loader.h"
#include "platform/services.h"
#include "platform/trace.h"
#include "platform/ui.h"

namespace fs = std::filesystem;
using namespace cf;

namespace {

// Fields of every kind a scenario reads and writes, and operations to call.
class RunnerProbe : public Behaviour {
  public:
    // Scenario text reaches this class only through the strings given in describe(): a member
    // renamed in C++ keeps working as long as its string stays, while a changed string breaks the
    // scenarios below and the fixture data that use it.
    CF_COMPONENT(RunnerProbe);
    int count = 0;
    float speed = 0;
    bool flag = false;
    std::string label;
    EntityRef target;
    Ref<Text> scoreText;
    std::vector<EntityRef> items;
    Asset clip{"clip", ""};
    bool recordFrames = false;  // saves the frames it has seen under "probeFrames"
    int quitAfter = 0;          // asks the engine to quit after this many frames
    // Counts updates, so it is also a frame counter for tests. The frame in which a load happens
    // is not in it, as the scene appears at that frame's end: load 0 followed by run 1s at a step
    // of 0.1 gives exactly 10.
    int framesSeen = 0;
    glm::vec3 offset{0.0f};
    glm::vec2 anchor{0.0f};
    Color tint;

    void update() override {
        ++framesSeen;
        // The running total is written in each frame, not once at the end, so the store holds the
        // right number however the run stops, by a frame limit or by a quit.
        if (recordFrames) prefs().setInt("probeFrames", framesSeen);
        // 0 means no quit is asked for. The test is >= and not ==, because a scenario may set
        // quitAfter when framesSeen has already gone past it.
        if (quitAfter > 0 && framesSeen >= quitAfter) engine().requestQuit();
    }

    void bump() { ++count; }
    void add(int n) { count += n; }
    void rename(std::string s) { label = std::move(s); }
    void point(Entity* e) { target = e; }
    // Needs scoreText bound to a Text, as scene 0 does for the controller. The text changes only
    // when this is called, so a click on /Canvas/Play that leaves both count and the shown text at
    // 1 proves that more than one effect took place.
    void showCount() { scoreText->text = std::to_string(count); }
    void say(std::string s) { traceEmit("probe", s); }
    // The number leaves through the trace because an operation's effect must be visible outside
    // the process object: the seed test reads it back from the trace file and compares whole
    // strings.
    void roll() { traceEmit("probe", "roll " + std::to_string(engine().randomValue())); }
    // Nearly frozen but not zero. 300 frames of 1/60 s advance the game by 5 s * 0.0000001 =
    // 0.0000005 s, so a one-second wait begun before them is still pending afterwards.
    void freeze() { engine().setTimeScale(0.0000001); }
    void mute(float v) { engine().listenerVolume = v; }
    void watchAd() { ads().showRewardedVideo(); }
    void place(glm::vec3 p) { entity().setPosition(p); }
    // Has no side effect, so "expect returns" can call it repeatedly with different arguments and
    // compare just the result: 4 gives 8, -1 gives -2.
    int doubled(int n) { return 2 * n; }
    void turn(glm::vec3 euler) { entity().setEulerAngles(euler); }
    // Waits before it counts, so count is unchanged right after the call and goes up by one after
    // each game second; countUp 3 needs about 180 frames at 60 per second. With n of 0 or less the
    // loop body is skipped and nothing is waited for. The parameter is taken by value, so it lives
    // in the coroutine across the waits.
    Seq countUp(int n) {
        for (int i = 0; i < n; ++i) {
            co_await waitSeconds(1);
            ++count;
        }
    }

    // The one place that ties names in scenes and scenarios to members. A field left out here is
    // answered with "has no field", an operation left out with "has no operation", even though the
    // C++ member exists.
    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("count", count);
        d("speed", speed);
        d("flag", flag);
        d("label", label);
        d("target", target);
        d("scoreText", scoreText);
        d("items", items);
        d.asset("clip", clip, "clip");
        d("recordFrames", recordFrames);
        d("quitAfter", quitAfter);
        d("framesSeen", framesSeen);
        d("offset", offset);
        d("anchor", anchor);
        d("tint", tint);
        // An operation's argument count and types come from the member function's signature: "add"
        // without an argument is refused with "expects 1 argument(s), got 0", and add "x" with
        // "argument 1 should be an integer". Changing a signature therefore changes what scenario
        // lines are accepted.
        d.op("bump", &RunnerProbe::bump);
        d.op("add", &RunnerProbe::add);
        d.op("rename", &RunnerProbe::rename);
        d.op("point", &RunnerProbe::point);
        d.op("showCount", &RunnerProbe::showCount);
        d.op("say", &RunnerProbe::say);
        d.op("roll", &RunnerProbe::roll);
        d.op("freeze", &RunnerProbe::freeze);
        d.op("mute", &RunnerProbe::mute);
        d.op("watchAd", &RunnerProbe::watchAd);
        d.op("place", &RunnerProbe::place);
        d.op("doubled", &RunnerProbe::doubled);
        d.op("turn", &RunnerProbe::turn);
        d.op("countUp", &RunnerProbe::countUp);
    }
};
CF_REGISTER_COMPONENT(RunnerProbe);
CF_REGISTER_ALIAS(RunnerProbe, "OldRunnerProbe");  // a data name it had before

// What the touch-input layer showed it, frame by frame.
class RunnerInputProbe : public Behaviour {
  public:
    CF_COMPONENT(RunnerInputProbe);
    // Number of frames in which Fire was down, not the number of presses: a hold of 10 frames adds
    // 10 here but just 1 to fireDowns and 1 to fireUps.
    int fireHeld = 0;
    int fireDowns = 0;
    int fireUps = 0;
    float move = 0;
    int backs = 0;

    void update() override {
        const TouchInput& in = touchInput();
        // The button queries are added as 0 or 1 per frame. Summing them lets a scenario check
        // afterwards that an edge was seen exactly once, which a plain flag would lose in the next
        // frame.
        fireHeld += in.getButton("Fire");
        fireDowns += in.getButtonDown("Fire");
        fireUps += in.getButtonUp("Fire");
        // Assigned, not summed: it holds the axis as last seen, so running on for two frames shows
        // whether the value persists.
        move = in.getAxisRaw("Move");
        backs += in.backKeyDown();
    }
    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("fireHeld", fireHeld);
        d("fireDowns", fireDowns);
        d("fireUps", fireUps);
        d("move", move);
        d("backs", backs);
    }
};
CF_REGISTER_COMPONENT(RunnerInputProbe);

// The step used for parsing and for running must be the same, since the parser turns seconds into
// frames: at this step 2.5s becomes 150 frames and the default 30 s of until becomes 1800.
constexpr double kDt = 1.0 / 60.0;
const fs::path kContent = fs::path(CINDER_SOURCE_DIR) / "tests/fixtures/runner";

// An engine with the headless services and the fixture content, as the program sets it up.
struct RunnerFixture : ::testing::Test {
    // Declared before the engine and therefore destroyed after it, the same order TearDown uses,
    // so the trace exists for the engine's whole life.
    std::unique_ptr<Trace> trace;
    std::unique_ptr<Engine> engine;

    void SetUp() override {
        // A process-wide switch, which is why TearDown turns it on again. Many tests here provoke
        // failures on purpose, and their log lines would otherwise fill the test output.
        setLogToStderr(false);
        // With an empty path there is no trace file to look at; the tests read the records back
        // through records(), firstKept() and emitted().
        trace = std::make_unique<Trace>(fs::path(), true);
        engine = std::make_unique<Engine>();
        std::string error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on an
        // engine whose content did not load.
        ASSERT_TRUE(loadContent(*engine, kContent, kSceneCount, error)) << error;
        installHeadlessServices(*engine, {});
    }
    void TearDown() override {
        // The engine goes first, while the trace is still there. The failure table calls TearDown
        // and SetUp itself for each case, so both must stay repeatable within one test.
        engine.reset();
        trace.reset();
        setLogToStderr(true);
    }
    // Parses and runs a text on the fixture's engine. Each call gets a new runner, with line
    // numbers and framesRun starting afresh, but the engine stays: the scene, the probe's fields,
    // the saved store and the ad mode carry over to the next call. A parse error is recorded
    // without stopping, and the command list is then empty, so the result says nothing about the
    // text.
    ScenarioResult play(std::string_view text) {
        Scenario s;
        std::string error;
        EXPECT_TRUE(parseScenario(text, "t.scn", kDt, s, error)) << error;
        ScenarioRunner runner(*engine, kDt);
        return runner.run(s);
    }
    // Throws instead of using ASSERT_, which cannot be used in a function that returns a value;
    // GoogleTest reports the exception as a failure of the test. The reference belongs to scene 0,
    // so it must not be kept past a load of another scene or TearDown.
    RunnerProbe& controller() {
        Entity* e = engine->find("/Controller");
        if (!e || !e->get<RunnerProbe>()) throw std::runtime_error("no controller");
        return *e->get<RunnerProbe>();
    }
};

using RunnerPlay = RunnerFixture;

// ---- parsing
// -----------------------------------------------------------------------------------------------

TEST(RunnerParse, ReadsWordsStringsCommentsAndDurations) {
    const char* text =
        "# a comment\n"
        "\n"
        "   # an indented comment\n"
        "click /Player#FPSPlayer\n"
        "expect text /Canvas/Title \"say \\\"hi\\\" \\\\ there\"\n"
        "run 2.5s\n"
        "run 30f\n"
        "until scene 1\n"
        "until scene 1 within 0.5s\r\n"
        "hold Fire 1s\n"
        "call #Gameplay_Script_Handler.level_complete#Button click\n"
        "set /A#T field -3\n";
    Scenario s;
    std::string error;
    ASSERT_TRUE(parseScenario(text, "t.scn", kDt, s, error)) << error;
    ASSERT_EQ(s.commands.size(), 9u);
    EXPECT_EQ(s.commands[0].line, 4);
    EXPECT_EQ(s.commands[0].path, "/Player#FPSPlayer");
    // Two layers of escapes are at work. The C++ literal gives the scenario \"hi\" and \\, and the
    // scenario parser turns those into "hi" and a single backslash.
    EXPECT_EQ(s.commands[1].condition.text, "say \"hi\" \\ there");
    EXPECT_EQ(s.commands[2].frames, 150);
    EXPECT_EQ(s.commands[3].frames, 30);
    EXPECT_EQ(s.commands[4].frames, 1800) << "until waits 30 s unless told";
    EXPECT_EQ(s.commands[5].frames, 30);
    EXPECT_EQ(s.commands[6].frames, 60);
    EXPECT_EQ(s.commands[7].path, "#Gameplay_Script_Handler.level_complete#Button");
    // A number written without a decimal point is kept as an integer, sign included. The
    // distinction matters later, when an integer field refuses 2.5.
    EXPECT_EQ(s.commands[8].value.kind, ScenarioValue::Kind::Int);
    EXPECT_EQ(s.commands[8].value.i, -3);

    // Seconds become frames at the run's step.
    ASSERT_TRUE(parseScenario("run 2.5s\n", "t.scn", 0.1, s, error)) << error;
    // The same Scenario object is parsed into again, so index 0 being this run command shows that
    // the earlier nine were replaced and not appended to. 2.5 s divided by a step of 0.1 gives 25
    // frames.
    EXPECT_EQ(s.commands[0].frames, 25);
}

// A case is wrong in its own words alone, never because of the scene: nothing here has an engine,
// so these errors must come from parsing.
TEST(RunnerParse, MalformedLinesNameTheirLineAndWhatWasExpected) {
    struct Case {
        const char* line;
        const char* message;  // after "t.scn:3: "
    };
    // Messages are matched as parts, so an entry may stop before the end of a long message. The
    // numeric limits are approached from outside: 3000000000 is past the 32-bit maximum of
    // 2147483647, and 1e39 and -3.5e38 are past the largest float, about 3.4e38. 1e300s is a valid
    // double, but its frame count fits no integer.
    const Case cases[] = {
        {"jump 3", "unknown command jump"},
        {"run", "run: expected a duration (2.5s or 30f), found the end of the line"},
        {"run 3", "run: expected a duration (2.5s or 30f), found 3"},
        {"run -1s", "run: expected a duration in seconds (2.5s), found -1s"},
        {"run 2.5f", "run: expected a whole number of frames (30f), found 2.5f"},
        {"run infs", "run: expected a duration in seconds (2.5s), found infs"},
        {"load 9", "load: expected a build index from 0 to 5, found 9"},
        {"load one", "load: expected a build index (0 to 5), found one"},
        {"save Coins int 2.5", "save: expected a 32-bit integer, found 2.5"},
        {"save Coins int 3000000000", "save: expected a 32-bit integer, found 3000000000"},
        {"save Coins double 3", "save: expected int, float or string, found double"},
        {"click Canvas/Play",
         "click: expected a path (a path starts with / or #: Canvas/Play), found Canvas/Play"},
        {"click /Canvas//Play", "click: expected a path (an empty entity name in /Canvas//Play)"},
        {"click #Type.", "click: expected a path (expected a field name after . in #Type.)"},
        {"click #A.items[x]", "click: expected a path (expected [k] with a whole number k after .items"},
        {"expect text /A \"unclosed", "a string is not closed"},
        {"expect text /A \"bad \\q\"", "unknown escape \\q"},
        {"expect text /A\"x\"", "a quote inside a word"},
        {"expect frobnicate /A", "expect: expected a condition (active, inactive"},
        {"expect field #A x < \"s\"", "expect: < compares numbers only, found \"s\""},
        {"expect field #A x == bareword",
         "expect: expected a value (a number, true, false, a quoted string, none, "
         "a path or a vector), found bareword"},
        {"expect position /A == (1, 2", "a vector is not closed: expected a closing )"},
        {"expect position /A == (1, 2)", "expect: expected a 3-vector (x, y, z), found (1, 2)"},
        {"expect position /A < (1, 2, 3)", "expect: expected == or != (vectors and rotations have no order)"},
        {"expect rotation /A == (1, x, 3)", "expect: expected a vector of numbers, found x in (1, x, 3)"},
        {"expect facing /A == (0, 0, 0)", "expect: expected a direction, found (0, 0, 0)"},
        {"expect color /A == (1, 0, 0, 1) tolerance -1", "expect: expected a tolerance of 0 or more"},
        {"expect field #A v == (1, 2, 3, 4, 5)", "expect: expected a vector of 2, 3 or 4 numbers"},
        {"expect scale /A == (1, 1, 1)x", "expected a space after the vector (1, 1, 1)"},
        {"expect returns #A getBool \"idle\"",
         "expect: expected one of == != < <= > >=, found the end of the line"},
        {"expect saved Name >= \"a\"", "expect: >= compares numbers only"},
        {"expect active /A extra", "expect: unexpected extra at the end of the line"},
        {"expect scene 7", "expect: expected a build index from 0 to 5, found 7"},
        {"expect timescale = 1", "expect: expected one of == != < <= > >=, found ="},
        {"expect count ad \"x\" == -1", "expect: expected a count of 0 or more, found -1"},
        {"until scene 1 within", "until: expected a duration (2.5s or 30f), found the end of the line"},
        {"until scene 1 after 2s", "until: unexpected after at the end of the line"},
        {"ad maybe", "ad: expected complete, close, unavailable or available, found maybe"},
        {"set #A x", "set: expected a value"},
        {"axis Move fast", "axis: expected the axis value, found fast"},
        {"hold Fire", "hold: expected a duration"},
        {"back now", "back: unexpected now at the end of the line"},
        {"expect not active /A", "expect: expected visible after not, found active"},
        {"screen 1280", "screen: expected a screen size WIDTHxHEIGHT (1 to 16384 each), found 1280"},
        {"screen 0x720", "screen: expected a screen size WIDTHxHEIGHT (1 to 16384 each), found 0x720"},
        // Every value the game holds is a 32-bit int or float.
        {"save Speed float 1e39", "save: expected a number"},
        {"set #A x -3.5e38", "set: expected a value"},
        {"until scene 1 within 1e300s", "until: expected a duration in seconds (2.5s), found 1e300s"},
    };
    for (const Case& c : cases) {
        Scenario s;
        std::string error;
        // The bad line is the third, between good ones. That way the reported number must be
        // counted, and the two good commands before it show whether a failed parse leaves anything
        // behind.
        const std::string text = std::string("load 0\nrun 1f\n") + c.line + "\nrun 1f\n";
        EXPECT_FALSE(parseScenario(text, "t.scn", kDt, s, error)) << c.line;
        EXPECT_EQ(error.rfind("t.scn:3: ", 0), 0u) << c.line << " -> " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.line << " -> " << error;
        EXPECT_TRUE(s.commands.empty()) << "a malformed file gives nothing to run: " << c.line;
    }
}

// ---- paths
// ---------------------------------------------------------------------------------------------------

TEST_F(RunnerPlay, PathsNameEntitiesComponentsAndFollowReferences) {
    // Loads at once and runs no frame, so the references are looked up in the scene just as its
    // data built it.
    ASSERT_TRUE(engine->loadSceneNow(0));
    Entity* keeper = engine->find("/Keeper");
    Entity* item1 = engine->find("/Canvas/Item[1]");
    ASSERT_TRUE(keeper && item1);
    struct Case {
        const char* path;
        const char* entity;     // unique path of the entity it names, "" when it must not resolve
        const char* component;  // type of the component it ends at, "" for none
        const char* error;      // part of the reason when it does not resolve
    };
    // A dot separates a field only after #Type, which is why the entity name v1.2 needs no
    // quoting. The [k] counts from 0, both among siblings of one name and in a list field: Item[1]
    // exists and Item[2] does not. An EntityRef ends at an entity with no component, while a
    // Ref<Text> ends at the Text and the entity that carries it.
    const Case cases[] = {
        {"/Canvas/Score", "/Canvas/Score", "", ""},
        {"/Canvas/Item[1]/v1.2", "/Canvas/Item[1]/v1.2", "", ""},
        {"/Canvas/Score#Text", "/Canvas/Score", "Text", ""},
        // Alone, a type finds the first carrier in scene order, surviving entities last.
        {"#RunnerProbe", "/Controller", "RunnerProbe", ""},
        {"/Keeper#RunnerProbe", "/Keeper", "RunnerProbe", ""},
        {"#RunnerProbe.target", "/Canvas/Panel", "", ""},
        {"#RunnerProbe.target/Close#Button", "/Canvas/Panel/Close", "Button", ""},
        {"#RunnerProbe.scoreText", "/Canvas/Score", "Text", ""},
        {"#RunnerProbe.items[1]/v1.2", "/Canvas/Item[1]/v1.2", "", ""},
        {"/Canvas/Missing", "", "", "no entity /Canvas/Missing"},
        {"/Canvas/Item[2]", "", "", "no entity /Canvas/Item[2]"},
        {"/Canvas/Score#Button", "", "", "no Button on /Canvas/Score"},
        {"#NoSuchType", "", "", "no NoSuchType in the scene"},
        {"/Keeper#RunnerProbe.target", "", "", "/Keeper#RunnerProbe.target is none"},
        {"#RunnerProbe.items", "", "", "RunnerProbe.items is a list: pick an element with [k]"},
        {"#RunnerProbe.items[2]", "", "", "RunnerProbe.items has 2 element(s), no [2]"},
        {"#RunnerProbe.label", "", "", "RunnerProbe.label is a string, not a reference"},
        {"#RunnerProbe.nothing", "", "", "RunnerProbe has no field nothing"},
        {"#RunnerProbe.target.x", "", "", "names an entity: a field needs #Type before it"},
    };
    for (const Case& c : cases) {
        PathTarget t = resolvePath(*engine, c.path);
        // An empty entity string marks a path that must not resolve; its first character is the
        // terminator, so the test is false and the reason is checked instead.
        if (*c.entity) {
            ASSERT_TRUE(t) << c.path << ": " << t.error;
            // path(true) gives the path with the [k] that tells siblings of one name apart, so the
            // second Item cannot pass for the first.
            EXPECT_EQ(t.entity->path(true), c.entity) << c.path;
            EXPECT_EQ(t.component ? std::string(t.component->typeName()) : "", c.component) << c.path;
        } else {
            EXPECT_FALSE(t) << c.path;
            EXPECT_NE(t.error.find(c.error), std::string::npos) << c.path << " -> " << t.error;
        }
    }
    // Compares the pointer as well, since two entities could print the same path.
    EXPECT_EQ(resolvePath(*engine, "/Keeper").entity, keeper);
}

TEST_F(RunnerPlay, PathsNameATypeByItsDataNameOrAnAlias) {
    ASSERT_TRUE(engine->loadSceneNow(0));
    for (const char* path : {"#OldRunnerProbe", "/Keeper#OldRunnerProbe", "#RunnerProbe"}) {
        PathTarget t = resolvePath(*engine, path);
        ASSERT_TRUE(t) << path << ": " << t.error;
        // The alias is just another way to ask: the component found still gives its current name,
        // so messages and traces do not change with the name used in the path.
        EXPECT_EQ(t.component ? std::string(t.component->typeName()) : "", "RunnerProbe") << path;
    }
    EXPECT_EQ(resolvePath(*engine, "/Keeper#OldRunnerProbe").entity, engine->find("/Keeper"));
}

// ---- commands and conditions
// ---------------------------------------------------------------------------------

TEST_F(RunnerPlay, SavedStoreCommandsAndConditions) {
    // An integer is compared with 99.5 as a number, a word without quotes is accepted as a string,
    // and a key may come back under another type once it has been erased: Coins goes from 100 to
    // absent to "12".
    const ScenarioResult r = play(
        "save Coins int 100\n"
        "save Ratio float 0.5\n"
        "save Name string \"Coming \\\"home\\\"\"\n"
        "save Bare string Yes\n"
        "expect saved Coins == 100\n"
        "expect saved Coins >= 99.5\n"
        "expect saved Coins != 7\n"
        "expect saved Ratio == 0.5\n"
        "expect saved Ratio < 1\n"
        "expect saved Name == \"Coming \\\"home\\\"\"\n"
        "expect saved Name != \"Coming\"\n"
        "expect saved Bare == Yes\n"
        "erase Coins\n"
        "expect saved Coins absent\n"
        "save Coins string \"12\"\n"
        "expect saved Coins == \"12\"\n");
    EXPECT_TRUE(r.ok) << r.message;
    // Read directly from the store. A mistake made alike by "save" and "expect saved" would cancel
    // out within the scenario but not here.
    EXPECT_EQ(prefs().getString("Coins"), "12");
    EXPECT_FLOAT_EQ(prefs().getFloat("Ratio"), 0.5f);
    EXPECT_EQ(prefs().getString("Name"), "Coming \"home\"");
    EXPECT_EQ(r.framesRun, 0u) << "saved-store commands run no frames";
}

TEST_F(RunnerPlay, LoadsScenesAndFindsSurvivors) {
    // The first two lines run before any scene is loaded: "missing" must hold then and not fail
    // for lack of a scene. After load 1 the controller is gone and /Keeper has survived, so the
    // same path #RunnerProbe, which named the controller before, now finds the keeper.
    const ScenarioResult r = play(
        "expect missing /Canvas\n"
        "expect missing #RunnerProbe\n"
        "load 0\n"
        "expect scene 0\n"
        "expect exists /Canvas/Item[1]/v1.2\n"
        "expect field #RunnerProbe label == \"controller\"\n"
        "expect field /Keeper#RunnerProbe label == \"keeper\"\n"
        "expect inactive #RunnerProbe.target\n"
        "expect inactive /Canvas/Panel/Close\n"
        "expect active /Canvas/Play\n"
        "expect text #RunnerProbe.scoreText \"0\"\n"
        "load 1\n"
        "expect scene 1\n"
        "expect missing /Canvas\n"
        "expect field #RunnerProbe label == \"keeper\"\n"
        "expect text /Menu \"menu\"\n");
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.framesRun, 2u) << "each load runs the frame at whose end it happens";
    EXPECT_EQ(engine->activeSceneIndex(), 1);
}

TEST_F(RunnerPlay, ClickRunsTheBoundCallsThenOneFrame) {
    // The button can be named by its entity or by its Button component. The text is already right
    // on the next line because click itself runs a frame, which makes three in all: one for the
    // load and one for each click.
    const ScenarioResult r = play(
        "load 0\n"
        "expect interactable /Canvas/Play\n"
        "click /Canvas/Play\n"
        "expect field /Controller#RunnerProbe count == 1\n"
        "expect text /Canvas/Score \"1\"\n"
        "click /Canvas/Play#Button\n"
        "expect text /Canvas/Score \"2\"\n");
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.framesRun, 3u);
    EXPECT_EQ(controller().count, 2);
}

TEST_F(RunnerPlay, SetAndCallWorkThroughTheDescriptions) {
    // The plain == on numbers has a small tolerance: a speed of 3 equals 3.0001 but not 3.01. A
    // component reference equals both the path of its component and the path of its entity. The
    // calls come after the field checks because they change the same fields: add 4 takes count
    // from 5 to 9.
    const ScenarioResult r = play(
        "load 0\n"
        "set #RunnerProbe count 5\n"
        "set #RunnerProbe speed 3\n"
        "set #RunnerProbe flag true\n"
        "set #RunnerProbe label \"hi there\"\n"
        "set #RunnerProbe target /Canvas/Locked\n"
        "set #RunnerProbe scoreText /Canvas/Score\n"
        "set #RunnerProbe clip \"shot\"\n"
        "expect field #RunnerProbe count == 5\n"
        "expect field #RunnerProbe count <= 5\n"
        "expect field #RunnerProbe speed == 3.0001\n"
        "expect field #RunnerProbe speed != 3.01\n"
        "expect field #RunnerProbe speed > 2.9\n"
        "expect field #RunnerProbe flag == true\n"
        "expect field #RunnerProbe flag != false\n"
        "expect field #RunnerProbe label == \"hi there\"\n"
        "expect field #RunnerProbe target == /Canvas/Locked\n"
        "expect field #RunnerProbe target != /Canvas/Play\n"
        "expect field #RunnerProbe scoreText == /Canvas/Score#Text\n"
        "expect field #RunnerProbe scoreText == /Canvas/Score\n"
        "expect field #RunnerProbe clip == \"shot\"\n"
        "set #RunnerProbe target none\n"
        "expect field #RunnerProbe target == none\n"
        "expect field #RunnerProbe scoreText != none\n"
        "call #RunnerProbe add 4\n"
        "expect field #RunnerProbe count == 9\n"
        "call #RunnerProbe point /Canvas/Play\n"
        "call #RunnerProbe rename \"x y\"\n"
        "call #RunnerProbe mute 0.25\n"
        "expect volume == 0.25\n"
        "expect volume < 1\n"
        "set /Canvas/Play#Button enabled false\n"
        "expect field /Canvas/Play#Button enabled == false\n");
    ASSERT_TRUE(r.ok) << r.message;
    RunnerProbe& p = controller();
    EXPECT_EQ(p.count, 9);
    EXPECT_FLOAT_EQ(p.speed, 3.0f);
    EXPECT_TRUE(p.flag);
    EXPECT_EQ(p.label, "x y");
    // The fields are compared with the engine's own objects, so a reference that only prints the
    // right path would not be enough.
    EXPECT_EQ(p.target.get(), engine->find("/Canvas/Play"));
    EXPECT_EQ(p.scoreText.get(), engine->find("/Canvas/Score")->get<Text>());
    EXPECT_EQ(p.clip, (Asset{"clip", "shot"}));
    EXPECT_FALSE(engine->find("/Canvas/Play")->get<Button>()->enabled());
}

TEST_F(RunnerPlay, VectorsRotationsAndColoursCompareWithinATolerance) {
    // Vector parts may be separated by commas or by spaces, and a colour given three numbers gets
    // an alpha of 1. Rotations are compared as turns, not as numbers: 90, 450 and -270 degrees
    // about one axis are equal. Facing compares directions and ignores length, so (5, 0, 0) equals
    // (1, 0, 0). The speed was never set here and is the scene's 2.5, which is within 0.2 of 2.6
    // but not within 0.05.
    const ScenarioResult r = play(
        "load 0\n"
        "set #RunnerProbe offset (1, 2.5, -3)\n"
        "set #RunnerProbe anchor (0 40)\n"
        "set #RunnerProbe tint (1, 0.5, 0)\n"
        "expect field #RunnerProbe offset == (1, 2.5, -3)\n"
        "expect field #RunnerProbe offset != (1, 2.6, -3)\n"
        "expect field #RunnerProbe offset == (1, 2.6, -3) tolerance 0.2\n"
        "expect field #RunnerProbe anchor == (0, 40)\n"
        "expect field #RunnerProbe tint == (1, 0.5, 0, 1)\n"
        "expect field #RunnerProbe speed == 2.6 tolerance 0.2\n"
        "expect field #RunnerProbe speed != 2.6 tolerance 0.05\n"
        "call #RunnerProbe place (4, 0, 2)\n"
        "expect position /Controller == (4, 0, 2)\n"
        "expect position /Controller == (4.05, 0, 2) tolerance 0.1\n"
        "expect position /Controller != (4.2, 0, 2) tolerance 0.1\n"
        "expect localposition /Controller == (4, 0, 2)\n"
        "expect scale /Controller == (1, 1, 1)\n"
        "call #RunnerProbe turn (0, 90, 0)\n"
        "expect rotation /Controller == (0, 90, 0)\n"
        "expect rotation /Controller == (0, 450, 0)\n"
        "expect rotation /Controller != (0, 91, 0)\n"
        "expect rotation /Controller == (0, 91, 0) tolerance 1.5\n"
        "expect localrotation /Controller == (0, -270, 0)\n"
        "expect facing /Controller == (1, 0, 0)\n"
        "expect facing /Controller == (5, 0, 0)\n"
        "expect facing /Controller != (0, 0, 1)\n"
        "expect returns #RunnerProbe doubled 4 == 8\n"
        "expect returns #RunnerProbe doubled 4 > 7\n"
        "expect returns #RunnerProbe doubled -1 != 2\n"
        "expect color /Canvas/Score == (0, 0, 0, 1)\n"
        "expect color /Canvas/Score#Text != (1, 1, 1)\n");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(controller().offset, glm::vec3(1, 2.5f, -3));
    EXPECT_EQ(controller().tint, (Color{1, 0.5f, 0, 1}));

    struct Case {
        const char* line;
        const char* message;
    };
    // Failures on values that parsed well and were then found not to fit. The rotation case is 90
    // against 80 degrees: 10 off, with 5 allowed, and the message gives both figures.
    const Case cases[] = {
        {"expect position /Controller == (0, 0, 1)",
         "expected /Controller position == (0, 0, 1), found (4, 0, 2)"},
        {"expect rotation /Controller == (0, 80, 0) tolerance 5",
         "expected /Controller rotation == (0, 80, 0) within 5 degrees, found (0, 90, 0) (10 degrees off)"},
        {"expect facing /Controller == (-1, 0, 0)", "found (1, 0, 0) (180 degrees off)"},
        {"expect color /Canvas/Play == (1, 1, 1, 1)", "found no Image or Text on /Canvas/Play"},
        {"expect returns #RunnerProbe doubled 2 == 5",
         "expected #RunnerProbe doubled 2 to return == 5, found 4"},
        {"expect returns #RunnerProbe doubled \"x\" == 5", "found argument 1 should be an integer"},
        {"expect returns #RunnerProbe fly == 5", "found RunnerProbe has no operation fly"},
        {"expect field #RunnerProbe label == (1, 2)", "(a string, not a vector or a colour)"},
        {"expect field #RunnerProbe offset == (1, 2)", "(a 3-vector, not 2 numbers)"},
        {"set #RunnerProbe offset (1, 2)",
         "expected #RunnerProbe.offset to take (1, 2), found (1, 2) does not fit a 3-vector"},
    };
    for (const Case& c : cases) {
        // Puts position and rotation back in front of each case, so no case depends on what an
        // earlier one left. No load is needed, as the engine still has scene 0.
        const ScenarioResult f =
            play(std::string("call #RunnerProbe place (4, 0, 2)\ncall #RunnerProbe turn (0, 90, 0)\n") +
                 c.line + "\n");
        EXPECT_FALSE(f.ok) << c.line;
        EXPECT_NE(f.message.find(c.message), std::string::npos) << c.line << " -> " << f.message;
    }
}

TEST_F(RunnerPlay, AnInfiniteOrNaNFieldEqualsNoFiniteNumber) {
    ASSERT_TRUE(play("load 0\n").ok);
    // A tolerance that grows with the compared value would itself become infinite for an infinite
    // field and accept any number. NaN is the opposite trap: every ordered comparison with it is
    // false, so a test built on "difference greater than tolerance" would not see it as different.
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        // Written from C++, because a scenario cannot give such a value: the parser refuses
        // numbers outside the range of a float.
        controller().speed = bad;
        // 3.4e38 lies just below the largest float, the finite number most easily taken for
        // infinity.
        for (const char* finite : {"1", "123456", "3.4e38"}) {
            SCOPED_TRACE(std::to_string(bad) + " == " + finite);
            EXPECT_FALSE(play(std::string("expect field #RunnerProbe speed == ") + finite + "\n").ok);
            // Both directions are checked, since for NaN a careless comparison can make == and !=
            // fail together.
            EXPECT_TRUE(play(std::string("expect field #RunnerProbe speed != ") + finite + "\n").ok);
        }
    }
}

TEST_F(RunnerPlay, TimedSequencesUntilWithinAndTheTimeScale) {
    // Frames and game time part ways here. After the freeze, "run 5s" still runs its 300 frames,
    // as durations are turned into frames when the text is parsed, but the pending one-second wait
    // does not end, so count stays 3.
    const ScenarioResult r = play(
        "load 0\n"
        "call #RunnerProbe countUp 3\n"
        "expect field #RunnerProbe count == 0\n"
        "until field #RunnerProbe count == 3 within 4s\n"
        "call #RunnerProbe countUp 1\n"
        "call #RunnerProbe freeze\n"
        "expect timescale < 0.001\n"
        "expect timescale == 0.0000001\n"
        "run 5s\n"
        "expect field #RunnerProbe count == 3\n");
    ASSERT_TRUE(r.ok) << r.message;
    // Three 1 s waits end after about 180 frames; the frozen 5 s are 300 more.
    EXPECT_GE(r.framesRun, 1u + 177u + 300u);
    EXPECT_LE(r.framesRun, 1u + 184u + 300u);
}

TEST_F(RunnerPlay, UntilThatAlreadyHoldsRunsNoFrame) {
    // The condition is tested before a frame is run, so 0f is a useful limit: it either holds now
    // or fails now. In the second text the 31 frames are one for the load and 30 for the run,
    // which leaves none for until.
    const ScenarioResult r = play("until scene 0 within 0f\n");
    EXPECT_EQ(r.message, "t.scn:1: expected scene 0 within 0f, found no scene loaded");
    EXPECT_EQ(r.framesRun, 0u);
    const ScenarioResult again = play("load 0\nuntil scene 0 within 0f\nrun 30f\n");
    EXPECT_TRUE(again.ok) << again.message;
    EXPECT_EQ(again.framesRun, 31u);
}

TEST_F(RunnerPlay, TraceConditionsLookAfterTheMark) {
    // A mark hides what came before it from all three kinds of question: event, no-event and
    // count. The two hellos count as 2 before it and 0 after it, and the next one makes 1.
    const ScenarioResult r = play(
        "load 0\n"
        "expect event scene \"0\"\n"
        "call #RunnerProbe say \"hello\"\n"
        "call #RunnerProbe say \"hello\"\n"
        "expect event probe \"hello\"\n"
        "expect count probe \"hello\" == 2\n"
        "expect count probe \"hello\" > 1\n"
        "expect no-event probe \"bye\"\n"
        "mark\n"
        "expect no-event probe \"hello\"\n"
        "expect no-event scene \"0\"\n"
        "expect count probe \"hello\" == 0\n"
        "call #RunnerProbe say \"hello\"\n"
        "expect count probe \"hello\" == 1\n");
    EXPECT_TRUE(r.ok) << r.message;
    // Only what the expectations can still look at is kept: the records since the last mark.
    ASSERT_EQ(trace->records().size(), 1u);
    EXPECT_EQ(trace->records()[0].name, "hello");
    // The scene record and the two hellos came before the mark, so at least three records were
    // dropped and the first one kept lies past index 2.
    EXPECT_GT(trace->firstKept(), 2u);
}

TEST_F(RunnerPlay, ALongScenarioWithMarksKeepsItsTraceFlat) {
    std::string text = "load 0\n";
    // Each round starts with its own mark and emits one "a" and one "b". The count of exactly 1
    // would fail from the second round on if a mark did not move the starting point.
    for (int i = 0; i < 200; ++i) {
        text +=
            "mark\ncall #RunnerProbe say \"a\"\ncall #RunnerProbe say \"b\"\nrun 2f\n"
            "expect count probe \"a\" == 1\nexpect event probe \"b\"\n";
    }
    const ScenarioResult r = play(text);
    EXPECT_TRUE(r.ok) << r.message;
    // 200 rounds emit at least 400 records, and about two of them belong to the last round. The
    // limit of 10 leaves room for records of other kinds but not for growth with the number of
    // rounds.
    EXPECT_LE(trace->records().size(), 10u) << "the last mark's records only";
    // emitted() counts dropped records too, so it proves that the small number kept is due to the
    // marks and not to records that were never made.
    EXPECT_GE(trace->emitted(), 400u);
}

TEST_F(RunnerPlay, AdWordsSetWhatTheNetworkDoes) {
    AdNetwork* network = engine->system<AdNetwork>();
    ASSERT_NE(network, nullptr);
    // Whether a video is available and how it ends are separate settings. Unavailable gives a
    // notice and no reward; "ad close" then picks the ending.
    ScenarioResult r = play(
        "load 0\n"
        "ad unavailable\n"
        "call #RunnerProbe watchAd\n"
        "expect event ad \"load-rewarded 4\"\n"
        "expect event ad \"notice 没有广告视频，请稍后再试。\"\n"
        "expect no-event ad \"rewarded 4\"\n"
        "ad close\n");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(network->rewardedMode(), AdNetwork::RewardedMode::Close);
    // The network was left unavailable by the run before on the same engine, and no "ad available"
    // comes in between, so the reward shows that choosing an ending also makes videos available
    // again.
    r = play("ad complete\nmark\ncall #RunnerProbe watchAd\nexpect event ad \"rewarded 4\"\n");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(network->rewardedMode(), AdNetwork::RewardedMode::Complete);
    // Going unavailable and back must not disturb the chosen ending, which is still Complete from
    // the run before.
    r = play("ad unavailable\nad available\n");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(network->rewardedMode(), AdNetwork::RewardedMode::Complete);
}

TEST_F(RunnerPlay, TouchInputButtonsAxesAndTheBackKey) {
    // The totals build up over the whole text. The press gives one frame held. The 10-frame hold
    // brings it to 5 after 4 frames and to 11 once it has ended by itself, 6 frames into the next
    // run. The last hold adds 5 before its release, giving 16 with 3 downs. The axis keeps its
    // value until it is set again, while the back key is seen in a single frame.
    const ScenarioResult r = play(
        "load 0\n"
        "press Fire\n"
        "run 3f\n"
        "expect field #RunnerInputProbe fireHeld == 1\n"
        "expect field #RunnerInputProbe fireDowns == 1\n"
        "expect field #RunnerInputProbe fireUps == 1\n"
        // A hold lasts its frames and releases on its own; the scenario goes on meanwhile.
        "hold Fire 10f\n"
        "run 4f\n"
        "expect field #RunnerInputProbe fireHeld == 5\n"
        "run 10f\n"
        "expect field #RunnerInputProbe fireHeld == 11\n"
        "expect field #RunnerInputProbe fireUps == 2\n"
        // A release ends a hold early.
        "hold Fire 100f\n"
        "run 5f\n"
        "release Fire\n"
        "run 5f\n"
        "expect field #RunnerInputProbe fireHeld == 16\n"
        "expect field #RunnerInputProbe fireDowns == 3\n"
        "axis Move -0.5\n"
        "run 1f\n"
        "expect field #RunnerInputProbe move == -0.5\n"
        "run 2f\n"
        "expect field #RunnerInputProbe move == -0.5\n"
        "back\n"
        "run 2f\n"
        "expect field #RunnerInputProbe backs == 1\n");
    EXPECT_TRUE(r.ok) << r.message;
}

// ---- failures
// ------------------------------------------------------------------------------------------------

TEST_F(RunnerPlay, AFailureNamesItsLineWhatWasExpectedAndWhatWasFoundAndStopsTheRun) {
    struct Case {
        const char* line;
        const char* message;
    };
    // Each of these lines parses, so it fails at run time against scene 0. That is why "load 2" is
    // here and not among the malformed lines: 2 is a valid build index, but the scene does not
    // load.
    const Case cases[] = {
        {"expect text /Canvas/Score \"5\"", "expected /Canvas/Score to read \"5\", found \"0\""},
        {"expect text /Canvas/Play \"5\"",
         "expected /Canvas/Play to read \"5\", found no Text on /Canvas/Play"},
        {"until field #RunnerProbe count == 1 within 10f",
         "expected #RunnerProbe.count == 1 within 10f, found 0"},
        {"expect field #RunnerProbe speed == 2.51", "expected #RunnerProbe.speed == 2.51, found 2.5"},
        {"expect field #RunnerProbe label == 3",
         "expected #RunnerProbe.label == 3, found \"controller\" (a string, "
         "not a number)"},
        {"expect field #RunnerProbe target == none",
         "expected #RunnerProbe.target == none, found /Canvas/Panel"},
        {"expect field #RunnerProbe target == /Nowhere",
         "expected #RunnerProbe.target == /Nowhere, found /Canvas/Panel (and no entity /Nowhere)"},
        {"expect interactable /Canvas/Locked",
         "expected /Canvas/Locked interactable, found not interactable"},
        {"click /Canvas/Locked",
         "expected /Canvas/Locked to be a button that can be pressed, found it not "
         "interactable"},
        {"click /Canvas/Panel/Close",
         "expected /Canvas/Panel/Close to be a button that can be pressed, found it "
         "inactive"},
        {"click /Canvas/Off",
         "expected /Canvas/Off to be a button that can be pressed, found the Button disabled"},
        {"click /Canvas/Score",
         "expected /Canvas/Score to be a button that can be pressed, found no Button on "
         "/Canvas/Score"},
        {"call #RunnerProbe fly", "expected #RunnerProbe fly to run, found RunnerProbe has no operation fly"},
        {"call #RunnerProbe add \"x\"",
         "expected #RunnerProbe add to run, found argument 1 should be an integer, "
         "got \"x\""},
        {"call #RunnerProbe add", "expected #RunnerProbe add to run, found expects 1 argument(s), got 0"},
        {"call /Canvas bump", "expected /Canvas bump to run, found /Canvas names an entity: add #Type"},
        {"set #RunnerProbe count 2.5",
         "expected #RunnerProbe.count to take 2.5, found the field holds an integer"},
        {"set /Canvas#Canvas renderMode \"world\"",
         "expected /Canvas#Canvas.renderMode to take \"world\", found the field holds a render mode "
         "(\"overlay\" or \"camera\")"},
        {"set #RunnerProbe target /Nowhere",
         "expected #RunnerProbe.target to take /Nowhere, found no entity "
         "/Nowhere"},
        {"set #RunnerProbe scoreText /Canvas/Play",
         "expected #RunnerProbe.scoreText to take /Canvas/Play, found "
         "/Canvas/Play has no component that fits (Text)"},
        {"set /Canvas/Play#Button onClick none",
         "expected /Canvas/Play#Button.onClick to take none, found onClick "
         "is a list of bindings: it is set in scene data"},
        {"expect saved Coins == 1", "expected saved \"Coins\" == 1, found absent"},
        {"expect active /Canvas/Panel/Close",
         "expected /Canvas/Panel/Close active, found inactive (a parent is "
         "inactive)"},
        {"expect active /Canvas/Panel", "expected /Canvas/Panel active, found inactive"},
        {"expect inactive /Canvas", "expected /Canvas inactive, found active"},
        {"expect exists #RunnerProbe.items[5]",
         "expected #RunnerProbe.items[5] to exist, found RunnerProbe.items has 2 element(s), no [5]"},
        {"expect missing /Canvas/Score", "expected /Canvas/Score to be missing, found /Canvas/Score"},
        {"load 2", "expected scene 2 to load, found it did not (the log says why)"},
        {"expect scene 1", "expected scene 1, found scene 0"},
        {"expect timescale > 1", "expected timescale > 1, found 1"},
        {"expect event probe \"nothing\"",
         "expected event probe \"nothing\", found no probe records since the mark"},
        {"expect no-event scene \"0\"", "expected no event scene \"0\", found it in frame 1"},
        {"expect count scene \"0\" == 2", "expected count scene \"0\" == 2, found 1"},
    };
    for (const Case& c : cases) {
        // GoogleTest calls these once per test and not once per table entry. Repeating them gives
        // each case a new engine, trace and saved store; otherwise a field changed by one case
        // could alter the "found" part of the next.
        TearDown();
        SetUp();
        const std::string text = std::string("load 0\n") + c.line + "\nsave After int 1\n";
        Scenario s;
        std::string error;
        ASSERT_TRUE(parseScenario(text, "t.scn", kDt, s, error)) << error;
        ScenarioRunner runner(*engine, kDt);
        const ScenarioResult r = runner.run(s);
        EXPECT_FALSE(r.ok) << c.line;
        EXPECT_EQ(r.failedLine, 2) << c.line;
        // Whole messages are compared, unlike in the parsing table, so a change of wording in the
        // runner has to be made here too.
        EXPECT_EQ(r.message, std::string("t.scn:2: ") + c.message) << c.line;
        EXPECT_FALSE(prefs().hasKey("After")) << "nothing runs after a failure: " << c.line;
    }
}

TEST_F(RunnerPlay, EventFailuresShowTheLatestRecordsOfThatKind) {
    // The records are listed in the order they were emitted, which shows the reader what happened
    // in place of the expected event.
    const ScenarioResult r = play(
        "load 0\n"
        "call #RunnerProbe say \"a\"\n"
        "call #RunnerProbe say \"b\"\n"
        "expect event probe \"c\"\n");
    EXPECT_EQ(r.message,
              "t.scn:4: expected event probe \"c\", found 2 probe record(s) since the mark, the last: "
              "\"a\", \"b\"");
}

TEST_F(RunnerPlay, UntilReportsAGameThatQuit) {
    Scenario s;
    std::string error;
    // until may wait 600 frames here, but the probe asks to quit after 3. The runner must notice
    // that and report the quit instead of running on to its limit.
    ASSERT_TRUE(parseScenario("load 0\nset #RunnerProbe quitAfter 3\nuntil scene 1 within 10s\n", "t.scn",
                              kDt, s, error));
    ScenarioRunner runner(*engine, kDt);
    const ScenarioResult r = runner.run(s);
    EXPECT_EQ(r.message, "t.scn:3: expected scene 1 within 10s, found scene 0 when the game quit");
    // One frame for the load and about three until the quit; 10 is a loose limit far below the 600
    // that the wait allows.
    EXPECT_LT(r.framesRun, 10u);
}

// ---- the program
// ---------------------------------------------------------------------------------------------

struct RunnerProgram : ::testing::Test {
    fs::path dir;
    // What the last run() printed. Each call replaces both, so they must be checked before the
    // next call.
    std::string out, err;

    void SetUp() override {
        setLogToStderr(false);
        // Per process and test: the debug and sanitizer builds may run side by side.
        dir = fs::temp_directory_path() / ("cf-runner-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a directory left by a run that was killed might
        // exist under the same name.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        setLogToStderr(true);
    }
    fs::path write(const std::string& name, const std::string& text) {
        // Binary mode keeps the bytes as given. The stream is a temporary that closes at the end
        // of the statement, so the text is on disk before the path is returned.
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
    // Runs the program in this process. The program name has to be inserted before the pointers
    // are taken, since inserting moves the strings that argv points into. argv has no closing null
    // pointer; the count passed with it marks its end.
    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "cinderfront");
        std::vector<const char*> argv;
        for (auto& a : args) argv.push_back(a.c_str());
        std::ostringstream o, e;
        const int code = runProgram(int(argv.size()), argv.data(), o, e);
        out = o.str();
        err = e.str();
        return code;
    }
    // Runs within one test share the directory "save", so what one scenario saves the next one
    // finds. A test that needs an empty store must remove it first.
    int scenario(const fs::path& file, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--headless",      "--scenario", file.string(),          "--content",
                                      kContent.string(), "--save-dir", (dir / "save").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
    static std::vector<std::string> lines(const fs::path& file) {
        std::ifstream in(file);
        std::vector<std::string> v;
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
};

TEST_F(RunnerProgram, ExitCodesAndMessagesOfAScenario) {
    // The three exit statuses: 0 when the scenario passed, 1 when an expectation failed, 2 when
    // the scenario could not be read or parsed. A failed expectation is reported on the output
    // stream, a malformed or unreadable file on the error stream.
    const fs::path pass = write("pass.scn", "load 0\nclick /Canvas/Play\nexpect text /Canvas/Score \"1\"\n");
    EXPECT_EQ(scenario(pass), 0) << out << err;
    EXPECT_NE(out.find("passed"), std::string::npos) << out;

    const fs::path fail =
        write("fail.scn", "load 0\n# the score is still 0\nexpect text /Canvas/Score \"1\"\n");
    EXPECT_EQ(scenario(fail), 1);
    EXPECT_EQ(out, fail.string() + ":3: expected /Canvas/Score to read \"1\", found \"0\"\n");

    const fs::path bad = write("bad.scn", "save Touched int 1\nload 0\nexpect text /Canvas/Score\n");
    // The passing and failing runs used this directory as well. Without removing it, a store file
    // of theirs would look like one written by the malformed scenario.
    fs::remove_all(dir / "save");
    EXPECT_EQ(scenario(bad), 2);
    EXPECT_EQ(err, bad.string() + ":3: expect: expected the text in quotes, found the end of the line\n");
    EXPECT_FALSE(fs::exists(dir / "save" / kPrefsFileName)) << "a malformed scenario runs nothing";

    EXPECT_EQ(scenario(dir / "none.scn"), 2);
    EXPECT_NE(err.find((dir / "none.scn").string() + ": cannot read the scenario"), std::string::npos) << err;
}

TEST_F(RunnerProgram, SavedStoreLivesInTheSaveDirAcrossRuns) {
    // The value is checked by a second call of the program, so it must have come from the file and
    // not from memory.
    EXPECT_EQ(scenario(write("a.scn", "save Coins int 250\nrun 1f\n")), 0) << out;
    EXPECT_TRUE(fs::exists(dir / "save" / kPrefsFileName));
    EXPECT_EQ(scenario(write("b.scn", "expect saved Coins == 250\n")), 0) << out;
}

TEST_F(RunnerProgram, TraceFileSeedAndStep) {
    // The expectation ties the option to the run: 1s is 10 frames only if --dt 0.1 reaches the
    // parser, as at 60 frames per second it would be 60.
    const fs::path scn = write(
        "t.scn", "load 0\ncall #RunnerProbe roll\nrun 1s\nexpect field #RunnerProbe framesSeen == 10\n");
    // Runs the scenario with a seed and gives back the text that roll() put into the trace file.
    // The file holds one JSON object per line, so the lines are parsed one by one.
    auto rollOf = [&](const std::string& seed) {
        const fs::path trace = dir / ("trace-" + seed + ".jsonl");
        EXPECT_EQ(scenario(scn, {"--trace", trace.string(), "--seed", seed, "--dt", "0.1"}), 0) << out;
        std::string roll;
        bool sawScene = false;
        for (const std::string& l : lines(trace)) {
            const auto j = nlohmann::json::parse(l);
            if (j["kind"] == "scene" && j["name"] == "0") sawScene = true;
            if (j["kind"] == "probe") roll = j["name"].get<std::string>();
        }
        EXPECT_TRUE(sawScene);
        return roll;
    };
    const std::string a = rollOf("7");
    // Without this, two runs that both recorded nothing would pass as equal in the next check.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(rollOf("7"), a) << "the same seed gives the same numbers";
    EXPECT_NE(rollOf("8"), a);
}

TEST_F(RunnerProgram, PlainRunsLoadSceneZeroAndRunFramesOrUntilQuit) {
    const fs::path save = dir / "save";
    // Opens the store file anew at each call, after the program has finished. The default of -1
    // tells "never written" from any real frame count.
    auto framesSaved = [&] {
        PrefsStore store(save / kPrefsFileName);
        return store.getInt("probeFrames", -1);
    };
    EXPECT_EQ(
        run({"--headless", "--frames", "10", "--content", kContent.string(), "--save-dir", save.string()}), 0)
        << err;
    // Scene 0 loads before the first frame, so its behaviours start in frame 1 and update in all ten.
    EXPECT_EQ(framesSaved(), 10);

    // --frames 0: until the game quits (the probe asks after 25 frames).
    EXPECT_EQ(run({"--headless", "--content", (kContent / "quit").string(), "--save-dir", save.string()}), 0)
        << err;
    // 25 also differs from the 10 left in the same store by the run above, so an old value cannot
    // pass for a new one.
    EXPECT_EQ(framesSaved(), 25);

    EXPECT_EQ(run({"--headless", "--frames", "1", "--content", (dir / "nothing").string()}), 2);
    EXPECT_NE(err.find("cinderfront: content"), std::string::npos) << err;
}

TEST_F(RunnerProgram, BadCommandLinesExitTwo) {
    const fs::path scn = write("ok.scn", "run 1f\n");
    // The limits are tried from several sides. 23 nines exceed a 64-bit integer. /dev/zero never
    // ends, so reading it to its end would hang the test. A step of 1e-300 is positive, yet the
    // default 30 s of until would be 3e301 frames, which no integer holds. --frames together with
    // --scenario is refused, as a scenario sets its own length.
    const std::vector<std::vector<std::string>> cases = {
        {"--headless", "--bogus"},
        {"--headless", "stray"},
        {"--window", "12x"},
        {"--window", "100x100"},
        {"--headless", "--screenshot", "shot.png", "--frames", "1"},  // nothing is rendered headless
        {"--headless", "--dt", "0"},
        {"--headless", "--dt", "-0.5"},
        {"--headless", "--dt", "2"},
        {"--headless", "--dt", "fast"},
        {"--headless", "--frames", "-1"},
        {"--headless", "--seed", "-1"},
        {"--headless", "--frames", "99999999999999999999999"},
        {"--headless", "--seed", "x"},
        {"--headless", "--scenario", scn.string(), "--frames", "3"},
        {"--headless", "--scenario"},
        {"--headless", "--scenario", scn.string(), "--trace",
         (dir / "no" / "such" / "dir" / "t.jsonl").string()},
        {"--headless", "--scenario", scn.string(), "--trace", dir.string()},
        {"--headless", "--scenario", dir.string()},
        {"--headless", "--scenario", "/dev/zero"},
        {"--headless", "--scenario", scn.string(), "--save-dir", ""},
        {"--headless", "--scenario", write("tiny_dt.scn", "until scene 0\n").string(), "--dt", "1e-300"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (auto& a : args) joined += a + " ";
        EXPECT_EQ(run(args), 2) << joined;
        EXPECT_FALSE(err.empty()) << "a bad command line says what is wrong: " << joined;
    }
}

// Without a display the game still plays: headless, and it says so.
TEST_F(RunnerProgram, WithoutADisplayAPlainRunPlaysHeadlessAndSaysSo) {
    std::string saved[2];
    const char* names[2] = {"DISPLAY", "WAYLAND_DISPLAY"};
    // Kept apart from the value, because a variable that was set but empty is not the same as one
    // that was not set.
    bool had[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        if (const char* v = std::getenv(names[i])) {
            had[i] = true;
            // Copied into a string, since the pointer from getenv need not stay valid once the
            // variable is removed below.
            saved[i] = v;
        }
        unsetenv(names[i]);
    }
    // EXPECT_ and not ASSERT_: a fatal failure would leave the function before the loop that
    // restores the environment for the tests after this one.
    EXPECT_EQ(run({"--frames", "3", "--content", kContent.string(), "--save-dir", (dir / "save").string()}),
              0);
    EXPECT_NE(err.find("playing headless"), std::string::npos) << err;
    for (int i = 0; i < 2; ++i) {
        if (had[i]) setenv(names[i], saved[i].c_str(), 1);
    }
}

TEST_F(RunnerProgram, HelpListsEveryOption) {
    EXPECT_EQ(run({"--help"}), 0);
    // "Exit status" is not an option but the heading of the part that explains the exit codes. An
    // option added to the program is not noticed here until it is added to this list.
    for (const char* option : {"--headless", "--scenario", "--content", "--save-dir", "--trace", "--seed",
                               "--dt", "--frames", "--window", "--fullscreen", "--touch-controls",
                               "--screenshot", "--sound-file", "--hrtf", "--help", "Exit status"}) {
        EXPECT_NE(out.find(option), std::string::npos) << option << " missing from:\n" << out;
    }
}

}  // namespace
