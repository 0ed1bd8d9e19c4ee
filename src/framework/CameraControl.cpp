#include "framework/CameraControl.h"

#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(CameraControl);

void CameraControl::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("playerObj", playerObj);
    d("rotating", rotating);
    d("thirdPersonActive", thirdPersonActive);
    d("gun", gun);
    d("CameraAnglesAnim", CameraAnglesAnim);
}

void CameraControl::start() {
    // BODY: CameraControl::start
}

void CameraControl::lateUpdate() {
    // BODY: CameraControl::lateUpdate
}
