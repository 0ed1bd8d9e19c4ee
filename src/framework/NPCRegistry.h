#pragma once
// Every live NPC of the level. NPCs join when they spawn and leave when they die or are destroyed.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <cstdint>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"

class AI;

class NPCRegistry : public cf::Behaviour {
  public:
    CF_COMPONENT(NPCRegistry);

    static inline cf::Ref<NPCRegistry> npcReg;  // the registry of the loaded scene

    std::vector<cf::Ref<AI>> Npcs;

    void describe(cf::Describer& d) override;

    void awake() override;

    // Joining twice is one entry; leaving also drops entries whose NPC is already gone.
    void Register(AI& npc);
    void Unregister(const AI& npc);
    // Hands out 0, 1, 2... in turn: NPCs spread their target searches over the search interval by it.
    uint32_t nextSearchSlot() { return searchSlots_++; }

  private:
    uint32_t searchSlots_ = 0;
};
