#include "framework/WeaponPickup.h"

#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(WeaponPickup);

void WeaponPickup::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("weaponNumber", weaponNumber);
    d("removeOnUse", removeOnUse);
}

void WeaponPickup::onTriggerEnter(cf::Collider& /*other*/) {
    // BODY: WeaponPickup::onTriggerEnter
}
