// Resolve, then act: a game-script step that finds one of its references missing logs one line naming its
// entity and what is missing, and changes nothing.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include "framework_fixture.h"
#include "platform/device.h"
#include "platform/path.h"
#include "scripting/CutSceneDisableTrigger.h"
#include "scripting/LevelCompleteTriggerHandler.h"
#include "scripting/PlayCutScene.h"
#include "scripting/Rotate.h"
#include "scripting/VehicleController.h"

namespace {

using fwtest::Mode;
using fwtest::World;

// Everything the reworked steps could touch, as one comparable line (the player's health left out when the
// step is the reaction to a hit that lowered it).
std::string snapshot(World& w, int level, bool withHealth) {
    // Taken as text so that one string comparison covers everything at once and a failure prints
    // both states side by side.
    const glm::vec3 at = w.body->position();
    Level_EventHandler* h = w.handler(level);
    std::string s = fmt::format(
        "body {} {} {} {} rig {} dialog {} scale {} fog {} hp {} enemies {}", at.x, at.y, at.z,
        w.body->activeSelf(), w.rig->activeSelf(), w.reviveDialog->activeSelf(), w.engine.time().timeScale,
        cf::device().fogDensity, withHealth ? w.player->hitPoints : 0.0f, h->totalEnemies);
    // Present only in rows that build a script through scripted(). In the others this part is left
    // out of both snapshots, so they still compare equal.
    if (cf::Entity* scripted = w.engine.find("/Scripted")) {
        // A lambda cannot name itself, so it is held in a std::function and captured by reference
        // to call itself for the children at every depth. The root's own state is not written.
        std::function<void(cf::Entity&)> walk = [&](cf::Entity& e) {
            for (cf::Entity* c : e.children()) {
                s += fmt::format(" {} {}", c->name(), c->activeSelf());
                walk(*c);
            }
        };
        walk(*scripted);
    }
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
    // The rows without a hit leave this out and get false. When true, health is kept out of both
    // snapshots and checked by itself.
    bool hit = false;                     // the step follows a hit on the player
};

// A level script on its own entity under /Scripted, beside a child it would switch, with the controller
// gone.
template <class T>
T& scripted(World& w, bool childActive) {
    cf::Entity& root = w.engine.createEntity("Scripted");
    cf::Entity& host = w.engine.createEntity("Host", &root);
    w.engine.createEntity("Switched", &root).setActive(childActive);
    T& t = host.add<T>();
    w.engine.spawn(root);
    // Reset only after the spawn, so the script comes to life while the controller still exists
    // and finds it gone when the step runs.
    Gameplay_Script_Handler::gsh.reset();
    return t;
}
cf::Entity* switched(World& w) {
    return w.engine.find("/Scripted/Switched");
}

// The revive offer as the hooks leave it: the body hidden, the dialog open, time frozen.
void offerRevive(World& w) {
    w.body->setActive(false);
    w.reviveDialog->setActive(true);
    // The snapshot includes the time scale, the hidden body and the open dialog, so a revive that
    // did only part of its work before noticing the gap would show as a difference.
    w.engine.setTimeScale(0.0000001);
}

TEST(ResolveThenAct, AMissingReferenceChangesNothingAndLogsOneLine) {
    // Each row gives a name, the level, how to take the reference away, the step to run, and the
    // entity and words the log line must contain. The breaking is done before the first snapshot,
    // so only what the step itself does can make a difference.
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
             // The level is switched on and given a frame while still breaking things, so that
             // activation belongs to the state before the step. The step is then just time
             // passing, 1.5 s, in which the level start comes due and finds no spawn point.
             w.handler(7)->playerSpawnPosition.reset();
             w.levels[7]->setActive(true);
             w.frame();
         },
         [](World& w) { w.runSeconds(1.5); }, "/Gameplay/Levels/Level7", "playerSpawnPosition"},
        {"fog level start without the sun", 8,
         [](World& w) {
             // Nothing is reset in this row, since the level as built already has no
             // directionalLight. The snapshot holds the fog density, so fog turned on before the
             // light was looked up would be caught.
             w.levels[8]->setActive(true);
             w.frame();
         },
         [](World& w) { w.runSeconds(1.5); }, "/Gameplay/Levels/Level8", "directionalLight"},
        {"the revive offer without its dialog", 7, [](World& w) { w.gsh->RevivePlayerDialog.reset(); },
         [](World& w) { w.player->ApplyDamage(95, cf::EntityRef(), false); }, "/PlayerRig/Player",
         "RevivePlayerDialog", true},
        {"a cutscene's end without the controller", 7,
         [](World& w) {
             auto& t = scripted<CutSceneDisableTrigger>(w, true);
             // With this set and prevCutScene pointing at an active child, ending the cutscene
             // would have something to switch. The child's state in the snapshot shows that it was
             // left alone.
             t.notLastCutScene = true;
             t.prevCutScene = switched(w);
             cf::Entity& rider = w.engine.createEntity("Rider");  // a camera rig on its path
             rider.add<cf::PathMover>();
             rider.add<cf::BoxCollider>();
             w.engine.spawn(rider);
         },
         [](World& w) {
             w.engine.find("/Scripted/Host")
                 ->get<CutSceneDisableTrigger>()
                 ->onTriggerEnter(*w.engine.find("/Rider")->get<cf::BoxCollider>());
         },
         "/Scripted/Host", "cutscene is not ended"},
        {"a completed cutscene without the controller", 7,
         [](World& w) { scripted<CutSceneDisableTrigger>(w, true); },
         [](World& w) {
             w.engine.find("/Scripted/Host")->get<CutSceneDisableTrigger>()->CutSceneCompleted();
             // The completion is not finished when the call returns, so time is run for the log
             // line to come while the sink is still listening.
             w.runSeconds(1.5);
         },
         "/Scripted/Host", "level does not complete"},
        {"a rescue without the controller", 7,
         [](World& w) { scripted<PlayCutScene>(w, false).cutScene = switched(w); },
         [](World& w) {
             auto* p = w.engine.find("/Scripted/Host")->get<PlayCutScene>();
             // The rescue is a sequence that goes on over time, so it is started on its script and
             // given 3.5 s to reach the point where it needs the controller.
             cf::startSequence(*p, p->rescue());
             w.runSeconds(3.5);
         },
         "/Scripted/Host", "rescue does not go on"},
        {"a destroyed jeep without the controller", 7,
         [](World& w) {
             scripted<VehicleController>(w, true);
             // Added after the host was spawned, so it needs a spawn of its own. It gives the jeep
             // a turning wheel, a part that the destruction could otherwise have acted on.
             cf::Entity& wheel = w.engine.createEntity("Wheel", w.engine.find("/Scripted/Host"));
             wheel.add<Rotate>();
             w.engine.spawn(wheel);
         },
         [](World& w) { w.engine.find("/Scripted/Host")->get<VehicleController>()->JeepDestroyed(); },
         "/Scripted/Host", "jeep is not destroyed"},
        {"a level-complete trigger without the controller", 7,
         [](World& w) { scripted<LevelCompleteTriggerHandler>(w, true); },
         [](World& w) {
             w.engine.find("/Scripted/Host")
                 ->get<LevelCompleteTriggerHandler>()
                 ->onTriggerEnter(w.bodyCollider());
         },
         "/Scripted/Host", "level does not complete"},
        {"a kill without the controller", 7, [](World&) { Gameplay_Script_Handler::gsh.reset(); },
         [](World& w) { w.handler(7)->EnemiesKilled(); }, "/Gameplay/Levels/Level7", "kill is not counted"},
        {"a weapon switch without the aiming", 7,
         [](World& w) {
             // The weapon is made available first, so that the missing aiming is the only thing
             // left to stop the switch.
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
        // A new world for each row, as the rows destroy references that a later one relies on.
        World w;
        w.buildController(Mode::Levels, c.level);
        w.buildPlayer(100);
        w.buildInventory();
        w.start();
        w.runSeconds(1.5);  // the weapon drawn first is in hand
        c.breakIt(w);
        // Taken after the breaking and before the step. The health is left out for a hit, whose
        // damage is meant to stay.
        const std::string before = snapshot(w, c.level, !c.hit);
        std::vector<std::string> lines;
        // Lines of the step's own entity: the controller's other timed work logs for itself meanwhile.
        cf::setLogSink([&](std::string_view line) {
            // The colon after the path makes the match exact, so an entity whose path merely
            // begins with the same text is not counted.
            if (line.find(std::string(c.entity) + ":") != std::string_view::npos) lines.emplace_back(line);
        });
        c.act(w);
        // The sink refers to the local list of lines, so it has to be removed before this round of
        // the loop ends.
        cf::setLogSink(nullptr);
        EXPECT_EQ(snapshot(w, c.level, !c.hit), before);
        if (c.hit) {
            // The player starts with 100 and the hit takes 95, leaving 5: the missing dialog
            // cancels the offer and not the damage.
            EXPECT_EQ(w.player->hitPoints, 5.0f) << "the hit itself counts";
        }
        // An assertion that ends the test, because the checks below read lines[0], which does not
        // exist when nothing was logged.
        ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines.front());
        EXPECT_NE(lines[0].find(c.entity), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.missing), std::string::npos) << lines[0];
        // The fog density belongs to the device and not to the world's entities, so it is put back
        // to 0 for the next row.
        cf::device().fogDensity = 0;
    }
}

}  // namespace
