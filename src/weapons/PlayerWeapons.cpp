#include "weapons/PlayerWeapons.h"

#include <algorithm>
#include <string>

#include "framework/CameraControl.h"
#include "framework/FPSPlayer.h"
#include "framework/FPSRigidBodyWalker.h"
#include "framework/Ironsights.h"
#include "framework/WeaponBehavior.h"
#include "platform/camera.h"
#include "platform/describe.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "weapons/InputControl.h"

CF_REGISTER_COMPONENT(PlayerWeapons);

void PlayerWeapons::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("playerObj", playerObj);
    d("cameraObj", cameraObj);
    d("InputComponent", InputComponent);
    d("FPSWalkerComponent", FPSWalkerComponent);
    d("FPSPlayerComponent", FPSPlayerComponent);
    d("CurrentWeaponBehaviorComponent", CurrentWeaponBehaviorComponent);
    d("IronsightsComponent", IronsightsComponent);
    d("CameraControlComponent", CameraControlComponent);
    d("WeaponObjAnimatorComponent", WeaponObjAnimatorComponent);
    d("CurWeaponObjAnimatorComponent", CurWeaponObjAnimatorComponent);
    d("CameraAnimatorComponent", CameraAnimatorComponent);
    d("firstWeapon", firstWeapon);
    d("maxWeapons", maxWeapons);
    d("backupWeapon", backupWeapon);
    d("grenadeWeapon", grenadeWeapon);
    d("bombWeapon", bombWeapon);
    d("totalWeapons", totalWeapons);
    d("currentWeapon", currentWeapon);
    d("currentGrenade", currentGrenade);
    d("currentBomb", currentBomb);
    d("weaponOrder", weaponOrder);
    d("weaponBehaviors", weaponBehaviors);
    d("grenadeOrder", grenadeOrder);
    d("bombsOrder", bombsOrder);
    d("myTransform", myTransform);
    d("mainCamTransform", mainCamTransform);
    d("waterMuzzleFlashColor", waterMuzzleFlashColor);
    d("switchTime", switchTime);
    d("sprintSwitchTime", sprintSwitchTime);
    d("switching", switching);
    d("displayingGrenade", displayingGrenade);
    d("grenDisplayTime", grenDisplayTime);
    d("displayingBomb", displayingBomb);
    d("bombDisplayTime", bombDisplayTime);
    d("sprintSwitching", sprintSwitching);
    d("proneMove", proneMove);
    d("cameraToggleState", cameraToggleState);
    d("cameraToggleTime", cameraToggleTime);
    d("dropWeapon", dropWeapon);
    d("deadDropped", deadDropped);
    d.asset("changesnd", changesnd, "clip");
    d("audioPaused", audioPaused);
    d("aSources", aSources);
    d("aSource", aSource);
    d("sunLightObj", sunLightObj);
    d("shadeColor", shadeColor);
    d("prevWepToGrenIndex", prevWepToGrenIndex);
    d("pullGrenadeState", pullGrenadeState);
    d("grenadeThrownState", grenadeThrownState);
    d("offhandThrowActive", offhandThrowActive);
    d("prevWepToBombIndex", prevWepToBombIndex);
    d("pullBombState", pullBombState);
    d("bombPlantingState", bombPlantingState);
    d("GrenadeWeaponBehaviorComponent", GrenadeWeaponBehaviorComponent);
    d("BombWeaponBehaviorComponent", BombWeaponBehaviorComponent);
    d("shellParentTime", shellParentTime);
    d("shellDzParentTime", shellDzParentTime);
    d("shellBtParentTime", shellBtParentTime);
    d.op("SelectWeapon", &PlayerWeapons::SelectWeapon);
    d.op("UpdateTotalWeapons", &PlayerWeapons::UpdateTotalWeapons);
    d.op("GiveAllWeaponsAndAmmo", &PlayerWeapons::GiveAllWeaponsAndAmmo);
    d.op("DropWeapon", &PlayerWeapons::DropWeapon);
}

namespace {

// Seconds after a scene load before a switch makes a sound, before it animates fully and before weapon
// input is read: the level start draws the first weapons in that time.
constexpr double kSilentSince = 1.0;
constexpr double kQuietDrawSince = 2.0;
constexpr double kSwitchWindow = 0.87;
constexpr double kSprintSwitchWindow = 0.44;
constexpr double kGrenadeDisplayTime = 2.0;
constexpr double kOffhandReturnHeadStart = 0.5;
constexpr double kLowerTime = 0.2;

// The main camera: tagged so, or else the one carrying the camera rig.
cf::Entity* findMainCamera() {
    cf::Engine& engine = cf::engine();
    for (cf::Entity* e : engine.findWithTag("MainCamera")) {
        if (e->get<cf::Camera>()) return e;
    }
    if (CameraControl* rig = engine.findComponent<CameraControl>()) return &rig->entity();
    if (cf::Camera* camera = engine.findComponent<cf::Camera>()) return &camera->entity();
    return nullptr;
}

cf::Entity* findSun() {
    for (cf::Entity* root : cf::engine().roots()) {
        std::vector<cf::Light*> lights;
        root->getAllInChildren<cf::Light>(lights, true);
        for (cf::Light* light : lights) {
            if (light->directional && light->entity().activeInHierarchy()) return &light->entity();
        }
    }
    return nullptr;
}

void fire(cf::AnimationController* controller, const char* trigger) {
    if (controller) controller->setTrigger(trigger);
}

}  // namespace

cf::AnimationController* PlayerWeapons::animatorOf(int i) const {
    WeaponBehavior* w = weaponAt(i);
    if (!w) return nullptr;
    if (cf::AnimationController* a = w->WeaponAnimatorComponent.get()) return a;
    return w->entity().get<cf::AnimationController>();
}

bool PlayerWeapons::owns(int i) const {
    WeaponBehavior* w = weaponAt(i);
    return w && w->haveWeapon;
}

// The switch animations play the sprint variant while running or crawling.
bool PlayerWeapons::walkerRunsOrCrawls() const {
    return FPSWalkerComponent->canRun || proneMove;
}

// The scene's weapon layout is checked before anything is taken, so bad data leaves the component inert
// instead of half set up.
bool PlayerWeapons::setUp() {
    const std::string where = entity().path(true);
    const int count = int(weaponOrder.size());
    auto refuse = [&](const std::string& why) {
        cf::logf("error: {}#PlayerWeapons: {}; the weapon inventory is not set up", where, why);
        return false;
    };
    if (!weaponAt(firstWeapon))
        return refuse(
            fmt::format("firstWeapon {} names no weapon of weaponOrder ({} entries)", firstWeapon, count));
    if (!weaponAt(backupWeapon))
        return refuse(
            fmt::format("backupWeapon {} names no weapon of weaponOrder ({} entries)", backupWeapon, count));
    if (!weaponAt(0)) return refuse("weaponOrder has no empty-handed weapon at index 0");
    if (grenadeOrder.empty() || !grenadeOrder[0] || !grenadeOrder[0]->get<WeaponBehavior>())
        return refuse("grenadeOrder has no grenade weapon in entry 0");
    if (bombsOrder.empty() || !bombsOrder[0] || !bombsOrder[0]->get<WeaponBehavior>())
        return refuse("bombsOrder has no bomb weapon in entry 0");

    // Transforms, camera rig and player.
    myTransform = &entity();
    if (cf::Entity* camera = findMainCamera()) {
        mainCamTransform = camera;
        cameraObj = camera->parent();
        if (CameraControl* rig = camera->get<CameraControl>()) {
            CameraControlComponent = rig;
            if (rig->playerObj) playerObj = rig->playerObj;
        }
        CameraAnimatorComponent = camera->get<cf::AnimationController>();
    }
    // The player's components.
    if (cf::Entity* player = playerObj.get()) {
        InputComponent = player->get<InputControl>();
        FPSWalkerComponent = player->get<FPSRigidBodyWalker>();
        FPSPlayerComponent = player->get<FPSPlayer>();
        IronsightsComponent = player->get<Ironsights>();
    }
    // The per-frame step and every switch read these: without one the inventory stays inert.
    if (!InputComponent || !FPSWalkerComponent || !FPSPlayerComponent || !IronsightsComponent) {
        return refuse(
            fmt::format("the player ({}) has no {}",
                        playerObj ? playerObj->path(true) : std::string("none: no camera rig names one"),
                        !InputComponent       ? "InputControl"
                        : !FPSWalkerComponent ? "FPSRigidBodyWalker"
                        : !FPSPlayerComponent ? "FPSPlayer"
                                              : "Ironsights"));
    }
    // The weapon drawn first and the sidearm.
    CurrentWeaponBehaviorComponent = weaponAt(firstWeapon);
    backupBehavior_ = weaponAt(backupWeapon);
    // Every weapon under the root, the root's own sources, and the switch sound's source.
    std::vector<WeaponBehavior*> all;
    entity().getAllInChildren<WeaponBehavior>(all, true);
    weaponBehaviors.assign(all.begin(), all.end());
    std::vector<cf::AudioSource*> sources;
    entity().getAll<cf::AudioSource>(sources);
    aSources.assign(sources.begin(), sources.end());
    if (cf::Entity* player = playerObj.get()) {
        cf::AudioSource& source = player->add<cf::AudioSource>();
        source.spatialBlend = 0;
        source.playOnAwake = false;
        aSource = &source;
    }
    // Weapon numbers are the indices of weaponOrder.
    for (int i = 0; i < count; ++i) {
        if (WeaponBehavior* w = weaponAt(i)) w->weaponNumber = i;
    }
    // The active grenade type and the bomb.
    currentGrenade = 0;
    currentBomb = 0;
    GrenadeWeaponBehaviorComponent = grenadeOrder[0]->get<WeaponBehavior>();
    BombWeaponBehaviorComponent = bombsOrder[0]->get<WeaponBehavior>();
    grenadeWeapon = GrenadeWeaponBehaviorComponent->weaponNumber;
    bombWeapon = BombWeaponBehaviorComponent->weaponNumber;
    return true;
}

void PlayerWeapons::start() {
    ready_ = setUp();
    if (!ready_) return;
    // Draw the first weapon, or go empty-handed without it.
    cf::startSequence(*this, SelectWeapon(owns(firstWeapon) ? firstWeapon : 0, false, false));
    // The sidearm is never dropped and never counts.
    backupBehavior_->droppable = false;
    backupBehavior_->addsToTotalWeaps = false;
    UpdateTotalWeapons();
    // The sun, unless the scene names it.
    if (!sunLightObj) sunLightObj = findSun();
}

void PlayerWeapons::update() {
    if (!ready_) return;
    const cf::Time& t = cf::time();
    const double now = t.time;

    // Weapon reset request from the framework: redraw the weapon in hand from a neutral pose.
    if (cameraToggleState && (!CurrentWeaponBehaviorComponent || !CameraControlComponent)) {
        cf::logf("{}: no {}; the weapon reset request is dropped", entity().path(),
                 !CurrentWeaponBehaviorComponent ? "drawn weapon" : "camera rig (CameraControl)");
        cameraToggleState = false;
    }
    if (cameraToggleState) {
        WeaponBehavior& drawn = *CurrentWeaponBehaviorComponent;  // both found above
        startSwitch(drawn.weaponNumber);
        fire(animatorOf(drawn.weaponNumber), "IdleForward");
        drawn.gunAnglesTarget = glm::vec3(0.0f);
        CameraControlComponent->CameraAnglesAnim = glm::vec3(0.0f);
        if (drawn.bulletsToReload <= 1 && drawn.weaponNumber != 0)
            fire(drawn.WeaponAnimatorComponent.get(), "Neutral");
        if (cf::AnimationController* cam = drawn.CameraAnimatorComponent.get()) {
            cam->speed = 1;
            cam->setTrigger("CamIdle");
        }
        cameraToggleState = false;
    }

    // Returns from the offhand actions.
    offhandReturns();

    // Weapon input only once the level has settled, while time runs, and while nothing else owns the
    // hands.
    const FPSRigidBodyWalker& walker = *FPSWalkerComponent;
    const PlayerInput& input = *InputComponent;
    const bool gate = t.timeSinceSceneLoad > kQuietDrawSince && t.timeScale > 0 &&
                      (walker.grounded || !walker.sprintActive) && !switching && !input.toggleCameraHold &&
                      (!CurrentWeaponBehaviorComponent->shooting || FPSPlayerComponent->hitPoints < 1) &&
                      !walker.holdingObject;
    if (gate) {
        // Offhand actions, then (unless a sprint change is under way) drop, cycling and direct choice.
        offhandActions();
        if (!sprintSwitching) {
            dropTriggers();
            if (cf::time().timeScale > 0) {
                const bool orbiting = CameraControlComponent && CameraControlComponent->rotating;
                if ((input.mouseWheel < 0 && !orbiting) || input.selectPrevPress || input.xboxDpadLeftPress) {
                    selectPrevious();
                } else if ((input.mouseWheel > 0 && !orbiting) || input.selectNextPress ||
                           input.xboxDpadRightPress || (dropWeapon && totalWeapons != 0)) {
                    selectNext();
                }
            }
            directChoice();
        }
    }

    // Windows that close by themselves.
    switching = now < switchTime + kSwitchWindow;
    if (now > grenDisplayTime + kGrenadeDisplayTime) displayingGrenade = false;
    sprintSwitching = now < sprintSwitchTime + kSprintSwitchWindow;

    // The weapon's own sound stands still with the game.
    pauseAudioWhileFrozen();
}

void PlayerWeapons::lateUpdate() {
    if (!ready_) return;
    if (cf::Entity* camera = mainCamTransform.get()) entity().setPosition(camera->position());
}

void PlayerWeapons::startSwitch(int index) {
    cf::startSequence(*this, SelectWeapon(index, false, false));
}

void PlayerWeapons::selectPrevious() {
    const int last = int(weaponOrder.size()) - 1;
    auto candidate = [&](int i) {
        WeaponBehavior* w = weaponAt(i);
        return w && w->haveWeapon && w->cycleSelect && i != currentWeapon;
    };
    int found = -1;
    if (currentWeapon != 0) {
        for (int i = std::min(currentWeapon, last); i >= 0 && found < 0; --i) {
            if (candidate(i)) found = i;
        }
    }
    for (int i = last; i >= 0 && found < 0; --i) {
        if (candidate(i)) found = i;
    }
    if (found >= 0) startSwitch(found);
}

void PlayerWeapons::selectNext() {
    const int last = int(weaponOrder.size()) - 1;
    auto candidate = [&](int i) {
        WeaponBehavior* w = weaponAt(i);
        // Right after a drop the sidearm is not what the player reaches for.
        return w && w->haveWeapon && w->cycleSelect && i != currentWeapon &&
               !(dropWeapon && i == backupWeapon);
    };
    int found = -1;
    if (currentWeapon < last) {
        for (int i = std::max(currentWeapon, 0); i <= last && found < 0; ++i) {
            if (candidate(i)) found = i;
        }
    }
    for (int i = 0; i < last && found < 0; ++i) {
        if (candidate(i)) found = i;
    }
    if (found >= 0) startSwitch(found);
}

void PlayerWeapons::directChoice() {
    const PlayerInput& input = *InputComponent;
    int choice = -1;
    if (input.holsterPress) {
        choice = 0;
    } else {
        const bool presses[] = {input.selectWeap1Press, input.selectWeap2Press, input.selectWeap3Press,
                                input.selectWeap4Press, input.selectWeap5Press, input.selectWeap6Press,
                                input.selectWeap7Press, input.selectWeap8Press, input.selectWeap9Press};
        for (int n = 1; n <= 9; ++n) {
            if (!presses[n - 1]) continue;
            if (size_t(n) < weaponOrder.size()) choice = n;
            break;
        }
    }
    if (choice >= 0 && choice != currentWeapon) startSwitch(choice);
}

void PlayerWeapons::pauseAudioWhileFrozen() {
    if (aSources.size() < 2) return;
    cf::AudioSource* source = aSources[1].get();
    if (!source) return;
    if (cf::time().timeScale == 0) {
        if (source->isPlaying()) {
            source->pause();
            audioPaused = true;
        }
    } else if (audioPaused) {
        source->unPause();
        audioPaused = false;
    }
}

cf::Seq PlayerWeapons::SelectWeapon(int index, bool isOffhandThrow, bool endOffhandThrow) {
    // The sequence may belong to another behaviour and outlive this one across its wait.
    const cf::Ref<PlayerWeapons> self = this;
    if (!ready_) co_return;
    const cf::Time& t = cf::time();

    // The controllers of the camera and of the weapon drawn so far.
    if (cf::Entity* camera = mainCamTransform.get())
        CameraAnimatorComponent = camera->get<cf::AnimationController>();
    WeaponObjAnimatorComponent = animatorOf(currentWeapon);
    dropWeapon = false;

    // Nothing changes for a weapon the player cannot draw now.
    WeaponBehavior* target = weaponAt(index);
    if (!target) co_return;
    if (!target->haveWeapon && index != 0) co_return;
    if (!target->cycleSelect && !isOffhandThrow) co_return;
    // Find the player's parts first: a switch stopped half way would leave the hands empty.
    if (!FPSWalkerComponent || !FPSPlayerComponent || !IronsightsComponent) {
        cf::logf("{}: no {} on the player; weapon {} is not drawn", entity().path(),
                 !FPSWalkerComponent   ? "FPSRigidBodyWalker"
                 : !FPSPlayerComponent ? "FPSPlayer"
                                       : "Ironsights",
                 index);
        co_return;
    }
    if (FPSWalkerComponent->hideWeapon || pullGrenadeState) co_return;

    // Drawing anything leaves empty hands behind.
    if (index != 0) {
        if (WeaponBehavior* unarmed = weaponAt(0)) unarmed->haveWeapon = false;
    }

    // Put the weapon in hand at rest: no zoom, no flashlight, no half-finished reload.
    FPSPlayerComponent->zoomed = false;
    if (WeaponBehavior* current = CurrentWeaponBehaviorComponent.get()) {
        if (current->useLight) {
            if (cf::Entity* cone = current->lightConeMesh.get()) cone->setActive(false);
            if (cf::Light* spot = current->spot.get()) spot->setEnabled(false);
            if (cf::Light* point = current->point.get()) point->setEnabled(false);
        }
        Ironsights& sights = *IronsightsComponent;
        if (current->bulletsToReload != current->bulletsPerClip && sights.reloading) {
            fire(current->WeaponAnimatorComponent.get(), "Neutral");
            current->bulletsReloaded = 0;
        }
        sights.reloading = false;
        cf::stopSequence(current->reloadSequence);
    }

    // The switching window, which holds weapon input back, opens now.
    switchTime = float(t.time);

    // Sound and camera, once the level start's own draws are over.
    if (t.timeSinceSceneLoad > kSilentSince) {
        if (!offhandThrowActive && !displayingGrenade) {
            if (cf::AudioSource* source = aSource.get()) source->playOneShot(changesnd, 1.0f);
        }
        if (cf::AnimationController* cam = CameraAnimatorComponent.get()) {
            cam->speed = 1;
            cam->setTrigger("CamSwitch");
        }
    }

    // The weapon drawn so far starts going down.
    if (cf::Entity* previous = currentWeapon >= 0 && size_t(currentWeapon) < weaponOrder.size()
                                   ? weaponOrder[size_t(currentWeapon)].get()
                                   : nullptr;
        previous && previous->activeInHierarchy()) {
        if (walkerRunsOrCrawls()) {
            fire(WeaponObjAnimatorComponent.get(), "SprintBack");
            if (WeaponBehavior* p = previous->get<WeaponBehavior>()) p->sprintAnimState = true;
        } else {
            fire(WeaponObjAnimatorComponent.get(), "Switch");
        }
    }

    // Lower it out of view; the level start draws at once.
    if (t.timeSinceSceneLoad > kQuietDrawSince) {
        const WeaponBehavior* current = CurrentWeaponBehaviorComponent.get();
        IronsightsComponent->switchMove =
            current && current->verticalWeapon && !isOffhandThrow ? -1.2f : -0.4f;
        co_await cf::waitSeconds(kLowerTime);
        if (!self || !ready_) co_return;
    }

    // Hand the target to everything that aims and shows it; put every other weapon away.
    for (int i = 0; i < int(weaponOrder.size()); ++i) {
        CurWeaponObjAnimatorComponent = animatorOf(i);
        cf::Entity* e = weaponOrder[size_t(i)].get();
        WeaponBehavior* w = e ? e->get<WeaponBehavior>() : nullptr;
        if (!w) continue;
        if (i == index) {
            Ironsights& sights = *IronsightsComponent;
            sights.gun = e;
            sights.gunObj = e;
            sights.WeaponBehaviorComponent = w;
            FPSPlayerComponent->WeaponBehaviorComponent = w;
            if (CameraControl* rig = CameraControlComponent.get()) rig->gun = e;
            CurrentWeaponBehaviorComponent = w;
            e->setActive(true);
            if (endOffhandThrow) {
                w->isOffhandThrow = true;
                switchTime -= float(kOffhandReturnHeadStart);
            }
            w->InitializeWeapon();
            currentWeapon = index;
            const glm::vec3 p = e->localPosition();
            e->setLocalPosition(p + glm::vec3(0.0f, p.y - 0.3f, 0.0f));
            if (t.timeSinceSceneLoad > kQuietDrawSince) {
                sights.switchMove = 0;
                if (walkerRunsOrCrawls()) {
                    fire(CurWeaponObjAnimatorComponent.get(), "SprintBack");
                    w->sprintAnimState = true;
                } else {
                    fire(CurWeaponObjAnimatorComponent.get(), "SwitchReverse");
                }
            } else {
                fire(CurWeaponObjAnimatorComponent.get(), "IdleForward");
            }
        } else {
            e->setPosition(entity().position());
            if (e->activeInHierarchy()) {
                fire(CurWeaponObjAnimatorComponent.get(), "SprintBack");
                if (WeaponBehavior* held = CurrentWeaponBehaviorComponent.get()) held->sprintAnimState = true;
            }
            w->sprintState = true;
            e->setActive(false);
        }
    }
}

void PlayerWeapons::UpdateTotalWeapons() {
    int total = 0;
    for (int i = 1; i < int(weaponOrder.size()); ++i) {
        WeaponBehavior* w = weaponAt(i);
        if (w && w->haveWeapon && w->addsToTotalWeaps) ++total;
    }
    totalWeapons = total;
}

void PlayerWeapons::GiveAllWeaponsAndAmmo() {
    for (const cf::Ref<WeaponBehavior>& ref : weaponBehaviors) {
        if (WeaponBehavior* w = ref.get()) {
            w->haveWeapon = true;
            w->ammo = w->maxAmmo;
        }
    }
    // Pickups compare the count with maxWeapons: it must not stay at what it was before the gift.
    UpdateTotalWeapons();
}
