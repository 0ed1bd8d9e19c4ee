#include "scripting/BombPlantedScript.h"

#include "framework/FPSPlayer.h"
#include "level/Gameplay_Script_Handler.h"
#include "level/Level_EventHandler.h"
#include "level/TimeScript.h"
#include "level/level_common.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(BombPlantedScript);

namespace {

bool survived(const cf::Ref<FPSPlayer>& player) {
    const FPSPlayer* p = player.get();
    return p && !p->dead() && p->hitPoints > 0;
}

// A blast that left the player in the revive offer completes the level only once he is back; a declined
// offer is the death path's, so the level never gets both outcomes. Runs on the gameplay controller,
// which outlives the spent bomb.
cf::Seq completeAfterRevive(cf::Ref<Level_EventHandler> level, cf::Ref<FPSPlayer> player,
                            cf::EntityRef offer) {
    co_await cf::waitUntil([offer] {
        const cf::Entity* dialog = offer.get();
        return !dialog || !dialog->activeSelf();
    });
    Level_EventHandler* l = level.get();
    if (l && survived(player)) l->CompletedAllTargets();
}

}  // namespace

void BombPlantedScript::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("_currentLevelModel", _currentLevelModel);
    d.op("Blasted", &BombPlantedScript::Blasted);
}

void BombPlantedScript::onEnable() {
    Gameplay_Script_Handler* g = Gameplay_Script_Handler::gsh.get();
    // The controller's own lookup, which says once when the played number has no level.
    _currentLevelModel = g ? g->currentLevelHandler() : nullptr;
    if (g) g->CharacterMovement(true);
    if (Level_EventHandler* level = _currentLevelModel.get())
        level::setActive(level->finalDestination, false);
}

void BombPlantedScript::start() {
    Level_EventHandler* level = _currentLevelModel.get();
    cf::Entity* timer = level ? level->TimeHandler.get() : nullptr;
    if (!timer) {
        if (level) cf::logf("{}: the level has no TimeHandler; no countdown is shown", entity().path());
        return;
    }
    if (auto* countdown = timer->get<TimeScript>()) {
        if (cf::Entity* panel = countdown->panel()) panel->setActive(true);
    }
    timer->setActive(true);
}

void BombPlantedScript::Blasted() {
    Level_EventHandler* level = _currentLevelModel.get();
    if (!level) return;
    cf::Entity* body = level->fpsPlayer.get();
    const cf::Ref<FPSPlayer> player = body ? body->get<FPSPlayer>() : nullptr;
    // Dead in the blast or before it: the death path decides.
    if (!survived(player)) return;
    Gameplay_Script_Handler* g = Gameplay_Script_Handler::gsh.get();
    cf::Entity* offer = g ? g->RevivePlayerDialog.get() : nullptr;
    if (offer && offer->activeSelf()) {
        cf::startSequence(*g, completeAfterRevive(level, player, offer->ref()));
        return;
    }
    level->CompletedAllTargets();
}
