// Level scripts whose edge cases need no fixture level: a cutscene end with no group to end, a dialog
// crossed before its first frame, a camera tour without shots, a pop re-enabled before its shake.
#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "platform/path.h"
#include "platform/tween.h"
#include "scripting/CutSceneDisableTrigger.h"
#include "scripting/CutsceneTweener.h"
#include "scripting/DialougEnabled_Disabled.h"
#include "scripting/TweenManager.h"

namespace {

using fwtest::Mode;
using fwtest::World;

// A body a path mover carries, with the collider a trigger volume would be given.
cf::Collider& pathMovedBody(World& w) {
    cf::Entity& e = w.engine.createEntity("Walker");
    auto& mover = e.add<cf::PathMover>();
    mover.playOnStart = false;
    auto& c = e.add<cf::SphereCollider>();
    w.engine.spawn(e);
    return c;
}

TEST(ScriptingCutSceneEnd, AnEmptyPreviousCutsceneIsSkippedInBothCases) {
    for (bool notLast : {true, false}) {
        World w;
        w.buildController(Mode::Levels, 3);
        cf::Entity& fade = w.child("Fade", w.controllerRoot, false);
        w.gsh->fadeImage = &fade;
        cf::Entity& next = w.child("Next", w.controllerRoot, false);
        cf::Entity& holder = w.child("End", w.controllerRoot);
        auto& end = holder.add<CutSceneDisableTrigger>();
        end.notLastCutScene = notLast;
        end.cutSceneDisabler = &next;
        w.start();
        w.gsh->hide_all_game_play_buttons();
        cf::Collider& body = pathMovedBody(w);

        end.onTriggerEnter(body);
        if (notLast) {
            EXPECT_TRUE(w.gp1->activeSelf()) << "the HUD comes back in the same frame";
            EXPECT_FALSE(fade.activeSelf());
        } else {
            EXPECT_TRUE(fade.activeSelf());
            w.runSeconds(0.45);
            EXPECT_FALSE(next.activeSelf());
            w.runSeconds(0.1);
            EXPECT_TRUE(next.activeSelf());
            EXPECT_FALSE(fade.activeSelf()) << "the end of the last cutscene still uncovers the screen";
            EXPECT_FALSE(w.gp1->activeSelf()) << "the last cutscene's end does not bring the HUD back";
        }
    }
}

TEST(ScriptingDialogGuard, CrossedBeforeItsFirstFrameTheGameIsNotMutedAfterwards) {
    World w;
    w.buildController(Mode::Levels, 3);
    w.buildPlayer();
    w.start();
    cf::Entity& dialog = w.engine.createEntity("Dialog");
    auto& guard = dialog.add<DialougEnabled_Disabled>();
    guard.fpsPlayer = w.player;
    w.engine.spawn(dialog);
    EXPECT_TRUE(w.player->invulnerable);
    guard.crossed();
    w.frame(2);
    EXPECT_FLOAT_EQ(w.engine.listenerVolume, 1.0f);
    EXPECT_FALSE(w.player->invulnerable);
}

TEST(ScriptingCameraTour, WithoutShotsItLeavesTheCameraAlone) {
    World w;
    cf::Entity& cam = w.engine.createEntity("Camera");
    cam.setPosition({1, 2, 3});
    w.engine.spawn(cam);
    cf::Entity& e = w.engine.createEntity("Tour");
    auto& tour = e.add<CutsceneTweener>();
    tour.cameraObject = &cam;
    w.engine.spawn(e);
    w.runSeconds(1);
    EXPECT_EQ(cam.position(), glm::vec3(1, 2, 3));
    EXPECT_EQ(tour.index, 0);
    bool logged = false;
    for (const auto& r : w.trace.records()) {
        logged |= r.kind == "log" && r.name.find("CutsceneTweener has no shots") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST(ScriptingTweenManager, APopEnabledAgainShakesOnlyForItsLastEnabling) {
    World w;
    cf::Entity& e = w.engine.createEntity("Badge");
    auto& rect = e.add<cf::UITransform>();
    auto& tm = e.add<TweenManager>();
    tm.isPosition = false;
    tm.isScale = true;
    tm.duration = 0.5f;
    tm.isShake = true;
    tm.strength = 20;
    tm.shakeDuration = 0.5f;
    w.engine.spawn(e);
    w.runSeconds(0.3);
    tm.setEnabled(false);
    tm.setEnabled(true);  // the pop starts again from 2
    EXPECT_EQ(e.localScale(), glm::vec3(2.0f));
    w.runSeconds(0.35);  // the first enabling's pop would have completed and shaken by now
    EXPECT_EQ(rect.anchoredPosition, glm::vec2(0.0f));
    EXPECT_EQ(tm.runningTweens(), 1);
    w.runSeconds(0.3);  // the second pop completes: its shake runs
    EXPECT_NE(rect.anchoredPosition, glm::vec2(0.0f));
}

}  // namespace
