#include "app/bot/census.h"

#include "framework/AI.h"
#include "platform/engine.h"
#include "scripting/VehicleController.h"

namespace cf::bot {

namespace {

template <class T>
void gather(const Engine& engine, std::vector<Ref<T>>& out) {
    std::vector<T*> found;
    for (Entity* root : engine.roots()) root->getAllInChildren(found, true);
    out.assign(found.begin(), found.end());
}

}  // namespace

void Census::refresh(const Engine& engine) {
    const double now = engine.time().realTime;
    // A new scene, or entities made from templates (a wave, a planted bomb), at most twice a second;
    // and every two seconds anyway, since a group rebuilt in place of the one it replaces leaves the
    // count as it was.
    const bool sameScene = sceneLoads == engine.sceneLoadCount();
    const bool same = sameScene && entities == engine.entityCount() && now - takenAt < 2.0;
    if (same || (sameScene && now - takenAt < 0.5)) return;
    sceneLoads = engine.sceneLoadCount();
    entities = engine.entityCount();
    takenAt = now;
    gather(engine, buttons);
    gather(engine, people);
    friends.clear();
    std::erase_if(people, [this](const Ref<CharacterDamage>& c) {
        const AI* ai = c.get()->entity().get<AI>();
        if (ai && ai->factionNum == 1) friends.push_back(c);
        return ai && ai->factionNum == 1;
    });
    gather(engine, things);
    std::erase_if(things, [](const Ref<ExplosiveObject>& x) {
        return !x.get()->isAntiAirTerrot && !x.get()->entity().getInParent<VehicleController>();
    });
    gather(engine, guns);
    gather(engine, boxes);
    gather(engine, sites);
    gather(engine, exits);
    gather(engine, bombs);
    gather(engine, rescues);
    camera = engine.findComponent<CameraControl>();
    waves = engine.findComponent<Survival_Script_Handler>();
}

}  // namespace cf::bot
