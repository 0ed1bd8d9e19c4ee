#pragma once
// Turns the touch-input layer's named axes and buttons into the player's plain input fields (declared in
// PlayerInput, the framework's view of them), every frame after the ordinary per-frame updates
// (consumers see a frame's input in the next frame).
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <glm/glm.hpp>

#include "framework/PlayerInput.h"
#include "platform/handle.h"

class FPSPlayer;

class InputControl : public PlayerInput {
  public:
    CF_COMPONENT(InputControl);

    cf::Ref<FPSPlayer> FPSPlayerComponent;  // taken on the first frame

    void describe(cf::Describer& d) override;

    void start() override;
    void lateUpdate() override;
    // Response curve of the look sticks: input x |input| at 60 frames per second.
    float AccelerateInput(float input);
};
