#include "scripting/PlayCutScene.h"

#include "level/Gameplay_Script_Handler.h"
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
    scripting::setActive(cutScene, true);
    co_await cf::waitSeconds(1.0);
    scripting::setAnimBool(pow.get(), "standUp", true, entity().path());
    Gameplay_Script_Handler::gsh->hide_all_game_play_buttons();
    co_await cf::waitSeconds(2.0);
    scripting::setActive(cutScene, false);
    Gameplay_Script_Handler::gsh->level_complete_dailoug();
}
