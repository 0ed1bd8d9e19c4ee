// The playtest bot's aiming and navigation on small rooms, and record and replay on the shipped content:
// a recorded bot run replays with equal hashes, and a changed input stops the replay where it acts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/bot/bot.h"
#include "app/bot/journal.h"
#include "app/program.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "tests/support/nav_ground.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;
using namespace cf;
using namespace cf::bot;

namespace {

TEST(BotAim, LooksTowardTargetsAndTurnsNoFasterThanItsBound) {
    struct Case {
        glm::vec3 target;
        float yaw, pitch;
    };
    for (const Case& c : {Case{{0, 0, 10}, 0, 0}, Case{{10, 0, 0}, 90, 0}, Case{{0, 0, -10}, 180, 0},
                          Case{{-10, 0, 0}, -90, 0}, Case{{0, 10, 10}, 0, -45}, Case{{0, -10, 10}, 0, 45}}) {
        const Look l = lookToward({0, 0, 0}, c.target);
        EXPECT_NEAR(wrapDegrees(l.yaw - c.yaw), 0, 1e-3) << c.target.x << "," << c.target.z;
        EXPECT_NEAR(l.pitch, c.pitch, 1e-3);
    }
    // The short way round, bounded on each axis, and exact once within the bound.
    const Look t = boundedTurn({170, 0}, {-170, 30}, 6);
    EXPECT_FLOAT_EQ(t.yaw, 6);
    EXPECT_FLOAT_EQ(t.pitch, 6);
    const Look small = boundedTurn({10, 2}, {12, 1}, 6);
    EXPECT_FLOAT_EQ(small.yaw, 2);
    EXPECT_FLOAT_EQ(small.pitch, -1);
}

struct Room : ::testing::Test {
    Engine engine;
    PhysicsWorld& world = engine.addSystem<PhysicsWorld>();

    void wall(const std::string& name, glm::vec3 centre, glm::vec3 size) {
        Entity& e = engine.createEntity(name);
        e.setLocalPosition(centre);
        e.add<BoxCollider>().size = size;
        engine.spawn(e);
    }
    static bool inside(glm::vec3 p, glm::vec3 centre, glm::vec3 size) {
        return std::abs(p.x - centre.x) < size.x / 2 && std::abs(p.z - centre.z) < size.z / 2;
    }
};

TEST_F(Room, AWallBetweenTheBotAndItsGoalIsWalkedAround) {
    // A wall 12 m wide across the straight line from (0, 0, -6) to (0, 0, 6).
    const glm::vec3 c{0, 1, 0}, size{12, 2, 1};
    wall("Wall", c, size);
    engine.frame(0.02);
    navGround(engine, 15);
    Ways grid;
    EXPECT_FALSE(grid.walkable({0, 0, 0}));
    EXPECT_TRUE(grid.walkable({0, 0, -6}));
    const std::vector<glm::vec3> path = grid.path({0, 0, -6}, {0, 0, 6});
    ASSERT_GE(path.size(), 2u);
    EXPECT_LT(glm::length(path.back() - glm::vec3(0, 0, 6)), 1.0f);
    float length = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        // Every step stays clear of the wall by the body's radius, and goes round one of its ends.
        EXPECT_FALSE(inside(path[i], c, size + glm::vec3(0.8f, 0, 0.8f))) << i;
        length += glm::length(path[i] - (i ? path[i - 1] : glm::vec3(0, 0, -6)));
    }
    // Round an end of the wall with a body's clearance: twice the slant past it, and more than straight on.
    EXPECT_GT(length, 17.5f);
}

TEST_F(Room, AGoalWalledInOnEverySideHasNoWay) {
    wall("N", {0, 1, 3}, {7, 2, 1});
    wall("S", {0, 1, -3}, {7, 2, 1});
    wall("E", {3, 1, 0}, {1, 2, 7});
    wall("W", {-3, 1, 0}, {1, 2, 7});
    engine.frame(0.02);
    navGround(engine, 15);
    Ways grid;
    EXPECT_TRUE(grid.path({10, 0, 10}, {0, 0, 0}).empty());
    EXPECT_FALSE(grid.path({10, 0, 10}, {-10, 0, -10}).empty());
}

TEST_F(Room, AnEnemyBehindCoverIsNotSeenUntilHeStepsOut) {
    // The viewer's own body round the eye, a sandbag wall 10 m ahead, the enemy 5 m behind it.
    Entity& self = engine.createEntity("Self");
    self.add<CapsuleCollider>();
    engine.spawn(self);
    wall("Cover", {0, 1, 10}, {4, 2, 0.5f});
    Entity& enemy = engine.createEntity("Enemy");
    enemy.setLocalPosition({0, 0, 15});
    Entity& torso = engine.createEntity("Torso", &enemy);
    torso.setLocalPosition({0, 1.2f, 0});
    torso.add<BoxCollider>().size = {0.6f, 0.8f, 0.4f};
    engine.spawn(enemy);
    engine.frame(0.02);
    const glm::vec3 eye{0, 1.2f, 0};
    EXPECT_FALSE(inSight(world, eye, enemy.position() + glm::vec3(0, 1.2f, 0), enemy, &self));
    // Stepping aside, past the cover's end, he is in plain view; another's body in between hides him.
    enemy.setLocalPosition({4, 0, 15});
    engine.frame(0.02);
    EXPECT_TRUE(inSight(world, eye, enemy.position() + glm::vec3(0, 1.2f, 0), enemy, &self));
    wall("Bystander", {2.4f, 1, 9}, {0.6f, 2, 0.6f});
    engine.frame(0.02);
    EXPECT_FALSE(inSight(world, eye, enemy.position() + glm::vec3(0, 1.2f, 0), enemy, &self));
    // At arm's length he is seen past the eye's own collider, and also when the eye is inside his body;
    // a crate between the two still hides him.
    enemy.setLocalPosition({0, 0, 1});
    engine.frame(0.02);
    EXPECT_TRUE(inSight(world, eye, enemy.position() + glm::vec3(0, 1.2f, 0), enemy, &self));
    enemy.setLocalPosition({0, 0, 0.1f});
    engine.frame(0.02);
    EXPECT_TRUE(inSight(world, eye, enemy.position() + glm::vec3(0, 1.2f, 0), enemy, &self));
    enemy.setLocalPosition({-6, 0, 1.8f});
    wall("Crate", {-6, 1, 0.9f}, {1, 2, 0.4f});
    engine.frame(0.02);
    EXPECT_FALSE(inSight(world, {-6, 1.2f, 0}, enemy.position() + glm::vec3(0, 1.2f, 0), enemy, &self));
}

// ---- record and replay on the shipped content
// -------------------------------------------------------------------

using test_support::ProgramRun;
constexpr auto program = test_support::runShippedHeadless;

struct Replay : test_support::ScratchFolder {
    std::string save(const std::string& name) const { return file(name); }
};

TEST_F(Replay, ABotRunOfTwoLevelsReplaysWithEqualHashes) {
    const std::string journal = save("two.jnl");
    const ProgramRun rec =
        program({"--bot", "--level", "4", "--to", "5", "--save-dir", save("a"), "--record", journal});
    ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
    EXPECT_NE(rec.out.find("\"number\": 4, \"outcome\": \"complete\""), std::string::npos) << rec.out;
    EXPECT_NE(rec.out.find("\"number\": 5, \"outcome\": \"complete\""), std::string::npos) << rec.out;
    Journal j;
    std::string error;
    ASSERT_TRUE(readJournal(journal, j, error)) << error;
    size_t hashes = 0, clicks = 0;
    for (const JournalEvent& e : j.events) hashes += e.op == '=', clicks += e.op == 'c';
    EXPECT_GT(hashes, j.endFrame / 60);  // every 60 frames and at the scene loads
    EXPECT_GE(clicks, 3u);               // two objectives and the next button at least

    const ProgramRun rep = program({"--replay", journal, "--save-dir", save("b")});
    EXPECT_EQ(rep.status, 0) << rep.out << rep.err;
    EXPECT_NE(rep.out.find("replay matched"), std::string::npos) << rep.out;

    // The same save folder again starts from another saved store: the replay says so at frame 0.
    const ProgramRun again = program({"--replay", journal, "--save-dir", save("a")});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.out.find("replay differs at frame 0: saved store"), std::string::npos) << again.out;
}

TEST_F(Replay, AChangedInputStopsTheReplayAtTheFrameItActsOn) {
    const std::string journal = save("one.jnl");
    const ProgramRun rec =
        program({"--bot", "--level", "2", "--save-dir", save("a"), "--record", journal, "--hash-every", "1"});
    ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
    // Turn the first look of the fight the other way.
    std::ifstream in(journal);
    std::stringstream changed;
    uint64_t frame = 0;
    const std::regex look(R"(^(\d+) a "Mouse X" (\S+)$)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!frame && std::regex_match(line, m, look) && m[2] != "0x0p+0" && m[2] != "-0x0p+0") {
            frame = std::stoull(m[1]);
            line = m[1].str() + " a \"Mouse X\" 0x1.8p+1";
        }
        changed << line << '\n';
    }
    ASSERT_GT(frame, 0u);
    std::ofstream(save("changed.jnl")) << changed.str();
    const ProgramRun rep = program({"--replay", save("changed.jnl"), "--save-dir", save("b")});
    EXPECT_EQ(rep.status, 1) << rep.out;
    // The input reaches the game in that frame; the hash at the start of the next one differs.
    EXPECT_NE(rep.out.find("replay differs at frame " + std::to_string(frame + 1) + ": transforms"),
              std::string::npos)
        << rep.out;
}

// A recording cut off by a crash (no end line, its last line half written) is the one a player most wants
// to send: it replays to its last whole frame and says where it ends.
TEST_F(Replay, ARecordingCutOffMidFrameReplaysToItsLastWholeFrame) {
    const std::string journal = save("cut.jnl");
    const ProgramRun rec = program(
        {"--bot", "--level", "1", "--save-dir", save("a"), "--record", journal, "--hash-every", "10"});
    ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
    std::string text;
    {
        std::ifstream in(journal);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Cut inside a hash line past the middle: what comes before is whole.
    const size_t hash = text.find(" = ", text.size() * 2 / 3);
    ASSERT_NE(hash, std::string::npos);
    const size_t lineStart = text.rfind('\n', hash) + 1;
    const uint64_t cutFrame = std::stoull(text.substr(lineStart, hash - lineStart));
    std::ofstream(journal, std::ios::trunc) << text.substr(0, hash + 10);

    const ProgramRun rep = program({"--replay", journal, "--save-dir", save("b")});
    EXPECT_EQ(rep.status, 0) << rep.out << rep.err;
    std::smatch to;
    ASSERT_TRUE(
        std::regex_search(rep.out, to, std::regex("cut off\\): it replays to frame ([0-9]+), its last")))
        << rep.out;
    EXPECT_LE(std::stoull(to[1]), cutFrame);  // the cut line's frame at the latest
    EXPECT_GT(std::stoull(to[1]), cutFrame - 10);
    EXPECT_NE(rep.out.find("replay matched: "), std::string::npos) << rep.out;
    EXPECT_NE(rep.out.find("(to its last whole frame: the recording was cut off)"), std::string::npos)
        << rep.out;
}

// What sits where a recording belongs may be no file: a pipe is not waited on, a device not read, a line
// longer than any recording writes refused at its bound.
TEST_F(Replay, APipeADeviceOrAnEndlessLineIsRefusedWithoutReadingOn) {
    ASSERT_EQ(::mkfifo(save("fifo.jnl").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", save("zero.jnl"));
    std::ofstream(save("long.jnl")) << "cinderfront-journal 1\n0 c " << std::string(200000, 'x')
                                    << "\n9 end\n";
    const std::pair<std::string, std::string> cases[] = {
        {save("fifo.jnl"), "is not a regular file"},
        {save("zero.jnl"), "is not a regular file"},
        {save("long.jnl"), ":2: a line longer than 65536 bytes"}};
    for (const auto& [file, said] : cases) {
        const ProgramRun r = program({"--replay", file, "--save-dir", save("b")});
        EXPECT_EQ(r.status, 2) << file;
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    }
}

TEST_F(Replay, AJournalThatIsCutOffOrMalformedIsRefused) {
    struct Case {
        std::string text, message;
    };
    for (const Case& c : {Case{"cinderfront-journal 1\nseed 1\n", "no end line"},
                          Case{"cinderfront-journal 1\n5 q x\n9 end\n", ":2: unknown or malformed event"},
                          Case{"cinderfront-journal 1\n5 p Fire\n3 end\n", ":3: frames go backwards"},
                          Case{"cinderfront-journal 1\n0 j \"moon 3\"\n9 end\n", ":2: expected a start"},
                          Case{"something else\n", ":1: expected \"cinderfront-journal 1\""}}) {
        std::ofstream(save("bad.jnl")) << c.text;
        const ProgramRun r = program({"--replay", save("bad.jnl"), "--save-dir", save("b")});
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
