#include "level/Level_EventHandler.h"

#include "framework/AI.h"
#include "framework/NPCRegistry.h"
#include "framework/WaypointGroup.h"
#include "platform/describe.h"
#include "platform/registry.h"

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

void Level_EventHandler::start() {
    // BODY: Level_EventHandler::start
}

cf::Seq Level_EventHandler::delayedStartLevel() {
    // BODY: Level_EventHandler::delayedStartLevel
    co_return;
}

cf::Seq Level_EventHandler::grenadeText() {
    // BODY: Level_EventHandler::grenadeText
    co_return;
}

cf::Seq Level_EventHandler::ammoText() {
    // BODY: Level_EventHandler::ammoText
    co_return;
}
