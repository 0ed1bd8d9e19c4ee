#include "framework/WeaponPickup.h"

#include "framework/FPSPlayer.h"
#include "framework/WeaponBehavior.h"
#include "framework/WeaponInventory.h"
#include "framework/combat.h"
#include "framework/hooks.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(WeaponPickup);

void WeaponPickup::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("weaponNumber", weaponNumber);
    d("removeOnUse", removeOnUse);
    d("ignoreFor", ignoreFor);
}

void WeaponPickup::awake() {
    createdAt_ = cf::time().time;
}

void WeaponPickup::onTriggerEnter(cf::Collider& other) {
    if (used_ || cf::time().time < createdAt_ + ignoreFor) return;
    FPSPlayer* player = framework::playerOf(other.entity());
    if (!player || player->hitPoints < 1) return;
    WeaponInventory* pw = player->weapons();
    if (!pw) return;
    WeaponBehavior* weapon = pw->weaponAt(weaponNumber);
    // A weapon already carried is taken like any other: drawn, and the pickup used up (level 1's first
    // pickup re-arms the weapon the level start emptied).
    if (!weapon) return;
    hooks::requireGame();
    hooks::weaponPickedUp(*player, *weapon, weaponNumber, removeOnUse);
    if (removeOnUse) {
        used_ = true;
        cf::engine().destroy(&entity());
    }
}
