#include "framework/NPCRegistry.h"

#include <algorithm>

#include "framework/AI.h"
#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(NPCRegistry);

void NPCRegistry::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("Npcs", Npcs);
}

void NPCRegistry::awake() {
    // NPCs created earlier in the same scene enrol again on their first frame (AI::start).
    npcReg = this;
}

void NPCRegistry::Register(AI& npc) {
    for (const cf::Ref<AI>& r : Npcs) {
        if (r.get() == &npc) return;
    }
    Npcs.emplace_back(&npc);
}

void NPCRegistry::Unregister(const AI& npc) {
    std::erase_if(Npcs, [&](const cf::Ref<AI>& r) {
        const AI* a = r.get();
        return !a || a == &npc;
    });
}
