// The player's input mapping: the touch-input names it reads, the direction buttons, the stick dead zone,
// the look curve, sprinting at the stick's edge, the direction-pad latches, the frame in which consumers see
// a press, and the restart freeze.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/OptionKeys.h"
#include "framework/FPSPlayer.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "weapons/InputControl.h"

using namespace cf;

namespace {

// One 60 fps frame. The look-curve numbers below hold at this step, so a test of another frame
// rate passes its own value to engine.frame.
constexpr double kDt = 1.0 / 60.0;

// Reads one mapped flag in its per-frame step, as the weapon inventory does.
class PressReader : public Behaviour {
  public:
    CF_COMPONENT(PressReader);
    // Must be set before the first frame the reader runs in, because update() follows it without a
    // check.
    Ref<InputControl> input;
    // One entry per update, in frame order, so an index tells how many frames after the last clear
    // a value was seen.
    std::vector<bool> seen;
    void update() override { seen.push_back(input->selectNextPress); }
};

// Tests write to the touch layer, run frames so that InputControl maps the new state, then read
// its public fields. A write shows nothing until a frame has run.
struct InputMappingFixture : ::testing::Test {
    Engine engine;
    // Initialised from engine, which therefore has to stay declared above it.
    TouchInput& touch = engine.addSystem<TouchInput>();
    Entity* player = nullptr;
    FPSPlayer* body = nullptr;
    InputControl* ic = nullptr;

    void SetUp() override {
        setLogToStderr(false);
        player = &engine.createEntity("Player");
        // The body only carries the restart flag here; its own steps are not under test.
        body = &player->add<FPSPlayer>();
        // Disabled, the body still sits on the same entity, where InputControl finds it and reads
        // its restart flag.
        body->setEnabled(false);
        ic = &player->add<InputControl>();
        engine.spawn(*player);
        // A first frame with nothing written, so a test starts from a mapping that has already run
        // once at rest.
        engine.frame(kDt);
    }
    void TearDown() override { setLogToStderr(true); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(kDt);
    }
    // Smoothed axes need a few frames to reach a written value.
    void settleAxes() { frames(15); }
};

using InputMappingButtons = InputMappingFixture;
using InputMappingSticks = InputMappingFixture;
using InputMappingDpad = InputMappingFixture;

// Pairs a touch-input name with the flag it should drive. The member pointer lets one loop check a
// whole table through ic->*field.
struct NamedFlag {
    const char* name;
    bool InputControl::*field;
};

TEST_F(InputMappingButtons, EachPressedFlagFollowsItsButtonForOneFrame) {
    // Several names here, such as "Fire" and "Use", also stand in the held table below: one button
    // drives both a one-frame press flag and a hold flag.
    const NamedFlag pressed[] = {
        {"Fire", &InputControl::firePress},
        {"Reload", &InputControl::reloadPress},
        {"Fire Mode", &InputControl::fireModePress},
        {"Jump", &InputControl::jumpPress},
        {"Zoom", &InputControl::zoomPress},
        {"Use", &InputControl::usePress},
        {"Toggle Camera", &InputControl::toggleCameraDown},
        {"Toggle Deadzone Aiming", &InputControl::deadzonePress},
        {"Melee Attack", &InputControl::meleePress},
        {"Toggle Flashlight", &InputControl::flashlightPress},
        {"Holster Weapon", &InputControl::holsterPress},
        {"Drop Weapon", &InputControl::dropPress},
        {"Bullet Time", &InputControl::bulletTimePress},
        {"Help", &InputControl::helpPress},
        {"Main Menu", &InputControl::menuPress},
        {"Pause", &InputControl::pausePress},
        {"Select Next Weapon", &InputControl::selectNextPress},
        {"Select Previous Weapon", &InputControl::selectPrevPress},
        {"Select Next Grenade", &InputControl::selectGrenPress},
        {"Select Weapon 1", &InputControl::selectWeap1Press},
        {"Select Weapon 2", &InputControl::selectWeap2Press},
        {"Select Weapon 3", &InputControl::selectWeap3Press},
        {"Select Weapon 4", &InputControl::selectWeap4Press},
        {"Select Weapon 5", &InputControl::selectWeap5Press},
        {"Select Weapon 6", &InputControl::selectWeap6Press},
        {"Select Weapon 7", &InputControl::selectWeap7Press},
        {"Select Weapon 8", &InputControl::selectWeap8Press},
        {"Select Weapon 9", &InputControl::selectWeap9Press},
        {"Select Weapon 0", &InputControl::selectWeap0Press},
    };
    // The second frame of a round ends the press, so the next name starts with the flags clear
    // again.
    for (const NamedFlag& f : pressed) {
        SCOPED_TRACE(f.name);
        touch.pressOnce(f.name);
        engine.frame(kDt);
        EXPECT_TRUE(ic->*f.field);
        // Checking the rest of the table catches a button wired to a second flag, or two names
        // swapped between flags.
        for (const NamedFlag& other : pressed) {
            if (other.field != f.field) {
                EXPECT_FALSE(ic->*other.field) << other.name;
            }
        }
        engine.frame(kDt);
        EXPECT_FALSE(ic->*f.field);
    }
}

TEST_F(InputMappingButtons, EachHeldFlagFollowsItsButtonWhileHeld) {
    const NamedFlag held[] = {
        {"Fire", &InputControl::fireHold},
        {"Jump", &InputControl::jumpHold},
        {"Crouch", &InputControl::crouchHold},
        {"Prone", &InputControl::proneHold},
        {"Zoom", &InputControl::zoomHold},
        {"Lean Left", &InputControl::leanLeftHold},
        {"Lean Right", &InputControl::leanRightHold},
        {"Use", &InputControl::useHold},
        {"Toggle Camera", &InputControl::toggleCameraHold},
        {"Throw Grenade", &InputControl::grenadeHold},
        {"Planting Bomb", &InputControl::bombplantingHold},
        {"Left", &InputControl::leftHold},
        {"Right", &InputControl::rightHold},
        {"Forward", &InputControl::forwardHold},
        {"Back", &InputControl::backHold},
    };
    for (const NamedFlag& f : held) {
        SCOPED_TRACE(f.name);
        touch.setButtonHeld(f.name, true);
        // Three frames rather than one: a flag that behaved like a press would already have
        // dropped by the last of them.
        frames(3);
        EXPECT_TRUE(ic->*f.field);
        for (const NamedFlag& other : held) {
            if (other.field != f.field) {
                EXPECT_FALSE(ic->*other.field) << other.name;
            }
        }
        touch.setButtonHeld(f.name, false);
        // Button holds are not smoothed, so a single frame after the release must clear the flag.
        engine.frame(kDt);
        EXPECT_FALSE(ic->*f.field);
    }
}

TEST_F(InputMappingButtons, UseReleaseIsReportedInTheFrameItHappens) {
    touch.setButtonHeld("Use", true);
    // Two held frames first, so the release flag is shown to stay false during a hold and not just
    // before it.
    frames(2);
    EXPECT_FALSE(ic->usePressUp);
    touch.setButtonHeld("Use", false);
    engine.frame(kDt);
    EXPECT_TRUE(ic->usePressUp);
    EXPECT_FALSE(ic->useHold);
    engine.frame(kDt);
    EXPECT_FALSE(ic->usePressUp);
}

// The limit is exclusive: 0.1 itself does not hold, 0.11 does. No button is held here, so both
// flags come from the axes alone.
TEST_F(InputMappingButtons, TriggerAxesHoldFireAndZoomAboveOneTenth) {
    struct Case {
        float value;
        bool held;
    };
    for (Case c : {Case{0.0f, false}, Case{0.1f, false}, Case{0.11f, true}, Case{1.0f, true}}) {
        SCOPED_TRACE(c.value);
        touch.setAxis("Xbox R Trigger", c.value);
        touch.setAxis("Xbox L Trigger", c.value);
        engine.frame(kDt);  // raw axes: no settling
        EXPECT_EQ(ic->fireHold, c.held);
        EXPECT_EQ(ic->zoomHold, c.held);
    }
}

// The reader's step runs before the mapping's within a frame. The press is mapped late in the
// first frame, read in the second, and overwritten by the mapping later in that second frame,
// which gives false, true, false, false.
TEST_F(InputMappingButtons, ConsumersSeeAPressInExactlyOneFrameAfterIt) {
    Entity& e = engine.createEntity("Reader");
    auto& reader = e.add<PressReader>();
    reader.input = ic;
    engine.spawn(e);
    frames(2);
    // Drops the entries of the warm-up frames, so index 0 is the first frame after the press.
    reader.seen.clear();
    touch.pressOnce("Select Next Weapon");
    frames(4);
    EXPECT_EQ(reader.seen, (std::vector<bool>{false, true, false, false}));
}

TEST_F(InputMappingButtons, WhileRestartingFireHoldIsClearedAndEverythingElseFrozen) {
    touch.setButtonHeld("Fire", true);
    touch.setButtonHeld("Jump", true);
    frames(2);
    // Without a flag that was really set, finding it false during the restart would prove nothing.
    ASSERT_TRUE(ic->fireHold);
    body->restarting = true;
    // Jump is released and the mouse moved during the freeze, so an unchanged jumpHold and lookX
    // can only be values left from before it.
    touch.setButtonHeld("Jump", false);
    touch.setAxis("Mouse X", 3);
    frames(2);
    EXPECT_FALSE(ic->fireHold);
    EXPECT_TRUE(ic->jumpHold);  // keeps its last value
    EXPECT_EQ(ic->lookX, 0.0f);
    body->restarting = false;
    // One frame brings the mapping up to date: Fire was held throughout, and the mouse is read
    // raw, so lookX jumps straight to 3.
    engine.frame(kDt);
    EXPECT_TRUE(ic->fireHold);
    EXPECT_FALSE(ic->jumpHold);
    EXPECT_EQ(ic->lookX, 3.0f);
}

// With no body on the entity the mapping behaves as in a restart. The flags are set by hand, and
// Fire is held so that a mapping which ran normally would set fireHold again.
TEST_F(InputMappingButtons, WithoutAPlayerBodyOnlyFireHoldIsCleared) {
    Entity& loose = engine.createEntity("NoBody");
    auto& alone = loose.add<InputControl>();
    engine.spawn(loose);
    alone.fireHold = true;
    alone.jumpHold = true;
    touch.setButtonHeld("Fire", true);
    frames(2);
    EXPECT_FALSE(alone.FPSPlayerComponent);
    EXPECT_FALSE(alone.fireHold);
    EXPECT_TRUE(alone.jumpHold);
}

// A direction is the sum of its two buttons, so opposites cancel: left and right together give -1
// + 1 = 0, and then there is no sprint either.
TEST_F(InputMappingButtons, DirectionButtonsGiveMinusOneZeroOrPlusOne) {
    struct Case {
        bool left, right, forward, back;
        float x, y;
        bool sprint;
    };
    const Case cases[] = {
        {false, false, false, false, 0, 0, false}, {true, false, false, false, -1, 0, true},
        {false, true, false, false, 1, 0, true},   {true, true, false, false, 0, 0, false},
        {false, false, true, false, 0, 1, true},   {false, false, false, true, 0, -1, true},
        {false, false, true, true, 0, 0, false},   {true, true, true, true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << c.right << c.forward << c.back);
        touch.setButtonHeld("Left", c.left);
        touch.setButtonHeld("Right", c.right);
        touch.setButtonHeld("Forward", c.forward);
        touch.setButtonHeld("Back", c.back);
        engine.frame(kDt);
        EXPECT_EQ(ic->moveXButton, c.x);
        EXPECT_EQ(ic->moveYButton, c.y);
        // With the stick at rest the total movement equals the button part. Stick and buttons
        // together are covered by the sprint test below.
        EXPECT_EQ(ic->moveX, c.x);
        EXPECT_EQ(ic->moveY, c.y);
        EXPECT_EQ(ic->sprintHold, c.sprint);
    }
}

// The dead zone works on the vector's length, not per axis. For (0.36, 0.48) the length is 0.6,
// which becomes 0.4 / 0.8 = 0.5, so the result is (0.3, 0.4).
TEST_F(InputMappingSticks, MovementStickPassesTheDeadZoneRescaled) {
    struct Case {
        float x, y;
        float length;  // expected after the dead zone
    };
    // Default dead zone 0.2: length l becomes (l - 0.2) / 0.8 along the same direction.
    const Case cases[] = {
        {0.19f, 0.0f, 0.0f}, {0.0f, -0.19f, 0.0f}, {0.36f, 0.48f, 0.5f}, {0.6f, 0.0f, 0.5f},
        {0.0f, 1.0f, 1.0f},  {-0.6f, -0.8f, 1.0f}, {0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        touch.setAxis("Joystick Move X", c.x);
        touch.setAxis("Joystick Move Y", c.y);
        settleAxes();
        EXPECT_NEAR(glm::length(ic->moveInput), c.length, 1e-5);
        // At zero length there is no direction to compare, and the centred case would divide 0 by
        // 0.
        if (c.length > 0) {
            const float inLength = std::hypot(c.x, c.y);
            EXPECT_NEAR(ic->moveInput.x, c.x / inLength * c.length, 1e-5);
            EXPECT_NEAR(ic->moveInput.y, c.y / inLength * c.length, 1e-5);
        }
        EXPECT_NEAR(ic->moveX, ic->moveInput.x, 1e-6);
        EXPECT_NEAR(ic->moveY, ic->moveInput.y, 1e-6);
    }
}

// Sprint follows the combined movement, not the stick alone: it needs the sum of buttons and stick
// to reach the edge in some direction.
TEST_F(InputMappingSticks, SprintAtTheSticksEdgeAndMovementClampedWithTheButtons) {
    touch.setAxis("Joystick Move Y", 1.0f);
    settleAxes();
    EXPECT_FLOAT_EQ(ic->moveY, 1.0f);
    EXPECT_TRUE(ic->sprintHold);

    touch.setAxis("Joystick Move Y", 0.9f);  // (0.9 - 0.2) / 0.8 = 0.875
    settleAxes();
    EXPECT_NEAR(ic->moveY, 0.875f, 1e-5);
    EXPECT_FALSE(ic->sprintHold);

    touch.setButtonHeld("Forward", true);  // button 1 + stick 0.875, clamped
    // One frame is enough, as the stick has already settled and the button is unsmoothed. The sum
    // 1.875 is cut to 1, which counts as the edge.
    engine.frame(kDt);
    EXPECT_EQ(ic->moveY, 1.0f);
    EXPECT_TRUE(ic->sprintHold);

    touch.setButtonHeld("Forward", false);
    touch.setButtonHeld("Left", true);
    touch.setAxis("Joystick Move Y", 0.0f);
    // The stick is at its full deflection here, yet sprint stays off because the button cancels it
    // to 0.
    touch.setAxis("Joystick Move X", 1.0f);  // button -1 + stick +1
    settleAxes();
    EXPECT_NEAR(ic->moveX, 0.0f, 1e-6);
    EXPECT_FALSE(ic->sprintHold);
}

// Two divisions are at stake: a centred stick has length 0 to normalise by, and a dead zone of 1
// leaves 1 - 1 = 0 to rescale by. The last two values lie outside 0 to 1.
TEST_F(InputMappingSticks, ADeadZoneOfZeroOrOneNeverProducesNotANumber) {
    for (float dz : {0.0f, 1.0f, -0.5f, 3.0f}) {
        SCOPED_TRACE(dz);
        ic->deadzone = dz;
        // The previous round left the stick at full deflection, so it has to come back to rest
        // before the centred checks.
        touch.setAxis("Joystick Move X", 0.0f);
        touch.setAxis("Joystick Move Y", 0.0f);
        settleAxes();
        EXPECT_EQ(ic->moveInput, glm::vec2(0.0f));
        EXPECT_EQ(ic->lookInput, glm::vec2(0.0f));
        touch.setAxis("Joystick Move X", 1.0f);
        settleAxes();
        EXPECT_FALSE(std::isnan(ic->moveX));
        EXPECT_LE(std::fabs(ic->moveX), 1.0f);
        // Full deflection stays 1 for a dead zone below 1, as (1 - dz) / (1 - dz). From 1 upwards
        // the dead zone covers the whole stick.
        EXPECT_EQ(ic->moveX, dz >= 1.0f ? 0.0f : 1.0f);
    }
}

TEST_F(InputMappingSticks, LookCurveSquaresTheDeflectionAtSixtyFramesPerSecond) {
    frames(30);  // a steady smoothed frame time of 1/60
    struct Case {
        float input, curved;
    };
    for (Case c :
         {Case{0.5f, 0.25f}, Case{-0.5f, -0.25f}, Case{1.0f, 1.0f}, Case{-1.0f, -1.0f}, Case{0, 0}}) {
        SCOPED_TRACE(c.input);
        // Called directly, so no dead zone or axis smoothing enters the number. The sign survives
        // the squaring: -0.5 gives -0.25.
        EXPECT_NEAR(ic->AccelerateInput(c.input), c.curved, 1e-5);
    }
}

TEST_F(InputMappingSticks, LookCurveFollowsTheSmoothedFrameTime) {
    // Two seconds at 30 fps let the smoothed frame time move from the fixture's 1/60 to 1/30. The
    // curve scales with it: 0.25 * 2 = 0.5.
    for (int i = 0; i < 60; ++i) engine.frame(1.0 / 30.0);
    EXPECT_NEAR(ic->AccelerateInput(0.5f), 0.5f, 1e-4);  // twice the 60 fps result
}

TEST_F(InputMappingSticks, LookStickIsCurvedThenPassesTheDeadZoneAndAddsToTheRawMouse) {
    touch.setAxis("Joystick Look X", 0.5f);   // 0.25 after the curve: passes, (0.25 - 0.2) / 0.8
    touch.setAxis("Joystick Look Y", -0.4f);  // alone it would be 0.16, but the vector's length counts
    touch.setAxis("Mouse X", 2.0f);
    touch.setAxis("Mouse Y", -1.0f);
    settleAxes();
    const glm::vec2 curved(0.25f, -0.16f);
    const float len = glm::length(curved);
    // The curved length is about 0.297, which the dead zone turns into about 0.121. That makes the
    // stick's share roughly (0.102, -0.065) and the total look (2.102, -1.065).
    const glm::vec2 expected = curved / len * ((len - 0.2f) / 0.8f);
    EXPECT_NEAR(ic->lookInput.x, expected.x, 1e-4);
    EXPECT_NEAR(ic->lookInput.y, expected.y, 1e-4);
    EXPECT_NEAR(ic->lookX, 2.0f + expected.x, 1e-4);
    EXPECT_NEAR(ic->lookY, -1.0f + expected.y, 1e-4);

    touch.setAxis("Joystick Look X", 0.4f);  // 0.16: inside the dead zone
    touch.setAxis("Joystick Look Y", 0.0f);
    settleAxes();
    EXPECT_EQ(ic->lookInput, glm::vec2(0.0f));
    // The mouse axis keeps its written value until it is written again, so exactly 2 remains once
    // the stick adds nothing.
    EXPECT_EQ(ic->lookX, 2.0f);
}

// The options screen's stick look: its speed scales the stick's look after the dead zone, its invert turns
// the vertical look; the mouse's look is neither (the window applies the mouse's own).
TEST_F(InputMappingSticks, TheSavedPadLookSpeedAndInvertShapeTheSticksLookOnly) {
    touch.setAxis("Joystick Look X", 0.8f);
    touch.setAxis("Joystick Look Y", 0.6f);
    touch.setAxis("Mouse Y", 1.0f);
    settleAxes();
    // The baseline is taken before any setting is saved; the cases below are expected as multiples
    // of it.
    const glm::vec2 plain = ic->lookInput;
    // A vertical look near zero would pass the inversion check whatever its sign.
    ASSERT_GT(plain.y, 0.1f);
    struct Case {
        int speed, invert;
        glm::vec2 scale;
    };
    // Speed is a percentage: 200 doubles the look, 1000 is cut to 300 and gives 3, and 0 is raised
    // to 25 and gives 0.25. Inversion changes the sign of y alone.
    const Case cases[] = {
        {200, 0, {2, 2}}, {50, 1, {0.5f, -0.5f}}, {1000, 0, {3, 3}}, {0, 1, {0.25f, -0.25f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        prefs().setInt(OptionKeys::padLookSpeed, c.speed);  // outside 25..300 is clamped
        prefs().setInt(OptionKeys::invertPadY, c.invert);
        // A single frame must pick up the saved values, as the stick itself has already settled.
        frames(1);
        EXPECT_NEAR(ic->lookInput.x, plain.x * c.scale.x, 1e-4);
        EXPECT_NEAR(ic->lookInput.y, plain.y * c.scale.y, 1e-4);
        // Taking the stick's part away leaves the mouse's, which must stay at the written 1 for
        // every speed and inversion.
        EXPECT_NEAR(ic->lookY - ic->lookInput.y, 1.0f, 1e-4) << "the mouse's look changed";
    }
    // The preferences are reached through a global function rather than the fixture, so saved keys
    // could carry over into later tests.
    prefs().deleteKey(OptionKeys::padLookSpeed);
    prefs().deleteKey(OptionKeys::invertPadY);
}

TEST_F(InputMappingDpad, PressOnlyOnTheFirstFrameOfAHoldAndAgainAfterRelease) {
    struct Side {
        const char* axis;
        float value;
        bool InputControl::*hold;
        bool InputControl::*press;
    };
    const Side sides[] = {
        {"Xbox Dpad X", 1, &InputControl::xboxDpadRightHold, &InputControl::xboxDpadRightPress},
        {"Xbox Dpad X", -1, &InputControl::xboxDpadLeftHold, &InputControl::xboxDpadLeftPress},
        {"Xbox Dpad Y", 1, &InputControl::xboxDpadUpHold, &InputControl::xboxDpadUpPress},
        {"Xbox Dpad Y", -1, &InputControl::xboxDpadDownHold, &InputControl::xboxDpadDownPress},
    };
    for (const Side& s : sides) {
        SCOPED_TRACE(testing::Message() << s.axis << " " << s.value);
        // The second round shows that the release re-armed the latch; one round would also pass if
        // a press could happen just once.
        for (int round = 0; round < 2; ++round) {
            touch.setAxis(s.axis, s.value);
            std::vector<bool> presses;
            for (int i = 0; i < 5; ++i) {
                engine.frame(kDt);
                presses.push_back(ic->*s.press);
                EXPECT_TRUE(ic->*s.hold);
            }
            EXPECT_EQ(presses, (std::vector<bool>{true, false, false, false, false}));
            touch.setAxis(s.axis, 0);
            // The axis has to be back at centre before the next side is tried, since two sides
            // share each axis.
            settleAxes();
            EXPECT_FALSE(ic->*s.hold);
            EXPECT_FALSE(ic->*s.press);
        }
    }
    // A latch left set here would swallow that side's next press.
    EXPECT_FALSE(ic->xbdpLstate || ic->xbdpRstate || ic->xbdpUstate || ic->xbdpDstate);
}

// The pad goes from one side to the other without a frame at centre, so a latch that was released
// only at centre would lose the press.
TEST_F(InputMappingDpad, RockingAcrossGivesTheOtherSideItsPress) {
    touch.setAxis("Xbox Dpad X", 1);
    frames(3);
    touch.setAxis("Xbox Dpad X", -1);
    engine.frame(kDt);
    EXPECT_TRUE(ic->xboxDpadLeftPress);
    EXPECT_TRUE(ic->xboxDpadLeftHold);
    EXPECT_FALSE(ic->xboxDpadRightHold);
    // Right's latch is dropped in the same frame that left is pressed, which is what allows the
    // right press after the next write.
    EXPECT_FALSE(ic->xbdpRstate);
    touch.setAxis("Xbox Dpad X", 1);
    engine.frame(kDt);
    EXPECT_TRUE(ic->xboxDpadRightPress);
    EXPECT_FALSE(ic->xboxDpadLeftHold);
}

TEST_F(InputMappingSticks, ScrollWheelAxisIsMapped) {
    touch.setAxis("Mouse Scroll Wheel", -0.5f);
    // Settled first, so the check holds whether the wheel is read raw or smoothed.
    settleAxes();
    EXPECT_FLOAT_EQ(ic->mouseWheel, -0.5f);
}

}  // namespace
