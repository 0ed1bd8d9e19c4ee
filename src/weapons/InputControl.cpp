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

CF_REGISTER_COMPONENT(InputControl);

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
    const float dz = std::max(deadzone, 0.0f);
    const float length = glm::length(v);
    // A dead zone of 1 or more leaves nothing to rescale into; a vector of length 0 has no direction.
    if (dz >= 1.0f || length <= 0.0f || length < dz) return glm::vec2(0.0f);
    return (v / length) * ((length - dz) / (1.0f - dz));
}

// -1, 0 or +1 from a pair of opposite buttons; both together cancel out.
float buttonPair(bool negative, bool positive) {
    if (negative == positive) return 0.0f;
    return positive ? 1.0f : -1.0f;
}

// One direction-pad axis: the held flags follow the sign, and a press is reported on the first frame of a
// hold only. The latch of the opposite side is cleared so that rocking the pad across gives a new press.
void dpadAxis(float value, bool& negHold, bool& negPress, bool& negLatch, bool& posHold, bool& posPress,
              bool& posLatch) {
    if (value > 0) {
        posHold = true;
        negHold = false;
        negPress = false;
        negLatch = false;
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
        negHold = negPress = negLatch = false;
        posHold = posPress = posLatch = false;
    }
}

}  // namespace

void InputControl::start() {
    if (FPSPlayer* player = entity().get<FPSPlayer>()) FPSPlayerComponent = player;
}

// Late, so that everything the frame's per-frame steps did is done; consumers read these values in the next
// frame, which keeps a pressed-this-frame flag true for exactly one frame of theirs.
void InputControl::lateUpdate() {
    FPSPlayer* player = FPSPlayerComponent.get();
    if (!player || player->restarting) {
        fireHold = false;
        return;
    }
    const cf::TouchInput& in = cf::touchInput();

    leftHold = in.getButton("Left");
    rightHold = in.getButton("Right");
    forwardHold = in.getButton("Forward");
    backHold = in.getButton("Back");
    moveXButton = buttonPair(leftHold, rightHold);
    moveYButton = buttonPair(backHold, forwardHold);

    moveInput =
        applyDeadzone(glm::vec2(in.getAxis("Joystick Move X"), in.getAxis("Joystick Move Y")), deadzone);
    lookInput = applyDeadzone(glm::vec2(AccelerateInput(in.getAxis("Joystick Look X")),
                                        AccelerateInput(in.getAxis("Joystick Look Y"))),
                              deadzone);
    // The player's options for a stick's look (the options screen): its speed and its vertical sense.
    if (lookInput != glm::vec2(0.0f)) {
        const cf::PrefsStore& saved = cf::prefs();
        lookInput *= float(std::clamp(saved.getInt(OptionKeys::padLookSpeed, OptionKeys::padLookSpeedDefault),
                                      OptionKeys::padLookSpeedMin, OptionKeys::padLookSpeedMax)) /
                     100.0f;
        if (saved.getInt(OptionKeys::invertPadY, 0) != 0) lookInput.y = -lookInput.y;
    }

    moveX = std::clamp(moveXButton + moveInput.x, -1.0f, 1.0f);
    moveY = std::clamp(moveYButton + moveInput.y, -1.0f, 1.0f);
    sprintHold = moveY >= 0.95f || moveY <= -0.95f || moveX >= 0.95f || moveX <= -0.95f;

    lookX = in.getAxisRaw("Mouse X") + lookInput.x;
    lookY = in.getAxisRaw("Mouse Y") + lookInput.y;
    // The front end says when the look comes from a thumb or a stick; a mouse aims unhelped.
    aimAssist = 0;
    if (in.getAxisRaw("Assisted Look") > 0.5f) {
        const int setting =
            std::clamp(cf::prefs().getInt(OptionKeys::aimAssist, OptionKeys::aimAssistDefault), 0, 2);
        aimAssist = framework::kAimAssistStrengths[setting];
    }

    fireHold = in.getAxisRaw("Xbox R Trigger") > 0.1f || in.getButton("Fire");
    zoomHold = in.getAxisRaw("Xbox L Trigger") > 0.1f || in.getButton("Zoom");

    dpadAxis(in.getAxis("Xbox Dpad X"), xboxDpadLeftHold, xboxDpadLeftPress, xbdpLstate, xboxDpadRightHold,
             xboxDpadRightPress, xbdpRstate);
    dpadAxis(in.getAxis("Xbox Dpad Y"), xboxDpadDownHold, xboxDpadDownPress, xbdpDstate, xboxDpadUpHold,
             xboxDpadUpPress, xbdpUstate);

    mouseWheel = in.getAxis("Mouse Scroll Wheel");
    firePress = in.getButtonDown("Fire");
    reloadPress = in.getButtonDown("Reload");
    fireModePress = in.getButtonDown("Fire Mode");
    jumpHold = in.getButton("Jump");
    jumpPress = in.getButtonDown("Jump");
    crouchHold = in.getButton("Crouch");
    proneHold = in.getButton("Prone");
    zoomPress = in.getButtonDown("Zoom");
    leanLeftHold = in.getButton("Lean Left");
    leanRightHold = in.getButton("Lean Right");
    useHold = in.getButton("Use");
    usePress = in.getButtonDown("Use");
    usePressUp = in.getButtonUp("Use");
    toggleCameraHold = in.getButton("Toggle Camera");
    toggleCameraDown = in.getButtonDown("Toggle Camera");
    grenadeHold = in.getButton("Throw Grenade");
    bombplantingHold = in.getButton("Planting Bomb");
    deadzonePress = in.getButtonDown("Toggle Deadzone Aiming");
    meleePress = in.getButtonDown("Melee Attack");
    flashlightPress = in.getButtonDown("Toggle Flashlight");
    holsterPress = in.getButtonDown("Holster Weapon");
    dropPress = in.getButtonDown("Drop Weapon");
    bulletTimePress = in.getButtonDown("Bullet Time");
    helpPress = in.getButtonDown("Help");
    menuPress = in.getButtonDown("Main Menu");
    pausePress = in.getButtonDown("Pause");
    selectNextPress = in.getButtonDown("Select Next Weapon");
    selectPrevPress = in.getButtonDown("Select Previous Weapon");
    selectGrenPress = in.getButtonDown("Select Next Grenade");
    selectWeap1Press = in.getButtonDown("Select Weapon 1");
    selectWeap2Press = in.getButtonDown("Select Weapon 2");
    selectWeap3Press = in.getButtonDown("Select Weapon 3");
    selectWeap4Press = in.getButtonDown("Select Weapon 4");
    selectWeap5Press = in.getButtonDown("Select Weapon 5");
    selectWeap6Press = in.getButtonDown("Select Weapon 6");
    selectWeap7Press = in.getButtonDown("Select Weapon 7");
    selectWeap8Press = in.getButtonDown("Select Weapon 8");
    selectWeap9Press = in.getButtonDown("Select Weapon 9");
    selectWeap0Press = in.getButtonDown("Select Weapon 0");
}

// x |x| at 60 frames per second: small deflections are damped, full deflection passes, and the result
// follows the smoothed frame time so that looking speed does not depend on the frame rate.
float InputControl::AccelerateInput(float input) {
    const float smoothDelta = float(cf::time().smoothDelta);
    return input * 0.125f * (std::fabs(input) * 8.0f) * smoothDelta * 60.0f;
}
