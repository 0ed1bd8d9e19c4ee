#pragma once
// An authored patrol route. Game scripts only hold references to it and hand them to AI::waypointGroup.
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"

class WaypointGroup : public cf::Behaviour {
  public:
    CF_COMPONENT(WaypointGroup);

    std::vector<cf::EntityRef> wayPoints;  // the route's points, in order

    void describe(cf::Describer& d) override;
};
