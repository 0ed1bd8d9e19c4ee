/*
 * Binds the four wave lists to their scene-data names; the registered entry's describe forwards
 * here.
 */
#include "weapons/MultiDimensionalInt.h"

#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(MultiDimensionalIntEntry);

void MultiDimensionalInt::describe(cf::Describer& d) {
    d("NpcCounts", NpcCounts);
    d("NpcLoads", NpcLoads);
    d("NpcDelay", NpcDelay);
    d("NpcTypes", NpcTypes);
}
