#include "framework/FPSPlayer.h"

#include <algorithm>
#include <cmath>

#include "core/MyGameConstants.h"
#include "core/SavedKeys.h"
#include "framework/CameraControl.h"
#include "framework/FPSRigidBodyWalker.h"
#include "framework/WeaponBehavior.h"
#include "framework/combat.h"
#include "level/Gameplay_Script_Handler.h"
#include "level/Level_EventHandler.h"
#include "platform/describe.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"
#include "platform/tween.h"
#include "weapons/InputControl.h"
#include "weapons/PlayerWeapons.h"

CF_REGISTER_COMPONENT(FPSPlayer);

namespace {
// Health below this (and at least 1) opens the revive offer outside survival mode.
constexpr float kReviveThreshold = 12.0f;
constexpr double kReviveTimeScale = 0.0000001;
constexpr float kDeathFadeSeconds = 7.0f;
constexpr double kHitMarkerSeconds = 0.15;

// A saved boost level below 1 (a damaged value) would leave the player dead at the start.
int healthBoostLevel() {
    return std::max(1, cf::prefs().getInt(MyGameConstants::healthStatus, SavedDefaults::healthState));
}
}  // namespace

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

InputControl* FPSPlayer::input() const {
    if (auto* in = entity().get<InputControl>()) return in;
    if (auto* pw = weapons()) return pw->InputComponent.get();
    return nullptr;
}

PlayerWeapons* FPSPlayer::weapons() const {
    cf::Entity* root = weaponObj.get();
    return root ? root->get<PlayerWeapons>() : nullptr;
}

FPSRigidBodyWalker* FPSPlayer::walker() const {
    return entity().get<FPSRigidBodyWalker>();
}

void FPSPlayer::start() {
    fps_script = this;
    // Boosts apply to the authored values once per start; a fresh scene brings fresh values.
    const int health = healthBoostLevel();
    hitPoints *= float(health);
    maximumHitPoints = hitPoints * float(health);
    framework::setText(healthStatusText.get(), "血量   " + std::to_string(health));
    refreshHealthReadouts();
    nextStarveDamage_ = nextThirstDamage_ = float(cf::time().time);
}

void FPSPlayer::refreshHealthReadouts() {
    const std::string shown = framework::roundedText(hitPoints);
    framework::setText(healthText.get(), shown);
    framework::setText(healthText2.get(), shown);
    if (maximumHitPoints > 0) framework::setFill(healthBarFill.get(), hitPoints / maximumHitPoints);
}

void FPSPlayer::update() {
    const cf::Time& t = cf::time();
    if (hitMarkerUntil_ >= 0 && t.realTime > hitMarkerUntil_) {
        hitMarkerUntil_ = -1;
        if (auto* m = hitMarker.get()) m->setActive(false);
    }
    if (dead_ || hitPoints < 1) return;

    if (InputControl* in = input()) {
        if (in->bulletTimePress) {
            bulletTimeActive = !bulletTimeActive;
            cf::engine().setTimeScale(bulletTimeActive ? std::clamp(bulletTimeScale, 0.05f, 1.0f) : 1.0);
        }
        if (in->helpPress) {
            if (auto* menu = developerMenu.get()) menu->setActive(!menu->activeSelf());
        }
        // Holding the grenade input with no grenades left offers the shop, once per hold.
        if (in->grenadeHold) {
            if (!grenadeShopHold_) {
                Gameplay_Script_Handler& g = *Gameplay_Script_Handler::gsh;
                if (g.granadeText && g.granadeText->text == "0") {
                    grenadeShopHold_ = true;
                    if (auto* shop = g.buyAmmo.get()) shop->setActive(true);
                }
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
    auto need = [&](bool on, float& points, float maxPoints, float rate, float& nextDamage) {
        if (!on) return false;
        points = std::min(maxPoints, points + std::max(0.0f, rate) * dt);
        if (points < maxPoints || now < nextDamage) return false;
        nextDamage = now + std::max(0.1f, needsDamageInterval);
        return true;
    };
    if (need(usePlayerHunger, hungerPoints, maxHungerPoints, hungerRate, nextStarveDamage_)) {
        loseHealth(starveDamage, true, false);
    }
    if (!dead_ && need(usePlayerThirst, thirstPoints, maxThirstPoints, thirstRate, nextThirstDamage_)) {
        loseHealth(starveDamage, true, false);
    }
}

void FPSPlayer::ApplyDamage(float damage, cf::EntityRef /*attacker*/, bool isMeleeAttack) {
    // Late hits after death change nothing: the revive offer must not open again. A declined revive
    // dies with health left, so the death itself counts, not only the health.
    if (dead_ || hitPoints < 1) {
        if (!showNegativeHealth && hitPoints < 0) hitPoints = 0;
        return;
    }
    if (!std::isfinite(damage) || damage < 0) damage = 0;
    // A melee blow parried with a blocking weapon raised costs health but spares the screen effects.
    WeaponBehavior* held = WeaponBehaviorComponent.get();
    const bool blocked = isMeleeAttack && zoomed && held && held->blocksMelee;
    loseHealth(damage, !blocked, !blocked);
}

void FPSPlayer::loseHealth(float amount, bool showBlood, bool painReaction) {
    Gameplay_Script_Handler& g = *Gameplay_Script_Handler::gsh;
    if (!invulnerable) {
        hitPoints -= amount;
        if (!showNegativeHealth && hitPoints < 0) hitPoints = 0;
    }
    refreshHealthReadouts();
    if (showBlood) g.bloodHitEffectManager();
    if (painReaction && amount > 0 && !invulnerable) {
        framework::playClip(entity(), painSnd);
        CameraControl* cam = nullptr;
        if (auto* pw = weapons()) cam = pw->CameraControlComponent.get();
        if (!cam) cam = cf::engine().findComponent<CameraControl>();
        if (cam) cam->kick(glm::vec3(-painKick, cf::engine().randomRange(-painKick, painKick), 0.0f));
    }
    if (hitPoints < 1) {
        Die();
    } else if (hitPoints < kReviveThreshold && !framework::survivalMode(g)) {
        openReviveOffer();
    }
}

void FPSPlayer::openReviveOffer() {
    Gameplay_Script_Handler& g = *Gameplay_Script_Handler::gsh;
    cf::device().vibrate();
    cf::prefs().setInt(SavedKeys::revivePlayerScreen, 1);
    cf::Entity* body = &entity();
    if (auto* level = Level_EventHandler::level_Handler_Script.get()) {
        if (auto* p = level->fpsPlayer.get()) body = p;
    }
    body->setActive(false);
    g.RevivePlayerDialog->setActive(true);
    cf::engine().setTimeScale(kReviveTimeScale);
}

void FPSPlayer::Die() {
    Gameplay_Script_Handler& g = *Gameplay_Script_Handler::gsh;
    if (dead_) return;  // one death per life: one fade, one fail sequence
    dead_ = true;
    if (!framework::survivalMode(g)) {
        if (auto* e = g.brokenGlassEffect.get()) e->setEnabled(true);
        if (auto* e = g.bloodHitEffect2.get()) e->setEnabled(true);
    }
    if (bulletTimeActive) {
        bulletTimeActive = false;
        cf::engine().setTimeScale(1.0);
    }
    framework::playClip(entity(), drowned && !dieSndWater.empty() ? dieSndWater : dieSnd);
    if (FPSRigidBodyWalker* w = walker()) w->stopMoving();
    if (cf::Image* fade = fadeImage.get()) {
        fade->color = cf::Color{0, 0, 0, fade->color.a};
        fade->entity().setActive(true);
        cf::tweens().fadeImage(*fade, 1.0f, kDeathFadeSeconds);
    }
    if (cf::Entity* root = weaponObj.get()) root->setActive(false);
    cf::startSequence(g, g.delayedLevelStatusFail(false));
}

void FPSPlayer::GiveAllWeapons() {
    if (PlayerWeapons* pw = weapons()) pw->GiveAllWeaponsAndAmmo();
    if (WeaponBehavior* w = WeaponBehaviorComponent.get()) w->refreshAmmoReadout();
}

void FPSPlayer::showHitMarker() {
    cf::Entity* m = hitMarker.get();
    if (!m) return;
    m->setActive(true);
    hitMarkerUntil_ = float(cf::time().realTime + kHitMarkerSeconds);
}
