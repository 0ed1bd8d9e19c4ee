// Aim assist: where it slows the look and pulls the view, and where it must not (allies, scenery in the
// way, targets far off the crosshair, a player who is not steering), then the camera and the input mapping
// that apply it.
#include <gtest/gtest.h>

#include <cmath>

#include "core/OptionKeys.h"
#include "framework/AimAssist.h"
#include "framework/combat.h"
#include "framework_fixture.h"
#include "platform/input.h"
#include "platform/prefs_system.h"

using namespace fwtest;

namespace {

constexpr glm::vec3 kEye{0, 1.2f, 0};  // the eye at an NPC's chest height, so pitch 0 looks at it

// A point `degrees` to the right of straight ahead (+z), `metres` away, at the eye's height.
glm::vec3 aside(float degrees, float metres) {
    const float a = glm::radians(degrees);
    return {std::sin(a) * metres, 0, std::cos(a) * metres};
}

void wall(World& w, glm::vec3 at) {
    cf::Entity& e = w.engine.createEntity("Wall");
    e.setPosition(at);
    e.add<cf::BoxCollider>().size = glm::vec3(4, 4, 0.5f);
    w.engine.spawn(e);
}

void body(AI& npc) {
    auto& c = npc.entity().add<cf::CapsuleCollider>();
    c.center = {0, 1, 0};
    c.radius = 0.4f;
    c.height = 2;
}

TEST(AimAssist, HelpsOnlyTowardAHostileInSightNearTheCrosshair) {
    struct Case {
        const char* name;
        int faction;
        float degrees, metres;
        bool wallBetween;
        bool helps;
    };
    const Case cases[] = {
        {"a hostile just off the crosshair", 0, 1.0f, 10, false, true},
        {"a hostile of another faction still", 2, 1.0f, 10, false, true},
        {"an ally in the same place", framework::kPlayerFaction, 1.0f, 10, false, false},
        {"a hostile behind a wall", 0, 1.0f, 10, true, false},
        {"a hostile far off the crosshair", 0, 30.0f, 10, false, false},
        {"a hostile past the range", 0, 0.5f, 120, false, false},
    };
    for (const Case& c : cases) {
        World w;
        w.buildController(Mode::Levels, 1);
        w.start();
        AI& npc = w.npc("Soldier", c.faction, aside(c.degrees, c.metres));
        body(npc);
        if (c.wallBetween) wall(w, {0, 1, c.metres / 2});
        w.frame();
        const framework::AimAssist help = framework::aimAssist(nullptr, kEye, 0, 0, 1.0f, true, 1.0f / 60);
        if (c.helps) {
            EXPECT_EQ(help.target, &npc.entity()) << c.name;
            EXPECT_LT(help.lookScale, 0.9f) << c.name;
            EXPECT_GT(help.pullYaw, 0.0f) << c.name << ": the pull turns toward the target's side";
            EXPECT_LE(help.pullYaw, c.degrees) << c.name << ": the pull never overshoots";
        } else {
            EXPECT_EQ(help.target, nullptr) << c.name;
            EXPECT_EQ(help.lookScale, 1.0f) << c.name;
            EXPECT_EQ(help.pullYaw, 0.0f) << c.name;
            EXPECT_EQ(help.pullPitch, 0.0f) << c.name;
        }
    }
}

TEST(AimAssist, StrengthScalesTheHelpAndAPlayerWhoDoesNotSteerIsNotPulled) {
    World w;
    w.buildController(Mode::Levels, 1);
    w.start();
    AI& npc = w.npc("Soldier", 0, aside(-1.5f, 12));
    body(npc);
    w.frame();
    const auto low = framework::aimAssist(nullptr, kEye, 0, 0, 0.5f, true, 1.0f / 60);
    const auto standard = framework::aimAssist(nullptr, kEye, 0, 0, 1.0f, true, 1.0f / 60);
    const auto still = framework::aimAssist(nullptr, kEye, 0, 0, 1.0f, false, 1.0f / 60);
    const auto off = framework::aimAssist(nullptr, kEye, 0, 0, 0.0f, true, 1.0f / 60);
    EXPECT_LT(standard.lookScale, low.lookScale);
    EXPECT_LT(low.lookScale, 1.0f);
    EXPECT_LT(standard.pullYaw, low.pullYaw) << "the target is to the left: the pull is negative, and larger";
    EXPECT_LT(low.pullYaw, 0.0f);
    EXPECT_EQ(still.pullYaw, 0.0f) << "no drift while the player does nothing";
    EXPECT_LT(still.lookScale, 1.0f) << "the slow-down still holds";
    EXPECT_EQ(off.target, nullptr);
    EXPECT_EQ(off.lookScale, 1.0f);
}

// Through the camera: a player steering with the assist on turns onto the target within a few seconds;
// without it the view stays where it was.
TEST(AimAssist, TheCameraTurnsOntoTheTargetOnlyWithTheAssist) {
    for (float strength : {0.0f, 1.0f}) {
        World w;
        w.buildController(Mode::Levels, 1);
        w.buildPlayer();
        w.start();
        w.look->eyeHeight = kEye.y;
        AI& npc = w.npc("Soldier", 0, aside(2.0f, 15));
        body(npc);
        const float yaw0 = w.look->yaw;
        for (int i = 0; i < 180; ++i) {
            w.input->moveY = 0.5f;  // walking: the pull may act
            w.input->aimAssist = strength;
            w.frame();
        }
        const float turned = w.look->yaw - yaw0;
        const float want = glm::degrees(std::atan2(npc.entity().position().x - w.body->position().x,
                                                   npc.entity().position().z - w.body->position().z));
        if (strength == 0) {
            EXPECT_NEAR(turned, 0.0f, 1e-4f);
        } else {
            EXPECT_GT(turned, 0.5f) << "the view did not turn toward the target";
            EXPECT_NEAR(w.look->yaw, want, 0.3f) << "the view settles on the target";
        }
    }
}

// The input mapping: the front end's "Assisted Look" turns the player's saved setting on for that frame.
TEST(AimAssist, TheSavedSettingPicksTheStrengthWhileTheLookIsAThumbs) {
    struct Case {
        int setting;  // -1: none saved
        float assistedLook;
        float want;
    };
    for (const Case c : {Case{-1, 1, 1.0f}, Case{2, 1, 1.0f}, Case{1, 1, 0.5f}, Case{0, 1, 0.0f},
                         Case{2, 0, 0.0f}, Case{9, 1, 1.0f}}) {
        World w;
        w.buildController(Mode::Levels, 1);
        w.buildPlayer();
        w.input->setEnabled(true);
        if (c.setting >= 0) cf::prefs().setInt(OptionKeys::aimAssist, c.setting);
        w.start();
        cf::touchInput().setAxis("Assisted Look", c.assistedLook);
        w.frame(2);
        EXPECT_FLOAT_EQ(w.input->aimAssist, c.want) << "setting " << c.setting << ", look " << c.assistedLook;
    }
}

}  // namespace
