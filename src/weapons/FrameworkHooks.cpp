#include "framework/hooks.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/GameModes.h"
#include "core/LevelRules.h"
#include "core/MyGameConstants.h"
#include "core/SavedKeys.h"
#include "framework/AI.h"
#include "framework/CharacterDamage.h"
#include "framework/ExplosiveObject.h"
#include "framework/FPSPlayer.h"
#include "framework/NPCRegistry.h"
#include "framework/WeaponBehavior.h"
#include "level/Gameplay_Script_Handler.h"
#include "level/Level_EventHandler.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "scripting/BombPlantedScript.h"
#include "weapons/LocationDamageModified.h"
#include "weapons/PlayerWeapons.h"

namespace hooks {

namespace {

// Health below this (and at least 1) opens the revive offer outside survival mode.
constexpr float kReviveThreshold = 12.0f;
// The revive offer freezes scaled time; only the dialog's buttons set it back.
constexpr double kReviveTimeScale = 0.0000001;

// The game's inventory on the player's weapon root; the framework sees only its WeaponInventory part.
PlayerWeapons* inventoryOf(const FPSPlayer& player) {
    // Null when the player has no weapon root or the root carries no PlayerWeapons; the pickup and
    // give-all rules then leave the weapons alone.
    cf::Entity* root = player.weaponObj.get();
    return root ? root->get<PlayerWeapons>() : nullptr;
}

bool contains(std::string_view name, std::string_view part) {
    return name.find(part) != std::string_view::npos;
}

GameMode modeOf(const Gameplay_Script_Handler& g) {
    return gameModeOf(g.isInStoryMode, g.isInSurvivalMode);
}

// The weapon that makes room: the drawn one when it may go, else the next owned droppable one after it.
int weaponToDrop(const PlayerWeapons& pw) {
    const int count = int(pw.weaponOrder.size());
    // Slot 0 never makes room, and neither does a weapon that is not owned, not droppable or not
    // counted toward the total.
    auto mayGo = [&](int i) {
        const WeaponBehavior* w = pw.weaponAt(i);
        return i != 0 && w && w->haveWeapon && w->droppable && w->addsToTotalWeaps;
    };
    if (mayGo(pw.currentWeapon)) return pw.currentWeapon;
    for (int step = 1; step < count; ++step) {
        // Wraps round the slots, and the second modulo keeps the index in range even for a
        // negative currentWeapon. With 5 slots and slot 3 drawn, the steps try 4, 0, 1 and 2.
        const int i = ((pw.currentWeapon + step) % count + count) % count;
        if (mayGo(i)) return i;
    }
    // Tells weaponPickedUp that nothing may go; the new weapon is then taken beyond the limit.
    return -1;
}

// H4. Runs on the gameplay controller: the dead NPC's own sequences stop when it falls.
cf::Seq delayedLevelFail(cf::Ref<Gameplay_Script_Handler> g) {
    // The buttons go at once, so the level cannot be played on with them during the two seconds
    // before the fail dialog.
    g->hide_all_game_play_buttons();
    co_await cf::waitSeconds(2.0);
    g->level_fail_dailoug();
}

// The game's own rules behind the hooks. Each one that needs the gameplay controller finds it first;
// the framework has made sure it is there (requireGame), so the dereference below is the last resort.
class GameRules final : public Game {
  public:
    bool present() const override { return Gameplay_Script_Handler::gsh.get() != nullptr; }

    void playerHit(FPSPlayer&, bool showBlood) override {
        if (showBlood) controller().bloodHitEffectManager();
    }

    void playerHurt(FPSPlayer& player) override {
        Gameplay_Script_Handler& g = controller();
        // Only the upper limit is tested here: 11.5 hit points open the offer, 12 do not.
        if (player.hitPoints < kReviveThreshold && modeOf(g) != GameMode::Survival)
            openReviveOffer(player, g);
    }

    void playerDying(FPSPlayer&) override {
        Gameplay_Script_Handler& g = controller();
        if (modeOf(g) == GameMode::Survival) return;
        if (auto* e = g.brokenGlassEffect.get()) e->setEnabled(true);
        if (auto* e = g.bloodHitEffect2.get()) e->setEnabled(true);
    }

    void playerDied(FPSPlayer&) override {
        Gameplay_Script_Handler& g = controller();
        // The sequence belongs to the controller, not to the player who has just died.
        cf::startSequence(g, g.delayedLevelStatusFail(false));
    }

    void npcDied(CharacterDamage& npc) override {
        Gameplay_Script_Handler& g = controller();
        AI* a = npc.ai();
        const std::string& name = a ? a->entity().name() : npc.entity().name();
        const int level = g.selectedLevel_Prefs;
        const GameMode mode = modeOf(g);
        const bool levels = mode == GameMode::Levels;

        if (mode == GameMode::Missions) {
            // An ally is no enemy: counted, his death would end a mission with enemies still standing.
            if (!(a && a->factionNum == 1)) g.callEnemyDeath_Handler();
            return;
        }
        if (levels && LevelRules::oneOf(level, LevelRules::kWaveDeaths) && !contains(name, "Allies")) {
            g.callEnemyDeathWaveHandler();
        }
        if (LevelRules::oneOf(level, LevelRules::kFaction1Fails)) {
            if (a && a->factionNum == 1) cf::startSequence(g, delayedLevelFail(&g));
            return;
        }
        if (levels && LevelRules::oneOf(level, LevelRules::kCaptainWins) && contains(name, "Captain")) {
            g.levelComplete_FailStatus(true);
            return;
        }
        if (levels && LevelRules::oneOf(level, LevelRules::kGeneralRoute)) {
            if (NPCRegistry* reg = NPCRegistry::npcReg.get()) {
                for (const cf::Ref<AI>& r : reg->Npcs) {
                    AI* other = r.get();
                    if (other && !contains(other->entity().name(), "Captain")) other->huntPlayer = true;
                }
            }
            g.assignNewWaypointGeneral();
        }
    }

    void explosiveBlasted(ExplosiveObject& object) override {
        // The bomb script reads the player's health after the blast has dealt its damage.
        if (auto* bomb = object.entity().get<BombPlantedScript>()) bomb->Blasted();
        // A destroyed turret counts as a killed enemy.
        if (object.isAntiAirTerrot) controller().callEnemyDeath_Handler();
    }

    // True with a null owner is a possible answer: the part exists but its AIComponent is empty.
    // The owner needs a test of its own.
    bool hitLocationOf(const cf::Entity& target, AI*& owner) override {
        const auto* part = target.get<LocationDamageModified>();
        owner = part ? part->AIComponent.get() : nullptr;
        return part != nullptr;
    }

    void weaponHitLocation(cf::Entity& target, float damage, glm::vec3 direction, glm::vec3 from,
                           cf::EntityRef weapon) override {
        if (auto* part = target.get<LocationDamageModified>())
            part->ApplyDamage(damage, direction, from, weapon, true, false);
    }

    void weaponEmpty() override {
        if (cf::Entity* shop = controller().buyAmmo.get()) shop->setActive(true);
    }

    bool grenadeButtonHeld() override {
        Gameplay_Script_Handler& g = controller();
        // The readout's text serves as the count, and only the exact text "0" means none left. The
        // answer is then true even if there is no shop panel to open.
        if (!g.granadeText || g.granadeText->text != "0") return false;
        if (auto* shop = g.buyAmmo.get()) shop->setActive(true);
        return true;
    }

    void weaponPickedUp(FPSPlayer& player, WeaponBehavior& weapon, int slot, bool removeOnUse) override {
        Gameplay_Script_Handler& g = controller();
        PlayerWeapons* pw = inventoryOf(player);
        if (!pw) return;
        // Room is made whenever the counting weapons carried are at the limit, whatever the new one is.
        int carried = 0;
        // Starts at 1 because slot 0 stands outside the limit, just as weaponToDrop never offers
        // it.
        for (int i = 1; i < int(pw->weaponOrder.size()); ++i) {
            const WeaponBehavior* w = pw->weaponAt(i);
            if (w && w->haveWeapon && w->addsToTotalWeaps) ++carried;
        }
        // Room is made before the new weapon is marked as owned. Marked first, it would be counted
        // itself and could even be the one chosen to drop. With maxWeapons 2 and two counting
        // weapons carried, one goes before the new one comes in.
        if (carried >= pw->maxWeapons) {
            const int drop = weaponToDrop(*pw);
            if (drop >= 0) pw->DropWeapon(drop);
        }
        weapon.haveWeapon = true;
        weapon.dropWillDupe = !removeOnUse;
        cf::startSequence(*pw, pw->SelectWeapon(slot, false, false));
        pw->UpdateTotalWeapons();

        // The first weapon found in level 1 teaches reloading: three spare rounds and an empty clip.
        if (modeOf(g) != GameMode::Survival && g.selectedLevel_Prefs == 1 && g.weaponPickUpNumber == 0) {
            weapon.ammo = 3;
            weapon.bulletsLeft = 0;
            // Raising the counter closes this branch to later pickups.
            ++g.weaponPickUpNumber;
            weapon.refreshAmmoReadout();
        }
    }

    void ammoPickedUp(FPSPlayer& player, int slot) override {
        PlayerWeapons* pw = inventoryOf(player);
        if (!pw) return;
        // Same selection and recount as for a weapon pickup, but ownership is untouched and no
        // room is made.
        cf::startSequence(*pw, pw->SelectWeapon(slot, false, false));
        pw->UpdateTotalWeapons();
    }

    float startYaw(float parentYaw) override {
        // Tests the singleton instead of going through controller(), so without a gameplay
        // controller the parent's yaw is used.
        if (auto* g = Gameplay_Script_Handler::gsh.get()) return g->GetYRotation();
        return parentYaw;
    }

    // A saved level below 1 (a damaged value) would leave the player or the weapon harmless.
    int healthBoost() override {
        // A stored 0 or -3 comes back as 1, a stored 4 as 4.
        return std::max(1, cf::prefs().getInt(MyGameConstants::healthStatus, SavedDefaults::healthState));
    }
    int damageBoost() override {
        return std::max(1, cf::prefs().getInt(MyGameConstants::damageState, SavedDefaults::damageState));
    }

    void giveAllWeapons(FPSPlayer& player) override {
        if (PlayerWeapons* pw = inventoryOf(player)) pw->GiveAllWeaponsAndAmmo();
    }

  private:
    static Gameplay_Script_Handler& controller() { return *Gameplay_Script_Handler::gsh; }

    // Shows the revive dialog over a hidden player and a nearly frozen game. Without a dialog
    // nothing is changed, and the player plays on.
    static void openReviveOffer(FPSPlayer& player, Gameplay_Script_Handler& g) {
        // Find everything first: a half-open offer would hide the player for good.
        cf::Entity* dialog = g.RevivePlayerDialog.get();
        if (!dialog) {
            cf::logf("{}: no RevivePlayerDialog on the gameplay controller; the revive offer is skipped",
                     player.entity().path());
            return;
        }
        // The level handler's fpsPlayer is the body to hide when it is set; otherwise it is the
        // entity that carries FPSPlayer.
        cf::Entity* body = &player.entity();
        if (auto* level = Level_EventHandler::level_Handler_Script.get()) {
            if (auto* p = level->fpsPlayer.get()) body = p;
        }
        cf::device().vibrate();
        cf::prefs().setInt(SavedKeys::revivePlayerScreen, 1);
        body->setActive(false);
        dialog->setActive(true);
        // One real second now moves scaled time by a ten-millionth of a second, so animation in
        // the dialog must run on real time to be seen.
        cf::engine().setTimeScale(kReviveTimeScale);
    }
};

GameRules g_rules;

}  // namespace

// The game's answers are there for every program and test that links the game, as its components are.
[[maybe_unused]] const bool g_installed = (setGame(&g_rules), true);

}  // namespace hooks
