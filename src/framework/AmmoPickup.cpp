#include "framework/AmmoPickup.h"

#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(AmmoPickup);

void AmmoPickup::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("weaponNumber", weaponNumber);
    d("ammoToAdd", ammoToAdd);
    d("removeOnUse", removeOnUse);
}

void AmmoPickup::onTriggerEnter(cf::Collider& /*other*/) {
    // BODY: AmmoPickup::onTriggerEnter
}
