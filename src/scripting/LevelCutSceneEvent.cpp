#include "scripting/LevelCutSceneEvent.h"

#include "platform/describe.h"
#include "platform/registry.h"
#include "scripting/scripting_common.h"

CF_REGISTER_COMPONENT(LevelCutSceneEvent);

void LevelCutSceneEvent::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("npc", npc);
}

void LevelCutSceneEvent::onTriggerEnter(cf::Collider& other) {
    auto* volume = entity().get<cf::BoxCollider>();
    // Two bodies entering in one physics step both reach this; the volume switched off by the first is
    // what makes the event fire once.
    if (volume && !volume->enabled()) return;
    if (!scripting::taggedAncestor(other.entity(), "Player")) return;
    scripting::setAnimBool(&other.entity(), "Jump_Trigger", true, entity().path());
    scripting::setActive(npc, true);
    if (volume) volume->setEnabled(false);
}
