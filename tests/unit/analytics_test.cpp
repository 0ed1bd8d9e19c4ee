// The analytics service: the naming rule, the trace and log line per send, and the JSON-lines file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/trace.h"

using namespace cf;
namespace fs = std::filesystem;

namespace {

using V = std::vector<std::string>;

// Makes a folder that lasts as long as the object. Tests declare it before their engine, so the
// engine and its analytics service are destroyed first and the folder is removed after them.
class TempDir {
  public:
    TempDir() {
        // The process id keeps parallel runs apart and the counter keeps the folders of one run
        // apart, ending in "-0", "-1" and so on. It is atomic, so no two objects can draw the same
        // number.
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("cinder-analytics-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so a run that died early may have left a folder of this name
        // behind.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code reports a failed removal instead of throwing, which
        // would end the program from inside a destructor.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

V recordsOf(const Trace& trace, const std::string& kind) {
    V out;
    for (const auto& r : trace.records()) {
        if (r.kind == kind) out.push_back(r.name);
    }
    return out;
}

// A file that cannot be opened gives an empty list, so a test fails at its line count. The newline
// that ends the last line adds no empty entry.
V fileLines(const fs::path& file) {
    V out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The trace is built anew for each test, so comparing its full list of records also catches one
// too many.
struct AnalyticsFixture : ::testing::Test {
    Trace trace{"", true};
    void SetUp() override { setLogToStderr(false); }
    void TearDown() override { setLogToStderr(true); }
};

using AnalyticsNames = AnalyticsFixture;
using AnalyticsFile = AnalyticsFixture;

TEST_F(AnalyticsNames, EveryCallBecomesOneEventUnderTheNamingRule) {
    enum Kind { Design, Started, Completed, Failed };
    struct Case {
        Kind kind;
        std::string name;  // design event name, or the mode label
        std::string level;
        std::string sent;
    };
    // The outcome labels bring their own final "_" and the rule adds another before the level:
    // "Compaign_Mode_" and "3" give "Compaign_Mode__3". Each space becomes one "_", so runs are
    // not shortened and outer spaces are not trimmed. An empty level still leaves its separator,
    // as in "level_failed__Survival_Mode_".
    const std::vector<Case> cases = {
        {Design, "RewardVideoAd GivingReward100 Coins", "", "RewardVideoAd_GivingReward100_Coins"},
        {Design, "Unlocked_LevNo_3_Rewarded_Ad", "", "Unlocked_LevNo_3_Rewarded_Ad"},
        {Design, "AdCall_sent_SurvivalMode_GP", "", "AdCall_sent_SurvivalMode_GP"},
        {Design, " two  spaces ", "", "_two__spaces_"},
        // The labels of the three modes, at the start and at the outcome.
        {Started, "CompaignMode", "3", "level_started_CompaignMode_3"},
        {Started, "StoryMode", "12", "level_started_StoryMode_12"},
        {Started, "SurvivalMode", "Level", "level_started_SurvivalMode_Level"},
        {Completed, "Compaign_Mode_", "3", "level_completed_Compaign_Mode__3"},
        {Completed, "Story_Mode_", "12", "level_completed_Story_Mode__12"},
        {Completed, "Survival_Mode_", "Level", "level_completed_Survival_Mode__Level"},
        {Failed, "Compaign_Mode_", "1", "level_failed_Compaign_Mode__1"},
        {Failed, "Story_Mode_", "2", "level_failed_Story_Mode__2"},
        {Failed, "Survival_Mode_", "Level", "level_failed_Survival_Mode__Level"},
        // Spaces: the label's become "_", the level text is sent as given.
        {Started, "Compaign Mode", "4", "level_started_Compaign_Mode_4"},
        {Completed, "Story Mode ", "Level 2", "level_completed_Story_Mode__Level 2"},
        {Failed, " Survival Mode", "", "level_failed__Survival_Mode_"},
    };
    V sent;
    V logs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        // No service installed: the stand-in applies the same rule.
        Analytics& a = analytics();
        std::string got;
        // One table drives all four calls; the level column is left empty and unused for design
        // events.
        switch (c.kind) {
            case Design:
                got = a.designEvent(c.name);
                break;
            case Started:
                got = a.levelStarted(c.name, c.level);
                break;
            case Completed:
                got = a.levelCompleted(c.name, c.level);
                break;
            case Failed:
                got = a.levelFailed(c.name, c.level);
                break;
        }
        EXPECT_EQ(got, c.sent);
        sent.push_back(c.sent);
        // The log line carries the name as sent, after the rule has been applied, not the text
        // passed in.
        logs.push_back("Analytics: " + c.sent);
    }
    EXPECT_EQ(recordsOf(trace, "analytics"), sent);
    EXPECT_EQ(recordsOf(trace, "log"), logs) << "one log line per send, and nothing else";
}

TEST_F(AnalyticsFile, EachSendIsOneJsonLineWithFrameTimeAndEvent) {
    TempDir dir;
    Engine engine;
    // Neither "nested" nor "save" exists yet, so the service has to create the whole path before
    // it can write.
    Analytics& a = engine.addSystem<Analytics>(dir.path() / "nested" / "save");
    ASSERT_EQ(&analytics(), &a);
    ASSERT_TRUE(a.writing());

    // A quarter of a second is exact in binary, so the times 0.25 and 0.75 in the file can be
    // compared for equality.
    engine.frame(0.25);
    a.levelStarted("CompaignMode", "3");
    engine.frame(0.25);
    engine.frame(0.25);
    a.designEvent("RewardVideoAd GivingReward100 Coins");
    // The byte 0xff occurs in no valid UTF-8 text, and the JSON library's default dump throws on
    // such input.
    a.designEvent("bad \xff byte");  // scene data that is not UTF-8 must not break the file

    // Read while the service is still running, so each line has to reach the file when its event
    // is sent and not only at shutdown.
    const V lines = fileLines(dir.path() / "nested" / "save" / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 3u);
    const nlohmann::json first = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(first,
              (nlohmann::json{{"frame", 1}, {"time", 0.25}, {"event", "level_started_CompaignMode_3"}}));
    const nlohmann::json second = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(second, (nlohmann::json{
                          {"frame", 3}, {"time", 0.75}, {"event", "RewardVideoAd_GivingReward100_Coins"}}));
    // Only asks for valid JSON; how the bad byte is replaced is left open.
    EXPECT_TRUE(nlohmann::json::accept(lines[2]));
    EXPECT_EQ(recordsOf(trace, "analytics").size(), 3u);
}

TEST_F(AnalyticsFile, ALaterRunAppendsToWhatEarlierRunsSent) {
    TempDir dir;
    {
        // Closing the scope destroys the engine and its service, which stands for the end of one
        // run; the next opens the same file and must add to it, not empty it.
        Engine engine;
        engine.addSystem<Analytics>(dir.path()).designEvent("first run");
    }
    {
        Engine engine;
        engine.addSystem<Analytics>(dir.path()).designEvent("second run");
    }
    const V lines = fileLines(dir.path() / Analytics::kFileName);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(lines[0]).at("event"), "first_run");
    EXPECT_EQ(nlohmann::json::parse(lines[1]).at("event"), "second_run");
}

TEST_F(AnalyticsFile, AFileThatCannotBeWrittenIsLoggedOnceAndEventsStillGoOut) {
    struct Case {
        const char* what;
        // Sets up the obstacle inside the given folder and returns the directory to hand to the
        // service.
        std::function<fs::path(const fs::path&)> saveDir;  // given a fresh temporary directory
    };
    const std::vector<Case> cases = {
        {"save directory is a file",
         [](const fs::path& tmp) {
             // The temporary stream closes at the end of this statement, so the file is complete
             // before the service meets it.
             std::ofstream(tmp / "plain") << "x";
             return tmp / "plain";
         }},
        {"event file is a directory",
         [](const fs::path& tmp) {
             fs::create_directories(tmp / "save" / Analytics::kFileName);
             return tmp / "save";
         }},
        {"disk full while writing",
         [](const fs::path& tmp) {
             fs::create_directories(tmp / "save");
             // On Linux this device can be opened for writing but fails each write for lack of
             // space. The fault thus shows at the first write, where the other two cases fail
             // before that.
             fs::create_symlink("/dev/full", tmp / "save" / Analytics::kFileName);
             return tmp / "save";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // A trace for this case alone, declared inside the loop, so the counts below start from
        // nothing each time.
        Trace local{"", true};
        Engine engine;
        Analytics& a = engine.addSystem<Analytics>(c.saveDir(dir.path()));
        // Three sends, so that a complaint per event would be counted as three and not pass for
        // one.
        for (int i = 0; i < 3; ++i) a.designEvent("Showing LevelSelection Screen");
        engine.frame(1.0 / 60);

        // Holds for the full disk as well, where opening succeeded: a failed write ends writing
        // for good.
        EXPECT_FALSE(a.writing());
        EXPECT_EQ(recordsOf(local, "analytics"), V(3, "Showing_LevelSelection_Screen"));
        int complaints = 0;
        for (const std::string& line : recordsOf(local, "log")) {
            // The log also has a line per send, beginning "Analytics: " with a capital; the
            // lower-case prefix picks out just the complaints.
            if (line.starts_with("analytics: cannot write")) {
                ++complaints;
                EXPECT_NE(line.find(Analytics::kFileName), std::string::npos) << "names the file: " << line;
            }
        }
        EXPECT_EQ(complaints, 1);
    }
}

TEST_F(AnalyticsFile, WithoutASaveDirectoryNothingIsWritten) {
    Engine engine;
    Analytics& a = engine.addSystem<Analytics>(fs::path());
    EXPECT_FALSE(a.writing());
    EXPECT_EQ(a.levelFailed("Survival_Mode_", "Level"), "level_failed_Survival_Mode__Level");
    // An empty path means that no file is wanted, which is not an error. The log therefore holds
    // the line for the send and no complaint about writing.
    EXPECT_EQ(recordsOf(trace, "log"), V{"Analytics: level_failed_Survival_Mode__Level"});
}

}  // namespace
