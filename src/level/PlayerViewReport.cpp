// The game's answer to a viewer's question "how does the player's view stand": read from the live player,
// its drawn weapon and the level being played, never written.
#include <algorithm>

#include "framework/AI.h"
#include "framework/CharacterDamage.h"
#include "framework/FPSPlayer.h"
#include "framework/NPCRegistry.h"
#include "framework/WeaponBehavior.h"
#include "framework/WeaponInventory.h"
#include "level/Gameplay_Script_Handler.h"
#include "platform/entity.h"
#include "platform/physics.h"
#include "platform/world_view.h"

namespace {

constexpr int kNightLevel = 7;  // the thunderstorm by night
constexpr int kPlayerFaction = 1;
constexpr float kEyeHeight = 1.7f;     // the player camera's own
constexpr float kHeadMark = 2.15f;     // metres above a character's feet: its mark
constexpr float kChest = 1.2f;         // where the player's sight of an enemy is tested
constexpr float kAllyMarkRange = 150;  // allies are marked wherever they are near enough to matter
constexpr float kEnemyMarkRange = 90;  // enemies only while the player can see them

// The characters a HUD marks: every live ally in range, and each live enemy in range that nothing hides
// from the player's eye. The rays go through observeRay, which leaves the physics world as it is: a run
// with a window reaches the same state as one without.
void markActors(const FPSPlayer& player, glm::vec3 eye, std::vector<cf::ActorMark>& out) {
    out.clear();
    NPCRegistry* registry = NPCRegistry::npcReg.get();
    cf::PhysicsWorld* world = cf::physicsWorld();
    if (!registry) return;
    for (const cf::Ref<AI>& ref : registry->Npcs) {
        const AI* ai = ref.get();
        if (!ai || !ai->isActiveAndEnabled()) continue;
        if (const CharacterDamage* cd = ai->CharacterDamageComponent.get(); cd && cd->dead()) continue;
        const cf::Entity& body = ai->entity();
        const bool hostile = ai->isHostileTo(kPlayerFaction);
        const glm::vec3 feet = body.position();
        const float dist = glm::length(feet - eye);
        if (dist > (hostile ? kEnemyMarkRange : kAllyMarkRange)) continue;
        if (hostile) {
            const glm::vec3 to = feet + glm::vec3(0, kChest, 0) - eye;
            const float len = glm::length(to);
            if (world && len > 0.01f) {
                const cf::Entity* ignore[] = {&player.entity(), &body};
                if (world->observeRay(eye, to / len, len, ignore)) continue;
            }
        }
        out.push_back({feet + glm::vec3(0, kHeadMark, 0), hostile});
    }
}

bool fill(cf::PlayerView& v) {
    FPSPlayer* p = FPSPlayer::fps_script.get();
    if (!p || !p->entity().activeInHierarchy()) return false;
    v.present = true;
    v.dead = p->dead();
    v.health = p->hitPoints;
    v.maxHealth = p->maximumHitPoints;
    v.aiming = p->zoomed;
    if (const WeaponBehavior* w = p->WeaponBehaviorComponent.get(); w && w->haveWeapon) {
        v.weaponNumber = w->weaponNumber;
        v.spread = w->pellets > 1 ? std::max(w->spread, 2.0f) : w->spread;
        v.firing = w->shooting;
        v.reloading = w->reloadingNow();
        v.projectileWeapon = bool(w->projectileObj);
    }
    if (const WeaponInventory* pw = p->weapons(); pw && pw->switching) v.switching = 1;
    if (const Gameplay_Script_Handler* g = Gameplay_Script_Handler::gsh.get()) {
        v.night = !g->isInStoryMode && g->selectedLevel_Prefs == kNightLevel;
        const cf::Entity* winter = g->winterIsComing.get();
        v.snow = winter && winter->activeInHierarchy();
    }
    v.eye = p->entity().position() + glm::vec3(0, kEyeHeight, 0);
    markActors(*p, v.eye, v.actors);
    return true;
}

const bool kRegistered = (cf::setPlayerViewProbe(fill), true);

}  // namespace
