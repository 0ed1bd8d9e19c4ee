#pragma once
// The weapon inventory's state as the framework reads and writes it: the references it shares, the slots
// of the grenade and the bomb, the ordered weapon list, and the switch, offhand and camera-toggle flags.
// The game's inventory (PlayerWeapons) derives from this and runs the switching and the offhand actions;
// the framework reaches only these fields and calls the inventory's operations through the hooks.
// Data contract: the field names here are the names scene data and scenarios use (the inventory describes
// them).
#include <vector>

#include "framework/PlayerInput.h"
#include "framework/WeaponBehavior.h"
#include "platform/audio.h"
#include "platform/component.h"
#include "platform/entity.h"
#include "platform/handle.h"

class FPSPlayer;
class Ironsights;
class CameraControl;

class WeaponInventory : public cf::Behaviour {
  public:
    cf::Ref<PlayerInput> InputComponent;
    cf::Ref<FPSPlayer> FPSPlayerComponent;
    cf::Ref<Ironsights> IronsightsComponent;
    cf::Ref<CameraControl> CameraControlComponent;
    int grenadeWeapon = 0;
    int bombWeapon = 0;
    std::vector<cf::EntityRef> weaponOrder;  // a weapon's index here is its weapon number; 0 is empty-handed
    cf::EntityRef mainCamTransform;
    float sprintSwitchTime = 0;
    bool switching = false;          // a switch began less than 0.87 s ago
    bool cameraToggleState = false;  // weapon reset request from the framework
    float cameraToggleTime = 0;
    cf::Ref<cf::AudioSource> aSource;  // added to the player on the first frame; plays changesnd
    bool grenadeThrownState = false;
    bool offhandThrowActive = false;
    bool bombPlantingState = false;

    // The weapon in slot i (entry i of weaponOrder), or null when i is no index of it or the entry carries
    // no weapon: how other scripts reach a weapon by its slot.
    WeaponBehavior* weaponAt(int i) const {
        if (i < 0 || size_t(i) >= weaponOrder.size()) return nullptr;
        cf::Entity* e = weaponOrder[size_t(i)].get();
        return e ? e->get<WeaponBehavior>() : nullptr;
    }
};
