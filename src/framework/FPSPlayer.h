#pragma once
// The player body: health, damage, death and the health readouts. One per level scene, on the player
// entity (tag "Player"). Its damage and death report to the gameplay controller.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/ui.h"

class WeaponBehavior;

class FPSPlayer : public cf::Behaviour {
  public:
    CF_COMPONENT(FPSPlayer);

    static inline cf::Ref<FPSPlayer> fps_script;  // the live player, set when it starts

    float hitPoints = 100;
    float maximumHitPoints = 100;
    bool invulnerable = false;  // damage does not lower hitPoints while set
    bool restarting = false;    // no input is produced while set
    cf::EntityRef weaponObj;    // the weapon root; carries PlayerWeapons
    bool zoomed = false;
    cf::Ref<WeaponBehavior> WeaponBehaviorComponent;  // the weapon now drawn

    // The framework's own working.
    cf::Ref<cf::Text> healthText;  // the two health readouts, rounded half to even
    cf::Ref<cf::Text> healthText2;
    cf::Ref<cf::Text> healthStatusText;  // optional boost label
    cf::Ref<cf::Image> healthBarFill;    // optional; its width follows hitPoints / maximumHitPoints
    bool showNegativeHealth = false;     // otherwise hit points are clamped to 0
    cf::Asset dieSnd{"clip", ""};

    void describe(cf::Describer& d) override;

    void start() override;
    void update() override;
    // A zero-damage call refreshes the readouts and runs the damage reaction without changing health.
    void ApplyDamage(float damage, cf::EntityRef attacker, bool isMeleeAttack);
    void Die();
};
