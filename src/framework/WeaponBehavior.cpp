#include "framework/WeaponBehavior.h"

#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(WeaponBehavior);

void WeaponBehavior::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("haveWeapon", haveWeapon);
    d("weaponNumber", weaponNumber);
    d("ammo", ammo);
    d("bulletsLeft", bulletsLeft);
    d("bulletsPerClip", bulletsPerClip);
    d("bulletsToReload", bulletsToReload);
    d("bulletsReloaded", bulletsReloaded);
    d("maxAmmo", maxAmmo);
    d("damage", damage);
    d("droppable", droppable);
    d("addsToTotalWeaps", addsToTotalWeaps);
    d("dropWillDupe", dropWillDupe);
    d("cycleSelect", cycleSelect);
    d("shooting", shooting);
    d("sprintAnimState", sprintAnimState);
    d("sprintState", sprintState);
    d("isOffhandThrow", isOffhandThrow);
    d("verticalWeapon", verticalWeapon);
    d("useLight", useLight);
    d("lightConeMesh", lightConeMesh);
    d("spot", spot);
    d("point", point);
    d("muzzleFlash", muzzleFlash);
    d("weaponDropObj", weaponDropObj);
    d("WeaponAnimatorComponent", WeaponAnimatorComponent);
    d("CameraAnimatorComponent", CameraAnimatorComponent);
    d("gunAnglesTarget", gunAnglesTarget);
    d("damageAmt", damageAmt);
    d("isBulletTime", isBulletTime);
    d.asset("readySnd", readySnd, "clip");
    d.op("InitializeWeapon", &WeaponBehavior::InitializeWeapon);
    d.op("CancelWeaponPull", &WeaponBehavior::CancelWeaponPull);
    d.op("Reload", &WeaponBehavior::Reload);
}

void WeaponBehavior::start() {
    // BODY: WeaponBehavior::start
}

void WeaponBehavior::update() {
    // BODY: WeaponBehavior::update
}

void WeaponBehavior::InitializeWeapon() {
    // BODY: WeaponBehavior::InitializeWeapon
}

void WeaponBehavior::CancelWeaponPull(bool /*neutralAnim*/) {
    // BODY: WeaponBehavior::CancelWeaponPull
}

cf::Seq WeaponBehavior::Reload() {
    // BODY: WeaponBehavior::Reload
    co_return;
}
