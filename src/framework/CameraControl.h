#pragma once
// The camera rig on the main camera: first- and third-person view, look, and the camera's animation
// offsets. The look turns the player body about the vertical axis and tilts the camera.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <glm/glm.hpp>

#include "platform/component.h"
#include "platform/handle.h"

class CameraControl : public cf::Behaviour {
  public:
    CF_COMPONENT(CameraControl);

    cf::EntityRef playerObj;
    bool rotating = false;  // third-person orbiting in progress
    bool thirdPersonActive = false;
    cf::EntityRef gun;  // the drawn weapon
    glm::vec3 CameraAnglesAnim{0.0f};

    // The framework's own working.
    float sensitivity = 3.0f;  // degrees per unit of look input per frame at 60 frames per second
    float eyeHeight = 1.7f;
    float minPitch = -80.0f;
    float maxPitch = 80.0f;
    float thirdPersonDistance = 3.0f;
    float minThirdPersonDistance = 1.5f;
    float maxThirdPersonDistance = 6.0f;
    float kickRecovery = 8.0f;  // how fast a jolt settles, per second
    float yaw = 0;              // degrees; the starting value comes from the level
    float pitch = 0;

    void describe(cf::Describer& d) override;

    void start() override;
    void lateUpdate() override;
    // A jolt of the view (degrees pitch, yaw, roll) that settles by itself.
    void kick(glm::vec3 degrees);

  private:
    glm::vec3 kick_{0.0f};
    float orbitYaw_ = 0;
};
