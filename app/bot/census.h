#pragma once
// What the bot knows is on the level: the buttons, characters, pickups and objectives it can look for,
// gathered active or not and filtered by what is shown when it looks.
#include <array>
#include <cstdint>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "framework/AmmoPickup.h"
#include "framework/CameraControl.h"
#include "framework/CharacterDamage.h"
#include "framework/ExplosiveObject.h"
#include "framework/WeaponPickup.h"
#include "level/Survival_Script_Handler.h"
#include "platform/entity.h"
#include "platform/ui.h"
#include "scripting/BombPlantedScript.h"
#include "scripting/LevelCompleteTriggerHandler.h"
#include "scripting/PlantingTrigger.h"
#include "scripting/PlayCutScene.h"

namespace cf {
class Engine;
}

namespace cf::bot {

struct Census {
    uint64_t sceneLoads = ~0ull;
    size_t entities = 0;
    double takenAt = -1;
    std::vector<Ref<Button>> buttons;
    std::vector<Ref<CharacterDamage>> people;   // foes
    std::vector<Ref<CharacterDamage>> friends;  // faction 1, the player's side
    std::vector<Ref<ExplosiveObject>> things;   // turrets and the explosive parts of patrol vehicles
    std::vector<Ref<WeaponPickup>> guns;
    std::vector<Ref<AmmoPickup>> boxes;
    std::vector<Ref<PlantingTrigger>> sites;
    std::vector<Ref<LevelCompleteTriggerHandler>> exits;
    std::vector<Ref<BombPlantedScript>> bombs;
    std::vector<Ref<PlayCutScene>> rescues;
    Ref<CameraControl> camera;  // the player's view
    Ref<Survival_Script_Handler> waves;

    // Gathers again at each scene load, whenever the count of entities changes (templates add groups and
    // bombs) and every two seconds; held by handle, so what is destroyed meanwhile drops out.
    void refresh(const Engine& engine);

    // The buttons a player could press now.
    std::vector<Button*> clickable() const;

  private:
    uint32_t kindsOf(Component& c);
    void gather(const Entity& e);
    std::unordered_map<const std::type_info*, uint32_t> kinds_;  // the kinds of each class met
    // In front of kinds_: the last class met in each of a few slots, chosen by its address (a walk of a
    // level meets a few dozen classes, the same ones over and over).
    struct Recent {
        const std::type_info* type = nullptr;
        uint32_t kinds = 0;
    };
    std::array<Recent, 64> recent_{};
};

// Whether e's path ("/Root/Child/Leaf") ends with `suffix`, read off the names without building it.
bool pathEndsWith(const Entity& e, std::string_view suffix);

// The members of `refs` still alive.
template <class T>
std::vector<T*> live(const std::vector<Ref<T>>& refs) {
    std::vector<T*> out;
    out.reserve(refs.size());
    for (const Ref<T>& r : refs) {
        if (T* t = r.get()) out.push_back(t);
    }
    return out;
}

}  // namespace cf::bot
