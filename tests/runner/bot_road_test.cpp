// The menu road: what the bot counts as pressable on a small interface, the plan's words, and on the
// shipped content a locked entry reported as such, and a recorded road run replayed with equal hashes.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/bot/journal.h"
#include "app/bot/road.h"
#include "app/program.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;
using namespace cf;
using namespace cf::bot;

namespace {

struct Interface : ::testing::Test {
    Engine engine;

    Entity& canvas(const std::string& name) {
        Entity& c = engine.createEntity(name);
        c.add<Canvas>();
        return c;
    }
    Entity& element(Entity& parent, const std::string& name, glm::vec2 pos, glm::vec2 size, bool button,
                    bool picture) {
        Entity& e = engine.createEntity(name, &parent);
        auto& t = e.add<UITransform>();
        t.anchoredPosition = pos;
        t.size = size;
        if (button) e.add<Button>();
        if (picture) e.add<Image>();
        return e;
    }
};

TEST_F(Interface, OnlyWhatAPressAtItsCentreWouldReachIsPressable) {
    Entity& menu = canvas("Canvas");
    Entity& play = element(menu, "Play", {0, 0}, {200, 60}, true, true);
    element(play, "Icon", {0, 0}, {40, 40}, false, true);    // a picture inside a button presses it
    element(menu, "Far", {2000, 0}, {100, 50}, true, true);  // laid out off the screen
    element(menu, "Covered", {300, 0}, {100, 50}, true, true);
    element(menu, "Panel", {300, 0}, {300, 200}, false, true);  // drawn after, over it
    Entity& greyed = element(menu, "Greyed", {-300, 0}, {100, 50}, true, true);
    greyed.get<Button>()->interactable = false;
    // A second canvas later in the tree covers the whole first one with its picture.
    Entity& store = canvas("Store");
    store.add<Image>();
    element(store, "Close", {0, -200}, {100, 50}, true, true);
    store.setActive(false);
    engine.spawn(menu);
    engine.spawn(store);

    {
        const Screen s(engine);
        EXPECT_NE(s.pressable("Canvas/Play"), nullptr);
        EXPECT_EQ(s.pressable("lay"), nullptr);  // a suffix matches whole names only
        EXPECT_EQ(s.pressable("Far"), nullptr);
        EXPECT_EQ(s.pressable("Covered"), nullptr);
        EXPECT_EQ(s.pressable("Greyed"), nullptr);
        EXPECT_TRUE(s.shows("Covered"));
        EXPECT_EQ(s.pressablePaths(), std::vector<std::string>{"/Canvas/Play"});
    }
    store.setActive(true);
    {
        const Screen s(engine);
        EXPECT_EQ(s.pressable("Canvas/Play"), nullptr);
        EXPECT_NE(s.pressable("Store/Close"), nullptr);
        EXPECT_FALSE(s.shows("Missing"));
    }
}

TEST(RoadPlan, ReadsModesAndRangesAndRefusesTheRest) {
    std::vector<PlanEntry> plan;
    std::string error;
    ASSERT_TRUE(parsePlan("level 1-3, mission 2,survival 4", plan, error)) << error;
    ASSERT_EQ(plan.size(), 5u);
    EXPECT_EQ(plan[2].mode + std::to_string(plan[2].number), "level3");
    EXPECT_EQ(plan[3].mode + std::to_string(plan[3].number), "mission2");
    EXPECT_EQ(plan[4].mode + std::to_string(plan[4].number), "survival4");
    for (const char* bad : {"", "level", "level 0", "level 3-1", "level 1-", "boss 1", "survival 1-3",
                            "level 1,", "mission 2x", "level 1001"}) {
        EXPECT_FALSE(parsePlan(bad, plan, error)) << bad;
        EXPECT_NE(error.find("expected"), std::string::npos) << bad;
    }
    // A list that would expand past any playtest (a 112 KB list once came to 8 million entries) is
    // refused whole, saying the bound; so is one past the length a person types.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "level 1-1000, ";
    many += "level 1";
    EXPECT_FALSE(parsePlan(many, plan, error));
    EXPECT_EQ(error, "the list comes to more than 1000 entries; a plan holds at most 1000");
    EXPECT_TRUE(plan.empty());
    EXPECT_FALSE(parsePlan(std::string(5000, ' ') + "level 1", plan, error));
    EXPECT_EQ(error, "the list is 5007 characters long; a plan holds at most 4096");
    EXPECT_TRUE(parsePlan("level 1-1000", plan, error)) << error;
    EXPECT_EQ(plan.size(), 1000u);
}

// ---- on the shipped content
// -------------------------------------------------------------------------------------------

using test_support::ProgramRun;
constexpr auto program = test_support::runShippedHeadless;

struct ShippedRoad : test_support::ScratchFolder {
    std::string save(const std::string& name) const { return file(name); }
};

TEST_F(ShippedRoad, AnEntryLockedOnAFreshSaveIsReportedAndTheRunGoesOn) {
    const ProgramRun r =
        program({"--bot", "--road", "--plan", "level 3, survival 1, level 1", "--save-dir", save("a")});
    EXPECT_EQ(r.status, 1) << r.out;  // not every entry was cleared
    EXPECT_NE(r.out.find("\"number\": 3, \"outcome\": \"locked\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("LevelPanel/Content/Level3 shows its lock; open: [1]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"mode\": \"survival\", \"number\": 1, \"outcome\": \"locked\""), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Survival shows its lock"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"number\": 1, \"outcome\": \"complete\""), std::string::npos) << r.out;
}

TEST_F(ShippedRoad, AnEntryCutShortByItsBudgetGoesHomeThroughThePauseDialog) {
    const ProgramRun r = program(
        {"--bot", "--road", "--plan", "level 1, mission 1", "--budget", "3", "--save-dir", save("a")});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("\"mode\": \"level\", \"number\": 1, \"outcome\": \"timeout\""), std::string::npos)
        << r.out;
    // Not stuck on the way: the mission was reached and played until its own budget ran out.
    EXPECT_NE(r.out.find("\"mode\": \"mission\", \"number\": 1, \"outcome\": \"timeout\""), std::string::npos)
        << r.out;
}

TEST_F(ShippedRoad, ARecordedRoadRunTakesNoJumpAndReplaysWithEqualHashes) {
    const std::string journal = save("road.jnl");
    const ProgramRun rec = program(
        {"--bot", "--road", "--plan", "level 1-2, mission 1", "--save-dir", save("a"), "--record", journal});
    ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
    // The two levels' coins pay for the free first weapon and, through the weapon selection's store
    // button, the cheapest boost; the dearer ones were refused and nothing was taken for them.
    EXPECT_NE(rec.out.find("\"coins_before\": 320, \"coins_after\": 170, \"stuck_at\": null, \"saw\": \"\", "
                           "\"road_seconds\""),
              std::string::npos)
        << rec.out;
    EXPECT_NE(rec.out.find("\"bought\": [\"weapon 突击步枪 M4\", \"boost Damage2x\"]"), std::string::npos)
        << rec.out;
    Journal j;
    std::string error;
    ASSERT_TRUE(readJournal(journal, j, error)) << error;
    // The one start is the program's own, at the splash; everything after it is presses.
    std::vector<std::string> starts;
    size_t clicks = 0;
    for (const JournalEvent& e : j.events) {
        if (e.op == 'j') starts.push_back(e.name);
        clicks += e.op == 'c';
    }
    EXPECT_EQ(starts, std::vector<std::string>{"scene 0"});
    EXPECT_GE(clicks, 10u);

    const ProgramRun rep = program({"--replay", journal, "--save-dir", save("b")});
    EXPECT_EQ(rep.status, 0) << rep.out << rep.err;
    EXPECT_NE(rep.out.find("replay matched"), std::string::npos) << rep.out;
}

}  // namespace
