#include "app/bot/census.h"

#include "app/bot/part_clock.h"

#include <algorithm>
#include <typeinfo>

#include "framework/AI.h"
#include "platform/engine.h"
#include "scripting/VehicleController.h"

namespace cf::bot {

namespace {

// The kinds the census lists, one bit each.
enum Kind : uint32_t {
    kButton = 1u << 0,
    kPerson = 1u << 1,
    kThing = 1u << 2,
    kGun = 1u << 3,
    kBox = 1u << 4,
    kSite = 1u << 5,
    kExit = 1u << 6,
    kBomb = 1u << 7,
    kRescue = 1u << 8,
    kCamera = 1u << 9,
    kWaves = 1u << 10,
};

template <class T>
uint32_t bitIf(Component& c, uint32_t bit) {
    return dynamic_cast<T*>(&c) ? bit : 0u;
}

}  // namespace

uint32_t Census::kindsOf(Component& c) {
    // A component's kinds follow from its class alone: learnt once per class, so a walk of the level
    // costs one look-up per component instead of a cast per kind.
    const std::type_info* type = &typeid(c);
    Recent& slot = recent_[(reinterpret_cast<uintptr_t>(type) >> 4) % recent_.size()];
    if (slot.type == type) return slot.kinds;
    const auto it = kinds_.find(type);
    if (it != kinds_.end()) {
        slot = {type, it->second};
        return it->second;
    }
    const uint32_t kinds = bitIf<Button>(c, kButton) | bitIf<CharacterDamage>(c, kPerson) |
                           bitIf<ExplosiveObject>(c, kThing) | bitIf<WeaponPickup>(c, kGun) |
                           bitIf<AmmoPickup>(c, kBox) | bitIf<PlantingTrigger>(c, kSite) |
                           bitIf<LevelCompleteTriggerHandler>(c, kExit) | bitIf<BombPlantedScript>(c, kBomb) |
                           bitIf<PlayCutScene>(c, kRescue) | bitIf<CameraControl>(c, kCamera) |
                           bitIf<Survival_Script_Handler>(c, kWaves);
    kinds_.emplace(type, kinds);
    slot = {type, kinds};
    return kinds;
}

void Census::gather(const Entity& e) {
    // Scene order, the parent's components before its children's, inactive ones included.
    for (const auto& owned : e.components()) {
        Component& c = *owned;
        const uint32_t kinds = kindsOf(c);
        if (!kinds) continue;
        if (kinds & kButton) buttons.emplace_back(dynamic_cast<Button*>(&c));
        if (kinds & kPerson) people.emplace_back(dynamic_cast<CharacterDamage*>(&c));
        if (kinds & kThing) things.emplace_back(dynamic_cast<ExplosiveObject*>(&c));
        if (kinds & kGun) guns.emplace_back(dynamic_cast<WeaponPickup*>(&c));
        if (kinds & kBox) boxes.emplace_back(dynamic_cast<AmmoPickup*>(&c));
        if (kinds & kSite) sites.emplace_back(dynamic_cast<PlantingTrigger*>(&c));
        if (kinds & kExit) exits.emplace_back(dynamic_cast<LevelCompleteTriggerHandler*>(&c));
        if (kinds & kBomb) bombs.emplace_back(dynamic_cast<BombPlantedScript*>(&c));
        if (kinds & kRescue) rescues.emplace_back(dynamic_cast<PlayCutScene*>(&c));
        if ((kinds & kCamera) && !camera.get()) camera = dynamic_cast<CameraControl*>(&c);
        if ((kinds & kWaves) && !waves.get()) waves = dynamic_cast<Survival_Script_Handler*>(&c);
    }
    for (const Entity* child : e.children()) gather(*child);
}

std::vector<Button*> Census::clickable() const {
    std::vector<Button*> out;
    for (Button* b : live(buttons)) {
        if (b->clickable()) out.push_back(b);
    }
    return out;
}

bool pathEndsWith(const Entity& e, std::string_view suffix) {
    // From the leaf up: each name, then the '/' before it.
    for (const Entity* at = &e; at && !suffix.empty(); at = at->parent()) {
        const std::string& name = at->name();
        const size_t n = std::min(name.size(), suffix.size());
        // The last letters first: most names part from the suffix there, before a comparison is called.
        if (n > 0 && suffix.back() != name.back()) return false;
        if (suffix.substr(suffix.size() - n) != std::string_view(name).substr(name.size() - n)) return false;
        suffix.remove_suffix(n);
        if (suffix.empty()) return true;
        if (suffix.back() != '/') return false;
        suffix.remove_suffix(1);
    }
    return suffix.empty();
}

void Census::refresh(const Engine& engine) {
    PartClock clock(g_botTimes.census);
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
    buttons.clear();
    people.clear();
    things.clear();
    guns.clear();
    boxes.clear();
    sites.clear();
    exits.clear();
    bombs.clear();
    rescues.clear();
    camera = nullptr;
    waves = nullptr;
    // One walk for every kind.
    for (const Entity* root : engine.roots()) gather(*root);
    friends.clear();
    std::erase_if(people, [this](const Ref<CharacterDamage>& c) {
        const AI* ai = c.get()->entity().get<AI>();
        if (ai && ai->factionNum == 1) friends.push_back(c);
        return ai && ai->factionNum == 1;
    });
    std::erase_if(things, [](const Ref<ExplosiveObject>& x) {
        return !x.get()->isAntiAirTerrot && !x.get()->entity().getInParent<VehicleController>();
    });
}

}  // namespace cf::bot
