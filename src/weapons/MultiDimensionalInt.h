#pragma once
// One survival wave of the framework's wave manager (its list of waves): how many NPCs of each type, how
// many at a time, the delay between them, and the NPC templates. Set in scene data through its component
// form (see CamAndWeapAnims.h).
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <vector>

#include "platform/component.h"
#include "platform/value.h"

namespace cf {
class Describer;
}

struct MultiDimensionalInt {
    std::vector<int> NpcCounts;
    std::vector<int> NpcLoads;
    std::vector<float> NpcDelay;
    std::vector<cf::TemplateRef> NpcTypes;

    void describe(cf::Describer& d);
};

class MultiDimensionalIntEntry : public cf::Component {
  public:
    CF_COMPONENT(MultiDimensionalIntEntry);
    MultiDimensionalInt record;

    void describe(cf::Describer& d) override { record.describe(d); }
};
