#pragma once
// A weapon lying in the level; the player takes it by entering its trigger volume.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"

class WeaponPickup : public cf::Behaviour {
  public:
    CF_COMPONENT(WeaponPickup);

    int weaponNumber = 0;     // index in WeaponInventory::weaponOrder
    bool removeOnUse = true;  // the picked weapon's dropWillDupe is the opposite

    // The framework's own working.
    float ignoreFor = 0;  // seconds after creation in which it cannot be taken: a dropped weapon is
                          // created inside the player who threw it

    void describe(cf::Describer& d) override;

    void awake() override;
    void onTriggerEnter(cf::Collider& other) override;

  private:
    bool used_ = false;  // a pickup that is going away gives nothing more
    double createdAt_ = 0;
};
