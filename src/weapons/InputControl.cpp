#include "weapons/InputControl.h"

#include "framework/FPSPlayer.h"
#include "platform/describe.h"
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

void InputControl::start() {
    // BODY: InputControl::start
}

void InputControl::lateUpdate() {
    // BODY: InputControl::lateUpdate
}

float InputControl::AccelerateInput(float /*input*/) {
    // BODY: InputControl::AccelerateInput
    return 0.0f;
}
