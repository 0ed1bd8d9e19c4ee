#pragma once
// The player body: health, damage, death and the health readouts. One per level scene, on the player
// entity (tag "Player"). Its damage and death report to the game through the hooks.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/ui.h"

class WeaponBehavior;
class PlayerInput;
class FPSRigidBodyWalker;
class WeaponInventory;

class FPSPlayer : public cf::Behaviour {
  public:
    CF_COMPONENT(FPSPlayer);

    static inline cf::Ref<FPSPlayer> fps_script;  // the live player, set when it starts

    float hitPoints = 100;
    float maximumHitPoints = 100;
    bool invulnerable = false;  // damage does not lower hitPoints while set
    bool restarting = false;    // no input is produced while set
    cf::EntityRef weaponObj;    // the weapon root; carries the weapon inventory
    bool zoomed = false;
    cf::Ref<WeaponBehavior> WeaponBehaviorComponent;  // the weapon now drawn

    // The framework's own working.
    cf::Ref<cf::Text> healthText;  // the two health readouts, rounded half to even
    cf::Ref<cf::Text> healthText2;
    cf::Ref<cf::Text> healthStatusText;  // optional boost label
    cf::Ref<cf::Image> healthBarFill;    // optional; its width (x scale) follows hitPoints / maximumHitPoints
    bool showNegativeHealth = false;     // otherwise hit points are clamped to 0
    cf::Asset dieSnd{"clip", ""};
    cf::Asset dieSndWater{"clip", ""};  // the death sound when the player drowned
    cf::Asset painSnd{"clip", ""};
    bool drowned = false;
    cf::Ref<cf::Text> ammoText;     // optional: the drawn weapon's clip and reserve
    cf::EntityRef hitMarker;        // optional: shown briefly when a shot hits a body
    cf::Ref<cf::Image> fadeImage;   // optional: faded to black over 7 s at death
    cf::EntityRef developerMenu;    // optional: toggled by the help input; holds "Give All Weapons"
    bool bulletTimeActive = false;  // the bullet-time input slows the game down
    float bulletTimeScale = 0.35f;
    float painKick = 2.5f;  // degrees the camera jolts on a hit
    // Hunger and thirst: off unless a scene turns them on. Once a need is full it hurts every interval.
    bool usePlayerHunger = false;
    bool usePlayerThirst = false;
    float hungerPoints = 0;
    float thirstPoints = 0;
    float maxHungerPoints = 100;
    float maxThirstPoints = 100;
    float hungerRate = 0.5f;  // points per second
    float thirstRate = 0.7f;
    float starveDamage = 1;  // per interval while starving, and likewise for thirst
    float needsDamageInterval = 3;

    void describe(cf::Describer& d) override;

    void start() override;
    void update() override;
    // A zero-damage call refreshes the readouts and runs the damage reaction without changing health.
    void ApplyDamage(float damage, cf::EntityRef attacker, bool isMeleeAttack);
    void Die();
    // The developer menu's "Give All Weapons" button.
    void GiveAllWeapons();

    // Used by the framework's weapons and walker.
    PlayerInput* input() const;
    WeaponInventory* weapons() const;
    FPSRigidBodyWalker* walker() const;
    bool dead() const { return dead_; }
    void showHitMarker();
    // The sound that goes with the marker: a kill sounds unlike a hit (one of each per frame at most).
    void hitCue(bool killed);
    void refreshHealthReadouts();

  private:
    // Steps 2 to 4 of the damage reaction: health, readouts, blood effect, outcome.
    void loseHealth(float amount, bool showBlood, bool painReaction);
    void updateNeeds(float dt);

    bool dead_ = false;
    bool grenadeShopHold_ = false;  // the shop opened for this hold of the grenade input
    float hitMarkerUntil_ = -1;
    float nextStarveDamage_ = 0;
    float nextThirstDamage_ = 0;
};
