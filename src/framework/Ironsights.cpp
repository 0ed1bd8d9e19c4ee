/*
 * Decides each frame whether the player is aiming, stores the answer in the player's zoomed flag,
 * then eases the camera's view and the weapon's local position toward the matching targets. The
 * reload state, switch offset and current weapon are read from fields; WeaponBehavior sets and
 * clears the reload one. With no weapon set, the view still settles to the default and the weapon
 * object stays where it is.
 */
#include "framework/Ironsights.h"

#include <algorithm>

#include "framework/CameraControl.h"
#include "framework/FPSPlayer.h"
#include "framework/FPSRigidBodyWalker.h"
#include "framework/PlayerInput.h"
#include "framework/WeaponBehavior.h"
#include "platform/camera.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(Ironsights);

void Ironsights::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("gunObj", gunObj);
    d("gun", gun);
    d("WeaponBehaviorComponent", WeaponBehaviorComponent);
    d("switchMove", switchMove);
    d("reloading", reloading);
    d("mainCamera", mainCamera);
    d("defaultFov", defaultFov);
    d("settleSpeed", settleSpeed);
}

void Ironsights::update() {
    FPSPlayer* player = entity().get<FPSPlayer>();
    const PlayerInput* in = entity().get<PlayerInput>();
    const FPSRigidBodyWalker* walker = entity().get<FPSRigidBodyWalker>();
    WeaponBehavior* weapon = WeaponBehaviorComponent.get();
    const float dt = float(cf::time().deltaTime);

    // Aiming needs a weapon that aims, a steady player and no reload in progress.
    const bool aim = player && in && weapon && in->zoomHold && !reloading && weapon->weaponNumber != 0 &&
                     !(walker && walker->sprintActive) && player->hitPoints >= 1;
    if (player) player->zoomed = aim;

    if (!mainCamera) {
        if (auto* rig = cf::engine().findComponent<CameraControl>()) mainCamera = &rig->entity();
    }
    if (cf::Entity* camEntity = mainCamera.get()) {
        if (auto* cam = camEntity->get<cf::Camera>()) {
            // Aiming requires a weapon, so zoomFov is read only when there is one. The easing
            // closes a share of the gap: 0.02 s at speed 10 covers 20%, and the clamp stops a
            // frame longer than 0.1 s from overshooting.
            const float target = aim ? weapon->zoomFov : defaultFov;
            cam->fieldOfView += (target - cam->fieldOfView) * std::clamp(dt * settleSpeed, 0.0f, 1.0f);
        }
    }

    // The switch lowers the weapon; here it rises back to its resting place (lower while switching).
    if (cf::Entity* g = gunObj.get(); g && weapon) {
        const glm::vec3 rest =
            (aim ? weapon->aimPosition : weapon->restPosition) + glm::vec3(0, switchMove, 0);
        const glm::vec3 p = g->localPosition();
        g->setLocalPosition(p + (rest - p) * std::clamp(dt * settleSpeed, 0.0f, 1.0f));
    }
}
