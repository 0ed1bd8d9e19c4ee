/*
 * Plays a rescue lasting about three seconds: the cutscene group goes on at once, the prisoner
 * gets "standUp" and the gameplay buttons are hidden at 1 s, and at 3 s the group goes off and the
 * level-complete dialog is requested. The player's entry starts it.
 */
#include "scripting/PlayCutScene.h"

#include "level/Gameplay_Script_Handler.h"
#include "level/controller_lookup.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "scripting/scripting_common.h"

CF_REGISTER_COMPONENT(PlayCutScene);

void PlayCutScene::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("cutScene", cutScene);
    d("pow", pow);
    d.op("rescue", &PlayCutScene::rescue);
}

void PlayCutScene::onTriggerEnter(cf::Collider& other) {
    if (!scripting::playerBody(other)) return;
    cf::startSequence(*this, rescue());
}

cf::Seq PlayCutScene::rescue() {
    // Each stretch finds the controller before it changes anything.
    const char* undone = "the rescue does not go on";
    if (!level::controllerFor(entity(), undone)) co_return;
    scripting::setActive(cutScene, true);
    co_await cf::waitSeconds(1.0);
    // Looked up afresh after the wait, since a controller pointer held across a suspension may no
    // longer be valid.
    Gameplay_Script_Handler* gsh = level::controllerFor(entity(), undone);
    if (!gsh) co_return;
    scripting::setAnimBool(pow.get(), "standUp", true, entity().path());
    gsh->hide_all_game_play_buttons();
    co_await cf::waitSeconds(2.0);
    gsh = level::controllerFor(entity(), undone);
    if (!gsh) co_return;
    scripting::setActive(cutScene, false);
    gsh->level_complete_dailoug();
}
