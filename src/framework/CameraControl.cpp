/*
 * Turns look input into the player's heading and the camera's pose. lateUpdate reads the
 * PlayerInput and FPSPlayer found on playerObj, changes yaw, pitch and the orbit angle while the
 * player lives and time runs, then places the camera from them even when he is dead. Jolts from
 * kick gather in a separate offset that decays, so they shift the view without touching yaw or
 * pitch.
 */
#include "framework/CameraControl.h"

#include <algorithm>
#include <cmath>

#include "framework/AimAssist.h"
#include "framework/FPSPlayer.h"
#include "framework/PlayerInput.h"
#include "framework/WeaponInventory.h"
#include "framework/combat.h"
#include "framework/hooks.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(CameraControl);

void CameraControl::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("playerObj", playerObj);
    d("rotating", rotating);
    d("thirdPersonActive", thirdPersonActive);
    d("gun", gun);
    d("CameraAnglesAnim", CameraAnglesAnim);
    d("sensitivity", sensitivity);
    d("eyeHeight", eyeHeight);
    d("minPitch", minPitch);
    d("maxPitch", maxPitch);
    d("thirdPersonDistance", thirdPersonDistance);
    d("minThirdPersonDistance", minThirdPersonDistance);
    d("maxThirdPersonDistance", maxThirdPersonDistance);
    d("kickRecovery", kickRecovery);
    d("yaw", yaw);
    d("pitch", pitch);
    d.op("kick", &CameraControl::kick);
}

void CameraControl::start() {
    // The level decides where the player looks first; a rig without a level keeps its parent's heading.
    const cf::Entity* parent = entity().parent();
    yaw = hooks::startYaw(parent ? parent->yaw() : 0.0f);
    pitch = 0;
    orbitYaw_ = 0;
}

// Jolts add up until they settle. A NaN or infinity let in here would stay for good, since
// settling only scales the sum.
void CameraControl::kick(glm::vec3 degrees) {
    if (std::isfinite(degrees.x) && std::isfinite(degrees.y) && std::isfinite(degrees.z)) kick_ += degrees;
}

void CameraControl::lateUpdate() {
    cf::Entity* player = playerObj.get();
    FPSPlayer* body = player ? player->get<FPSPlayer>() : nullptr;
    PlayerInput* in = player ? player->get<PlayerInput>() : nullptr;
    const cf::Time& t = cf::time();
    const bool alive = body && !body->dead() && body->hitPoints >= 1;

    if (alive && in && t.timeScale > 0.001) {
        if (in->toggleCameraDown) {
            thirdPersonActive = !thirdPersonActive;
            orbitYaw_ = 0;
            // A change of view cancels what the player was doing: the weapons reset themselves.
            if (WeaponInventory* pw = body->weapons()) {
                pw->cameraToggleState = true;
                pw->cameraToggleTime = float(t.time);
            }
        }
        rotating = thirdPersonActive && in->toggleCameraHold;
        // At 30 frames per second this is 2, so a look input of 1 at sensitivity 3 turns 6 degrees
        // per frame: 180 per second, the same as at 60.
        const float frames = float(t.smoothDelta * 60.0);
        float lookX = in->lookX * sensitivity * frames;
        float lookY = in->lookY * sensitivity * frames;
        if (in->aimAssist > 0 && !thirdPersonActive) {
            const bool steering = in->lookX != 0 || in->lookY != 0 || in->moveX != 0 || in->moveY != 0;
            const framework::AimAssist help =
                framework::aimAssist(player, player->position() + glm::vec3(0, eyeHeight, 0), pitch, yaw,
                                     in->aimAssist, steering, float(t.deltaTime));
            lookX = lookX * help.lookScale + help.pullYaw;
            // Pitch is reduced by lookY further down, so the pull is subtracted here to end up
            // added to pitch.
            lookY = lookY * help.lookScale - help.pullPitch;
        }
        if (rotating) {
            // While orbiting, the camera swings round the player and yaw, which drives the body,
            // keeps its value. The orbit angle outlasts the hold and is cleared when the view is
            // toggled.
            orbitYaw_ = cf::normalizeDegrees(orbitYaw_ + lookX);
        } else {
            yaw = cf::normalizeDegrees(yaw + lookX);
        }
        pitch = std::clamp(pitch - lookY, minPitch, maxPitch);
        if (thirdPersonActive) {
            const float wheel = cf::touchInput().getAxis("Mouse Scroll Wheel");
            thirdPersonDistance =
                std::clamp(thirdPersonDistance - wheel, minThirdPersonDistance, maxThirdPersonDistance);
        }
    } else {
        rotating = false;
    }

    // Jolts settle back toward straight ahead.
    const float settle = std::clamp(float(t.deltaTime) * kickRecovery, 0.0f, 1.0f);
    // The clamp above stops a long frame from overshooting: at recovery 8, a frame of 0.25 s would
    // give 2 and flip the jolt's sign; clamped to 1, it clears the jolt.
    kick_ -= kick_ * settle;

    if (!player) return;
    // The body gets yaw alone, so it stays upright; pitch, orbit and jolts reach only the camera.
    if (alive) player->setRotation(cf::quatFromEuler(glm::vec3(0, yaw, 0)));
    const glm::vec3 angles = glm::vec3(pitch, yaw + orbitYaw_, 0) + CameraAnglesAnim + kick_;
    const glm::quat view = cf::quatFromEuler(angles);
    glm::vec3 eye = player->position() + glm::vec3(0, eyeHeight, 0);
    if (thirdPersonActive) eye -= view * glm::vec3(0, 0, thirdPersonDistance);
    entity().setPosition(eye);
    entity().setRotation(view);
}
