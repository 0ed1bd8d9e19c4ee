// The inventory's remaining duties: dropping weapons (the drop input, the death, room for a pickup), the
// grenade-type choice, and the two offhand actions that swap the weapon in hand for the grenade or the bomb
// and draw it back once the framework reports the throw or the placement.
#include <glm/glm.hpp>

#include "framework/CameraControl.h"
#include "framework/FPSPlayer.h"
#include "framework/FPSRigidBodyWalker.h"
#include "framework/WeaponBehavior.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "weapons/InputControl.h"
#include "weapons/PlayerWeapons.h"

namespace {

constexpr double kGrenadeShowTime = 1.0;  // the chosen grenade type is held up this long
constexpr float kDropAhead = 0.25f;
constexpr float kDropBelow = 0.25f;
constexpr float kDropTorque = 7.0f;

// Throw strength of a dropped weapon by the forward input: a forward step throws it furthest.
float dropStrength(float forward, bool dead) {
    if (dead) return forward > 0 ? 4.0f : 2.0f;
    if (forward > 0) return 8.0f;
    return forward < 0 ? 2.0f : 4.0f;
}

float randomSign() {
    return cf::engine().randomValue() > 0.5f ? 1.0f : -1.0f;
}

}  // namespace

// ---- offhand actions ------------------------------------------------------------------------------------

void PlayerWeapons::clearOffhand() {
    pullGrenadeState = false;
    grenadeThrownState = false;
    pullBombState = false;
    bombPlantingState = false;
    offhandThrowActive = false;
    offhandDraw_ = {};
}

void PlayerWeapons::offhandReturns() {
    // A draw that gave up (or drew something else) leaves nothing to throw: the flags would otherwise block
    // every switch, pickup and drop for the rest of the level.
    const bool pulling = pullGrenadeState || pullBombState;
    const bool released = (pullGrenadeState && grenadeThrownState) || (pullBombState && bombPlantingState);
    const int target = pullGrenadeState ? grenadeWeapon : bombWeapon;
    if (pulling && !released && !offhandDraw_.running() && currentWeapon != target) {
        cf::logf("{}#PlayerWeapons: the offhand draw of weapon {} did not happen; the action is abandoned",
                 entity().path(true), target);
        clearOffhand();
        return;
    }
    if (!released) return;
    const int back = pullGrenadeState ? prevWepToGrenIndex : prevWepToBombIndex;
    // Cleared before the return draw: a switch gives up while a grenade is still being pulled.
    clearOffhand();
    cf::startSequence(*this, SelectWeapon(back, false, true));
}

void PlayerWeapons::startOffhand(bool bomb) {
    if (WeaponBehavior* drawn = CurrentWeaponBehaviorComponent.get()) drawn->CancelWeaponPull(false);
    offhandThrowActive = true;
    if (bomb) {
        prevWepToBombIndex = currentWeapon;
    } else {
        prevWepToGrenIndex = currentWeapon;
    }
    offhandDraw_ = cf::startSequence(*this, SelectWeapon(bomb ? bombWeapon : grenadeWeapon, true, false));
    if (bomb) {
        pullBombState = true;
        bombPlantingState = false;
    } else {
        pullGrenadeState = true;
        grenadeThrownState = false;
    }
}

void PlayerWeapons::offhandActions() {
    const PlayerInput& input = *InputComponent;
    if (input.selectGrenPress && !displayingGrenade) cycleGrenade();

    const bool orbiting = CameraControlComponent && CameraControlComponent->rotating;
    const bool holdingOffhand = currentWeapon == grenadeWeapon || currentWeapon == bombWeapon;
    const bool idle = !pullGrenadeState && !pullBombState;
    // Owned as well as stocked: a grenade or bomb entry that is not owned can never be drawn.
    const WeaponBehavior* grenade = GrenadeWeaponBehaviorComponent.get();
    if (!holdingOffhand && idle && !orbiting && input.grenadeHold && !displayingGrenade && grenade &&
        grenade->haveWeapon && grenade->ammo > 0) {
        startOffhand(false);
        return;
    }
    const WeaponBehavior* bomb = BombWeaponBehaviorComponent.get();
    if (!holdingOffhand && idle && !orbiting && input.bombplantingHold && !displayingBomb && bomb &&
        bomb->haveWeapon && bomb->ammo > 0) {
        startOffhand(true);
    }
}

void PlayerWeapons::cycleGrenade() {
    const int count = int(grenadeOrder.size());
    if (count == 0) return;
    auto weaponOf = [&](int i) -> WeaponBehavior* {
        cf::Entity* e = i >= 0 && i < count ? grenadeOrder[size_t(i)].get() : nullptr;
        return e ? e->get<WeaponBehavior>() : nullptr;
    };
    const int next = (currentGrenade + 1) % count;
    if (const WeaponBehavior* w = weaponOf(next); w && w->haveWeapon && w->ammo > 0) currentGrenade = next;
    WeaponBehavior* chosen = weaponOf(currentGrenade);
    if (!chosen) {
        cf::logf("{}#PlayerWeapons: grenadeOrder entry {} carries no weapon; the grenade type stays",
                 entity().path(true), currentGrenade);
        return;
    }
    GrenadeWeaponBehaviorComponent = chosen;
    if (!chosen->haveWeapon || chosen->ammo <= 0) return;
    grenadeWeapon = chosen->weaponNumber;
    prevWepToGrenIndex = currentWeapon;
    displayingGrenade = true;
    grenDisplayTime = float(cf::time().time);
    cf::startSequence(*this, SelectWeapon(grenadeWeapon, true, false));
    cf::startSequence(*this, grenadeDisplay(prevWepToGrenIndex));
}

cf::Seq PlayerWeapons::grenadeDisplay(int back) {
    co_await cf::waitSeconds(kGrenadeShowTime);
    cf::startSequence(*this, SelectWeapon(back, false, true));
}

// ---- dropping -------------------------------------------------------------------------------------------

void PlayerWeapons::dropTriggers() {
    const PlayerInput& input = *InputComponent;
    const FPSRigidBodyWalker& walker = *FPSWalkerComponent;
    WeaponBehavior* drawn = CurrentWeaponBehaviorComponent.get();
    // A weapon dropped mid-throw or mid-plant would leave the offhand flags set for good.
    const bool offhandRunning = offhandThrowActive || pullGrenadeState || pullBombState;
    if ((input.dropPress || input.xboxDpadDownPress) && currentWeapon != 0 && !offhandRunning &&
        !walker.sprintActive && drawn && drawn->droppable && !drawn->dropWillDupe) {
        DropWeapon(currentWeapon);
    }
    if (FPSPlayerComponent->hitPoints < 1 && !deadDropped) {
        // Dead hands throw nothing: the empty-handed draw must not wait on a throw that will not come.
        if (offhandRunning) clearOffhand();
        if (drawn) {
            drawn->droppable = true;
            if (cf::Entity* flash = drawn->muzzleFlash.get()) flash->setActive(false);
        }
        deadDropped = true;
        DropWeapon(currentWeapon);
    }
}

void PlayerWeapons::DropWeapon(int weapon) {
    if (weapon < 0 || size_t(weapon) >= weaponOrder.size()) {
        cf::logf("{}#PlayerWeapons.DropWeapon: {} is no weapon number (0 to {}); nothing is dropped",
                 entity().path(true), weapon, int(weaponOrder.size()) - 1);
        return;
    }
    WeaponBehavior* w = weaponAt(weapon);
    if (!w || !w->haveWeapon || !ready_) return;
    w->haveWeapon = false;
    // The drawn weapon's own sound; a root with fewer sources has none to stop.
    if (aSources.size() > 1) {
        if (cf::AudioSource* source = aSources[1].get()) source->stop();
    }

    const FPSRigidBodyWalker* walker = FPSWalkerComponent.get();
    const float strength = dropStrength(walker ? walker->inputY : 0.0f, deadDropped);
    if (currentWeapon != 0 && (currentWeapon != backupWeapon || deadDropped)) dropWeapon = true;
    UpdateTotalWeapons();
    throwDropped(*w, strength);

    if (deadDropped) {
        cf::startSequence(*this, SelectWeapon(0, false, false));
    } else if (totalWeapons == 0 && currentWeapon != 0 && currentWeapon != backupWeapon) {
        const WeaponBehavior* backup = weaponAt(backupWeapon);
        const FPSPlayer* player = FPSPlayerComponent.get();
        const bool toBackup = backup && backup->haveWeapon && player && player->hitPoints > 1;
        cf::startSequence(*this, SelectWeapon(toBackup ? backupWeapon : 0, false, false));
    }
}

void PlayerWeapons::throwDropped(const WeaponBehavior& weapon, float strength) {
    const cf::Template* tmpl = weapon.weaponDropObj.get();
    cf::Entity* player = playerObj.get();
    if (!tmpl || !player) return;  // a weapon without a drop template vanishes
    cf::Entity* camera = mainCamTransform.get();
    const bool thirdPerson = CameraControlComponent && CameraControlComponent->thirdPersonActive;
    const glm::vec3 forward = player->forward();
    const glm::vec3 from = thirdPerson || !camera ? player->position() : camera->position();
    const glm::vec3 at = from + forward * kDropAhead - glm::vec3(0, 1, 0) * kDropBelow;
    cf::Entity* pickup =
        cf::engine().instantiate(*tmpl, at, camera ? camera->rotation() : player->rotation());
    cf::RigidBody* body = pickup ? pickup->getInChildren<cf::RigidBody>() : nullptr;
    if (!body) return;
    body->addImpulse(forward * strength);
    body->addRelativeTorqueImpulse(glm::vec3(0, kDropTorque * randomSign(), 0));
    body->addRelativeTorqueImpulse(glm::vec3(kDropTorque * randomSign(), 0, 0));
}
