#pragma once
// A camera: what the renderer draws the scene through. Headless runs keep only its values.
#include "platform/component.h"
#include "platform/describe.h"

namespace cf {

class Camera : public Behaviour {
  public:
    CF_COMPONENT(Camera);
    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000;

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("fieldOfView", fieldOfView);
        d("nearClip", nearClip);
        d("farClip", farClip);
    }
};

}  // namespace cf
