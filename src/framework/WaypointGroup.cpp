/*
 * Collects a route's positions at the moment of the call; listed points that are gone are skipped,
 * and children stand in only when the list itself is empty, not when its entries have died.
 */
#include "framework/WaypointGroup.h"

#include "platform/describe.h"
#include "platform/entity.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(WaypointGroup);

void WaypointGroup::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("wayPoints", wayPoints);
}

std::vector<glm::vec3> WaypointGroup::points() const {
    std::vector<glm::vec3> out;
    for (const cf::EntityRef& r : wayPoints) {
        if (const cf::Entity* e = r.get()) out.push_back(e->position());
    }
    if (wayPoints.empty()) {
        for (const cf::Entity* c : entity().children()) out.push_back(c->position());
    }
    return out;
}
