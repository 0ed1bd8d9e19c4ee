#pragma once
// An in-scene chooser of the starting gun, for a scene where the player rig and the chooser stand side by
// side: its pages, and the gun the rig starts with.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"

class PlayerWeapons;

class SelectionScript : public cf::Behaviour {
  public:
    CF_COMPONENT(SelectionScript);

    cf::EntityRef FPSMain;          // the playable player rig
    cf::EntityRef SelectionScreen;  // the whole chooser
    cf::EntityRef MainScreen;       // its first page
    cf::EntityRef GunSelection;     // its gun page
    cf::Ref<PlayerWeapons> _weapons;
    cf::EntityRef WeaponCycle;  // the weapon-cycling control

    void describe(cf::Describer& d) override;

    void WeaponSelectionPressed();
    void BackButtonPressed();
    // Play with the rig's own start weapon.
    void AllWeaponPressed();
    // gun: the inventory index the player starts with.
    void GunSelected(int gun);
};
