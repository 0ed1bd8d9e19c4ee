/*
 * Tops up one weapon's reserve when a living player enters the trigger volume, and hands over the
 * weapon itself if the player did not have it yet.
 */
#include "framework/AmmoPickup.h"

#include <algorithm>

#include "framework/FPSPlayer.h"
#include "framework/WeaponBehavior.h"
#include "framework/WeaponInventory.h"
#include "framework/combat.h"
#include "framework/hooks.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(AmmoPickup);

void AmmoPickup::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("weaponNumber", weaponNumber);
    d("ammoToAdd", ammoToAdd);
    d("removeOnUse", removeOnUse);
}

void AmmoPickup::onTriggerEnter(cf::Collider& other) {
    if (used_) return;
    FPSPlayer* player = framework::playerOf(other.entity());
    if (!player || player->hitPoints < 1) return;
    WeaponInventory* pw = player->weapons();
    WeaponBehavior* weapon = pw ? pw->weaponAt(weaponNumber) : nullptr;
    if (!weapon) return;

    // Never past the cap, and a negative amount in the data takes nothing away.
    const long long topped =
        std::min<long long>(weapon->maxAmmo, (long long)weapon->ammo + std::max(0, ammoToAdd));
    // With maxAmmo 60, a reserve of 50 plus 30 stops at 60; a reserve already at 70 stays at 70,
    // because the outer max never lowers it.
    weapon->ammo = int(std::max<long long>(weapon->ammo, topped));
    if (!weapon->haveWeapon) {
        weapon->haveWeapon = true;
        hooks::ammoPickedUp(*player, weaponNumber);
    }
    weapon->refreshAmmoReadout();
    if (removeOnUse) {
        // Set before the destroy call, so a further trigger event that still arrives gives
        // nothing.
        used_ = true;
        cf::engine().destroy(&entity());
    }
}
