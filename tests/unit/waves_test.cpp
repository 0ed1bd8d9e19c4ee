// The countdown timer's colours and odd start values, and the survival controller's arena draw, player
// placement and wave counting, on small scenes built in code where a scene file would only add noise.
// The flows themselves (ten survival waves, the three-wave level, the timer's displays) are scenarios.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/AI.h"
#include "framework/CharacterDamage.h"
#include "level/Gameplay_Script_Handler.h"
#include "level/Survival_Script_Handler.h"
#include "level/TimeScript.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/trace.h"
#include "platform/ui.h"

using namespace cf;

namespace {

constexpr double kDt = 1.0 / 60.0;
constexpr Color kSceneColour{0, 1, 0, 1};
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};

struct Options {
    bool controller = true;  // a gameplay controller exists before the timer
    bool survival = true;    // the controller's survival flag
    bool survivalController = true;
    int startPoints = 6;
    int groups = 2;  // wave groups of each arena, one enemy each
    float timerStart = 3;
    bool controllerLast = false;  // the gameplay controller comes after the survival one in scene order
};

struct WavesRig {
    Trace trace{"", true};
    Engine engine;
    Entity* player = nullptr;
    Entity* rig = nullptr;
    Entity* timer = nullptr;
    TimeScript* time = nullptr;
    Text* label = nullptr;
    Entity* hut = nullptr;
    Entity* city = nullptr;
    std::vector<Entity*> points;
    Survival_Script_Handler* ssh = nullptr;

    explicit WavesRig(const Options& o, uint64_t seed = 1) {
        setLogToStderr(false);
        engine.seedRandom(seed);
        std::vector<Entity*> roots;

        Entity* controller = nullptr;
        if (o.controller) {
            controller = &engine.createEntity("Controller");
            controller->add<Gameplay_Script_Handler>().isInSurvivalMode = o.survival;
        }

        rig = &engine.createEntity("PlayerRig");
        rig->setActive(false);
        player = &engine.createEntity("Player", rig);
        player->setPosition({100, 0, 100});
        roots.push_back(rig);

        Entity& canvas = engine.createEntity("Canvas");
        Entity& panel = engine.createEntity("Panel", &canvas);
        label = &engine.createEntity("Text", &panel).add<Text>();
        label->color = kSceneColour;
        roots.push_back(&canvas);

        timer = &engine.createEntity("Timer");
        timer->setActive(false);
        time = &timer->add<TimeScript>();
        time->TimerText = label;
        time->TimerVal = o.timerStart;
        roots.push_back(timer);

        Entity& arenas = engine.createEntity("Arenas");
        hut = &engine.createEntity("Hut", &arenas);
        city = &engine.createEntity("City", &arenas);
        for (Entity* arena : {hut, city}) {
            for (int g = 0; g < o.groups; ++g) {
                Entity& group = engine.createEntity("Wave" + std::to_string(g), arena);
                group.setActive(false);
                Entity& enemy = engine.createEntity("Soldier", &group);
                enemy.add<CharacterDamage>().hitPoints = 100;
            }
        }
        for (int i = 0; i < o.startPoints; ++i) {
            Entity& p = engine.createEntity("Start" + std::to_string(i), &arenas);
            p.setPosition({float(i), 0, float(-i)});
            p.setEulerAngles({0, 30.0f * float(i), 0});
            points.push_back(&p);
        }
        roots.push_back(&arenas);

        if (o.survivalController) {
            Entity& s = engine.createEntity("Survival");
            ssh = &s.add<Survival_Script_Handler>();
            for (Entity* p : points) ssh->randomPlayerSpawningArea.push_back(p);
            ssh->fpsPlayer = player;
            ssh->enemies_InHut_Parent = hut;
            ssh->enemies_InCity_Parent = city;
            ssh->timerScript = timer;
            roots.push_back(&s);
        }

        if (controller && !o.controllerLast) engine.spawn(*controller);
        for (Entity* r : roots) engine.spawn(*r);
        if (controller && o.controllerLast) engine.spawn(*controller);
    }
    ~WavesRig() {
        Gameplay_Script_Handler::gsh.reset();
        Survival_Script_Handler::ssh.reset();
        setLogToStderr(true);
    }

    void run(double seconds) {
        for (long i = std::lround(seconds / kDt); i > 0; --i) engine.frame(kDt);
    }
    int logsContaining(const std::string& part) const {
        return int(std::count_if(trace.records().begin(), trace.records().end(), [&](const TraceRecord& r) {
            return r.kind == "log" && r.name.find(part) != std::string::npos;
        }));
    }
    CharacterDamage* enemy(Entity* arena, int group) const {
        return arena->child(size_t(group))->child(0)->get<CharacterDamage>();
    }
};

bool near(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(a - b) < 1e-4f;
}

}  // namespace

// ---- the arena draw and the player's placement ------------------------------------------------------------

TEST(SurvivalStart, FiveStartPointsAlwaysGiveTheHutAndSixCanGiveTheCity) {
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        Options o;
        o.startPoints = 5;
        WavesRig r(o, seed);
        EXPECT_TRUE(r.ssh->hutEnemies) << "seed " << seed;
        EXPECT_FALSE(r.ssh->destroyedCity);
        EXPECT_EQ(r.ssh->enemies_InHut.size(), 2u);
        EXPECT_TRUE(r.ssh->enemies_InCity.empty());
    }
    int cities = 0;
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        WavesRig r(Options{}, seed);
        // The player stands on one of the points, looking its way, in the arena that point belongs to.
        auto at = std::find_if(r.points.begin(), r.points.end(),
                               [&](Entity* p) { return near(p->position(), r.player->position()); });
        ASSERT_NE(at, r.points.end()) << "seed " << seed;
        EXPECT_TRUE(near((*at)->forward(), r.player->forward()));
        const bool cityPoint = at - r.points.begin() >= 5;
        EXPECT_EQ(r.ssh->destroyedCity, cityPoint);
        EXPECT_EQ(r.ssh->hutEnemies, !cityPoint);
        EXPECT_EQ((cityPoint ? r.ssh->enemies_InCity : r.ssh->enemies_InHut).size(), 2u);
        EXPECT_TRUE(r.rig->activeSelf());
        EXPECT_TRUE(r.timer->activeSelf()) << "the first warm-up begins at once";
        cities += cityPoint;
    }
    EXPECT_GT(cities, 0);
}

TEST(SurvivalStart, NoStartPointsLeaveThePlayerWhereHeIsInTheHut) {
    Options o;
    o.startPoints = 0;
    WavesRig r(o);
    EXPECT_TRUE(near(r.player->position(), {100, 0, 100}));
    EXPECT_TRUE(r.ssh->hutEnemies);
    EXPECT_EQ(r.ssh->enemies_InHut.size(), 2u);
    EXPECT_TRUE(r.rig->activeSelf());
    EXPECT_EQ(r.logsContaining("no start points"), 1);
    r.run(3.6);
    EXPECT_TRUE(r.ssh->waveRunning()) << "the waves run as usual";
}

// ---- wave counting
// ------------------------------------------------------------------------------------------

TEST(SurvivalWaves, ExtraDeathsAfterTheLastOneEndTheWaveOnce) {
    Options o;
    o.startPoints = 5;
    WavesRig r(o);
    r.run(3.6);
    ASSERT_TRUE(r.ssh->waveRunning());
    ASSERT_EQ(r.ssh->totalEnemiesToKill, 1);
    // Two deaths in one frame at a count of 1: the wave ends at the first, the second belongs to none.
    r.ssh->waveChecker();
    r.ssh->waveChecker();
    EXPECT_EQ(r.ssh->currentWave, 1);
    EXPECT_FALSE(r.ssh->waveRunning());
    EXPECT_TRUE(r.timer->activeSelf());
    // A count passed below 0 by a wave's own deaths still ends it.
    r.run(3.6);
    ASSERT_TRUE(r.ssh->waveRunning());
    r.ssh->totalEnemiesToKill = 0;
    r.ssh->waveChecker();
    EXPECT_EQ(r.ssh->currentWave, 2);
    // A second start while a wave runs would count one wave twice.
    r.run(3.6);
    ASSERT_TRUE(r.ssh->waveRunning());
    r.ssh->spawnEnemies();
    EXPECT_EQ(r.logsContaining("is still running"), 1);
    EXPECT_EQ(r.ssh->currentWave, 2);
}

TEST(SurvivalWaves, TheControllerBindsEachEnemyOnceAndRestoresItForTheNextCycle) {
    Options o;
    o.startPoints = 5;
    WavesRig r(o);
    r.run(3.6);
    CharacterDamage* first = r.enemy(r.hut, 0);
    ASSERT_EQ(first->onDie.list.size(), 1u);
    first->Die();
    EXPECT_EQ(r.ssh->currentWave, 1);
    r.run(3.6);
    r.enemy(r.hut, 1)->Die();
    EXPECT_EQ(r.ssh->currentWave, 2);
    // The group's next turn, after the cycle: the enemy stands again and is bound no second time.
    r.run(3.6);
    ASSERT_TRUE(r.ssh->waveRunning());
    EXPECT_FALSE(first->dead());
    EXPECT_EQ(first->hitPoints, 100);
    EXPECT_EQ(first->onDie.list.size(), 1u);
    EXPECT_EQ(r.ssh->totalEnemiesToKill, 1);
    EXPECT_EQ(r.logsContaining("wave 2 starts the cycle again"), 1);
    first->Die();
    EXPECT_EQ(r.ssh->currentWave, 3);
}

TEST(SurvivalWaves, AnArenaWithoutGroupsNeverStalls) {
    Options none;
    none.groups = 0;
    none.startPoints = 5;
    WavesRig empty(none);
    empty.run(3.6);
    EXPECT_EQ(empty.ssh->currentWave, 1);
    EXPECT_EQ(empty.logsContaining("the arena has no wave groups"), 1);
    EXPECT_TRUE(empty.timer->activeSelf());
    empty.run(3.6);
    EXPECT_EQ(empty.ssh->currentWave, 2);
}

// ---- the timer ------------------------------------------------------------------------------------------

TEST(Countdown, TheLabelTurnsRedBelowFifteenAndWhiteOnDisabling) {
    for (bool mm_ss : {false, true}) {
        const auto shown = [&](const char* plain, const char* clock) {
            return std::string(mm_ss ? clock : plain);
        };
        Options o;
        o.survival = false;
        o.survivalController = false;
        o.timerStart = 16;
        WavesRig r(o);
        r.time->mm_ss = mm_ss;
        r.timer->setActive(true);
        EXPECT_EQ(r.label->text, "16") << "both displays start with the bare number";
        r.run(1.02);
        EXPECT_EQ(r.label->text, shown("15", "倒计时  00:15"));
        EXPECT_EQ(r.label->color, kSceneColour) << "until the first tick below 15 the scene's colour stays";
        r.run(1.0);
        EXPECT_EQ(r.label->text, shown("14", "倒计时  00:14"));
        EXPECT_EQ(r.label->color, kRed);
        r.timer->setActive(false);
        EXPECT_EQ(r.label->color, kWhite);
        EXPECT_EQ(r.time->TimerVal, 16);
        EXPECT_EQ(r.label->text, shown("14", "倒计时  00:14")) << "disabling leaves the text";
        r.timer->setActive(true);
        EXPECT_EQ(r.label->text, "16");
        r.run(1.02);
        EXPECT_EQ(r.label->text, shown("15", "倒计时  00:15"));
        EXPECT_EQ(r.label->color, kWhite) << "after a disabling the label starts white";
    }
}

TEST(Countdown, TenSecondsTurnRedAtTheFirstTick) {
    Options plain;
    plain.survival = false;
    plain.survivalController = false;
    plain.timerStart = 10;
    WavesRig t(plain);
    t.timer->setActive(true);
    t.run(1.02);
    EXPECT_EQ(t.label->text, "9");
    EXPECT_EQ(t.label->color, kRed);
}

TEST(Countdown, StartValuesThatAreNotWholeSecondsEndAtZeroNeverBelow) {
    struct Case {
        float start;
        std::vector<std::string> texts;  // the label on enabling and after each of the next ticks
        int badStartLogs;
    };
    const Case cases[] = {
        {2.5f, {"2.5", "1.5", "0.5", "0", "0", "0"}, 0},
        {-3.0f, {"0", "0", "0"}, 1},
        {NAN, {"0", "0"}, 1},
    };
    for (const Case& c : cases) {
        Options o;
        o.survival = false;
        o.survivalController = false;
        o.timerStart = c.start;
        WavesRig r(o);
        r.timer->setActive(true);
        for (size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(r.label->text, c.texts[i]) << "start " << c.start << ", tick " << i;
            EXPECT_GE(r.time->TimerVal, 0);
            r.run(1.0);
        }
        EXPECT_TRUE(r.time->Stop);
        EXPECT_EQ(r.logsContaining("is not a number of seconds"), c.badStartLogs) << "start " << c.start;
    }
}

TEST(Countdown, SurvivalZeroWatchFiresOnceAndOnlyWithAController) {
    // A start value of 0 is frozen at once and the wave starts at the watch's first look, 0.5 s on.
    {
        Options zero;
        zero.startPoints = 5;
        zero.timerStart = 0;
        WavesRig r(zero);
        r.run(0.45);
        EXPECT_FALSE(r.ssh->waveRunning());
        r.run(0.1);
        EXPECT_TRUE(r.ssh->waveRunning());
        EXPECT_FALSE(r.timer->activeSelf());
        EXPECT_EQ(r.time->TimerVal, 0);
    }

    // Without a survival controller zero is said once and nothing repeats.
    Options alone;
    alone.survivalController = false;
    alone.timerStart = 1;
    WavesRig a(alone);
    a.timer->setActive(true);
    a.run(4);
    EXPECT_EQ(a.logsContaining("without a survival controller"), 1);
    EXPECT_EQ(a.time->TimerVal, 0);
}

TEST(Countdown, EnabledBeforeTheControllerExists) {
    // The controller later in scene order: the first frame starts the countdown with its zero watch.
    {
        Options later;
        later.startPoints = 5;
        later.controllerLast = true;
        WavesRig r(later);
        EXPECT_EQ(r.label->text, "") << "nothing starts before the first frame";
        r.run(3.6);
        EXPECT_TRUE(r.ssh->waveRunning());
    }
    {
        // No controller at all: it counts down, and zero starts no wave.
        Options none;
        none.controller = false;
        none.startPoints = 5;
        WavesRig n(none);
        n.run(1.05);
        EXPECT_EQ(n.label->text, "2");
        n.run(4);
        EXPECT_EQ(n.time->TimerVal, 0);
        EXPECT_FALSE(n.ssh->waveRunning());
        EXPECT_EQ(n.ssh->currentWave, 0);
    }
    // Disabled before it ever ran: the start value kept from creation comes back, not 0.
    Options quick;
    quick.controller = false;
    quick.startPoints = 5;
    quick.timerStart = 7;
    WavesRig q(quick);
    q.timer->setActive(false);
    EXPECT_EQ(q.time->TimerVal, 7);
    q.timer->setActive(true);
    q.run(1.05);
    EXPECT_EQ(q.label->text, "6");
}
