#include "framework/WaypointGroup.h"

#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(WaypointGroup);

void WaypointGroup::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("wayPoints", wayPoints);
}
