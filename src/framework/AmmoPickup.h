#pragma once
// Ammunition lying in the level; the player takes it by entering its trigger volume.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"

class AmmoPickup : public cf::Behaviour {
  public:
    CF_COMPONENT(AmmoPickup);

    int weaponNumber = 0;  // index in WeaponInventory::weaponOrder
    int ammoToAdd = 30;    // added to the reserve, up to maxAmmo
    bool removeOnUse = true;

    void describe(cf::Describer& d) override;

    void onTriggerEnter(cf::Collider& other) override;

  private:
    bool used_ = false;
};
