#include "framework/NPCRegistry.h"

#include "framework/AI.h"
#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(NPCRegistry);

void NPCRegistry::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("Npcs", Npcs);
}

void NPCRegistry::awake() {
    // BODY: NPCRegistry::awake
}
