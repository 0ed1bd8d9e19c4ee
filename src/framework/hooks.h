#pragma once
// The combat framework's port: every call it makes into the game (hooks H1 to H11), over framework types
// only. The framework owns this interface and sees nothing of the game; the game's answers (mode and level
// tests, the revive threshold, the first-pickup rule) live on the game's side (weapons/FrameworkHooks.cpp)
// and are installed from there when the game is linked in. A different game, or a test's stand-in, can
// answer the same calls; with nothing installed the framework runs alone (no game present).
#include <glm/glm.hpp>

#include "platform/handle.h"

namespace cf {
class Entity;
}  // namespace cf
class AI;
class CharacterDamage;
class ExplosiveObject;
class FPSPlayer;
class WeaponBehavior;

namespace hooks {

// What answers the hooks. The game's own answers unless a stand-in is installed.
class Game {
  public:
    virtual ~Game() = default;
    // False when the game a hook needs is not there (no gameplay controller): steps that end in a hook
    // check this before they change anything.
    virtual bool present() const = 0;
    virtual void playerHit(FPSPlayer& player, bool showBlood) = 0;
    virtual void playerHurt(FPSPlayer& player) = 0;
    virtual void playerDying(FPSPlayer& player) = 0;
    virtual void playerDied(FPSPlayer& player) = 0;
    virtual void npcDied(CharacterDamage& npc) = 0;
    virtual void explosiveBlasted(ExplosiveObject& object) = 0;
    virtual bool hitLocationOf(const cf::Entity& target, AI*& owner) = 0;
    virtual void weaponHitLocation(cf::Entity& target, float damage, glm::vec3 direction, glm::vec3 from,
                                   cf::EntityRef weapon) = 0;
    virtual void weaponEmpty() = 0;
    virtual bool grenadeButtonHeld() = 0;
    virtual void weaponPickedUp(FPSPlayer& player, WeaponBehavior& weapon, int slot, bool removeOnUse) = 0;
    virtual void ammoPickedUp(FPSPlayer& player, int slot) = 0;
    virtual float startYaw(float parentYaw) = 0;
    virtual int healthBoost() = 0;
    virtual int damageBoost() = 0;
    virtual void giveAllWeapons(FPSPlayer& player) = 0;
};

// The game's own answers, installed by the game's side once when it is linked in (null: none).
void setGame(Game* game);
// Puts a stand-in in front of the game's answers (the framework's tests); null gives them back.
void install(Game* standIn);

// Throws cf::MissingReference naming the gameplay controller when it is not there: a framework step that
// ends in a hook calls this first, so that it fails before it has changed anything.
void requireGame();

// H1, player damaged: after every loss of health (a hit, starvation or thirst); the blood effect when
// `showBlood` (the hit was not blocked).
void playerHit(FPSPlayer& player, bool showBlood);
// H1, the outcome of a hit the player survived (hit points at least 1): the revive offer when health is
// low enough and the mode allows it.
void playerHurt(FPSPlayer& player);
// H2, player death: before the framework's own death steps (the screen effects) and after them (the
// delayed fail).
void playerDying(FPSPlayer& player);
void playerDied(FPSPlayer& player);
// H3 (and H4): an NPC died, after the framework's own clean-up and before it falls.
void npcDied(CharacterDamage& npc);
// H5: an explosive object has blasted (the bomb's report, a turret's kill).
void explosiveBlasted(ExplosiveObject& object);
// H6: whether a struck entity carries the hit-location relay, with the NPC it belongs to; and a weapon
// hit handed to it.
bool hitLocationOf(const cf::Entity& target, AI*& owner);
void weaponHitLocation(cf::Entity& target, float damage, glm::vec3 direction, glm::vec3 from,
                       cf::EntityRef weapon);
// H7: a fire attempt without a shot and no reserve (the ammunition shop); the grenade button held, true
// when the game offered its shop (no grenades left).
void weaponEmpty();
bool grenadeButtonHeld();
// H8: the player walked into a weapon pickup (carried already or not), or an ammunition pickup.
void weaponPickedUp(FPSPlayer& player, WeaponBehavior& weapon, int slot, bool removeOnUse);
void ammoPickedUp(FPSPlayer& player, int slot);
// H9: the look controller's starting yaw; `parentYaw` without a gameplay controller.
float startYaw(float parentYaw);
// H10: the saved boost levels, at least 1.
int healthBoost();
int damageBoost();
// H11: the developer menu's "Give All Weapons".
void giveAllWeapons(FPSPlayer& player);

}  // namespace hooks
