#pragma once
// The level handler: one on each level entity. It holds the level's own data, starts the level when its
// entity is activated (player placement, chosen weapon, saved ammunition and grenades, per-number rules),
// keeps the saved counts current, wakes enemies, creates allies, counts targets and ends the level.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"
#include "platform/value.h"

class NPCRegistry;
class WaypointGroup;
class AI;

class Level_EventHandler : public cf::Behaviour {
  public:
    CF_COMPONENT(Level_EventHandler);

    static inline cf::Ref<Level_EventHandler>
        level_Handler_Script;  // the handler that started first in the scene

    cf::EntityRef fpsPlayer;             // the player body (FPSPlayer); its parent is the player rig
    cf::EntityRef playerSpawnPosition;   // its yaw is the starting look direction
    std::vector<cf::EntityRef> enemies;  // enemy groups, activated by enableEnemies
    std::vector<cf::EntityRef> alliesSpawningArea;  // one spawn point per ally
    std::vector<cf::TemplateRef> allies;            // ally templates, parallel to alliesSpawningArea
    int alliesSpawned = 0;
    std::vector<cf::Ref<WaypointGroup>> alliesWayPoints;
    int totalEnemies = 0;        // targets still standing
    int RemainingNoEnemies = 0;  // the level's total number of targets
    bool onceUpdate = false;     // the end step has started
    bool waveSystem = false;     // enemies come from the three-wave spawner; no kill-count end
    bool containsCutScene = false;
    cf::EntityRef noSpawnAbleWeapon;
    cf::Ref<NPCRegistry> npcReg;
    std::vector<cf::Ref<WaypointGroup>> wayPoints;
    cf::Ref<AI> generalNPC;
    cf::Ref<WaypointGroup> generalWaypoint;
    cf::EntityRef pow;          // shown when levels 3 and 24 are cleared
    cf::EntityRef removeHouse;  // optional
    cf::EntityRef cutScene;
    cf::EntityRef cutScenePart2;  // optional
    cf::EntityRef TimeHandler;    // optional; carries the level's TimeScript
    bool hasEndDestruction = false;
    cf::EntityRef finalDestination;
    std::vector<cf::EntityRef> _originalStuff;     // intact scenery, hidden when the level is destroyed
    std::vector<cf::EntityRef> _destructiveStuff;  // destroyed scenery, shown then

    void describe(cf::Describer& d) override;

    void start() override;
    void lateUpdate() override;

    // Level start.
    cf::Seq delayedStartLevel();
    // Shows and saves the grenade count every 0.25 s for the life of the level.
    cf::Seq grenadeText();
    // Saves the chosen weapon's reserve every 0.25 s for the life of the level.
    cf::Seq ammoText();

    // Targets, enemies and allies.
    void enableEnemies();
    void spawnAlliesNPC();
    cf::Seq delayedAI_Renabler();
    cf::Seq delayedShowDialoug();
    cf::Seq delayedLevelComlete();
    cf::Seq delayedCutScene();
    // A planted bomb has exploded.
    void CompletedAllTargets();
    void UpdateTargets();
    void EnemiesKilled();

  private:
    std::string missingForStart() const;
};
