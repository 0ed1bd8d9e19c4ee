#include "level/Level_EventHandler.h"

#include <string>

#include "core/GameModes.h"
#include "core/LevelRules.h"
#include "core/MyGameConstants.h"
#include "core/SavedKeys.h"
#include "core/WeaponIds.h"
#include "framework/AI.h"
#include "framework/FPSPlayer.h"
#include "framework/NPCRegistry.h"
#include "framework/WaypointGroup.h"
#include "framework/WeaponBehavior.h"
#include "level/Gameplay_Script_Handler.h"
#include "platform/describe.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"
#include "weapons/PlayerWeapons.h"

CF_REGISTER_COMPONENT(Level_EventHandler);

void Level_EventHandler::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("fpsPlayer", fpsPlayer);
    d("playerSpawnPosition", playerSpawnPosition);
    d("enemies", enemies);
    d("alliesSpawningArea", alliesSpawningArea);
    d("allies", allies);
    d("alliesSpawned", alliesSpawned);
    d("alliesWayPoints", alliesWayPoints);
    d("totalEnemies", totalEnemies);
    d("RemainingNoEnemies", RemainingNoEnemies);
    d("onceUpdate", onceUpdate);
    d("waveSystem", waveSystem);
    d("containsCutScene", containsCutScene);
    d("noSpawnAbleWeapon", noSpawnAbleWeapon);
    d("npcReg", npcReg);
    d("wayPoints", wayPoints);
    d("generalNPC", generalNPC);
    d("generalWaypoint", generalWaypoint);
    d("pow", pow);
    d("removeHouse", removeHouse);
    d("cutScene", cutScene);
    d("cutScenePart2", cutScenePart2);
    d("TimeHandler", TimeHandler);
    d("hasEndDestruction", hasEndDestruction);
    d("finalDestination", finalDestination);
    d("_originalStuff", _originalStuff);
    d("_destructiveStuff", _destructiveStuff);
    d.op("delayedStartLevel", &Level_EventHandler::delayedStartLevel);
    d.op("grenadeText", &Level_EventHandler::grenadeText);
    d.op("ammoText", &Level_EventHandler::ammoText);
    d.op("enableEnemies", &Level_EventHandler::enableEnemies);
    d.op("spawnAlliesNPC", &Level_EventHandler::spawnAlliesNPC);
    d.op("delayedAI_Renabler", &Level_EventHandler::delayedAI_Renabler);
    d.op("delayedShowDialoug", &Level_EventHandler::delayedShowDialoug);
    d.op("delayedLevelComlete", &Level_EventHandler::delayedLevelComlete);
    d.op("delayedCutScene", &Level_EventHandler::delayedCutScene);
    d.op("CompletedAllTargets", &Level_EventHandler::CompletedAllTargets);
    d.op("UpdateTargets", &Level_EventHandler::UpdateTargets);
    d.op("EnemiesKilled", &Level_EventHandler::EnemiesKilled);
}

namespace {

constexpr float kSaveInterval = 0.25f;  // the saved counts lag the game by at most this (scaled seconds)
constexpr float kSpawnDelay = 1.0f;     // the rig is active this long before the player is placed and armed

bool isFogLevel(int n) {
    return LevelRules::oneOf(n, LevelRules::kFog);
}

bool isToughPlayerLevel(int n) {
    return LevelRules::oneOf(n, LevelRules::kToughPlayer);
}

int savedWeaponId() {
    return cf::prefs().getInt(MyGameConstants::weaponHolding, SavedDefaults::currentWeapon);
}

// The inventory on the player's weapon holder; a player without a holder or inventory simply has no
// weapons to arm.
PlayerWeapons* playerWeaponsOf(const cf::EntityRef& fpsPlayer) {
    cf::Entity* body = fpsPlayer.get();
    FPSPlayer* player = body ? body->get<FPSPlayer>() : nullptr;
    if (!player) return nullptr;
    cf::Entity* holder = player->weaponObj.get();
    return holder ? holder->get<PlayerWeapons>() : nullptr;
}

FPSPlayer* playerOf(const cf::EntityRef& fpsPlayer) {
    cf::Entity* body = fpsPlayer.get();
    return body ? body->get<FPSPlayer>() : nullptr;
}

// A slot beyond a short weapon list is skipped rather than read out of range.
WeaponBehavior* weaponInSlot(const PlayerWeapons* pw, int slot) {
    return pw ? pw->weaponAt(slot) : nullptr;
}

}  // namespace

void Level_EventHandler::start() {
    if (!level_Handler_Script) level_Handler_Script = this;
    if (!fpsPlayer) {  // the level cannot start without its player
        cf::logf("{}: no fpsPlayer; the level does not start", entity().path());
        return;
    }

    // The unlock writes a weapon id under this prefix; it is read back here as a slot index, and saved
    // progress depends on that reading, so it stays.
    if (PlayerWeapons* pw = playerWeaponsOf(fpsPlayer)) {
        for (int i = 0; i < pw->maxWeapons; ++i) {
            if (cf::prefs().getInt(composedKey(MyGameConstants::weapon, i), SavedDefaults::weaponUnlocked) !=
                1)
                continue;
            if (WeaponBehavior* w = weaponInSlot(pw, i)) w->haveWeapon = true;
        }
    }

    cf::startSequence(*this, delayedStartLevel());
    UpdateTargets();
}

// What the level start touches after its wait, found before it changes anything: a missing one is named
// (empty when everything is there).
std::string Level_EventHandler::missingForStart() const {
    const Gameplay_Script_Handler* gsh = Gameplay_Script_Handler::gsh.get();
    if (!fpsPlayer) return "fpsPlayer";
    if (!playerSpawnPosition) return "playerSpawnPosition";
    if (!gsh) return "gameplay controller";
    const int level = gsh->selectedLevel_Prefs;
    if (level == 1 && !containsCutScene) {
        if (!gsh->granade) return "the controller's granade";
    } else if (isFogLevel(level)) {
        if (!gsh->directionalLight) return "the controller's directionalLight";
        if (!gsh->sprintButton) return "the controller's sprintButton";
        if (!gsh->joystick) return "the controller's joystick";
    }
    return {};
}

cf::Seq Level_EventHandler::delayedStartLevel() {
    cf::Entity* body = fpsPlayer.get();
    if (!body) {
        cf::logf("{}: no fpsPlayer; the level does not start", entity().path());
        co_return;
    }
    if (cf::Entity* rig = body->parent()) rig->setActive(true);
    co_await cf::waitSeconds(kSpawnDelay);

    if (const std::string missing = missingForStart(); !missing.empty()) {
        cf::logf("{}: no {}; the player is not placed and the level start is skipped", entity().path(),
                 missing);
        co_return;
    }
    fpsPlayer->setPosition(playerSpawnPosition->position());
    const int weaponId = savedWeaponId();
    cf::logLine("currentWeapon = " + std::to_string(weaponId));

    Gameplay_Script_Handler& gsh = *Gameplay_Script_Handler::gsh;
    const int level = gsh.selectedLevel_Prefs;
    const GameMode mode = gameModeOf(gsh.isInStoryMode, gsh.isInSurvivalMode);
    PlayerWeapons* pw = playerWeaponsOf(fpsPlayer);

    if (mode == GameMode::Missions || level != 1) {
        // An id outside the table (a damaged or foreign save) gives no chosen weapon.
        if (const WeaponIdRow* row = weaponIdRow(weaponId)) {
            if (WeaponBehavior* w = weaponInSlot(pw, row->slot)) {
                w->haveWeapon = true;
                cf::startSequence(*this, pw->SelectWeapon(row->slot, false, false));
                w->ammo = cf::prefs().getInt(ammoKey(*row), row->defaultAmmo);
            }
        }
    }

    if (WeaponBehavior* grenades = weaponInSlot(pw, kGrenadeSlot)) {
        grenades->ammo = cf::prefs().getInt(MyGameConstants::gernadesQuantity, SavedDefaults::grenades);
    }

    cf::startSequence(*this, grenadeText());
    cf::startSequence(*this, ammoText());

    if (!alliesSpawningArea.empty() && alliesSpawningArea.front()) spawnAlliesNPC();

    if (level == 1 && !containsCutScene) {
        if (WeaponBehavior* w = weaponInSlot(pw, 3)) {
            w->ammo = 0;
            w->bulletsLeft = 0;
        }
        gsh.granade->setActive(false);
    } else if (isFogLevel(level)) {
        cf::device().fogDensity = 0.006f;
        if (cf::Light* light = gsh.directionalLight->get<cf::Light>())
            light->intensity = 1.5f;  // found above
        gsh.sprintButton->setActive(false);
        gsh.joystick->setActive(false);
        if (cf::Entity* house = removeHouse.get()) house->setActive(false);
    } else if (isToughPlayerLevel(level)) {
        if (FPSPlayer* player = playerOf(fpsPlayer)) {
            player->hitPoints = 300;
            player->maximumHitPoints = 300;
        }
    }

    if (!wayPoints.empty()) cf::startSequence(*this, delayedAI_Renabler());
}

cf::Seq Level_EventHandler::grenadeText() {
    for (;;) {
        // Without a grenade entry there is no count: saving one would wipe the grenades carried over.
        if (WeaponBehavior* grenades = weaponInSlot(playerWeaponsOf(fpsPlayer), kGrenadeSlot)) {
            const int count = grenades->ammo;
            const Gameplay_Script_Handler* gsh = Gameplay_Script_Handler::gsh.get();
            if (cf::Text* text = gsh ? gsh->granadeText.get() : nullptr) text->text = std::to_string(count);
            cf::prefs().setInt(MyGameConstants::gernadesQuantity, count);
        }
        co_await cf::waitSeconds(kSaveInterval);
    }
}

cf::Seq Level_EventHandler::ammoText() {
    for (;;) {
        // Number 1 keeps nothing in either mode, and ids 6 and 7 only borrow the id-5 reserve at the
        // start: neither writes a reserve back.
        const WeaponIdRow* row = weaponIdRow(savedWeaponId());
        const Gameplay_Script_Handler* gsh = Gameplay_Script_Handler::gsh.get();
        // Without the controller the level number is unknown: nothing is saved until it is back.
        if (gsh && gsh->selectedLevel_Prefs != 1 && row && row->savesAmmo) {
            if (WeaponBehavior* w = weaponInSlot(playerWeaponsOf(fpsPlayer), row->slot)) {
                cf::prefs().setInt(ammoKey(*row), w->ammo);
            }
        }
        co_await cf::waitSeconds(kSaveInterval);
    }
}
