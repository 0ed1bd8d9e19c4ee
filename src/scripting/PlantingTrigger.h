#pragma once
// The bomb's planting site: while the player stands in its trigger volume the planting button shows.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"

class PlantingTrigger : public cf::Behaviour {
  public:
    CF_COMPONENT(PlantingTrigger);

    cf::EntityRef bombPlantingBtn;  // the HUD's planting button, inactive until the player arrives

    void describe(cf::Describer& d) override;
    void onTriggerEnter(cf::Collider& other) override;
    void onTriggerExit(cf::Collider& other) override;
};
