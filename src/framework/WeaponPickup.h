#pragma once
// A weapon lying in the level; the player takes it by entering its trigger volume.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"

class WeaponPickup : public cf::Behaviour {
  public:
    CF_COMPONENT(WeaponPickup);

    int weaponNumber = 0;     // index in PlayerWeapons::weaponOrder
    bool removeOnUse = true;  // the picked weapon's dropWillDupe is the opposite

    void describe(cf::Describer& d) override;

    void onTriggerEnter(cf::Collider& other) override;

  private:
    bool used_ = false;  // a pickup that is going away gives nothing more
};
