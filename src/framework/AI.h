#pragma once
// NPC behaviour: faction, patrol along a waypoint group, following the player, hunting. Its enabled flag
// is switched off and on by the level scripts to pause an NPC.
#include "platform/component.h"
#include "platform/handle.h"

class WaypointGroup;
class CharacterDamage;

class AI : public cf::Behaviour {
  public:
    CF_COMPONENT(AI);

    bool followPlayer = false;
    bool walkOnPatrol = false;
    cf::Ref<WaypointGroup> waypointGroup;
    cf::Ref<CharacterDamage> CharacterDamageComponent;
    int factionNum = 0;  // set per NPC; faction 1 is tested by the NPC death rules
    bool huntPlayer = false;

    void describe(cf::Describer& d) override;

    void awake() override;
    void update() override;
    void onDestroy() override;
};
