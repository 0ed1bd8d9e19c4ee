#include "framework/hooks.h"

#include "platform/handle.h"

namespace hooks {

namespace {

// No game: nothing is present, and every answer is the one that changes nothing.
class NoGame final : public Game {
  public:
    bool present() const override { return false; }
    void playerHit(FPSPlayer&, bool) override {}
    void playerHurt(FPSPlayer&) override {}
    void playerDying(FPSPlayer&) override {}
    void playerDied(FPSPlayer&) override {}
    void npcDied(CharacterDamage&) override {}
    void explosiveBlasted(ExplosiveObject&) override {}
    // Clears the owner as well, so the caller is not left with a stale pointer beside the false.
    bool hitLocationOf(const cf::Entity&, AI*& owner) override {
        owner = nullptr;
        return false;
    }
    void weaponHitLocation(cf::Entity&, float, glm::vec3, glm::vec3, cf::EntityRef) override {}
    void weaponEmpty() override {}
    bool grenadeButtonHeld() override { return false; }
    void weaponPickedUp(FPSPlayer&, WeaponBehavior&, int, bool) override {}
    void ammoPickedUp(FPSPlayer&, int) override {}
    float startYaw(float parentYaw) override { return parentYaw; }
    int healthBoost() override { return 1; }
    // One is the neutral factor: a weapon damage of 10 stays 10, where 0 would wipe it out.
    int damageBoost() override { return 1; }
    void giveAllWeapons(FPSPlayer&) override {}
};

NoGame g_noGame;
// Constant-initialised, so the game's side may install itself from its own static initialisation.
Game* g_game = nullptr;
Game* g_standIn = nullptr;

Game& current() {
    if (g_standIn) return *g_standIn;
    return g_game ? *g_game : g_noGame;
}

}  // namespace

void setGame(Game* game) {
    g_game = game;
}

void install(Game* standIn) {
    g_standIn = standIn;
}

void requireGame() {
    if (!current().present()) throw cf::MissingReference("missing reference to the gameplay controller");
}

void playerHit(FPSPlayer& player, bool showBlood) {
    current().playerHit(player, showBlood);
}
void playerHurt(FPSPlayer& player) {
    current().playerHurt(player);
}
void playerDying(FPSPlayer& player) {
    current().playerDying(player);
}
void playerDied(FPSPlayer& player) {
    current().playerDied(player);
}
void npcDied(CharacterDamage& npc) {
    current().npcDied(npc);
}
void explosiveBlasted(ExplosiveObject& object) {
    current().explosiveBlasted(object);
}
bool hitLocationOf(const cf::Entity& target, AI*& owner) {
    return current().hitLocationOf(target, owner);
}
void weaponHitLocation(cf::Entity& target, float damage, glm::vec3 direction, glm::vec3 from,
                       cf::EntityRef weapon) {
    current().weaponHitLocation(target, damage, direction, from, weapon);
}
void weaponEmpty() {
    current().weaponEmpty();
}
bool grenadeButtonHeld() {
    return current().grenadeButtonHeld();
}
void weaponPickedUp(FPSPlayer& player, WeaponBehavior& weapon, int slot, bool removeOnUse) {
    current().weaponPickedUp(player, weapon, slot, removeOnUse);
}
void ammoPickedUp(FPSPlayer& player, int slot) {
    current().ammoPickedUp(player, slot);
}
float startYaw(float parentYaw) {
    return current().startYaw(parentYaw);
}
int healthBoost() {
    return current().healthBoost();
}
int damageBoost() {
    return current().damageBoost();
}
void giveAllWeapons(FPSPlayer& player) {
    current().giveAllWeapons(player);
}

}  // namespace hooks
