#include "weapons/WeaponBehaiourExtension.h"

#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(WeaponBehaiourExtension);

void WeaponBehaiourExtension::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("upperLeft", upperLeft);
    d("upperRight", upperRight);
    d("lowerLeft", lowerLeft);
    d("lowerRight", lowerRight);
    d.op("EnableMeshRenderer", &WeaponBehaiourExtension::EnableMeshRenderer);
}

void WeaponBehaiourExtension::EnableMeshRenderer(int /*temp*/) {
    // BODY: WeaponBehaiourExtension::EnableMeshRenderer
}
