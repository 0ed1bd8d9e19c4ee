#pragma once
// The player's plain input fields, as the framework reads them each frame: what is held or pressed this
// frame and the movement and look axes. The game's input mapping fills them (InputControl derives from
// this); the framework reads them through this type and knows nothing of how they are filled.
// Data contract: the field names here are the names scene data and scenarios use (InputControl describes
// them).
#include <glm/glm.hpp>

#include "platform/component.h"

class PlayerInput : public cf::Behaviour {
  public:
    bool fireHold = false;
    bool firePress = false;
    bool reloadPress = false;
    bool fireModePress = false;
    bool jumpHold = false;
    bool jumpPress = false;
    bool crouchHold = false;
    bool proneHold = false;
    bool sprintHold = false;  // derived: the movement vector is at its edge
    bool zoomHold = false;
    bool zoomPress = false;
    bool leanLeftHold = false;
    bool leanRightHold = false;
    bool useHold = false;
    bool usePress = false;
    bool usePressUp = false;
    bool toggleCameraHold = false;
    bool toggleCameraDown = false;
    bool grenadeHold = false;
    bool bombplantingHold = false;
    bool deadzonePress = false;
    bool meleePress = false;
    bool flashlightPress = false;
    bool holsterPress = false;
    bool dropPress = false;
    bool bulletTimePress = false;
    bool moveHold = false;   // not set by this component
    bool movePress = false;  // not set by this component
    bool throwHold = false;  // not set by this component
    bool helpPress = false;
    bool menuPress = false;
    bool pausePress = false;
    bool selectNextPress = false;
    bool selectPrevPress = false;
    bool selectGrenPress = false;
    bool selectWeap1Press = false;
    bool selectWeap2Press = false;
    bool selectWeap3Press = false;
    bool selectWeap4Press = false;
    bool selectWeap5Press = false;
    bool selectWeap6Press = false;
    bool selectWeap7Press = false;
    bool selectWeap8Press = false;
    bool selectWeap9Press = false;
    bool selectWeap0Press = false;
    float mouseWheel = 0;
    bool leftHold = false;
    bool rightHold = false;
    bool forwardHold = false;
    bool backHold = false;
    float moveXButton = 0;  // -1, 0 or +1 from the direction buttons
    float moveYButton = 0;
    float deadzone = 0.2f;      // stick dead zone
    glm::vec2 moveInput{0.0f};  // stick vectors after the dead zone
    glm::vec2 lookInput{0.0f};
    float moveX = 0;  // final movement input, each in -1..+1
    float moveY = 0;
    float lookX = 0;
    float lookY = 0;
    float aimAssist =
        0;  // 0 to 1: how much the look is helped this frame (a thumb's or a stick's, not a mouse's)
    bool xboxDpadLeftHold = false;
    bool xboxDpadRightHold = false;
    bool xboxDpadUpHold = false;
    bool xboxDpadDownHold = false;
    bool xboxDpadLeftPress = false;
    bool xboxDpadRightPress = false;
    bool xboxDpadUpPress = false;
    bool xboxDpadDownPress = false;
    bool xbdpLstate = false;  // direction pad latches
    bool xbdpRstate = false;
    bool xbdpUstate = false;
    bool xbdpDstate = false;
};
