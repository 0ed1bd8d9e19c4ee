#pragma once
// One third-person weapon model of the framework's third-person weapon list. Set in scene data through its
// component form (see CamAndWeapAnims.h). Renderers are reached through their entities: hiding one is
// deactivating its entity.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"

namespace cf {
class Describer;
}

struct MultiDimensionalWeapons {
    cf::EntityRef weaponObject;
    cf::EntityRef weaponObject2;
    cf::EntityRef weaponObjectBack;
    cf::EntityRef muzzleFlashRenderer;
    cf::EntityRef muzzleSmokePos;
    cf::EntityRef shellEjectPos;

    void describe(cf::Describer& d);
};

class MultiDimensionalWeaponsEntry : public cf::Component {
  public:
    CF_COMPONENT(MultiDimensionalWeaponsEntry);
    MultiDimensionalWeapons record;

    void describe(cf::Describer& d) override { record.describe(d); }
};
