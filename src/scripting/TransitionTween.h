#pragma once
// One shot of a camera tour: where the camera starts, where it ends, and how long it takes. A plain
// record; scene data puts one TransitionTweenEntry per shot on an entity and the tour lists the entries.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"

namespace cf {
class Describer;
}

struct TransitionTween {
    cf::EntityRef startingTransform;
    cf::EntityRef endingTransform;
    float tweenDuration = 3;

    void describe(cf::Describer& d);
};

class TransitionTweenEntry : public cf::Component {
  public:
    CF_COMPONENT(TransitionTweenEntry);
    TransitionTween record;

    void describe(cf::Describer& d) override { record.describe(d); }
};
