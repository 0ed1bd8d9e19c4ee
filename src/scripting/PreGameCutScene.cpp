/*
 * Closes the opening scene: the ancestor tagged "NPC" of an entering collider gets "idle", and
 * ending() starts. That sequence shows canvas after 2 seconds and loads the next scene after 4
 * more, 6 in all.
 */
#include "scripting/PreGameCutScene.h"

#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "scripting/scripting_common.h"

CF_REGISTER_COMPONENT(PreGameCutScene);

namespace {
constexpr int kLevelsModeScene = 2;
}

void PreGameCutScene::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("canvas", canvas);
    d.op("ending", &PreGameCutScene::ending);
}

void PreGameCutScene::onTriggerEnter(cf::Collider& other) {
    cf::Entity* npc = scripting::taggedAncestor(other.entity(), "NPC");
    if (!npc) return;
    scripting::setAnimBool(npc, "idle", true, entity().path());
    cf::startSequence(*this, ending());
}

cf::Seq PreGameCutScene::ending() {
    co_await cf::waitSeconds(2.0);
    scripting::setActive(canvas, true);
    co_await cf::waitSeconds(4.0);
    cf::engine().loadScene(kLevelsModeScene);
}
