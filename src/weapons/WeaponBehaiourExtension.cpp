#include "weapons/WeaponBehaiourExtension.h"

#include "platform/describe.h"
#include "platform/engine.h"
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

namespace {

constexpr float kShowSeconds = 0.1f;

// Each call hides its own part: a second show within the time does not extend the first.
cf::Seq hideAfterShow(cf::EntityRef part) {
    co_await cf::waitSeconds(kShowSeconds);
    if (cf::Entity* e = part.get()) e->setActive(false);
}

}  // namespace

void WeaponBehaiourExtension::EnableMeshRenderer(int temp) {
    cf::EntityRef part;
    switch (temp) {
        case 1:
            part = upperRight;
            break;
        case 2:
            part = lowerRight;
            break;
        case 3:
            part = upperLeft;
            break;
        case 4:
            part = lowerLeft;
            break;
        default:
            return;
    }
    cf::Entity* e = part.get();
    // Shown only when its hiding can be scheduled, so a part never stays on for good.
    if (!e || !entity().activeInHierarchy()) return;
    e->setActive(true);
    cf::startSequence(*this, hideAfterShow(part));
}
