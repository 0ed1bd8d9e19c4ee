#pragma once
// Help for thumbs and sticks, which cannot aim as finely as a mouse: while the crosshair is on or near a
// hostile NPC that the eye can see, the look turns slower, and while the player steers (moves or looks)
// it is drawn gently toward that NPC. Never toward an ally, never through scenery.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace cf {
class Entity;
}

namespace framework {

// The assist's strengths; the player's setting picks one (0 off, 1 low, 2 standard).
inline constexpr float kAimAssistStrengths[] = {0.0f, 0.5f, 1.0f};

struct AimAssist {
    float lookScale = 1.0f;  // what the look input is multiplied by this frame
    float pullYaw = 0.0f;    // degrees to add to the view's yaw and pitch this frame
    float pullPitch = 0.0f;
    const cf::Entity* target = nullptr;  // the NPC it helps toward, if any
};

// The help for a view from `eye` turned to (`pitch`, `yaw`) degrees (the camera's own angles), with
// `strength` from 0 to 1, over `dt` seconds; `steering` when the player moves or looks this frame (the
// pull only acts then, so the view never drifts on its own). `player` is left out of the sight test.
AimAssist aimAssist(const cf::Entity* player, glm::vec3 eye, float pitch, float yaw, float strength,
                    bool steering, float dt);

}  // namespace framework
