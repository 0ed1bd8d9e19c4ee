#include "framework/AI.h"

#include "framework/CharacterDamage.h"
#include "framework/WaypointGroup.h"
#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(AI);

void AI::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("followPlayer", followPlayer);
    d("walkOnPatrol", walkOnPatrol);
    d("waypointGroup", waypointGroup);
    d("CharacterDamageComponent", CharacterDamageComponent);
    d("factionNum", factionNum);
    d("huntPlayer", huntPlayer);
}

void AI::awake() {
    // BODY: AI::awake
}

void AI::update() {
    // BODY: AI::update
}

void AI::onDestroy() {
    // BODY: AI::onDestroy
}
