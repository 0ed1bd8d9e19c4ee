/*
 * Names one weapon model's entity references for the registered entry that wraps them.
 */
#include "weapons/MultiDimensionalWeapons.h"

#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(MultiDimensionalWeaponsEntry);

// The record is a plain struct, so no base describe runs first.
void MultiDimensionalWeapons::describe(cf::Describer& d) {
    d("weaponObject", weaponObject);
    d("weaponObject2", weaponObject2);
    d("weaponObjectBack", weaponObjectBack);
    d("muzzleFlashRenderer", muzzleFlashRenderer);
    d("muzzleSmokePos", muzzleSmokePos);
    d("shellEjectPos", shellEjectPos);
}
