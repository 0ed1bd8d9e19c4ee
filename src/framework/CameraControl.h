#pragma once
// The camera rig on the main camera: first- and third-person view, look, and the camera's animation
// offsets.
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

    void describe(cf::Describer& d) override;

    void start() override;
    void lateUpdate() override;
};
