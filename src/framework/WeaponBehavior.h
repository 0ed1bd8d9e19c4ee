#pragma once
// One weapon: clip, reserve, firing, reloading and the hit handling. One per weapon entity of
// WeaponInventory::weaponOrder (grenade and bomb entries included). A weapon with a projectile template
// (grenade, bomb) throws or places it instead of casting rays; drawn as an offhand weapon it releases
// one by itself once ready and reports that to the inventory.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <glm/glm.hpp>

#include "platform/animation.h"
#include "platform/component.h"
#include "platform/device.h"
#include "platform/handle.h"
#include "platform/physics.h"
#include "platform/sequence.h"
#include "platform/value.h"

class FPSPlayer;
class WeaponInventory;
class Ironsights;

class WeaponBehavior : public cf::Behaviour {
  public:
    CF_COMPONENT(WeaponBehavior);

    bool haveWeapon = false;  // the player owns it
    int weaponNumber = 0;     // its index in WeaponInventory::weaponOrder, written on the first frame
    int ammo = 0;             // reserve bullets; for the grenade entry, grenades carried
    int bulletsLeft = 0;      // bullets in the clip
    int bulletsPerClip = 30;  // 0: no clip, shots come straight from the reserve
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
    cf::Asset fireSnd{"clip", ""};
    cf::Asset reloadSnd{"clip", ""};
    float fireRate = 0.12f;  // seconds between shots
    bool semiAuto = false;   // one shot per pull of the trigger
    float range = 200;
    int pellets = 1;                  // rays per shot
    float spread = 0.6f;              // degrees off the aim, at random, per ray
    float hitForce = 4;               // impulse given to a loose body that is hit
    float recoil = 1.2f;              // degrees the view climbs per shot
    float readyTime = 0.35f;          // seconds after being drawn before it can fire
    float offhandReadyFactor = 0.5f;  // ready time factor when drawn back after an offhand action
    float reloadTime = 1.4f;          // seconds per reload step
    float meleeRange = 1.8f;
    float meleeCooldown = 0.6f;
    bool blocksMelee = false;  // aiming it parries melee blows
    float zoomFov = 40;
    glm::vec3 restPosition{0.0f};  // local place under the weapon root; aiming moves it to aimPosition
    glm::vec3 aimPosition{0.0f};
    bool fireOnRelease = false;  // bow-style: hold to pull, release to shoot
    float minPullTime = 0.3f;
    bool pullAnimState = false;
    bool releaseAnimState = false;
    bool fireOnReleaseState = false;
    float fireHoldTimer = 0;
    cf::TemplateRef projectileObj;  // grenade or bomb created by a throw or a placement
    float throwForce = 14;          // metres per second given to a thrown projectile
    float placeDistance = 0.8f;     // a placed projectile lands this far ahead of the player's feet
    cf::SeqRef reloadSequence;      // the running Reload, stopped by a weapon switch

    void describe(cf::Describer& d) override;

    void start() override;
    void update() override;
    void InitializeWeapon();
    void CancelWeaponPull(bool neutralAnim);
    // Stopped by a weapon switch part-way through.
    cf::Seq Reload();

    bool usesClip() const { return bulletsPerClip > 0; }
    bool reloadingNow() const { return reloading_; }
    void refreshAmmoReadout();
    // Starts Reload on this weapon when it can take bullets.
    void startReload();

  private:
    void bind();
    FPSPlayer* player() const;
    cf::Entity* aimEntity() const;  // the main camera, where shots start
    void tryFire(bool ready);
    void shoot();
    void melee();
    void castShot(float maxRange, float spreadDegrees);
    void applyHit(const cf::RaycastHit& hit, glm::vec3 dir, glm::vec3 origin);
    void openShop();
    void releaseOffhand();
    void launchProjectile(bool placed);
    void playSound(const cf::Asset& clip);
    void setReloading(bool on);

    cf::Ref<WeaponInventory> pw_;
    cf::Ref<FPSPlayer> player_;
    cf::Ref<Ironsights> sights_;
    double readyAt_ = 0;
    double nextFireTime_ = 0;
    double nextMeleeTime_ = 0;
    double flashUntil_ = -1;
    bool triggerReleased_ = true;
    bool shopOpenedThisPull_ = false;
    bool offhandReleased_ = false;
    bool reloading_ = false;
    bool boosted_ = false;
};
