#include "scripting/CutSceneDisableTrigger.h"

#include "level/Gameplay_Script_Handler.h"
#include "level/controller_lookup.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "scripting/scripting_common.h"

CF_REGISTER_COMPONENT(CutSceneDisableTrigger);

void CutSceneDisableTrigger::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("prevCutScene", prevCutScene);
    d("cutSceneDisabler", cutSceneDisabler);
    d("Document", Document);
    d("notLastCutScene", notLastCutScene);
    d.op("lastCutSceneEnd", &CutSceneDisableTrigger::lastCutSceneEnd);
    d.op("CutSceneCompleted", &CutSceneDisableTrigger::CutSceneCompleted);
    d.op("cutSceneComplete", &CutSceneDisableTrigger::cutSceneComplete);
    d.op("DocumentEnabler", &CutSceneDisableTrigger::DocumentEnabler);
}

void CutSceneDisableTrigger::onTriggerEnter(cf::Collider& other) {
    if (!scripting::pathMovedBody(other)) return;
    if (!notLastCutScene) {
        cf::startSequence(*this, lastCutSceneEnd());
        return;
    }
    Gameplay_Script_Handler* gsh = level::controllerFor(entity(), "the cutscene is not ended");
    if (!gsh) return;
    // An empty prevCutScene is skipped here too, not only at the end of the last cutscene.
    scripting::setActive(prevCutScene, false);
    gsh->show_all_game_play_buttons();
    gsh->initializeObjective_Text();
}

cf::Seq CutSceneDisableTrigger::lastCutSceneEnd() {
    const Gameplay_Script_Handler* gsh = level::controllerFor(entity(), "the last cutscene is not ended");
    if (!gsh) co_return;
    const cf::EntityRef fade = gsh->fadeImage;
    scripting::setActive(fade, true);
    fading_ = true;
    co_await cf::waitSeconds(0.5);
    fading_ = false;
    // This trigger often sits inside prevCutScene: switching it off ends this sequence at its next wait,
    // so everything up to the end still runs.
    scripting::setActive(cutSceneDisabler, true);
    scripting::setActive(prevCutScene, false);
    scripting::setActive(fade, false);
}

void CutSceneDisableTrigger::CutSceneCompleted() {
    cf::startSequence(*this, cutSceneComplete());
}

cf::Seq CutSceneDisableTrigger::cutSceneComplete() {
    const char* undone = "the level does not complete";
    const Gameplay_Script_Handler* gsh = level::controllerFor(entity(), undone);
    if (!gsh) co_return;
    const cf::EntityRef fade = gsh->fadeImage;
    scripting::setActive(fade, true);
    fading_ = true;
    co_await cf::waitSeconds(1.0);
    fading_ = false;
    scripting::setActive(fade, false);
    if (auto* g = level::controllerFor(entity(), undone)) g->level_complete_dailoug();
}

void CutSceneDisableTrigger::onDisable() {
    // Switched off mid-fade (the cutscene skip), the sequence ends before it uncovers the screen: the
    // fade would stay over the level for good.
    if (!fading_) return;
    fading_ = false;
    if (auto* gsh = Gameplay_Script_Handler::gsh.get()) scripting::setActive(gsh->fadeImage, false);
}

void CutSceneDisableTrigger::DocumentEnabler() {
    scripting::setActive(Document, true);
}
