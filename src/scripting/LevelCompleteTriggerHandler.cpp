/*
 * Calls levelComplete_FailStatus(true) on the controller found for this entity when playerBody()
 * accepts the entering collider. Other bodies are turned away before the controller is looked up.
 */
#include "scripting/LevelCompleteTriggerHandler.h"

#include "level/Gameplay_Script_Handler.h"
#include "level/controller_lookup.h"
#include "platform/describe.h"
#include "platform/registry.h"
#include "scripting/scripting_common.h"

CF_REGISTER_COMPONENT(LevelCompleteTriggerHandler);

void LevelCompleteTriggerHandler::describe(cf::Describer& d) {
    Behaviour::describe(d);
}

void LevelCompleteTriggerHandler::onTriggerEnter(cf::Collider& other) {
    if (!scripting::playerBody(other)) return;
    if (auto* gsh = level::controllerFor(entity(), "the level does not complete"))
        gsh->levelComplete_FailStatus(true);
}
