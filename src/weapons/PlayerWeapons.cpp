#include "weapons/PlayerWeapons.h"

#include "framework/CameraControl.h"
#include "framework/FPSPlayer.h"
#include "framework/FPSRigidBodyWalker.h"
#include "framework/Ironsights.h"
#include "framework/WeaponBehavior.h"
#include "platform/describe.h"
#include "platform/registry.h"
#include "weapons/InputControl.h"

CF_REGISTER_COMPONENT(PlayerWeapons);

void PlayerWeapons::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("playerObj", playerObj);
    d("cameraObj", cameraObj);
    d("InputComponent", InputComponent);
    d("FPSWalkerComponent", FPSWalkerComponent);
    d("FPSPlayerComponent", FPSPlayerComponent);
    d("CurrentWeaponBehaviorComponent", CurrentWeaponBehaviorComponent);
    d("IronsightsComponent", IronsightsComponent);
    d("CameraControlComponent", CameraControlComponent);
    d("WeaponObjAnimatorComponent", WeaponObjAnimatorComponent);
    d("CurWeaponObjAnimatorComponent", CurWeaponObjAnimatorComponent);
    d("CameraAnimatorComponent", CameraAnimatorComponent);
    d("firstWeapon", firstWeapon);
    d("maxWeapons", maxWeapons);
    d("backupWeapon", backupWeapon);
    d("grenadeWeapon", grenadeWeapon);
    d("bombWeapon", bombWeapon);
    d("totalWeapons", totalWeapons);
    d("currentWeapon", currentWeapon);
    d("currentGrenade", currentGrenade);
    d("currentBomb", currentBomb);
    d("weaponOrder", weaponOrder);
    d("weaponBehaviors", weaponBehaviors);
    d("grenadeOrder", grenadeOrder);
    d("bombsOrder", bombsOrder);
    d("myTransform", myTransform);
    d("mainCamTransform", mainCamTransform);
    d("waterMuzzleFlashColor", waterMuzzleFlashColor);
    d("switchTime", switchTime);
    d("sprintSwitchTime", sprintSwitchTime);
    d("switching", switching);
    d("displayingGrenade", displayingGrenade);
    d("grenDisplayTime", grenDisplayTime);
    d("displayingBomb", displayingBomb);
    d("bombDisplayTime", bombDisplayTime);
    d("sprintSwitching", sprintSwitching);
    d("proneMove", proneMove);
    d("cameraToggleState", cameraToggleState);
    d("cameraToggleTime", cameraToggleTime);
    d("dropWeapon", dropWeapon);
    d("deadDropped", deadDropped);
    d.asset("changesnd", changesnd, "clip");
    d("audioPaused", audioPaused);
    d("aSources", aSources);
    d("aSource", aSource);
    d("sunLightObj", sunLightObj);
    d("shadeColor", shadeColor);
    d("prevWepToGrenIndex", prevWepToGrenIndex);
    d("pullGrenadeState", pullGrenadeState);
    d("grenadeThrownState", grenadeThrownState);
    d("offhandThrowActive", offhandThrowActive);
    d("prevWepToBombIndex", prevWepToBombIndex);
    d("pullBombState", pullBombState);
    d("bombPlantingState", bombPlantingState);
    d("GrenadeWeaponBehaviorComponent", GrenadeWeaponBehaviorComponent);
    d("BombWeaponBehaviorComponent", BombWeaponBehaviorComponent);
    d("shellParentTime", shellParentTime);
    d("shellDzParentTime", shellDzParentTime);
    d("shellBtParentTime", shellBtParentTime);
    d.op("SelectWeapon", &PlayerWeapons::SelectWeapon);
    d.op("UpdateTotalWeapons", &PlayerWeapons::UpdateTotalWeapons);
    d.op("GiveAllWeaponsAndAmmo", &PlayerWeapons::GiveAllWeaponsAndAmmo);
    d.op("DropWeapon", &PlayerWeapons::DropWeapon);
}

void PlayerWeapons::start() {
    // BODY: PlayerWeapons::start
}

void PlayerWeapons::update() {
    // BODY: PlayerWeapons::update
}

void PlayerWeapons::lateUpdate() {
    // BODY: PlayerWeapons::lateUpdate
}

cf::Seq PlayerWeapons::SelectWeapon(int /*index*/, bool /*isOffhandThrow*/, bool /*endOffhandThrow*/) {
    // BODY: PlayerWeapons::SelectWeapon
    co_return;
}

void PlayerWeapons::UpdateTotalWeapons() {
    // BODY: PlayerWeapons::UpdateTotalWeapons
}

void PlayerWeapons::GiveAllWeaponsAndAmmo() {
    // BODY: PlayerWeapons::GiveAllWeaponsAndAmmo
}

void PlayerWeapons::DropWeapon(int /*weapon*/) {
    // BODY: PlayerWeapons::DropWeapon
}
