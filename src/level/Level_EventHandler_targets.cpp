// Level targets, enemies and allies, and the end of a level.
#include <string>
#include <vector>

#include "framework/AI.h"
#include "framework/CharacterDamage.h"
#include "framework/NPCRegistry.h"
#include "framework/WaypointGroup.h"
#include "level/Gameplay_Script_Handler.h"
#include "level/Level_EventHandler.h"
#include "level/NPC_WaveManager.h"
#include "level/TimeScript.h"
#include "level/controller_lookup.h"
#include "level/level_common.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace {

constexpr float kAiPauseDelay = 1.5f;     // scaled seconds after the start before the NPCs freeze
constexpr float kAiPauseLength = 4.0f;    // how long they stay frozen
constexpr float kDialogDelay = 1.0f;      // clear -> secondary objective, and clear -> level cutscene
constexpr float kCompleteDelay = 3.0f;    // clear -> complete dialog
constexpr float kAllyHitPoints = 200.0f;  // allies of the escort levels

// Escort levels: their allies hold their ground and are tougher.
bool isEscortLevel(int n) {
    return n == 9 || n == 12 || n == 15 || n == 22 || n == 23;
}

using level::setActive;

void setNpcsEnabled(const cf::Ref<NPCRegistry>& registry, bool on) {
    NPCRegistry* reg = registry.get();
    if (!reg) return;
    // A copy: enabling an AI runs its enabled step, which may touch the registry.
    const std::vector<cf::Ref<AI>> npcs = reg->Npcs;
    for (const cf::Ref<AI>& npc : npcs) {
        if (AI* ai = npc.get()) ai->setEnabled(on);
    }
}

}  // namespace

void Level_EventHandler::lateUpdate() {
    // Exactly 0: a count driven below 0 by extra deaths never ends the level.
    if (totalEnemies != 0 || onceUpdate || waveSystem) return;
    // The controller is required; without one the fault is reported once, not every frame.
    if (!Gameplay_Script_Handler::gsh) {
        onceUpdate = true;
        cf::logf("{}: no gameplay controller; the cleared level does not end", entity().path());
        return;
    }
    Gameplay_Script_Handler& gsh = *Gameplay_Script_Handler::gsh;
    const int n = gsh.selectedLevel_Prefs;

    if (n != 3 && n != 24) {
        onceUpdate = true;
        if (hasEndDestruction) {
            cf::startSequence(*this, delayedShowDialoug());
            setActive(finalDestination, true);
        } else {
            cf::startSequence(*this, delayedLevelComlete());
        }
    } else if (!gsh.isInStoryMode) {
        onceUpdate = true;
        setActive(pow, true);
        cf::startSequence(*this, delayedShowDialoug());
    } else if (n == 3) {
        onceUpdate = true;
        cf::startSequence(*this, delayedCutScene());
    }
    // Mission 24 is finished by its own scripting, never by the count.
}

void Level_EventHandler::enableEnemies() {
    for (const cf::EntityRef& group : enemies) setActive(group, true);
    if (!waveSystem) return;
    if (auto* waves = entity().getInChildren<NPC_WaveManager>()) waves->spawnNPC();
}

void Level_EventHandler::spawnAlliesNPC() {
    // Every ally is created first and then given the route at index alliesSpawned, which by then is the
    // number of spawn points: one shared entry past the spawn points, as the level data is laid out.
    std::vector<cf::Ref<AI>> created;
    const Gameplay_Script_Handler* gsh = Gameplay_Script_Handler::gsh.get();
    if (!gsh) {
        cf::logf("{}: no gameplay controller; no ally is created", entity().path());
        return;
    }
    const int level = gsh->selectedLevel_Prefs;
    while (alliesSpawned >= 0 && size_t(alliesSpawned) < alliesSpawningArea.size()) {
        const size_t i = size_t(alliesSpawned);
        ++alliesSpawned;
        cf::Entity* area = alliesSpawningArea[i].get();
        const cf::Template* tmpl = i < allies.size() ? allies[i].get() : nullptr;
        if (!area || !tmpl) {
            cf::logf("{}: ally {} has no {}; it is not created", entity().path(), i,
                     area ? "template in allies" : "spawn point in alliesSpawningArea");
            continue;
        }
        cf::Entity* copy = cf::engine().instantiate(*tmpl, area->position(), area->rotation());
        if (!copy) continue;
        AI* ai = copy->getInChildren<AI>(true);
        if (isEscortLevel(level)) {
            if (ai) ai->followPlayer = false;
            if (auto* damage = copy->getInChildren<CharacterDamage>(true)) damage->hitPoints = kAllyHitPoints;
        }
        if (ai) created.push_back(ai);
    }

    if (alliesWayPoints.empty() || created.empty()) return;
    if (size_t(alliesSpawned) >= wayPoints.size()) {
        // Logged once per call, for all allies: they keep the routes their templates gave them.
        cf::logf("{}: wayPoints has no entry {} for the allies ({} entries); their routes are unchanged",
                 entity().path(), alliesSpawned, wayPoints.size());
        return;
    }
    for (const cf::Ref<AI>& ally : created) {
        if (AI* ai = ally.get()) ai->waypointGroup = wayPoints[size_t(alliesSpawned)];
    }
}

cf::Seq Level_EventHandler::delayedAI_Renabler() {
    co_await cf::waitSeconds(kAiPauseDelay);
    setNpcsEnabled(npcReg, false);
    co_await cf::waitSeconds(kAiPauseLength);
    setNpcsEnabled(npcReg, true);
}

using level::controllerFor;

cf::Seq Level_EventHandler::delayedShowDialoug() {
    co_await cf::waitSeconds(kDialogDelay);
    if (auto* g = controllerFor(entity(), "the secondary objective is not shown"))
        g->openSecondaryObjective(0);
}

cf::Seq Level_EventHandler::delayedLevelComlete() {
    if (auto* g = controllerFor(entity(), "the level does not complete")) {
        g->hide_all_game_play_buttons();
    } else {
        co_return;
    }
    co_await cf::waitSeconds(kCompleteDelay);
    if (auto* g = controllerFor(entity(), "the level does not complete")) g->level_complete_dailoug();
}

cf::Seq Level_EventHandler::delayedCutScene() {
    if (auto* g = controllerFor(entity(), "the closing cutscene does not play")) {
        g->hide_all_game_play_buttons();
    } else {
        co_return;
    }
    co_await cf::waitSeconds(kDialogDelay);
    setActive(cutScene, true);
}

void Level_EventHandler::CompletedAllTargets() {
    onceUpdate = true;
    if (hasEndDestruction) {
        for (const cf::EntityRef& e : _destructiveStuff) setActive(e, true);
        for (const cf::EntityRef& e : _originalStuff) setActive(e, false);
    }
    if (!entity().activeInHierarchy()) return;
    cf::startSequence(*this, delayedLevelComlete());
    if (cf::Entity* timer = TimeHandler.get()) {
        auto* countdown = timer->get<TimeScript>();
        if (cf::Entity* panel = countdown ? countdown->panel() : nullptr) {
            panel->setActive(false);
        } else {
            cf::logf("{}: no TimeScript with a TimerText; the timer panel stays as it is", timer->path());
        }
    }
}

void Level_EventHandler::UpdateTargets() {
    if (auto* g = controllerFor(entity(), "the kill counter is not updated"))
        g->UpdateTotalKills(RemainingNoEnemies, totalEnemies);
}

void Level_EventHandler::EnemiesKilled() {
    // Counted only with the controller there: a count it never shows would end the level unseen.
    if (!controllerFor(entity(), "the kill is not counted")) return;
    totalEnemies -= 1;
    UpdateTargets();
}
