#pragma once
// A marker that sets off explosions and fire as a carried body passes, then hands the shot over to the
// next camera rig.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"

class SpawnExplosionsAndEvents : public cf::Behaviour {
  public:
    CF_COMPONENT(SpawnExplosionsAndEvents);

    cf::EntityRef explosion;
    cf::EntityRef fire;
    cf::EntityRef currentCamera;  // a camera rig whose path mover is switched off until this marker

    void describe(cf::Describer& d) override;
    void onTriggerEnter(cf::Collider& other) override;
    cf::Seq handOver();
};
