#pragma once
// Scenario files: a headless run driven line by line, with expectations on what the game did. The format
// is written down in docs/scenarios.md.
//
//   Scenario s;
//   std::string error;
//   if (!parseScenarioFile("tests/scenarios/menu.scn", dt, s, error)) { ...; return 2; }   // nothing ran
//   ScenarioRunner runner(engine, dt);
//   ScenarioResult r = runner.run(s);   // r.ok, or r.message "FILE:LINE: expected ..., found ..."
//
// The whole file is parsed and checked before anything runs, so a malformed line never leaves a half-played
// run behind. What a command refers to (entities, components, fields) is looked up only when it runs:
// scenes change under a scenario.
#include <glm/glm.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/value.h"

namespace cf {

// A value as a scenario writes it: 3, 2.5, true, "text", none, a path naming an entity or component, or a
// vector of 2 to 4 numbers in parentheses, "(0, 2.5, -1)" (colours are (r, g, b, a)).
struct ScenarioValue {
    enum class Kind { Int, Float, Bool, String, None, Path, Vector };
    Kind kind = Kind::None;
    int i = 0;
    double f = 0;
    bool b = false;
    std::string text;           // the string, or the path
    std::vector<double> parts;  // a vector
    std::string written;        // as it appeared, for messages
};

enum class Compare { Eq, Ne, Lt, Le, Gt, Ge };
const char* compareText(Compare op);         // "<=", for messages
bool comparesOrder(Compare op);              // < <= > >= (numbers only), not == !=
std::string quotedText(std::string_view s);  // "a \"b\"", as a scenario writes a string

struct ScenarioCondition {
    enum class Kind {
        Active,
        Inactive,
        Exists,
        Missing,
        Text,
        Interactable,
        Field,
        Saved,
        SavedAbsent,
        Scene,
        TimeScale,
        Volume,
        Event,
        NoEvent,
        Count,
        // Transforms and colours, compared with a tolerance.
        Position,
        LocalPosition,
        Scale,
        Rotation,
        LocalRotation,
        Facing,
        Color,
        Returns,  // what a described operation returns, called with the written arguments
        // Seen by a player at the scenario's screen size (platform/layout.h), or not.
        Visible,
        NotVisible
    };
    Kind kind = Kind::Exists;
    std::string path;  // entity or component path
    std::string name;  // field, saved key or trace kind
    std::string text;  // expected text, or the trace record's name
    Compare op = Compare::Eq;
    ScenarioValue value;              // field, saved, timescale, volume, count
    std::vector<ScenarioValue> args;  // returns: the operation's arguments
    int number = 0;                   // scene index
    double tolerance = -1;            // "tolerance T" after the value; below 0: the default of the comparison
    std::string written;              // the condition as written, for messages
};

struct ScenarioCommand {
    enum class Kind {
        Save,
        Erase,
        Load,
        Run,
        Until,
        Click,
        Press,
        Hold,
        Release,
        Axis,
        Back,
        Ad,
        Call,
        Set,
        Mark,
        Expect,
        Screen  // the screen size `visible` lays the interface out at
    };
    enum class SaveType { Int, Float, String };
    Kind kind = Kind::Mark;
    int line = 0;
    std::string path;  // click, call, set
    std::string name;  // key, button, axis, operation, field, ad word
    SaveType saveType = SaveType::Int;
    ScenarioValue value;              // save, axis, set
    std::vector<ScenarioValue> args;  // call
    int64_t frames = 0;               // run, hold, until's limit
    int number = 0;                   // load
    int width = 0, height = 0;        // screen
    std::string durationWritten;      // "30s", as written (or the default), for messages
    ScenarioCondition condition;      // until, expect
};

struct Scenario {
    std::string file;  // as messages name it
    std::vector<ScenarioCommand> commands;
};

// Parses and checks every line. False with "FILE:LINE: ..." in error; `dt` turns "2.5s" into frames.
bool parseScenario(std::string_view text, const std::string& fileName, double dt, Scenario& out,
                   std::string& error);
bool parseScenarioFile(const std::filesystem::path& file, double dt, Scenario& out, std::string& error);

// What a path names in the running game. Paths:
//   /Root/Child[1]        an entity by names from the root ("[k]": the k-th sibling of that name)
//   /Player#FPSPlayer     a component of that type on it
//   #Type                 the first component of that type in scene order (surviving entities last)
//   ...#Type.field        the entity or component that the described reference field holds
//   ...#Type.list[2]      an element of a described list of references
// and these combine: "#Gameplay_Script_Handler.level_complete/Title#Text".
struct PathTarget {
    Entity* entity = nullptr;        // set whenever the path resolved
    Component* component = nullptr;  // set when the path ends at a component
    std::string error;               // why it did not resolve
    explicit operator bool() const { return entity != nullptr; }
};
PathTarget resolvePath(Engine& engine, std::string_view path);
// Syntax only (at parse time): empty when the path is well formed, else what is wrong.
std::string checkPathSyntax(std::string_view path);

// A path cut into its steps, as the parser reads it and the runner follows it.
struct PathStep {
    enum class Kind { Root, Child, Global, Component, Field };
    Kind kind;
    std::string name;
    int index = -1;  // fields: element of a list
    size_t end = 0;  // where the step ends in the path, for messages
};
bool splitPath(std::string_view path, std::vector<PathStep>& steps, std::string& error);

struct ScenarioResult {
    bool ok = true;
    std::string message;  // "FILE:LINE: expected ..., found ..." when not ok
    int failedLine = 0;
    uint64_t framesRun = 0;
};

// Plays a parsed scenario on an engine whose services and content are installed. Event conditions read
// the trace that is open (currentTrace()); it must keep its records in memory.
class ScenarioRunner {
  public:
    ScenarioRunner(Engine& engine, double dt) : engine_(engine), dt_(dt) {}
    // Runs the commands in order and stops at the first that fails.
    ScenarioResult run(const Scenario& scenario);

    // A condition looked at once: each kind has its own checker in the runner.
    struct Check {
        bool holds = false;
        std::string expected;  // "text /A to read \"3\""
        std::string found;     // "\"2\""
    };

  private:
    // Empty on success, else the message after "FILE:LINE: ".
    std::string execute(const ScenarioCommand& c);
    Check evaluate(const ScenarioCondition& c);
    bool runFrame();  // false once the game has quit
    std::string applyValue(const FieldRef& field, const ScenarioValue& v, Value& out);

    Engine& engine_;
    double dt_;
    uint64_t frames_ = 0;
    uint64_t markAt_ = 0;          // trace records numbered below this are not looked at (and no longer kept)
    glm::vec2 screen_{1280, 720};  // the screen `visible` lays the interface out at (the `screen` command)
    std::map<std::string, int64_t, std::less<>> holds_;  // held buttons and the frames left
};

}  // namespace cf
