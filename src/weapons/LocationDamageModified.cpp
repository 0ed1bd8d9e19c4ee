#include "weapons/LocationDamageModified.h"

#include "framework/AI.h"
#include "framework/CharacterDamage.h"
#include "platform/describe.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(LocationDamageModified);

void LocationDamageModified::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("AIComponent", AIComponent);
    d("isHeadShot", isHeadShot);
    d("myTransform", myTransform);
    d.op("ApplyDamage", &LocationDamageModified::ApplyDamage);
}

namespace {

// The NPC's hit points: the AI's own reference, or the CharacterDamage beside it when the reference was
// left unset.
CharacterDamage* hitPointsOf(AI& ai) {
    if (CharacterDamage* d = ai.CharacterDamageComponent.get()) return d;
    return ai.entity().get<CharacterDamage>();
}

// A dead NPC has its AI switched off at 0 hit points. The AI alone is not enough: the level start pauses
// every living NPC's AI for a few seconds, and their bodies must keep colliding meanwhile.
bool npcDead(const cf::Ref<AI>& npc) {
    AI* ai = npc.get();
    if (!ai || ai->enabled()) return false;
    CharacterDamage* d = hitPointsOf(*ai);
    return !d || d->hitPoints <= 0;
}

}  // namespace

void LocationDamageModified::onEnable() {
    myTransform = &entity();
}

void LocationDamageModified::onCollisionEnter(const cf::Collision& collision) {
    if (npcDead(AIComponent)) return;
    cf::Collider* other = collision.collider;
    cf::Collider* mine = collision.self;
    // Contacts of colliders below this part reach it too; each part handles its own collider.
    if (!other || !mine || &mine->entity() != &entity()) return;
    auto* otherPart = other->entity().get<LocationDamageModified>();
    if (!otherPart || !npcDead(otherPart->AIComponent)) return;
    if (cf::PhysicsWorld* world = cf::physicsWorld()) world->ignoreCollision(*other, *mine);
}

void LocationDamageModified::ApplyDamage(float damage, glm::vec3 attackDir, glm::vec3 attackerPos,
                                         cf::EntityRef attacker, bool isPlayer, bool isExplosion) {
    AI* ai = AIComponent.get();
    CharacterDamage* hitPoints = ai ? hitPointsOf(*ai) : nullptr;
    if (!hitPoints) {
        cf::logf("{}: body part has no reference to its NPC; the hit is ignored", entity().path());
        return;
    }
    // Every body part passes the damage on unchanged: a head shot counts the same as a leg shot.
    hitPoints->ApplyDamage(damage, attackDir, attackerPos, attacker, isPlayer, isExplosion, {}, 0.0f);
}
