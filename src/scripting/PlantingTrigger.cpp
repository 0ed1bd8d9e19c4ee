/*
 * Shows the planting button on entry and hides it on exit of a collider whose own entity is tagged
 * "Player"; a tag carried by a parent alone does not count.
 */
#include "scripting/PlantingTrigger.h"

#include "level/level_common.h"
#include "platform/describe.h"
#include "platform/entity.h"
#include "platform/physics.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(PlantingTrigger);

void PlantingTrigger::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("bombPlantingBtn", bombPlantingBtn);
}

void PlantingTrigger::onTriggerEnter(cf::Collider& other) {
    if (other.entity().tag() == "Player") level::setActive(bombPlantingBtn, true);
}

void PlantingTrigger::onTriggerExit(cf::Collider& other) {
    if (other.entity().tag() == "Player") level::setActive(bombPlantingBtn, false);
}
