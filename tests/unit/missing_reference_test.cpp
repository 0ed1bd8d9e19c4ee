// Resolve, then act: a game-script step that finds one of its references missing logs one line naming its
// entity and what is missing, and changes nothing.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include "framework_fixture.h"
#include "platform/device.h"

namespace {

using fwtest::Mode;
using fwtest::World;

// Everything the reworked steps could touch, as one comparable line.
std::string snapshot(World& w, int level) {
    const glm::vec3 at = w.body->position();
    Level_EventHandler* h = w.handler(level);
    std::string s =
        fmt::format("body {} {} {} {} rig {} dialog {} scale {} fog {} hp {} enemies {}", at.x, at.y, at.z,
                    w.body->activeSelf(), w.rig->activeSelf(), w.reviveDialog->activeSelf(),
                    w.engine.time().timeScale, cf::device().fogDensity, w.player->hitPoints, h->totalEnemies);
    if (auto* pw = w.weaponRoot->get<PlayerWeapons>()) {
        s += fmt::format(" hands {} current {} zoomed {}", w.weapon(0).haveWeapon, pw->currentWeapon,
                         w.player->zoomed);
    }
    return s;
}

struct Case {
    const char* name;
    int level;
    std::function<void(World&)> breakIt;  // removes the reference
    std::function<void(World&)> act;      // runs the step
    const char* entity;                   // the entity the line names
    const char* missing;                  // what the line names
};

// The revive offer as the hooks leave it: the body hidden, the dialog open, time frozen.
void offerRevive(World& w) {
    w.body->setActive(false);
    w.reviveDialog->setActive(true);
    w.engine.setTimeScale(0.0000001);
}

TEST(ResolveThenAct, AMissingReferenceChangesNothingAndLogsOneLine) {
    const Case cases[] = {
        {"revive without a level handler", 7,
         [](World& w) {
             offerRevive(w);
             Level_EventHandler::level_Handler_Script.reset();
         },
         [](World& w) { w.gsh->Revive_Player_Back(); }, "/Gameplay/Controller", "level handler"},
        {"revive without the live player", 7,
         [](World& w) {
             offerRevive(w);
             FPSPlayer::fps_script.reset();
         },
         [](World& w) { w.gsh->Revive_Player_Back(); }, "/Gameplay/Controller", "live player"},
        {"declined revive without the live player", 7,
         [](World& w) {
             offerRevive(w);
             FPSPlayer::fps_script.reset();
         },
         [](World& w) { w.gsh->close_revive_dialog(); }, "/Gameplay/Controller", "live player"},
        {"level start without a spawn point", 7,
         [](World& w) {
             w.handler(7)->playerSpawnPosition.reset();
             w.levels[7]->setActive(true);
             w.frame();
         },
         [](World& w) { w.runSeconds(1.5); }, "/Gameplay/Levels/Level7", "playerSpawnPosition"},
        {"fog level start without the sun", 8,
         [](World& w) {
             w.levels[8]->setActive(true);
             w.frame();
         },
         [](World& w) { w.runSeconds(1.5); }, "/Gameplay/Levels/Level8", "directionalLight"},
        {"a kill without the controller", 7, [](World&) { Gameplay_Script_Handler::gsh.reset(); },
         [](World& w) { w.handler(7)->EnemiesKilled(); }, "/Gameplay/Levels/Level7", "kill is not counted"},
        {"a weapon switch without the aiming", 7,
         [](World& w) {
             w.weapon(2).haveWeapon = true;
             w.weaponRoot->get<PlayerWeapons>()->IronsightsComponent.reset();
         },
         [](World& w) {
             auto* pw = w.weaponRoot->get<PlayerWeapons>();
             cf::startSequence(*pw, pw->SelectWeapon(2, false, false));
         },
         "/PlayerRig/Player/WeaponRoot", "Ironsights"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.buildController(Mode::Levels, c.level);
        w.buildPlayer(100);
        w.buildInventory();
        w.start();
        w.runSeconds(1.5);  // the weapon drawn first is in hand
        c.breakIt(w);
        const std::string before = snapshot(w, c.level);
        std::vector<std::string> lines;
        // Lines of the step's own entity: the controller's other timed work logs for itself meanwhile.
        cf::setLogSink([&](std::string_view line) {
            if (line.find(std::string(c.entity) + ":") != std::string_view::npos) lines.emplace_back(line);
        });
        c.act(w);
        cf::setLogSink(nullptr);
        EXPECT_EQ(snapshot(w, c.level), before);
        ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines.front());
        EXPECT_NE(lines[0].find(c.entity), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.missing), std::string::npos) << lines[0];
        cf::device().fogDensity = 0;
    }
}

}  // namespace
