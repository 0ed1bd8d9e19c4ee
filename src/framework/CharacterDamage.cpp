/*
 * Takes hits for an NPC and carries it through death, removal and, if it is used again, revival.
 * ApplyDamage subtracts the points, then either alerts the AI or calls Die, which reports the
 * death and ends in fall. The last hit's direction, body and force are kept so that fall can push
 * the corpse with them. The dead_ flag makes a death run once, until RestoreLife clears it.
 */
#include "framework/CharacterDamage.h"

#include <algorithm>
#include <cmath>

#include "framework/AI.h"
#include "framework/FPSPlayer.h"
#include "framework/NPCRegistry.h"
#include "framework/combat.h"
#include "framework/hooks.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(CharacterDamage);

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
    if (hitPoints - damage <= 0) hooks::requireGame();  // a death reports to the game: fail before any change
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
        // A player's hit is blamed on the FPSPlayer's entity, whatever entity was passed as the
        // attacker.
        a->alert(isPlayer && p ? cf::EntityRef(&p->entity()) : attacker);
    }
}

void CharacterDamage::Die() {
    if (dead_) return;
    hooks::requireGame();
    // Set before the event and the game's rules run, so a Die or ApplyDamage that they call on
    // this NPC returns at once.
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
        hooks::npcDied(*this);
    } catch (...) {
        fall();  // a fault in the game's rules must not leave a dead NPC walking
        throw;
    }
    if (cf::Entity* marker = objectiveMarker.get()) marker->setActive(false);
    fall();
}

// Without stopping the sequences, a pending removeBody would destroy the revived NPC when its wait
// ends. The last hit is cleared so that a later direct Die does not push the body along an old
// direction.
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

void CharacterDamage::fall() {
    AI* a = ai();
    if (a) {
        a->setEnabled(false);
        a->stopAllSequences();
    }
    // Has to come before removeBody is started below, or it would cancel that removal too.
    stopAllSequences();
    cf::Entity& body = a ? a->entity() : entity();
    cf::RigidBody* rb = lastBody_.get();
    if (!rb) rb = body.get<cf::RigidBody>();
    if (rb) {
        rb->isKinematic = false;  // the body drops instead of being carried
        // A hit that brought no force of its own uses ragdollForce. With no direction on record,
        // as when Die is called on an unhurt NPC, the body just drops.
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
