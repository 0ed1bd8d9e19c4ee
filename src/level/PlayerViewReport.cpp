// The game's answer to a viewer's question "how does the player's view stand": read from the live player,
// its drawn weapon and the level being played, never written.
#include <algorithm>

#include "framework/FPSPlayer.h"
#include "framework/WeaponBehavior.h"
#include "framework/WeaponInventory.h"
#include "level/Gameplay_Script_Handler.h"
#include "platform/entity.h"
#include "platform/world_view.h"

namespace {

constexpr int kNightLevel = 7;  // the thunderstorm by night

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
    return true;
}

const bool kRegistered = (cf::setPlayerViewProbe(fill), true);

}  // namespace
