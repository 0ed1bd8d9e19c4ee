/*
 * Polls named axes and buttons once a frame and turns them into the movement, look, fire and
 * selection fields that player code reads. start() finds the player on the same entity, and
 * lateUpdate() does the rest. Buttons and stick merge into movement, while the look stick passes
 * through AccelerateInput(), the dead zone and the saved options before the mouse is added. Button
 * flags are copied afresh on each full pass, but the direction-pad latches carry over between
 * frames so that a hold gives one press. Without a player, or while the player is restarting, the
 * pass ends early.
 */
#include "weapons/InputControl.h"

#include <algorithm>
#include <cmath>

#include "core/OptionKeys.h"
#include "framework/AimAssist.h"
#include "framework/FPSPlayer.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"

namespace {
// The names read every frame, numbered once.
const cf::TouchInput::Name kAssistedLook("Assisted Look");
const cf::TouchInput::Name kBack("Back");
const cf::TouchInput::Name kBulletTime("Bullet Time");
const cf::TouchInput::Name kCrouch("Crouch");
const cf::TouchInput::Name kDropWeapon("Drop Weapon");
const cf::TouchInput::Name kFire("Fire");
const cf::TouchInput::Name kFireMode("Fire Mode");
const cf::TouchInput::Name kForward("Forward");
const cf::TouchInput::Name kHelp("Help");
const cf::TouchInput::Name kHolsterWeapon("Holster Weapon");
const cf::TouchInput::Name kJoystickLookX("Joystick Look X");
const cf::TouchInput::Name kJoystickLookY("Joystick Look Y");
const cf::TouchInput::Name kJoystickMoveX("Joystick Move X");
const cf::TouchInput::Name kJoystickMoveY("Joystick Move Y");
const cf::TouchInput::Name kJump("Jump");
const cf::TouchInput::Name kLeanLeft("Lean Left");
const cf::TouchInput::Name kLeanRight("Lean Right");
const cf::TouchInput::Name kLeft("Left");
const cf::TouchInput::Name kMainMenu("Main Menu");
const cf::TouchInput::Name kMeleeAttack("Melee Attack");
const cf::TouchInput::Name kMouseScrollWheel("Mouse Scroll Wheel");
const cf::TouchInput::Name kMouseX("Mouse X");
const cf::TouchInput::Name kMouseY("Mouse Y");
const cf::TouchInput::Name kPause("Pause");
const cf::TouchInput::Name kPlantingBomb("Planting Bomb");
const cf::TouchInput::Name kProne("Prone");
const cf::TouchInput::Name kReload("Reload");
const cf::TouchInput::Name kRight("Right");
const cf::TouchInput::Name kSelectNextGrenade("Select Next Grenade");
const cf::TouchInput::Name kSelectNextWeapon("Select Next Weapon");
const cf::TouchInput::Name kSelectPreviousWeapon("Select Previous Weapon");
const cf::TouchInput::Name kSelectWeapon0("Select Weapon 0");
const cf::TouchInput::Name kSelectWeapon1("Select Weapon 1");
const cf::TouchInput::Name kSelectWeapon2("Select Weapon 2");
const cf::TouchInput::Name kSelectWeapon3("Select Weapon 3");
const cf::TouchInput::Name kSelectWeapon4("Select Weapon 4");
const cf::TouchInput::Name kSelectWeapon5("Select Weapon 5");
const cf::TouchInput::Name kSelectWeapon6("Select Weapon 6");
const cf::TouchInput::Name kSelectWeapon7("Select Weapon 7");
const cf::TouchInput::Name kSelectWeapon8("Select Weapon 8");
const cf::TouchInput::Name kSelectWeapon9("Select Weapon 9");
const cf::TouchInput::Name kThrowGrenade("Throw Grenade");
const cf::TouchInput::Name kToggleCamera("Toggle Camera");
const cf::TouchInput::Name kToggleDeadzoneAiming("Toggle Deadzone Aiming");
const cf::TouchInput::Name kToggleFlashlight("Toggle Flashlight");
const cf::TouchInput::Name kUse("Use");
const cf::TouchInput::Name kXboxDpadX("Xbox Dpad X");
const cf::TouchInput::Name kXboxDpadY("Xbox Dpad Y");
const cf::TouchInput::Name kXboxLTrigger("Xbox L Trigger");
const cf::TouchInput::Name kXboxRTrigger("Xbox R Trigger");
const cf::TouchInput::Name kZoom("Zoom");
}  // namespace

CF_REGISTER_COMPONENT(InputControl);

// Ties each quoted name to its field. The strings are what scene data and scenarios use, so a C++
// field can be renamed as long as its string stays the same.
void InputControl::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("FPSPlayerComponent", FPSPlayerComponent);
    d("fireHold", fireHold);
    d("firePress", firePress);
    d("reloadPress", reloadPress);
    d("fireModePress", fireModePress);
    d("jumpHold", jumpHold);
    d("jumpPress", jumpPress);
    d("crouchHold", crouchHold);
    d("proneHold", proneHold);
    d("sprintHold", sprintHold);
    d("zoomHold", zoomHold);
    d("zoomPress", zoomPress);
    d("leanLeftHold", leanLeftHold);
    d("leanRightHold", leanRightHold);
    d("useHold", useHold);
    d("usePress", usePress);
    d("usePressUp", usePressUp);
    d("toggleCameraHold", toggleCameraHold);
    d("toggleCameraDown", toggleCameraDown);
    d("grenadeHold", grenadeHold);
    d("bombplantingHold", bombplantingHold);
    d("deadzonePress", deadzonePress);
    d("meleePress", meleePress);
    d("flashlightPress", flashlightPress);
    d("holsterPress", holsterPress);
    d("dropPress", dropPress);
    d("bulletTimePress", bulletTimePress);
    d("moveHold", moveHold);
    d("movePress", movePress);
    d("throwHold", throwHold);
    d("helpPress", helpPress);
    d("menuPress", menuPress);
    d("pausePress", pausePress);
    d("selectNextPress", selectNextPress);
    d("selectPrevPress", selectPrevPress);
    d("selectGrenPress", selectGrenPress);
    d("selectWeap1Press", selectWeap1Press);
    d("selectWeap2Press", selectWeap2Press);
    d("selectWeap3Press", selectWeap3Press);
    d("selectWeap4Press", selectWeap4Press);
    d("selectWeap5Press", selectWeap5Press);
    d("selectWeap6Press", selectWeap6Press);
    d("selectWeap7Press", selectWeap7Press);
    d("selectWeap8Press", selectWeap8Press);
    d("selectWeap9Press", selectWeap9Press);
    d("selectWeap0Press", selectWeap0Press);
    d("mouseWheel", mouseWheel);
    d("leftHold", leftHold);
    d("rightHold", rightHold);
    d("forwardHold", forwardHold);
    d("backHold", backHold);
    d("moveXButton", moveXButton);
    d("moveYButton", moveYButton);
    d("deadzone", deadzone);
    d("moveInput", moveInput);
    d("lookInput", lookInput);
    d("moveX", moveX);
    d("moveY", moveY);
    d("lookX", lookX);
    d("lookY", lookY);
    d("xboxDpadLeftHold", xboxDpadLeftHold);
    d("xboxDpadRightHold", xboxDpadRightHold);
    d("xboxDpadUpHold", xboxDpadUpHold);
    d("xboxDpadDownHold", xboxDpadDownHold);
    d("xboxDpadLeftPress", xboxDpadLeftPress);
    d("xboxDpadRightPress", xboxDpadRightPress);
    d("xboxDpadUpPress", xboxDpadUpPress);
    d("xboxDpadDownPress", xboxDpadDownPress);
    // The latches are dpadAxis's memory from the previous frame, not input readings of their own.
    d("xbdpLstate", xbdpLstate);
    d("xbdpRstate", xbdpRstate);
    d("xbdpUstate", xbdpUstate);
    d("xbdpDstate", xbdpDstate);
    d.op("AccelerateInput", &InputControl::AccelerateInput);
}

namespace {

// The stick rule: a vector shorter than the dead zone is nothing; past it, the length is rescaled so that the
// edge of the dead zone reads 0 and full deflection still reads 1.
glm::vec2 applyDeadzone(glm::vec2 v, float deadzone) {
    // A negative setting counts as 0. Left negative, it would make the formula below lengthen
    // short vectors instead of trimming them.
    const float dz = std::max(deadzone, 0.0f);
    const float length = glm::length(v);
    // A dead zone of 1 or more leaves nothing to rescale into; a vector of length 0 has no direction.
    if (dz >= 1.0f || length <= 0.0f || length < dz) return glm::vec2(0.0f);
    // Direction is kept and only the length changes: with a dead zone of 0.2, a length of 0.6
    // becomes (0.6 - 0.2) / 0.8 = 0.5. The result is not capped, so a corner reading of (1, 1),
    // about 1.41 long, still comes out longer than 1. Movement is clamped later by the caller.
    return (v / length) * ((length - dz) / (1.0f - dz));
}

// -1, 0 or +1 from a pair of opposite buttons; both together cancel out.
float buttonPair(bool negative, bool positive) {
    // Covers both the idle case and the case of both buttons held.
    if (negative == positive) return 0.0f;
    return positive ? 1.0f : -1.0f;
}

// One direction-pad axis: the held flags follow the sign, and a press is reported on the first frame of a
// hold only. The latch of the opposite side is cleared so that rocking the pad across gives a new press.
void dpadAxis(float value, bool& negHold, bool& negPress, bool& negLatch, bool& posHold, bool& posPress,
              bool& posLatch) {
    // There is no threshold here: the smallest nonzero value counts as held.
    if (value > 0) {
        posHold = true;
        negHold = false;
        negPress = false;
        negLatch = false;
        // The latch must be read before it is set, otherwise no press would ever be reported. For
        // readings 0, 1, 1, 0, 1 the press flag is true on the second and fifth frames only.
        posPress = !posLatch;
        posLatch = true;
    } else if (value < 0) {
        negHold = true;
        posHold = false;
        posPress = false;
        posLatch = false;
        negPress = !negLatch;
        negLatch = true;
    } else {
        // Returning to centre clears the latches, which is what arms the next press.
        negHold = negPress = negLatch = false;
        posHold = posPress = posLatch = false;
    }
}

}  // namespace

void InputControl::start() {
    // When this entity has no player, a reference already set by scene data is left in place.
    if (FPSPlayer* player = entity().get<FPSPlayer>()) FPSPlayerComponent = player;
}

// Late, so that everything the frame's per-frame steps did is done; consumers read these values in the next
// frame, which keeps a pressed-this-frame flag true for exactly one frame of theirs.
void InputControl::lateUpdate() {
    FPSPlayer* player = FPSPlayerComponent.get();
    // Only fireHold is forced off here, so held fire does not carry through a restart. The other
    // fields keep the values of the last full pass.
    if (!player || player->restarting) {
        fireHold = false;
        return;
    }
    const cf::TouchInput& in = cf::touchInput();

    leftHold = in.getButton(kLeft);
    rightHold = in.getButton(kRight);
    forwardHold = in.getButton(kForward);
    backHold = in.getButton(kBack);
    // The negative direction is the first argument: left gives -1 and right +1, and below, back
    // gives -1 and forward +1. The four hold flags must be refreshed before these two calls.
    moveXButton = buttonPair(leftHold, rightHold);
    moveYButton = buttonPair(backHold, forwardHold);

    // The dead zone is applied to both axes as one vector, so a slight sideways lean survives when
    // the stick is pushed well forward.
    moveInput = applyDeadzone(glm::vec2(in.getAxis(kJoystickMoveX), in.getAxis(kJoystickMoveY)), deadzone);
    // The response curve runs before the dead zone, so the dead zone is compared with curved
    // values. At 60 frames per second a stick at 0.4 curves to 0.16, which a dead zone of 0.2
    // turns into 0.
    lookInput = applyDeadzone(
        glm::vec2(AccelerateInput(in.getAxis(kJoystickLookX)), AccelerateInput(in.getAxis(kJoystickLookY))),
        deadzone);
    // The player's options for a stick's look (the options screen): its speed and its vertical sense.
    if (lookInput != glm::vec2(0.0f)) {
        // The settings are read only while the stick gives a look, and each time afresh, so a
        // changed option takes effect without a restart.
        const cf::PrefsStore& saved = cf::prefs();
        // The speed is stored as a whole percentage: 150, where the limits allow it, multiplies
        // the look by 1.5. Clamping keeps an out-of-range saved value from reaching the stick.
        lookInput *= float(std::clamp(saved.getInt(OptionKeys::padLookSpeed, OptionKeys::padLookSpeedDefault),
                                      OptionKeys::padLookSpeedMin, OptionKeys::padLookSpeedMax)) /
                     100.0f;
        if (saved.getInt(OptionKeys::invertPadY, 0) != 0) lookInput.y = -lookInput.y;
    }

    // A button and the stick add up before the clamp: right held with the stick at 0.5 gives 1,
    // while left held with the stick at 0.4 gives -0.6.
    moveX = std::clamp(moveXButton + moveInput.x, -1.0f, 1.0f);
    moveY = std::clamp(moveYButton + moveInput.y, -1.0f, 1.0f);
    // Either axis near its end in either direction counts, so a single direction button, which
    // gives a full 1, is enough. A stick diagonal of (0.7, 0.7) is not.
    sprintHold = moveY >= 0.95f || moveY <= -0.95f || moveX >= 0.95f || moveX <= -0.95f;

    // The mouse is added after the stick's processing, so the curve, dead zone, speed and
    // inversion options leave it untouched. The sum is not clamped.
    lookX = in.getAxisRaw(kMouseX) + lookInput.x;
    lookY = in.getAxisRaw(kMouseY) + lookInput.y;
    // The front end says when the look comes from a thumb or a stick; a mouse aims unhelped.
    aimAssist = 0;
    if (in.getAxisRaw(kAssistedLook) > 0.5f) {
        // The clamp keeps the table index within 0 to 2 whatever was saved; a stored 7 picks entry
        // 2.
        const int setting =
            std::clamp(cf::prefs().getInt(OptionKeys::aimAssist, OptionKeys::aimAssistDefault), 0, 2);
        aimAssist = framework::kAimAssistStrengths[setting];
    }

    // A trigger counts as held past a tenth of its travel, so slight resting noise does not fire.
    // The press flags further down come from the buttons alone.
    fireHold = in.getAxisRaw(kXboxRTrigger) > 0.1f || in.getButton(kFire);
    zoomHold = in.getAxisRaw(kXboxLTrigger) > 0.1f || in.getButton(kZoom);

    // Arguments go negative side first: left before right here, down before up in the next call.
    // Swapping the groups would mirror the pad.
    dpadAxis(in.getAxis(kXboxDpadX), xboxDpadLeftHold, xboxDpadLeftPress, xbdpLstate, xboxDpadRightHold,
             xboxDpadRightPress, xbdpRstate);
    dpadAxis(in.getAxis(kXboxDpadY), xboxDpadDownHold, xboxDpadDownPress, xbdpDstate, xboxDpadUpHold,
             xboxDpadUpPress, xbdpUstate);

    mouseWheel = in.getAxis(kMouseScrollWheel);
    // Press flags are assigned, not accumulated, so each one drops back to false on the next full
    // pass without a separate reset.
    firePress = in.getButtonDown(kFire);
    reloadPress = in.getButtonDown(kReload);
    fireModePress = in.getButtonDown(kFireMode);
    jumpHold = in.getButton(kJump);
    jumpPress = in.getButtonDown(kJump);
    crouchHold = in.getButton(kCrouch);
    proneHold = in.getButton(kProne);
    zoomPress = in.getButtonDown(kZoom);
    leanLeftHold = in.getButton(kLeanLeft);
    leanRightHold = in.getButton(kLeanRight);
    useHold = in.getButton(kUse);
    usePress = in.getButtonDown(kUse);
    // Use is the one button reported in all three phases: held, pressed and released.
    usePressUp = in.getButtonUp(kUse);
    toggleCameraHold = in.getButton(kToggleCamera);
    toggleCameraDown = in.getButtonDown(kToggleCamera);
    grenadeHold = in.getButton(kThrowGrenade);
    bombplantingHold = in.getButton(kPlantingBomb);
    deadzonePress = in.getButtonDown(kToggleDeadzoneAiming);
    meleePress = in.getButtonDown(kMeleeAttack);
    flashlightPress = in.getButtonDown(kToggleFlashlight);
    holsterPress = in.getButtonDown(kHolsterWeapon);
    dropPress = in.getButtonDown(kDropWeapon);
    bulletTimePress = in.getButtonDown(kBulletTime);
    helpPress = in.getButtonDown(kHelp);
    menuPress = in.getButtonDown(kMainMenu);
    pausePress = in.getButtonDown(kPause);
    selectNextPress = in.getButtonDown(kSelectNextWeapon);
    selectPrevPress = in.getButtonDown(kSelectPreviousWeapon);
    selectGrenPress = in.getButtonDown(kSelectNextGrenade);
    selectWeap1Press = in.getButtonDown(kSelectWeapon1);
    selectWeap2Press = in.getButtonDown(kSelectWeapon2);
    selectWeap3Press = in.getButtonDown(kSelectWeapon3);
    selectWeap4Press = in.getButtonDown(kSelectWeapon4);
    selectWeap5Press = in.getButtonDown(kSelectWeapon5);
    selectWeap6Press = in.getButtonDown(kSelectWeapon6);
    selectWeap7Press = in.getButtonDown(kSelectWeapon7);
    selectWeap8Press = in.getButtonDown(kSelectWeapon8);
    selectWeap9Press = in.getButtonDown(kSelectWeapon9);
    selectWeap0Press = in.getButtonDown(kSelectWeapon0);
}

// x |x| at 60 frames per second: small deflections are damped, full deflection passes, and the result
// follows the smoothed frame time so that looking speed does not depend on the frame rate.
float InputControl::AccelerateInput(float input) {
    const float smoothDelta = float(cf::time().smoothDelta);
    // The factors 0.125 and 8 cancel, leaving input times its magnitude; only one factor loses its
    // sign, so direction is kept. At a smoothed frame time of 1/60 s an input of -0.5 gives -0.25,
    // and at 1/30 s it gives -0.5.
    return input * 0.125f * (std::fabs(input) * 8.0f) * smoothDelta * 60.0f;
}
