// The level handler's start: owned slots from the unlock keys, the rig and spawn, the chosen weapon and its
// reserve, grenades, the rules by level number, and the two loops that keep the saved counts current.
// Driven on a rig built in code where only the level handler runs: the controller stays inactive (its
// fields are set by hand and published in gsh), and the framework components are disabled, so what these
// tests see is the handler's own work.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/MyGameConstants.h"
#include "core/WeaponIds.h"
#include "framework/FPSPlayer.h"
#include "framework/WeaponBehavior.h"
#include "level/Gameplay_Script_Handler.h"
#include "level/Level_EventHandler.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/trace.h"
#include "platform/ui.h"
#include "weapons/PlayerWeapons.h"

using namespace cf;

namespace {

constexpr double kDt = 1.0 / 60.0;
constexpr int kAuthoredAmmo = 7;  // what an unchosen weapon carries in the rig, so a write shows
constexpr int kSlots = 12;        // the game's layout: 0..10 weapons, 8 grenades, 11 the bomb

enum class Mode { Levels, Missions };
const char* modeName(Mode m) {
    return m == Mode::Levels ? "levels" : "missions";
}

struct RigOptions {
    Mode mode = Mode::Levels;
    int level = 7;  // a number without a start rule
    bool containsCutScene = false;
    int slots = kSlots;
    int maxWeapons = 11;
    bool withHouse = true;
    std::vector<std::pair<std::string, int>> saved;  // written before the level entity is activated
};

// A save folder of its own for each rig, removed after the engine (and its store) is gone.
struct SaveDir {
    std::filesystem::path path;
    SaveDir() {
        static int serial = 0;
        path =
            std::filesystem::temp_directory_path() / fmt::format("cf_levelstart_{}_{}", ::getpid(), ++serial);
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~SaveDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// One level scene: controller (inactive, fields by hand), HUD entities, player rig, one level entity.
struct LevelRig {
    SaveDir saveDir;
    Trace trace{"", true};
    Engine engine;
    Gameplay_Script_Handler* gsh = nullptr;
    Level_EventHandler* handler = nullptr;
    Entity* level = nullptr;
    Entity* spawnPoint = nullptr;
    Entity* rig = nullptr;
    Entity* player = nullptr;
    FPSPlayer* fps = nullptr;
    PlayerWeapons* pw = nullptr;
    std::vector<WeaponBehavior*> slots;
    Entity* grenadeButton = nullptr;
    Entity* joystick = nullptr;
    Entity* sprint = nullptr;
    Entity* house = nullptr;
    Light* light = nullptr;
    Text* grenadeCount = nullptr;

    explicit LevelRig(const RigOptions& o) {
        setLogToStderr(false);
        engine.addSystem<PrefsSystem>(saveDir.path / "prefs.db");  // a fresh store per rig
        device().fogDensity = 0;
        for (const auto& [key, value] : o.saved) prefs().setInt(key, value);

        Entity& controller = engine.createEntity("Controller");
        controller.setActive(false);
        gsh = &controller.add<Gameplay_Script_Handler>();
        gsh->isInStoryMode = o.mode == Mode::Missions;
        gsh->selectedLevel_Prefs = o.level;

        Entity& hud = engine.createEntity("Hud");
        grenadeButton = &engine.createEntity("Grenade", &hud);
        grenadeCount = &engine.createEntity("Count", grenadeButton).add<Text>();
        joystick = &engine.createEntity("Joystick", &hud);
        sprint = &engine.createEntity("Sprint", &hud);
        gsh->granade = grenadeButton;
        gsh->granadeText = grenadeCount;
        gsh->joystick = joystick;
        gsh->sprintButton = sprint;
        gsh->TargetsKilled = &engine.createEntity("Kills", &hud).add<Text>();
        Entity& sun = engine.createEntity("Sun");
        light = &sun.add<Light>();
        gsh->directionalLight = &sun;

        rig = &engine.createEntity("PlayerRig");
        rig->setActive(false);
        player = &engine.createEntity("Player", rig);
        fps = &player->add<FPSPlayer>();
        fps->setEnabled(false);
        Entity& weapons = engine.createEntity("Weapons", rig);
        pw = &weapons.add<PlayerWeapons>();
        pw->setEnabled(false);
        pw->maxWeapons = o.maxWeapons;
        fps->weaponObj = &weapons;
        for (int i = 0; i < o.slots; ++i) {
            Entity& w = engine.createEntity("Slot" + std::to_string(i), &weapons);
            w.setActive(false);
            WeaponBehavior& b = w.add<WeaponBehavior>();
            b.setEnabled(false);
            b.ammo = kAuthoredAmmo;
            b.bulletsLeft = kAuthoredAmmo;
            pw->weaponOrder.push_back(&w);
            slots.push_back(&b);
        }

        level = &engine.createEntity("Level");
        level->setActive(false);
        handler = &level->add<Level_EventHandler>();
        spawnPoint = &engine.createEntity("Spawn", level);
        spawnPoint->setLocalPosition({4, 0, -7});
        handler->fpsPlayer = player;
        handler->playerSpawnPosition = spawnPoint;
        handler->containsCutScene = o.containsCutScene;
        handler->totalEnemies = 3;  // targets standing: the end step stays out of the way
        handler->RemainingNoEnemies = 3;
        if (o.withHouse) {
            house = &engine.createEntity("House", level);
            handler->removeHouse = house;
        }

        for (Entity* root : {&controller, &hud, &sun, rig, level}) engine.spawn(*root);
        Gameplay_Script_Handler::gsh = gsh;
        level->setActive(true);
    }
    ~LevelRig() {
        Gameplay_Script_Handler::gsh.reset();
        Level_EventHandler::level_Handler_Script.reset();
        device().fogDensity = 0;
        setLogToStderr(true);
    }

    void run(double seconds) {
        for (long i = std::lround(seconds / kDt); i > 0; --i) engine.frame(kDt);
    }
    // Through the level start: 1 s of scaled time and a few frames more.
    void started() { run(1.1); }

    bool logged(const std::string& line) const {
        return std::any_of(trace.records().begin(), trace.records().end(),
                           [&](const TraceRecord& r) { return r.kind == "log" && r.name == line; });
    }
    std::optional<int> saved(const std::string& key) const {
        if (!prefs().hasKey(key)) return std::nullopt;
        return prefs().getInt(key);
    }
};

std::string reserveKey(int weaponId) {
    return ammoKey(*weaponIdRow(weaponId));
}

// ---- first frame -----------------------------------------------------------------------------------------

TEST(LevelStartFirstFrame, UnlockKeysMarkSlotsByIndexBelowTheCapacity) {
    // "WeaponNumber" + i is read as slot i: unlocking weapon id 3 (slot 2) marks slot 3 as carried.
    LevelRig r({.maxWeapons = 11,
                .saved = {{"WeaponNumber3", 1},
                          {"WeaponNumber7", 1},
                          {"WeaponNumber10", 1},
                          {"WeaponNumber5", 2},
                          {"WeaponNumber11", 1}}});
    r.run(kDt);
    for (int slot = 0; slot < kSlots; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_EQ(r.slots[size_t(slot)]->haveWeapon, slot == 3 || slot == 7 || slot == 10);
    }
    EXPECT_TRUE(r.rig->activeSelf()) << "the rig is activated on the first frame";
    EXPECT_EQ(r.player->position(), glm::vec3(0.0f)) << "the player is placed only after 1 s";
}

TEST(LevelStartFirstFrame, CapacityBeyondTheWeaponListIsSkipped) {
    LevelRig r({.slots = 4, .maxWeapons = 15, .saved = {{"WeaponNumber3", 1}, {"WeaponNumber13", 1}}});
    r.started();
    EXPECT_TRUE(r.slots[3]->haveWeapon);
    EXPECT_FALSE(r.slots[2]->haveWeapon);
}

TEST(LevelStartFirstFrame, TheFirstHandlerToStartIsPublished) {
    LevelRig r({});
    Entity& second = r.engine.createEntity("Level2");
    Level_EventHandler& other = second.add<Level_EventHandler>();
    other.fpsPlayer = r.player;
    other.playerSpawnPosition = r.spawnPoint;
    r.run(kDt);
    EXPECT_EQ(Level_EventHandler::level_Handler_Script.get(), r.handler);
    r.engine.spawn(second);
    r.run(kDt);
    EXPECT_EQ(Level_EventHandler::level_Handler_Script.get(), r.handler)
        << "a later handler does not replace it";

    r.engine.destroy(r.level);
    Entity& third = r.engine.createEntity("Level3");
    Level_EventHandler& replacement = third.add<Level_EventHandler>();
    replacement.fpsPlayer = r.player;
    replacement.playerSpawnPosition = r.spawnPoint;
    r.run(kDt);
    r.engine.spawn(third);
    r.run(kDt);
    EXPECT_EQ(Level_EventHandler::level_Handler_Script.get(), &replacement) << "the old one is gone";
}

// ---- the start sequence
// ------------------------------------------------------------------------------------

TEST(LevelStartSequence, PlacesThePlayerAndLogsTheWeaponAfterOneSecond) {
    LevelRig r({.saved = {{MyGameConstants::weaponHolding, 5}}});
    r.run(0.9);
    EXPECT_EQ(r.player->position(), glm::vec3(0.0f));
    EXPECT_FALSE(r.logged("currentWeapon = 5"));
    r.run(0.2);
    EXPECT_EQ(r.player->position(), glm::vec3(4, 0, -7));
    EXPECT_TRUE(r.logged("currentWeapon = 5"));
}

// The chosen weapon: every id of the table and ids outside it, both modes, level 1 and another level, with
// the reserve key absent and saved. Level 1 here has a cutscene so that its emptying rule stays out.
TEST(LevelStartSequence, ChosenWeaponAndReserveByIdModeAndLevel) {
    for (int id : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8}) {
        for (Mode mode : {Mode::Levels, Mode::Missions}) {
            for (int level : {1, 7}) {
                for (bool reserveSaved : {false, true}) {
                    SCOPED_TRACE(fmt::format("id {} {} level {} reserve {}", id, modeName(mode), level,
                                             reserveSaved ? "saved 77" : "absent"));
                    RigOptions o{.mode = mode, .level = level, .containsCutScene = true};
                    o.saved.emplace_back(MyGameConstants::weaponHolding, id);
                    const WeaponIdRow* row = weaponIdRow(id);
                    if (row && reserveSaved) o.saved.emplace_back(reserveKey(id), 77);
                    LevelRig r(o);
                    r.started();

                    const bool given = row && (mode == Mode::Missions || level != 1);
                    for (int slot = 0; slot < kSlots; ++slot) {
                        const WeaponBehavior& w = *r.slots[size_t(slot)];
                        const bool chosen = given && slot == row->slot;
                        EXPECT_EQ(w.haveWeapon, chosen) << "slot " << slot;
                        if (chosen) {
                            EXPECT_EQ(w.ammo, reserveSaved ? 77 : row->defaultAmmo) << "slot " << slot;
                        } else if (slot != kGrenadeSlot) {
                            EXPECT_EQ(w.ammo, kAuthoredAmmo) << "slot " << slot;
                        }
                    }
                }
            }
        }
    }
}

TEST(LevelStartSequence, WeaponsFiveSixAndSevenShareTheIdFiveReserve) {
    for (int id : {5, 6, 7}) {
        SCOPED_TRACE("id " + std::to_string(id));
        LevelRig r({.saved = {{MyGameConstants::weaponHolding, id}, {"CurrWeap_Ammo6", 44}}});
        r.started();
        EXPECT_EQ(r.slots[size_t(weaponIdRow(id)->slot)]->ammo, 44);
    }
}

TEST(LevelStartSequence, AnEmptyStoreGivesTheRifleWithThirtyAndNoGrenades) {
    LevelRig r({.level = 2});
    r.slots[kGrenadeSlot]->ammo = 5;
    r.started();
    EXPECT_TRUE(r.slots[3]->haveWeapon);
    EXPECT_EQ(r.slots[3]->ammo, 30);
    EXPECT_EQ(r.slots[kGrenadeSlot]->ammo, 0);
}

// ---- grenades
// ------------------------------------------------------------------------------------------------

TEST(LevelStartGrenades, LoadedFromTheStoreThenShownAndSavedEveryQuarterSecond) {
    for (int level : {1, 7}) {
        SCOPED_TRACE("level " + std::to_string(level));
        LevelRig r({.level = level, .saved = {{MyGameConstants::gernadesQuantity, 4}}});
        r.started();
        EXPECT_EQ(r.slots[kGrenadeSlot]->ammo, 4) << "level 1 loads grenades too";
        EXPECT_EQ(r.grenadeCount->text, "4");

        r.slots[kGrenadeSlot]->ammo = 2;  // one thrown, one more
        r.run(0.3);
        EXPECT_EQ(r.saved(MyGameConstants::gernadesQuantity), 2);
        EXPECT_EQ(r.grenadeCount->text, "2");
    }
}

TEST(LevelStartGrenades, LoopsStandStillWhileTimeIsFrozenAndEndWithTheLevelEntity) {
    LevelRig r({.saved = {{MyGameConstants::weaponHolding, 0}, {MyGameConstants::gernadesQuantity, 4}}});
    r.started();
    r.engine.setTimeScale(0.0000001);
    r.slots[kGrenadeSlot]->ammo = 9;
    r.slots[3]->ammo = 11;
    r.run(1.0);
    EXPECT_EQ(r.saved(MyGameConstants::gernadesQuantity), 4);
    EXPECT_EQ(r.saved("CurrWeap_Ammo1"), 30);

    r.engine.setTimeScale(1);
    r.run(0.3);
    EXPECT_EQ(r.saved(MyGameConstants::gernadesQuantity), 9);
    EXPECT_EQ(r.saved("CurrWeap_Ammo1"), 11);

    r.level->setActive(false);  // the fail dialog does this
    r.slots[kGrenadeSlot]->ammo = 1;
    r.slots[3]->ammo = 2;
    r.run(1.0);
    EXPECT_EQ(r.saved(MyGameConstants::gernadesQuantity), 9);
    EXPECT_EQ(r.saved("CurrWeap_Ammo1"), 11);
}

TEST(LevelStartGrenades, AWeaponListWithoutAGrenadeEntryKeepsTheSavedCount) {
    // Saving "no grenade entry" as 0 would throw away the grenades carried from the last level.
    LevelRig r({.slots = 8, .saved = {{MyGameConstants::gernadesQuantity, 6}}});
    r.run(2.0);
    EXPECT_EQ(r.saved(MyGameConstants::gernadesQuantity), 6);
}

// ---- the ammunition loop
// ----------------------------------------------------------------------------------------

// What the loop writes: the chosen weapon's reserve under its key, except for ids 6 and 7, number 1 in
// either mode, and ids outside the table.
TEST(LevelStartAmmoLoop, SavesTheChosenReserveByIdModeAndLevel) {
    struct Case {
        int id;
        Mode mode;
        int level;
        bool saves;
    };
    const Case cases[] = {
        {0, Mode::Levels, 7, true},  {1, Mode::Levels, 7, true},     {2, Mode::Missions, 7, true},
        {3, Mode::Levels, 7, true},  {4, Mode::Missions, 7, true},   {5, Mode::Levels, 7, true},
        {6, Mode::Levels, 7, false}, {7, Mode::Missions, 7, false},  {0, Mode::Levels, 1, false},
        {4, Mode::Levels, 1, false}, {1, Mode::Missions, 1, false},  {5, Mode::Missions, 1, false},
        {8, Mode::Levels, 7, false}, {-3, Mode::Missions, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("id {} {} level {}", c.id, modeName(c.mode), c.level));
        RigOptions o{.mode = c.mode, .level = c.level, .containsCutScene = true};
        o.saved.emplace_back(MyGameConstants::weaponHolding, c.id);
        for (const WeaponIdRow& row : kWeaponIds) o.saved.emplace_back(ammoKey(row), 50);
        LevelRig r(o);
        r.started();
        for (WeaponBehavior* w : r.slots) w->ammo = 13;  // spent or bought during the level
        r.run(0.3);

        for (const WeaponIdRow& row : kWeaponIds) {
            // Ids 5, 6 and 7 share one key: what id 5 writes, 6 and 7 read.
            const bool written = c.saves && ammoKey(row) == reserveKey(c.id);
            EXPECT_EQ(r.saved(ammoKey(row)), written ? 13 : 50) << ammoKey(row);
        }
    }
}

TEST(LevelStartAmmoLoop, MissionOneGivesTheWeaponButNeverSavesIt) {
    LevelRig r({.mode = Mode::Missions, .level = 1, .saved = {{MyGameConstants::weaponHolding, 1}}});
    r.started();
    EXPECT_TRUE(r.slots[4]->haveWeapon);
    EXPECT_EQ(r.slots[4]->ammo, 120);
    r.slots[4]->ammo = 3;
    r.run(1.0);
    EXPECT_FALSE(r.saved("CurrWeap_Ammo2").has_value());
}

// ---- rules by level number
// ---------------------------------------------------------------------------------------

enum class Rule { None, LevelOne, Fog, Tough };

Rule ruleOf(int n) {
    if (n == 1) return Rule::LevelOne;
    for (int f : {8, 9, 12, 13, 14, 15, 19, 22, 23, 25}) {
        if (n == f) return Rule::Fog;
    }
    for (int t : {5, 6, 10, 16, 21}) {
        if (n == t) return Rule::Tough;
    }
    return Rule::None;
}

TEST(LevelStartRules, EachNumberInBothModes) {
    for (Mode mode : {Mode::Levels, Mode::Missions}) {
        for (int n = 1; n <= 25; ++n) {
            SCOPED_TRACE(fmt::format("{} {}", modeName(mode), n));
            // Weapon id 1 (slot 4) keeps the chosen weapon apart from slot 3, which the level-1 rule empties.
            LevelRig r({.mode = mode, .level = n, .saved = {{MyGameConstants::weaponHolding, 1}}});
            r.slots[3]->ammo = 90;
            r.slots[3]->bulletsLeft = 30;
            r.started();

            const Rule rule = ruleOf(n);
            EXPECT_EQ(r.slots[3]->ammo, rule == Rule::LevelOne ? 0 : 90);
            EXPECT_EQ(r.slots[3]->bulletsLeft, rule == Rule::LevelOne ? 0 : 30);
            EXPECT_EQ(r.grenadeButton->activeSelf(), rule != Rule::LevelOne);

            EXPECT_FLOAT_EQ(device().fogDensity, rule == Rule::Fog ? 0.006f : 0.0f);
            EXPECT_FLOAT_EQ(r.light->intensity, rule == Rule::Fog ? 1.5f : 1.0f);
            EXPECT_EQ(r.sprint->activeSelf(), rule != Rule::Fog);
            EXPECT_EQ(r.joystick->activeSelf(), rule != Rule::Fog);
            EXPECT_EQ(r.house->activeSelf(), rule != Rule::Fog);

            EXPECT_FLOAT_EQ(r.fps->hitPoints, rule == Rule::Tough ? 300.0f : 100.0f);
            EXPECT_FLOAT_EQ(r.fps->maximumHitPoints, rule == Rule::Tough ? 300.0f : 100.0f);
        }
    }
}

TEST(LevelStartRules, LevelOneWithACutsceneKeepsItsRifleAndGrenadeButton) {
    LevelRig r({.level = 1, .containsCutScene = true});
    r.slots[3]->ammo = 90;
    r.started();
    EXPECT_EQ(r.slots[3]->ammo, 90);
    EXPECT_TRUE(r.grenadeButton->activeSelf());
}

TEST(LevelStartRules, MissionOneEmptiesTheChosenRifleToo) {
    // The rules test the number only: mission 1 with weapon id 0 is given slot 3, then the rule empties it.
    LevelRig r({.mode = Mode::Missions, .level = 1, .saved = {{MyGameConstants::weaponHolding, 0}}});
    r.started();
    EXPECT_TRUE(r.slots[3]->haveWeapon);
    EXPECT_EQ(r.slots[3]->ammo, 0);
    EXPECT_EQ(r.slots[3]->bulletsLeft, 0);
}

TEST(LevelStartRules, AFogLevelWithoutAHouseAppliesTheRest) {
    LevelRig r({.level = 13, .withHouse = false});
    r.started();
    EXPECT_FLOAT_EQ(device().fogDensity, 0.006f);
    EXPECT_FALSE(r.sprint->activeSelf());
    EXPECT_FALSE(r.joystick->activeSelf());
}

}  // namespace
