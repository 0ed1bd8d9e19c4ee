#include "framework/FPSPlayer.h"

#include "framework/WeaponBehavior.h"
#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(FPSPlayer);

void FPSPlayer::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("hitPoints", hitPoints);
    d("maximumHitPoints", maximumHitPoints);
    d("invulnerable", invulnerable);
    d("restarting", restarting);
    d("weaponObj", weaponObj);
    d("zoomed", zoomed);
    d("WeaponBehaviorComponent", WeaponBehaviorComponent);
    d("healthText", healthText);
    d("healthText2", healthText2);
    d("healthStatusText", healthStatusText);
    d("healthBarFill", healthBarFill);
    d("showNegativeHealth", showNegativeHealth);
    d.asset("dieSnd", dieSnd, "clip");
    d.op("ApplyDamage", &FPSPlayer::ApplyDamage);
    d.op("Die", &FPSPlayer::Die);
}

void FPSPlayer::start() {
    // BODY: FPSPlayer::start
}

void FPSPlayer::update() {
    // BODY: FPSPlayer::update
}

void FPSPlayer::ApplyDamage(float /*damage*/, cf::EntityRef /*attacker*/, bool /*isMeleeAttack*/) {
    // BODY: FPSPlayer::ApplyDamage
}

void FPSPlayer::Die() {
    // BODY: FPSPlayer::Die
}
