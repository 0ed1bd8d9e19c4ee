#pragma once
// A part that spins about its own axes on every physics step (so on scaled time) until told to stop.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <glm/glm.hpp>

#include "platform/component.h"

class Rotate : public cf::Behaviour {
  public:
    CF_COMPONENT(Rotate);

    glm::vec3 rot{0.0f};  // degrees per second about the own x, y and z axes, before speed
    float speed = 1;
    bool stopped = false;

    void describe(cf::Describer& d) override;
    void fixedUpdate() override;
    // For good: the part keeps the angle it reached.
    void StopRotation();
};
