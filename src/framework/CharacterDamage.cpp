#include "framework/CharacterDamage.h"

#include <algorithm>
#include <cmath>

#include "framework/AI.h"
#include "framework/FPSPlayer.h"
#include "framework/NPCRegistry.h"
#include "framework/combat.h"
#include "level/Gameplay_Script_Handler.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(CharacterDamage);

namespace {
bool isOneOf(int n, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), n) != set.end();
}
}  // namespace

void CharacterDamage::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("hitPoints", hitPoints);
    d("onDie", onDie);
    d.asset("dieSnd", dieSnd, "clip");
    d("minimapMarker", minimapMarker);
    d("objectiveMarker", objectiveMarker);
    d("ragdollForce", ragdollForce);
    d("bodyRemovalTime", bodyRemovalTime);
    d.op("Die", &CharacterDamage::Die);
}

AI* CharacterDamage::ai() const {
    if (AI* a = entity().getInParent<AI>()) return a;
    return entity().getInChildren<AI>(true);
}

void CharacterDamage::ApplyDamage(float damage, glm::vec3 attackDir, glm::vec3 /*attackerPos*/,
                                  cf::EntityRef attacker, bool isPlayer, bool /*isExplosion*/,
                                  cf::Ref<cf::RigidBody> hitBody, float bodyForce) {
    if (dead_ || !std::isfinite(damage) || damage <= 0) return;
    hitPoints -= damage;
    lastDir_ = attackDir;
    lastBody_ = hitBody;
    lastForce_ = bodyForce;
    if (hitPoints <= 0) {
        if (cf::Entity* marker = minimapMarker.get()) marker->setActive(false);
        Die();
        return;
    }
    if (AI* a = ai()) {
        FPSPlayer* p = FPSPlayer::fps_script.get();
        a->alert(isPlayer && p ? cf::EntityRef(&p->entity()) : attacker);
    }
}

void CharacterDamage::Die() {
    if (dead_) return;
    Gameplay_Script_Handler& g = *Gameplay_Script_Handler::gsh;
    dead_ = true;
    if (hitPoints > 0) hitPoints = 0;

    // The framework's own clean-up first: the rules below see the registry without this NPC.
    AI* a = ai();
    framework::playClip(a ? a->entity() : entity(), dieSnd);
    if (a) {
        if (NPCRegistry* reg = NPCRegistry::npcReg.get()) reg->Unregister(*a);
    }
    onDie.invoke();

    try {
        runDeathRules(g);
    } catch (...) {
        fall();  // a fault in the game's rules must not leave a dead NPC walking
        throw;
    }
    if (cf::Entity* marker = objectiveMarker.get()) marker->setActive(false);
    fall();
}

void CharacterDamage::RestoreLife(float hp) {
    hitPoints = hp;
    if (!dead_) return;
    dead_ = false;
    stopAllSequences();  // the body's removal
    lastDir_ = glm::vec3(0.0f);
    lastBody_ = nullptr;
    lastForce_ = 0;
    if (AI* a = ai()) {
        a->setEnabled(true);
        if (NPCRegistry* reg = NPCRegistry::npcReg.get()) reg->Register(*a);
    }
}

void CharacterDamage::runDeathRules(Gameplay_Script_Handler& g) {
    AI* a = ai();
    const std::string& name = a ? a->entity().name() : entity().name();
    const int level = g.selectedLevel_Prefs;
    const bool levels = framework::levelsMode(g);

    if (framework::missionsMode(g)) {
        g.callEnemyDeath_Handler();
        return;
    }
    if (levels && isOneOf(level, {5, 6, 10, 16, 20, 21}) && !framework::contains(name, "Allies")) {
        g.callEnemyDeathWaveHandler();
    }
    if (isOneOf(level, {9, 13, 22})) {
        if (a && a->factionNum == 1) {
            cf::startSequence(g, delayedLevelFail(Gameplay_Script_Handler::gsh));
        }
        return;
    }
    if (levels && isOneOf(level, {8, 12, 14, 15, 23}) && framework::contains(name, "Captain")) {
        g.levelComplete_FailStatus(true);
        return;
    }
    if (levels && isOneOf(level, {8, 14})) {
        if (NPCRegistry* reg = NPCRegistry::npcReg.get()) {
            for (const cf::Ref<AI>& r : reg->Npcs) {
                AI* other = r.get();
                if (other && !framework::contains(other->entity().name(), "Captain"))
                    other->huntPlayer = true;
            }
        }
        g.assignNewWaypointGeneral();
    }
}

// Runs on the gameplay controller: the dead NPC's own sequences stop when it falls.
cf::Seq CharacterDamage::delayedLevelFail(cf::Ref<Gameplay_Script_Handler> g) {
    g->hide_all_game_play_buttons();
    co_await cf::waitSeconds(2.0);
    g->level_fail_dailoug();
}

void CharacterDamage::fall() {
    AI* a = ai();
    if (a) {
        a->setEnabled(false);
        a->stopAllSequences();
    }
    stopAllSequences();
    cf::Entity& body = a ? a->entity() : entity();
    cf::RigidBody* rb = lastBody_.get();
    if (!rb) rb = body.get<cf::RigidBody>();
    if (rb) {
        rb->isKinematic = false;  // the body drops instead of being carried
        const float force = lastForce_ > 0 ? lastForce_ : ragdollForce;
        if (glm::length(lastDir_) > 1e-5f) rb->addImpulse(glm::normalize(lastDir_) * force);
    }
    if (bodyRemovalTime >= 0) cf::startSequence(*this, removeBody(bodyRemovalTime));
}

cf::Seq CharacterDamage::removeBody(float seconds) {
    co_await cf::waitSeconds(seconds);
    AI* a = ai();
    cf::engine().destroy(a ? &a->entity() : &entity());
}
