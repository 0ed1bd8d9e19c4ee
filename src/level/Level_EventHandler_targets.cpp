// Level targets, enemies and allies, and the end of a level.
#include "level/Level_EventHandler.h"
#include "framework/AI.h"
#include "framework/NPCRegistry.h"
#include "framework/WaypointGroup.h"
#include "platform/describe.h"
#include "platform/registry.h"

void Level_EventHandler::lateUpdate() {
    // BODY: Level_EventHandler::lateUpdate
}

void Level_EventHandler::enableEnemies() {
    // BODY: Level_EventHandler::enableEnemies
}

void Level_EventHandler::spawnAlliesNPC() {
    // BODY: Level_EventHandler::spawnAlliesNPC
}

cf::Seq Level_EventHandler::delayedAI_Renabler() {
    // BODY: Level_EventHandler::delayedAI_Renabler
    co_return;
}

cf::Seq Level_EventHandler::delayedShowDialoug() {
    // BODY: Level_EventHandler::delayedShowDialoug
    co_return;
}

cf::Seq Level_EventHandler::delayedLevelComlete() {
    // BODY: Level_EventHandler::delayedLevelComlete
    co_return;
}

cf::Seq Level_EventHandler::delayedCutScene() {
    // BODY: Level_EventHandler::delayedCutScene
    co_return;
}

void Level_EventHandler::CompletedAllTargets() {
    // BODY: Level_EventHandler::CompletedAllTargets
}

void Level_EventHandler::UpdateTargets() {
    // BODY: Level_EventHandler::UpdateTargets
}

void Level_EventHandler::EnemiesKilled() {
    // BODY: Level_EventHandler::EnemiesKilled
}
