#pragma once
// An authored patrol route. Game scripts only hold references to it and hand them to AI::waypointGroup.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <glm/glm.hpp>

#include <vector>

#include "platform/component.h"
#include "platform/handle.h"

class WaypointGroup : public cf::Behaviour {
  public:
    CF_COMPONENT(WaypointGroup);

    std::vector<cf::EntityRef> wayPoints;  // the route's points, in order

    void describe(cf::Describer& d) override;

    // The route's live points in order: wayPoints, or the group's children when none are listed.
    std::vector<glm::vec3> points() const;
};
