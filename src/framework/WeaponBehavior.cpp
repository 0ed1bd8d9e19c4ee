/*
 * Turns the player's input into what one weapon does: shots, bow pulls, reloads, melee strikes and
 * offhand throws. Each frame update tests time gates and trigger latches, then a shot goes through
 * tryFire to shoot, which spends a round and either casts rays that end in applyHit or spawns a
 * projectile. InitializeWeapon resets those gates and latches at a draw, so it belongs before the
 * weapon's first use in hand. Only the weapon that the player's WeaponBehaviorComponent points to
 * acts on input; any other just puts out its flash and follows the trigger's release.
 */
#include "framework/WeaponBehavior.h"

#include <algorithm>
#include <cmath>

#include "framework/AI.h"
#include "framework/CameraControl.h"
#include "framework/CharacterDamage.h"
#include "framework/ExplosiveObject.h"
#include "framework/FPSPlayer.h"
#include "framework/Ironsights.h"
#include "framework/PlayerInput.h"
#include "framework/WeaponInventory.h"
#include "framework/combat.h"
#include "framework/hooks.h"
#include "platform/audio.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"
#include "platform/saturating.h"
#include "platform/world_view.h"

CF_REGISTER_COMPONENT(WeaponBehavior);

namespace {
// update puts the flash out on the first frame past this time, so at 30 frames a second it is
// still lit one frame after the shot and goes dark on the second.
constexpr double kMuzzleFlashSeconds = 0.05;
constexpr double kQuietStartSeconds = 2.0;  // the level's own draw at load is silent
}  // namespace

// Running state such as shooting and fireHoldTimer is listed beside the settings; the private
// gates and latches are not, and start from InitializeWeapon.
void WeaponBehavior::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("haveWeapon", haveWeapon);
    d("weaponNumber", weaponNumber);
    d("ammo", ammo);
    d("bulletsLeft", bulletsLeft);
    d("bulletsPerClip", bulletsPerClip);
    d("bulletsToReload", bulletsToReload);
    d("bulletsReloaded", bulletsReloaded);
    d("maxAmmo", maxAmmo);
    d("damage", damage);
    d("droppable", droppable);
    d("addsToTotalWeaps", addsToTotalWeaps);
    d("dropWillDupe", dropWillDupe);
    d("cycleSelect", cycleSelect);
    d("shooting", shooting);
    d("sprintAnimState", sprintAnimState);
    d("sprintState", sprintState);
    d("isOffhandThrow", isOffhandThrow);
    d("verticalWeapon", verticalWeapon);
    d("useLight", useLight);
    d("lightConeMesh", lightConeMesh);
    d("spot", spot);
    d("point", point);
    d("muzzleFlash", muzzleFlash);
    d("weaponDropObj", weaponDropObj);
    d("WeaponAnimatorComponent", WeaponAnimatorComponent);
    d("CameraAnimatorComponent", CameraAnimatorComponent);
    d("gunAnglesTarget", gunAnglesTarget);
    d("damageAmt", damageAmt);
    d("isBulletTime", isBulletTime);
    d.asset("readySnd", readySnd, "clip");
    d.asset("fireSnd", fireSnd, "clip");
    d.asset("reloadSnd", reloadSnd, "clip");
    d("fireRate", fireRate);
    d("semiAuto", semiAuto);
    d("range", range);
    d("pellets", pellets);
    d("spread", spread);
    d("hitForce", hitForce);
    d("recoil", recoil);
    d("readyTime", readyTime);
    d("offhandReadyFactor", offhandReadyFactor);
    d("reloadTime", reloadTime);
    d("meleeRange", meleeRange);
    d("meleeCooldown", meleeCooldown);
    d("blocksMelee", blocksMelee);
    d("zoomFov", zoomFov);
    d("restPosition", restPosition);
    d("aimPosition", aimPosition);
    d("fireOnRelease", fireOnRelease);
    d("minPullTime", minPullTime);
    d("pullAnimState", pullAnimState);
    d("releaseAnimState", releaseAnimState);
    d("fireOnReleaseState", fireOnReleaseState);
    d("fireHoldTimer", fireHoldTimer);
    d("projectileObj", projectileObj);
    d("throwForce", throwForce);
    d("placeDistance", placeDistance);
    d.op("InitializeWeapon", &WeaponBehavior::InitializeWeapon);
    d.op("CancelWeaponPull", &WeaponBehavior::CancelWeaponPull);
    d.op("Reload", &WeaponBehavior::Reload);
}

// The boost is multiplied into damage in place, so a second pass would apply it twice; boosted_
// holds it to one.
void WeaponBehavior::start() {
    if (!boosted_) {
        boosted_ = true;
        damage = cf::satMul(damage, hooks::damageBoost());
    }
    bind();
}

// Looks up only the references still empty, so callers can repeat it cheaply until everything
// exists. The order matters: the player is sought through the inventory, and the sights through
// either of them.
void WeaponBehavior::bind() {
    if (!pw_) pw_ = entity().getInParent<WeaponInventory>();
    WeaponInventory* pw = pw_.get();
    if (!player_) {
        if (pw && pw->FPSPlayerComponent) {
            player_ = pw->FPSPlayerComponent;
        } else {
            player_ = FPSPlayer::fps_script;
        }
    }
    if (!sights_) {
        if (pw && pw->IronsightsComponent) {
            sights_ = pw->IronsightsComponent;
        } else if (FPSPlayer* p = player_.get()) {
            sights_ = p->entity().get<Ironsights>();
        }
    }
}

FPSPlayer* WeaponBehavior::player() const {
    return player_.get();
}

// Gives the entity that shots and throws start from. It falls back from the inventory's camera to
// its camera rig, then to any rig in the scene, then to the weapon itself, so callers need no null
// test.
cf::Entity* WeaponBehavior::aimEntity() const {
    if (WeaponInventory* pw = pw_.get()) {
        if (cf::Entity* cam = pw->mainCamTransform.get()) return cam;
        if (CameraControl* rig = pw->CameraControlComponent.get()) return &rig->entity();
    }
    if (auto* rig = cf::engine().findComponent<CameraControl>()) return &rig->entity();
    return &entity();
}

// The weapon's own source comes first; the inventory's stands in when that one is missing or
// disabled. With neither usable the sound is dropped.
void WeaponBehavior::playSound(const cf::Asset& clip) {
    if (clip.empty()) return;
    auto* own = entity().get<cf::AudioSource>();
    if (own && own->isActiveAndEnabled()) {
        own->playOneShot(clip);
    } else if (WeaponInventory* pw = pw_.get()) {
        if (cf::AudioSource* src = pw->aSource.get(); src && src->isActiveAndEnabled())
            src->playOneShot(clip);
    }
}

// Only the weapon in hand may write the shared text, or a holstered one would overwrite it. With 7
// in the clip and 30 in reserve it reads "7 / 30", without a clip just "30", and weapon number 0
// clears it.
void WeaponBehavior::refreshAmmoReadout() {
    FPSPlayer* p = player();
    if (!p || !p->ammoText || p->WeaponBehaviorComponent.get() != this) return;
    std::string shown;
    if (weaponNumber != 0) {
        shown =
            usesClip() ? std::to_string(bulletsLeft) + " / " + std::to_string(ammo) : std::to_string(ammo);
    }
    p->ammoText->text = shown;
}

void WeaponBehavior::InitializeWeapon() {
    bind();
    // This also stops the weapon's audio source, so it has to come before the ready sound is
    // played.
    CancelWeaponPull(false);
    WeaponInventory* pw = pw_.get();
    const cf::Time& t = cf::time();
    if (pw && pw->switching && t.timeSinceSceneLoad > kQuietStartSeconds) {
        playSound(readySnd);
        if (!pw->offhandThrowActive) {
            if (auto* anim = WeaponAnimatorComponent.get()) anim->setTrigger("Ready");
        }
    }
    // A negative readyTime counts as none. An offhand draw is shortened once: a readyTime of 0.8
    // with a factor of 0.5 is ready after 0.4 seconds, and clearing the flag gives the next draw
    // its full time.
    double ready = std::max(0.0f, readyTime);
    if (isOffhandThrow) {
        ready *= std::clamp(offhandReadyFactor, 0.0f, 1.0f);
        isOffhandThrow = false;
    }
    readyAt_ = t.time + ready;
    offhandReleased_ = false;
    shooting = false;
    const PlayerInput* in = pw ? pw->InputComponent.get() : nullptr;
    // A trigger still held from the last weapon does not fire a semi-automatic one.
    triggerReleased_ = !(in && in->fireHold);
    refreshAmmoReadout();
}

// Drops a pull without firing or spending ammunition. Callers pass false when they want no
// "Neutral" animation, as at a draw or a bow's release.
void WeaponBehavior::CancelWeaponPull(bool neutralAnim) {
    pullAnimState = false;
    releaseAnimState = false;
    fireOnReleaseState = false;
    fireHoldTimer = 0;
    if (auto* src = entity().get<cf::AudioSource>()) src->stop();
    if (neutralAnim && weaponNumber != 0) {
        if (auto* anim = WeaponAnimatorComponent.get()) anim->setTrigger("Neutral");
    }
}

// The flag is kept here and on the sights; changing it only through this method keeps the two in
// step.
void WeaponBehavior::setReloading(bool on) {
    reloading_ = on;
    if (Ironsights* s = sights_.get()) s->reloading = on;
}

// Tests the same conditions as Reload, so that a held trigger or a needless key press does not
// start a sequence with nothing to do.
void WeaponBehavior::startReload() {
    if (reloading_ || !usesClip() || bulletsLeft >= bulletsPerClip || ammo <= 0) return;
    reloadSequence = cf::startSequence(*this, Reload());
}

cf::Seq WeaponBehavior::Reload() {
    // Tested again because Reload can also be called as an operation. A refused call returns
    // before the guard below exists, so it cannot clear the state of a reload already running.
    if (reloading_ || !usesClip() || bulletsLeft >= bulletsPerClip || ammo <= 0) co_return;
    // Clears the reload state however the sequence ends: finished, stopped by a switch, or put away.
    struct ReloadGuard {
        // A Ref and not a plain pointer, since the sequence may be torn down after the weapon has
        // gone.
        cf::Ref<WeaponBehavior> weapon;
        ~ReloadGuard() {
            if (WeaponBehavior* w = weapon.get()) w->setReloading(false);
        }
    } guard{this};
    bind();
    setReloading(true);
    playSound(reloadSnd);
    // A clip-sized step swaps the magazine; a smaller one loads round by round (shotguns).
    const bool magazine = bulletsToReload <= 0 || bulletsToReload >= bulletsPerClip;
    // With a clip of 30, 12 loaded and 10 in reserve, a magazine swap adds min(18, 10) = 10 and
    // ends at 22 with none left. With a clip of 8, 5 loaded and steps of 1, the loop waits three
    // times.
    while (bulletsLeft < bulletsPerClip && ammo > 0) {
        // Rounds move only after the wait, so a reload stopped midway keeps what was loaded and
        // loses nothing from the reserve.
        co_await cf::waitSeconds(std::max(0.05f, reloadTime));
        // Worked out after the wait, because both counts may have changed while the sequence
        // slept.
        const int room = bulletsPerClip - bulletsLeft;
        const int step = std::min({magazine ? room : std::min(bulletsToReload, room), ammo});
        if (step <= 0) break;
        bulletsLeft += step;
        ammo -= step;
        bulletsReloaded += step;
        refreshAmmoReadout();
        if (magazine) break;
    }
    bulletsReloaded = 0;
}

void WeaponBehavior::update() {
    bind();
    const cf::Time& t = cf::time();
    // Done before the early returns below, so the flash still goes out when the weapon is no
    // longer in hand or the player has died.
    if (flashUntil_ >= 0 && t.time > flashUntil_) {
        flashUntil_ = -1;
        if (auto* flash = muzzleFlash.get()) flash->setActive(false);
    }
    FPSPlayer* p = player();
    WeaponInventory* pw = pw_.get();
    const PlayerInput* in = pw ? pw->InputComponent.get() : nullptr;
    if (!in && p) in = p->input();
    if (!p || !in) return;

    // Stays true between the shots of a held trigger, until the next one is due.
    if (!in->fireHold || t.time >= nextFireTime_) shooting = false;
    // Also tracked for a weapon not in hand. A new pull is what lets a semi-automatic fire again
    // and the shop be offered again.
    if (!in->fireHold) {
        triggerReleased_ = true;
        shopOpenedThisPull_ = false;
    }
    if (p->WeaponBehaviorComponent.get() != this) return;
    if (p->dead() || p->hitPoints < 1 || p->restarting || t.timeScale <= 0.001) {
        shooting = false;
        return;
    }

    // Number 0 is left out so that empty hands never match an inventory whose grenade or bomb
    // number is 0.
    const bool offhandWeapon =
        pw && (weaponNumber == pw->grenadeWeapon || weaponNumber == pw->bombWeapon) && weaponNumber != 0;
    if (offhandWeapon) {
        // Grenades and bombs leave the hand only in an offhand action, once it is ready.
        if (pw->offhandThrowActive && !offhandReleased_ && t.time >= readyAt_) releaseOffhand();
        return;
    }

    // Shared by firing, reloading and melee: the draw is over, no switch is under way and no
    // reload is running.
    const bool ready = t.time >= readyAt_ && !(pw && pw->switching) && !reloading_;
    if (in->reloadPress && ready) startReload();
    if (in->meleePress && ready && t.time >= nextMeleeTime_) melee();

    if (weaponNumber == 0) return;  // empty hands only strike
    // The pull builds up while the trigger is held and the shot leaves when it is let go. With
    // minPullTime 0.5 and frames of 0.125 seconds, the fourth held frame arms it; letting go
    // sooner costs no ammunition.
    if (fireOnRelease) {
        const bool loaded = usesClip() ? bulletsLeft > 0 : ammo > 0;
        if (in->fireHold && ready && loaded) {
            pullAnimState = true;
            fireHoldTimer += float(t.deltaTime);
            fireOnReleaseState = fireHoldTimer >= minPullTime;
        } else if (pullAnimState && !in->fireHold) {
            // Copied first, because CancelWeaponPull clears it. releaseAnimState is set after that
            // call for the same reason.
            const bool release = fireOnReleaseState;
            CancelWeaponPull(false);
            if (release) {
                releaseAnimState = true;
                shoot();
            }
        } else if (in->fireHold) {
            tryFire(ready);  // an empty bow still offers the shop
        }
        return;
    }
    if (in->fireHold) tryFire(ready);
}

void WeaponBehavior::tryFire(bool ready) {
    if (!ready || cf::time().time < nextFireTime_) return;  // still raising, reloading or cycling
    const bool emptyClip = usesClip() ? bulletsLeft <= 0 : ammo <= 0;
    // One shot a pull: shoot clears triggerReleased_, and a frame with the trigger up sets it
    // again.
    if (semiAuto && !triggerReleased_) {
        if (ammo <= 0) openShop();
        return;
    }
    // An empty clip reloads while there is a reserve; the shop is offered only when that is gone
    // too.
    if (emptyClip) {
        if (ammo <= 0) {
            openShop();
        } else {
            startReload();
        }
        return;
    }
    shoot();
}

// Without the latch, a trigger held on an empty weapon would call the hook every frame.
void WeaponBehavior::openShop() {
    if (shopOpenedThisPull_) return;
    hooks::requireGame();
    shopOpenedThisPull_ = true;
    hooks::weaponEmpty();
}

// Takes one round before anything else happens and does nothing when there is none. All the
// pellets of a shot share that round.
void WeaponBehavior::shoot() {
    const cf::Time& t = cf::time();
    if (usesClip()) {
        if (bulletsLeft <= 0) return;
        --bulletsLeft;
    } else {
        if (ammo <= 0) return;
        --ammo;
    }
    triggerReleased_ = false;
    shooting = true;
    // fireRate is the time in seconds between shots, so 0.1 gives at most ten a second; the floor
    // keeps a zero or negative setting from removing the gap.
    nextFireTime_ = t.time + std::max(0.01f, fireRate);
    playSound(fireSnd);
    if (cf::Entity* flash = muzzleFlash.get()) {
        flash->setActive(true);
        flashUntil_ = t.time + kMuzzleFlashSeconds;
    }
    if (projectileObj) {
        launchProjectile(false);
    } else {
        // A setting of 0 or less still casts one ray, and the upper bound caps the work of a
        // single shot.
        const int rays = std::clamp(pellets, 1, 32);
        for (int i = 0; i < rays; ++i) castShot(range, spread);
    }
    if (WeaponInventory* pw = pw_.get()) {
        if (CameraControl* cam = pw->CameraControlComponent.get()) cam->kick(glm::vec3(-recoil, 0, 0));
    }
    refreshAmmoReadout();
    // The last round starts the reload by itself, without waiting for another pull.
    if (usesClip() && bulletsLeft == 0 && ammo > 0) startReload();
}

// Costs no ammunition and keeps its own timer, so a strike does not delay the next shot.
void WeaponBehavior::melee() {
    nextMeleeTime_ = cf::time().time + std::max(0.05f, meleeCooldown);
    castShot(meleeRange, 0.0f);
}

void WeaponBehavior::castShot(float maxRange, float spreadDegrees) {
    cf::Entity* aim = aimEntity();
    const glm::vec3 origin = aim->position();
    glm::quat rot = aim->rotation();
    // Each ray draws its own offsets, which is what scatters pellets. The turn is applied in the
    // aim's own frame, so a spread of 2 means up to 2 degrees either way in pitch and in yaw.
    if (spreadDegrees > 0) {
        cf::Engine& eng = cf::engine();
        rot = rot * cf::quatFromEuler(glm::vec3(eng.randomRange(-spreadDegrees, spreadDegrees),
                                                eng.randomRange(-spreadDegrees, spreadDegrees), 0.0f));
    }
    const glm::vec3 dir = rot * glm::vec3(0, 0, 1);
    FPSPlayer* p = player();
    WeaponInventory* pw = pw_.get();
    // The ray starts at the player's camera, so the player, the inventory and the aim entity are
    // ignored, or a shot could strike its own shooter.
    auto hit = framework::castRay(origin, dir, maxRange,
                                  {p ? &p->entity() : nullptr, pw ? &pw->entity() : nullptr, aim});
    // What a viewer shows of the shot: where it went and what it struck.
    if (maxRange > meleeRange) {
        // A melee strike passes meleeRange itself and so reports no shot. A miss is drawn out to
        // full range, and this event comes before those of applyHit.
        cf::reportWorldEvent(
            {cf::WorldEvent::Kind::Shot, origin, hit ? hit->point : origin + dir * maxRange, 0, true});
    }
    if (hit) applyHit(*hit, dir, origin);
}

// Sorts the target into a hit location, a character's body or an explosive, in that order;
// anything else only gets an impact and perhaps a push.
void WeaponBehavior::applyHit(const cf::RaycastHit& hit, glm::vec3 dir, glm::vec3 origin) {
    cf::Entity& target = hit.collider->entity();
    FPSPlayer* p = player();
    damageAmt = float(damage);
    isBulletTime = p && p->bulletTimeActive;
    bool flesh = false;
    CharacterDamage* struck = nullptr;  // the body this shot hits, to tell a kill from a hit
    // Read before the damage is dealt, so a later pellet striking a body already dead is not
    // counted as another kill.
    bool wasAlive = false;
    if (AI* owner = nullptr; hooks::hitLocationOf(target, owner)) {
        struck = owner ? owner->CharacterDamageComponent.get() : nullptr;
        wasAlive = struck && !struck->dead();
        if (!isBulletTime) {
            hooks::weaponHitLocation(target, damageAmt, dir, origin, cf::EntityRef(&entity()));
        } else if (AI* ai = owner) {
            // Bullet-time hits go straight to the body, without the relay.
            if (CharacterDamage* cd = ai->CharacterDamageComponent.get()) {
                cd->ApplyDamage(damageAmt, dir, origin, cf::EntityRef(&entity()), true, false,
                                hit.collider->attachedRigidBody(), hitForce);
            }
        }
        flesh = true;
    } else if (auto* body = target.getInParent<CharacterDamage>()) {
        struck = body;
        wasAlive = !body->dead();
        body->ApplyDamage(damageAmt, dir, origin, cf::EntityRef(&entity()), true, false,
                          hit.collider->attachedRigidBody(), hitForce);
        flesh = true;
    } else if (auto* explosive = target.getInParent<ExplosiveObject>()) {
        // flesh stays false here, so an explosive also reports an impact and can be pushed like
        // any other prop.
        explosive->ApplyDamage(damageAmt);
    }
    if (flesh) {
        cf::reportWorldEvent({cf::WorldEvent::Kind::BodyHit, hit.point, dir, damageAmt, true});
        if (wasAlive && struck && struck->dead()) {
            cf::reportWorldEvent({cf::WorldEvent::Kind::Kill, struck->entity().position(), dir, 0, true});
        }
    } else {
        cf::reportWorldEvent({cf::WorldEvent::Kind::Impact, hit.point, hit.normal, 0, true});
    }
    if (flesh) {
        if (p) p->showHitMarker();
        if (p) p->hitCue(wasAlive && struck && struck->dead());
        target.setTag("Flesh");  // impact effects read the tag
    }
    // Bodies are left out of this push; the ApplyDamage calls above are handed hitForce
    // themselves. Kinematic bodies are not pushed either.
    if (cf::RigidBody* rb = hit.collider->attachedRigidBody(); rb && !rb->isKinematic && !flesh) {
        rb->addImpulse(dir * hitForce);
    }
}

void WeaponBehavior::releaseOffhand() {
    WeaponInventory* pw = pw_.get();
    // Limits a draw to one release; update would otherwise call this each frame while the throw is
    // active. InitializeWeapon clears it.
    offhandReleased_ = true;
    const bool bomb = pw && weaponNumber == pw->bombWeapon;
    if (ammo > 0) {
        --ammo;
        launchProjectile(bomb);
    }
    // Reported even with nothing left to release, so the return draw never waits for ever.
    if (pw) {
        if (bomb) {
            pw->bombPlantingState = true;
        } else {
            pw->grenadeThrownState = true;
        }
    }
    refreshAmmoReadout();
}

// A placed object is set down ahead of the player and left at rest; any other starts at the aim
// and is pushed along the view.
void WeaponBehavior::launchProjectile(bool placed) {
    const cf::Template* tmpl = projectileObj.get();
    if (!tmpl) return;
    cf::Entity* aim = aimEntity();
    glm::vec3 position;
    glm::quat rotation;
    FPSPlayer* p = player();
    if (placed && p) {
        glm::vec3 ahead = p->entity().forward();
        ahead.y = 0;
        // A forward that points straight up or down has no length once flattened, and normalising
        // it would give NaN, so the world's z axis stands in.
        ahead = glm::length(ahead) > 1e-5f ? glm::normalize(ahead) : glm::vec3(0, 0, 1);
        position = p->entity().position() + ahead * placeDistance;
        // Set down on whatever is below, when the world can tell.
        if (auto ground = framework::castRay(position + glm::vec3(0, 1.0f, 0), glm::vec3(0, -1, 0), 3.0f,
                                             {&p->entity(), pw_.get() ? &pw_->entity() : nullptr})) {
            // The ray starts 1 metre above the spot and runs 3 metres, so it finds ground from 1
            // metre above to 2 below. Otherwise the object stays at the player's own height.
            position = ground->point;
        }
        // Only the yaw is taken, so the object stands upright whatever the player's tilt.
        rotation = cf::quatFromEuler(glm::vec3(0, p->entity().yaw(), 0));
    } else {
        rotation = aim->rotation();
        position = aim->position() + rotation * glm::vec3(0, 0, 0.6f);
    }
    cf::Entity* thrown = cf::engine().instantiate(*tmpl, position, rotation);
    if (!thrown || placed) return;
    if (auto* rb = thrown->get<cf::RigidBody>(); rb && !rb->isKinematic) {
        // Multiplying by the mass makes throwForce act as a launch speed: 15 with a mass of 0.4 is
        // an impulse of 6, which moves that body at 15 metres a second.
        rb->addImpulse(rotation * glm::vec3(0, 0, 1) * throwForce * std::max(0.01f, rb->mass.get()));
    }
}
