#include "framework/Ironsights.h"

#include "framework/WeaponBehavior.h"
#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(Ironsights);

void Ironsights::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("gunObj", gunObj);
    d("gun", gun);
    d("WeaponBehaviorComponent", WeaponBehaviorComponent);
    d("switchMove", switchMove);
    d("reloading", reloading);
}

void Ironsights::update() {
    // BODY: Ironsights::update
}
