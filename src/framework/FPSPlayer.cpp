/*
 * Turns damage, hunger and thirst into lost health, then into readouts, hook calls and a single
 * death. Hits come in through ApplyDamage, while update grows the needs and lets them hurt
 * directly; both paths meet in loseHealth, which calls Die once fewer than 1 hit point is left.
 * Die latches dead_, and from then on the per-frame work and further damage stop. Start must run
 * first, as it publishes the player, scales health and sets the need timers.
 */
#include "framework/FPSPlayer.h"

#include <algorithm>
#include <cmath>

#include "framework/CameraControl.h"
#include "framework/FPSRigidBodyWalker.h"
#include "framework/PlayerInput.h"
#include "framework/WeaponBehavior.h"
#include "framework/WeaponInventory.h"
#include "framework/combat.h"
#include "framework/hooks.h"
#include "platform/audio.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"
#include "platform/tween.h"
#include "platform/world_view.h"

CF_REGISTER_COMPONENT(FPSPlayer);

namespace {
constexpr float kDeathFadeSeconds = 7.0f;
constexpr double kHitMarkerSeconds = 0.15;
}  // namespace

// The private working state (the death flag, the grenade latch, the marker and need timers) is
// left out on purpose of no scene field: only what is listed here is reachable by name.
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
    d.asset("dieSndWater", dieSndWater, "clip");
    d.asset("painSnd", painSnd, "clip");
    d("drowned", drowned);
    d("ammoText", ammoText);
    d("hitMarker", hitMarker);
    d("fadeImage", fadeImage);
    d("developerMenu", developerMenu);
    d("bulletTimeActive", bulletTimeActive);
    d("bulletTimeScale", bulletTimeScale);
    d("painKick", painKick);
    d("usePlayerHunger", usePlayerHunger);
    d("usePlayerThirst", usePlayerThirst);
    d("hungerPoints", hungerPoints);
    d("thirstPoints", thirstPoints);
    d("maxHungerPoints", maxHungerPoints);
    d("maxThirstPoints", maxThirstPoints);
    d("hungerRate", hungerRate);
    d("thirstRate", thirstRate);
    d("starveDamage", starveDamage);
    d("needsDamageInterval", needsDamageInterval);
    d.op("ApplyDamage", &FPSPlayer::ApplyDamage);
    d.op("Die", &FPSPlayer::Die);
    d.op("GiveAllWeapons", &FPSPlayer::GiveAllWeapons);
}

// An input component on the player's own entity wins over the one the weapon inventory refers to.
// Null when neither exists, so callers must check.
PlayerInput* FPSPlayer::input() const {
    if (auto* in = entity().get<PlayerInput>()) return in;
    if (auto* pw = weapons()) return pw->InputComponent.get();
    return nullptr;
}

WeaponInventory* FPSPlayer::weapons() const {
    cf::Entity* root = weaponObj.get();
    return root ? root->get<WeaponInventory>() : nullptr;
}

FPSRigidBodyWalker* FPSPlayer::walker() const {
    return entity().get<FPSRigidBodyWalker>();
}

void FPSPlayer::start() {
    fps_script = this;
    // Boosts apply to the authored values once per start; a fresh scene brings fresh values.
    const int health = hooks::healthBoost();
    hitPoints *= float(health);
    maximumHitPoints = hitPoints * float(health);
    framework::setText(healthStatusText.get(), "血量   " + std::to_string(health));
    refreshHealthReadouts();
    // Both timers start at the present time, so a need that is already full hurts on the first
    // update instead of after a whole interval.
    nextStarveDamage_ = nextThirstDamage_ = float(cf::time().time);
}

void FPSPlayer::refreshHealthReadouts() {
    const std::string shown = framework::roundedText(hitPoints);
    framework::setText(healthText.get(), shown);
    framework::setText(healthText2.get(), shown);
    // A maximum of 0 would divide by zero, so the bar then keeps its last fill. With 50 of 200
    // points the fill is 0.25.
    if (maximumHitPoints > 0) framework::setFill(healthBarFill.get(), hitPoints / maximumHitPoints);
}

void FPSPlayer::update() {
    const cf::Time& t = cf::time();
    // Runs ahead of the death check below, so a marker still showing when the player dies is
    // hidden on time. A value of -1 means no marker is pending.
    if (hitMarkerUntil_ >= 0 && t.realTime > hitMarkerUntil_) {
        hitMarkerUntil_ = -1;
        if (auto* m = hitMarker.get()) m->setActive(false);
    }
    if (dead_ || hitPoints < 1) return;

    if (PlayerInput* in = input()) {
        if (in->bulletTimePress) {
            bulletTimeActive = !bulletTimeActive;
            // The lower bound keeps a scale of 0 from stopping the clock altogether.
            cf::engine().setTimeScale(bulletTimeActive ? std::clamp(bulletTimeScale, 0.05f, 1.0f) : 1.0);
        }
        if (in->helpPress) {
            if (auto* menu = developerMenu.get()) menu->setActive(!menu->activeSelf());
        }
        // Holding the grenade input with no grenades left offers the shop, once per hold.
        if (in->grenadeHold) {
            if (!grenadeShopHold_) {
                hooks::requireGame();
                // The latch takes the hook's answer: while it returns false, the hook is asked
                // again on each frame of the hold.
                grenadeShopHold_ = hooks::grenadeButtonHeld();
            }
        } else {
            grenadeShopHold_ = false;
        }
    }
    updateNeeds(float(t.deltaTime));
}

void FPSPlayer::updateNeeds(float dt) {
    if (!usePlayerHunger && !usePlayerThirst) return;
    const float now = float(cf::time().time);
    // Advances one need and returns true when its damage is due. Points stay capped at the
    // maximum, so once full it fires every interval: full at 60 s with an interval of 3, it hurts
    // at about 60, 63 and 66 s.
    auto need = [&](bool on, float& points, float maxPoints, float rate, float& nextDamage) {
        if (!on) return false;
        points = std::min(maxPoints, points + std::max(0.0f, rate) * dt);
        if (points < maxPoints || now < nextDamage) return false;
        // The floor of 0.1 s keeps an interval of 0 from hurting on every frame.
        nextDamage = now + std::max(0.1f, needsDamageInterval);
        return true;
    };
    if (need(usePlayerHunger, hungerPoints, maxHungerPoints, hungerRate, nextStarveDamage_)) {
        // Goes round ApplyDamage, so starving reports no PlayerHurt event and causes no pain sound
        // or camera jolt.
        loseHealth(starveDamage, true, false);
    }
    // The hunger damage above may just have killed the player; thirst then neither grows nor
    // hurts.
    if (!dead_ && need(usePlayerThirst, thirstPoints, maxThirstPoints, thirstRate, nextThirstDamage_)) {
        loseHealth(starveDamage, true, false);
    }
}

void FPSPlayer::ApplyDamage(float damage, cf::EntityRef attacker, bool isMeleeAttack) {
    // Late hits after death change nothing: the revive offer must not open again. A declined revive
    // dies with health left, so the death itself counts, not only the health.
    if (dead_ || hitPoints < 1) {
        if (!showNegativeHealth && hitPoints < 0) hitPoints = 0;
        return;
    }
    // NaN, infinite and negative amounts count as 0, so they cannot corrupt or raise health; the
    // rest of the reaction still runs.
    if (!std::isfinite(damage) || damage < 0) damage = 0;
    // A melee blow parried with a blocking weapon raised costs health but spares the screen effects.
    WeaponBehavior* held = WeaponBehaviorComponent.get();
    const bool blocked = isMeleeAttack && zoomed && held && held->blocksMelee;
    if (damage > 0) {
        const cf::Entity* from = attacker.get();
        // Reported for an invulnerable player too. Without a live attacker the player's own
        // position stands in as the source.
        cf::reportWorldEvent({cf::WorldEvent::Kind::PlayerHurt, from ? from->position() : entity().position(),
                              glm::vec3(0.0f), damage, false});
    }
    loseHealth(damage, !blocked, !blocked);
}

void FPSPlayer::loseHealth(float amount, bool showBlood, bool painReaction) {
    hooks::requireGame();
    if (!invulnerable) {
        hitPoints -= amount;
        if (!showNegativeHealth && hitPoints < 0) hitPoints = 0;
    }
    refreshHealthReadouts();
    hooks::playerHit(*this, showBlood);
    if (painReaction && amount > 0 && !invulnerable) {
        framework::playClip(entity(), painSnd);
        CameraControl* cam = nullptr;
        if (auto* pw = weapons()) cam = pw->CameraControlComponent.get();
        if (!cam) cam = cf::engine().findComponent<CameraControl>();
        // The x jolt is fixed at -painKick, while y is drawn between -painKick and painKick, so
        // repeated hits don't look alike.
        if (cam) cam->kick(glm::vec3(-painKick, cf::engine().randomRange(-painKick, painKick), 0.0f));
    }
    // The limit is 1, not 0: 100 points less 99.5 leaves 0.5, which is death. The same limit
    // guards update and ApplyDamage.
    if (hitPoints < 1) {
        Die();
    } else {
        hooks::playerHurt(*this);
    }
}

void FPSPlayer::Die() {
    hooks::requireGame();
    if (dead_) return;  // one death per life: one fade, one fail sequence
    // Set before any hook runs, so a hook that calls back into Die or ApplyDamage cannot start a
    // second death.
    dead_ = true;
    hooks::playerDying(*this);
    // Update ignores the bullet-time input after death, so slow motion has to end here or it would
    // last.
    if (bulletTimeActive) {
        bulletTimeActive = false;
        cf::engine().setTimeScale(1.0);
    }
    framework::playClip(entity(), drowned && !dieSndWater.empty() ? dieSndWater : dieSnd);
    if (FPSRigidBodyWalker* w = walker()) w->stopMoving();
    if (cf::Image* fade = fadeImage.get()) {
        // From clear to black over the whole fade, in real time: the fail dialog that opens on top of it
        // may stop the level's clock, and the screen still goes dark behind it.
        fade->color = cf::Color{0, 0, 0, 0};
        fade->entity().setActive(true);
        cf::tweens().fadeImage(*fade, 1.0f, kDeathFadeSeconds).setEase(cf::Ease::Linear).setUnscaled();
    }
    if (cf::Entity* root = weaponObj.get()) root->setActive(false);
    hooks::playerDied(*this);
}

void FPSPlayer::GiveAllWeapons() {
    hooks::giveAllWeapons(*this);
    if (WeaponBehavior* w = WeaponBehaviorComponent.get()) w->refreshAmmoReadout();
}

void FPSPlayer::hitCue(bool killed) {
    cf::playCue(killed ? "killConfirm" : "hitConfirm");
}

void FPSPlayer::showHitMarker() {
    cf::Entity* m = hitMarker.get();
    if (!m) return;
    m->setActive(true);
    // Real time keeps the marker equally brief in slow motion. Another hit restarts the wait: hits
    // at 10.00 and 10.10 s hide it just after 10.25 s.
    hitMarkerUntil_ = float(cf::time().realTime + kHitMarkerSeconds);
}
