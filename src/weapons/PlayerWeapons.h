#pragma once
// The player's weapon inventory, on the weapon root: the ordered weapon list, which one is drawn, the
// timed switch, weapon input, dropping, and the offhand grenade and bomb actions. A weapon's index in
// weaponOrder is its weapon number (its slot); index 0 is empty-handed. The state it shares with the
// framework (weaponOrder, the switch and offhand flags, the shared references) is declared in
// WeaponInventory, the framework's view of it.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <vector>

#include "framework/WeaponInventory.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"
#include "platform/value.h"

class InputControl;
class FPSRigidBodyWalker;
class FPSPlayer;
class WeaponBehavior;
class Ironsights;
class CameraControl;

class PlayerWeapons : public WeaponInventory {
  public:
    CF_COMPONENT(PlayerWeapons);

    cf::EntityRef playerObj;
    cf::EntityRef cameraObj;  // parent of the main camera
    cf::Ref<FPSRigidBodyWalker> FPSWalkerComponent;
    cf::Ref<WeaponBehavior> CurrentWeaponBehaviorComponent;
    cf::Ref<cf::AnimationController> WeaponObjAnimatorComponent;
    cf::Ref<cf::AnimationController> CurWeaponObjAnimatorComponent;
    cf::Ref<cf::AnimationController> CameraAnimatorComponent;
    int firstWeapon = 0;   // drawn on the first frame if owned
    int maxWeapons = 0;    // counting weapons the player may carry
    int backupWeapon = 0;  // the sidearm: never dropped, never counted
    int totalWeapons = 0;
    int currentWeapon = 0;
    int currentGrenade = 0;                                // index in grenadeOrder
    int currentBomb = 0;                                   // index in bombsOrder, always 0
    std::vector<cf::Ref<WeaponBehavior>> weaponBehaviors;  // every weapon under the root, inactive ones too
    std::vector<cf::EntityRef> grenadeOrder;
    std::vector<cf::EntityRef> bombsOrder;
    cf::EntityRef myTransform;
    cf::Color waterMuzzleFlashColor;
    float switchTime = 0;  // scaled clock
    bool displayingGrenade = false;
    float grenDisplayTime = 0;
    bool displayingBomb = false;  // never set
    float bombDisplayTime = 0;
    bool sprintSwitching = false;
    bool proneMove = false;
    bool dropWeapon = false;  // a drop just happened: select another weapon next frame
    bool deadDropped = false;
    cf::Asset changesnd{"clip", ""};
    bool audioPaused = false;
    std::vector<cf::Ref<cf::AudioSource>> aSources;  // entry 1 is paused while time stands still
    cf::EntityRef sunLightObj;
    cf::Color shadeColor;
    int prevWepToGrenIndex = 0;
    bool pullGrenadeState = false;
    int prevWepToBombIndex = 0;
    bool pullBombState = false;
    cf::Ref<WeaponBehavior> GrenadeWeaponBehaviorComponent;
    cf::Ref<WeaponBehavior> BombWeaponBehaviorComponent;
    float shellParentTime = 0;
    float shellDzParentTime = 0;
    float shellBtParentTime = 0;

    void describe(cf::Describer& d) override;

    void start() override;
    void update() override;
    void lateUpdate() override;
    // The switch sequence; the caller starts it on the owner of its choice.
    cf::Seq SelectWeapon(int index, bool isOffhandThrow, bool endOffhandThrow);
    void UpdateTotalWeapons();
    void GiveAllWeaponsAndAmmo();
    // Drops weapon number `weapon` when it is owned: a pickup thrown from the player when the weapon has
    // a drop template, and another weapon drawn where the hand would stay empty.
    void DropWeapon(int weapon);

  private:
    bool setUp();
    cf::AnimationController* animatorOf(int i) const;
    bool owns(int i) const;
    bool walkerRunsOrCrawls() const;
    void selectPrevious();
    void selectNext();
    void directChoice();
    void startSwitch(int index);
    void pauseAudioWhileFrozen();
    // Dropping, grenade-type cycling and the offhand grenade and bomb actions (PlayerWeapons_offhand.cpp).
    void offhandReturns();
    void offhandActions();
    void dropTriggers();
    void cycleGrenade();
    void startOffhand(bool bomb);
    void clearOffhand();
    cf::Seq grenadeDisplay(int back);
    void throwDropped(const WeaponBehavior& weapon, float strength);

    bool ready_ = false;  // set-up completed; without it there is nothing to step
    cf::Ref<WeaponBehavior> backupBehavior_;
    cf::SeqRef offhandDraw_;  // the draw of the grenade or bomb for the running offhand action
};
