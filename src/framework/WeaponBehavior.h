#pragma once
// One weapon: clip, reserve, firing, reloading and the hit handling. One per weapon entity of
// PlayerWeapons::weaponOrder (grenade and bomb entries included).
#include <glm/glm.hpp>

#include "platform/animation.h"
#include "platform/component.h"
#include "platform/device.h"
#include "platform/handle.h"
#include "platform/sequence.h"
#include "platform/value.h"

class WeaponBehavior : public cf::Behaviour {
  public:
    CF_COMPONENT(WeaponBehavior);

    bool haveWeapon = false;  // the player owns it
    int weaponNumber = 0;     // its index in PlayerWeapons::weaponOrder, written on the first frame
    int ammo = 0;             // reserve bullets; for the grenade entry, grenades carried
    int bulletsLeft = 0;      // bullets in the clip
    int bulletsPerClip = 30;
    int bulletsToReload = 30;
    int bulletsReloaded = 0;
    int maxAmmo = 999;
    int damage = 10;  // multiplied by the saved damage boost at start
    bool droppable = true;
    bool addsToTotalWeaps = true;
    bool dropWillDupe = false;
    bool cycleSelect = true;
    bool shooting = false;
    bool sprintAnimState = false;
    bool sprintState = false;
    bool isOffhandThrow = false;  // drawn back after an offhand action: shorter ready time
    bool verticalWeapon = false;
    bool useLight = false;
    cf::EntityRef lightConeMesh;  // the light cone's renderer entity
    cf::Ref<cf::Light> spot;
    cf::Ref<cf::Light> point;
    cf::EntityRef muzzleFlash;      // its renderer entity is hidden on the drop at death
    cf::TemplateRef weaponDropObj;  // the pickup created when dropped
    cf::Ref<cf::AnimationController> WeaponAnimatorComponent;
    cf::Ref<cf::AnimationController> CameraAnimatorComponent;
    glm::vec3 gunAnglesTarget{0.0f};

    // The framework's own working.
    float damageAmt = 0;        // damage of the current hit, passed to LocationDamageModified
    bool isBulletTime = false;  // hits in bullet time skip the hit-location relay
    cf::Asset readySnd{"clip", ""};

    void describe(cf::Describer& d) override;

    void start() override;
    void update() override;
    void InitializeWeapon();
    void CancelWeaponPull(bool neutralAnim);
    // Stopped by a weapon switch part-way through.
    cf::Seq Reload();
};
