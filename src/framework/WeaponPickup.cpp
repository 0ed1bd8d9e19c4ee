#include "framework/WeaponPickup.h"

#include "framework/FPSPlayer.h"
#include "framework/WeaponBehavior.h"
#include "framework/combat.h"
#include "level/Gameplay_Script_Handler.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "weapons/PlayerWeapons.h"

CF_REGISTER_COMPONENT(WeaponPickup);

namespace {
// The weapon that makes room: the drawn one when it may go, else the next owned droppable one after it.
int weaponToDrop(const PlayerWeapons& pw) {
    const int count = int(pw.weaponOrder.size());
    auto mayGo = [&](int i) {
        const WeaponBehavior* w = pw.weaponAt(i);
        return i != 0 && w && w->haveWeapon && w->droppable && w->addsToTotalWeaps;
    };
    if (mayGo(pw.currentWeapon)) return pw.currentWeapon;
    for (int step = 1; step < count; ++step) {
        const int i = ((pw.currentWeapon + step) % count + count) % count;
        if (mayGo(i)) return i;
    }
    return -1;
}
}  // namespace

void WeaponPickup::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("weaponNumber", weaponNumber);
    d("removeOnUse", removeOnUse);
}

void WeaponPickup::onTriggerEnter(cf::Collider& other) {
    if (used_) return;
    FPSPlayer* player = framework::playerOf(other.entity());
    if (!player || player->hitPoints < 1) return;
    PlayerWeapons* pw = player->weapons();
    if (!pw) return;
    WeaponBehavior* weapon = pw->weaponAt(weaponNumber);
    // A weapon already carried is left lying: taking it would only cost the player another weapon.
    if (!weapon || weapon->haveWeapon) return;
    Gameplay_Script_Handler& g = *Gameplay_Script_Handler::gsh;

    if (weapon->addsToTotalWeaps) {
        int carried = 0;
        for (int i = 1; i < int(pw->weaponOrder.size()); ++i) {
            const WeaponBehavior* w = pw->weaponAt(i);
            if (w && w->haveWeapon && w->addsToTotalWeaps) ++carried;
        }
        if (carried >= pw->maxWeapons) {
            const int drop = weaponToDrop(*pw);
            if (drop >= 0) pw->DropWeapon(drop);
        }
    }
    weapon->haveWeapon = true;
    weapon->dropWillDupe = !removeOnUse;
    cf::startSequence(*pw, pw->SelectWeapon(weaponNumber, false, false));
    pw->UpdateTotalWeapons();

    // The first weapon found in level 1 teaches reloading: three spare rounds and an empty clip.
    if (!framework::survivalMode(g) && g.selectedLevel_Prefs == 1 && g.weaponPickUpNumber == 0) {
        weapon->ammo = 3;
        weapon->bulletsLeft = 0;
        ++g.weaponPickUpNumber;
        weapon->refreshAmmoReadout();
    }
    if (removeOnUse) {
        used_ = true;
        cf::engine().destroy(&entity());
    }
}
