/*
 * Wears an object down with damage, waits out a fuse, then explodes and hurts what is near. Damage
 * or start lights the fuse by starting Detonate as a sequence; after damageDelay it swaps a
 * turret's model for its wreck, runs blast, and tells the game and the bound events. blast deals
 * damage that falls off with distance, and may light the fuse of other explosives. Two flags order
 * this: fuseLit_ stops ApplyDamage and start from lighting a second fuse, and detonated lets the
 * explosion happen once.
 */
#include "framework/ExplosiveObject.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "framework/AI.h"
#include "framework/CharacterDamage.h"
#include "framework/FPSPlayer.h"
#include "framework/NPCRegistry.h"
#include "framework/combat.h"
#include "framework/hooks.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/world_view.h"

CF_REGISTER_COMPONENT(ExplosiveObject);

void ExplosiveObject::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("isAntiAirTerrot", isAntiAirTerrot);
    d("healthFiller", healthFiller);
    d("destructiveObj", destructiveObj);
    d("hitPoints", hitPoints);
    d("damageDelay", damageDelay);
    d("blastRadius", blastRadius);
    d("explosionDamage", explosionDamage);
    d("blastForce", blastForce);
    d("detonated", detonated);
    d("detonateOnStart", detonateOnStart);
    d("explosionEffect", explosionEffect);
    d.asset("explosionSnd", explosionSnd, "clip");
    d("renderers", renderers);
    d("onDetonate", onDetonate);
    d.op("ApplyDamage", &ExplosiveObject::ApplyDamage);
    d.op("Detonate", &ExplosiveObject::Detonate);
}

// The full value by which the health bar's fill is divided. An object set up with 0 or fewer hit
// points counts as 1, so the division is never by zero.
float ExplosiveObject::initialHitPoints() {
    // Taken at the first look, which may be a hit before the object's first frame.
    if (initialHitPoints_ < 0) initialHitPoints_ = hitPoints > 0 ? hitPoints : 1;
    return initialHitPoints_;
}

void ExplosiveObject::start() {
    if (isAntiAirTerrot) framework::setFill(healthFiller.get(), hitPoints / initialHitPoints());
    if (detonateOnStart && !detonated && !fuseLit_) {
        fuseLit_ = true;
        cf::startSequence(*this, Detonate());
    }
}

// A turret with 100 hit points that takes 30 shows a fill of 0.7. Hits during the fuse still lower
// the points, but do not restart the wait.
void ExplosiveObject::ApplyDamage(float damage) {
    if (detonated || !std::isfinite(damage) || damage <= 0) return;
    const float full = initialHitPoints();
    hitPoints -= damage;
    if (isAntiAirTerrot) framework::setFill(healthFiller.get(), hitPoints / full);
    if (hitPoints <= 0 && !fuseLit_) {
        fuseLit_ = true;
        cf::startSequence(*this, Detonate());
    }
}

// Also callable directly as an operation, whatever hit points are left. It may suspend at the
// delay, so the detonated test is needed both before and after it.
cf::Seq ExplosiveObject::Detonate() {
    if (detonated) co_return;
    fuseLit_ = true;
    if (damageDelay > 0) co_await cf::waitSeconds(damageDelay);
    if (detonated) co_return;                   // two fuses raced: the first one wins
    if (isAntiAirTerrot) hooks::requireGame();  // a turret's kill reports to the game: fail before any change
    // Set before the blast, so that damage coming back from a neighbour set off by this explosion
    // is ignored by ApplyDamage.
    detonated = true;

    cf::Entity& self = entity();
    const glm::vec3 at = self.position();
    if (isAntiAirTerrot) {
        if (!renderers.empty()) {
            for (const cf::EntityRef& r : renderers) {
                if (cf::Entity* part = r.get()) part->setActive(false);
            }
        } else {
            // No list: every child that holds neither the wreck nor the health bar is the model.
            const cf::Entity* wreck = destructiveObj.get();
            const cf::Entity* bar = healthFiller ? &healthFiller->entity() : nullptr;
            const std::vector<cf::Entity*> children = self.children();
            for (cf::Entity* child : children) {
                // A child is kept if it is the wreck or the bar, or has either anywhere below it;
                // switching off such a parent would hide them as well.
                const bool keeps = (wreck && (wreck == child || wreck->isDescendantOf(*child))) ||
                                   (bar && (bar == child || bar->isDescendantOf(*child)));
                if (!keeps) child->setActive(false);
            }
        }
    }
    if (const cf::Template* fx = explosionEffect.get()) cf::engine().instantiate(*fx, at, self.rotation());
    framework::playClip(self, explosionSnd);
    if (isAntiAirTerrot) {
        if (cf::Entity* wreck = destructiveObj.get()) {
            wreck->setPosition(at);
            wreck->setActive(true);
        }
        if (cf::Image* fill = healthFiller.get()) {
            cf::Entity* bar = fill->entity().parent();
            // Hides the entity two levels above the fill image, and so the whole bar with its
            // frame; a fill nested less deeply is left as it is.
            if (bar && bar->parent()) bar->parent()->setActive(false);
        }
    }
    // Runs while this entity still exists, since blast reads its position and names it as the
    // attacker. The destroy call therefore comes last.
    blast();

    hooks::explosiveBlasted(*this);
    onDetonate.invoke();
    // A turret stays as its wreck; anything else is spent.
    if (!isAntiAirTerrot) cf::engine().destroy(&self);
}

void ExplosiveObject::blast() {
    const glm::vec3 centre = entity().position();
    const float radius = std::max(0.0f, blastRadius);
    cf::reportWorldEvent({cf::WorldEvent::Kind::Explosion, centre, glm::vec3(0, 1, 0), radius, false});
    // Linear falloff: with explosionDamage 100 and radius 5, a victim 2 away takes 60 and one at
    // the edge takes 0. A zero or negative blastRadius hurts nobody.
    auto damageAt = [&](glm::vec3 where) {
        const float dist = glm::length(where - centre);
        if (radius <= 0 || dist > radius) return 0.0f;
        return explosionDamage * (1.0f - dist / radius);
    };
    // Each victim is hurt once, however many of its colliders reach into the blast.
    std::unordered_set<const void*> hurt;
    const cf::EntityRef self(&entity());

    auto hurtPlayer = [&](FPSPlayer& p) {
        // The player's distance is taken from his entity's position, not from the collider that
        // was touched, so it does not matter which of his colliders comes first.
        if (!hurt.insert(&p).second) return;
        const float dmg = damageAt(p.entity().position());
        if (dmg > 0) p.ApplyDamage(dmg, self, false);
    };
    auto hurtNpc = [&](CharacterDamage& cd, glm::vec3 where, cf::RigidBody* body) {
        // The first collider found for an NPC settles its damage, because later ones fail the
        // insert. A dead NPC takes no more damage, though its rigid body can still be thrown
        // below.
        if (cd.dead() || !hurt.insert(&cd).second) return;
        const float dmg = damageAt(where);
        // A victim right at the centre has no direction, and normalizing a zero vector would give
        // NaN, so it is pushed straight up.
        const glm::vec3 dir =
            glm::length(where - centre) > 1e-4f ? glm::normalize(where - centre) : glm::vec3(0, 1, 0);
        if (dmg > 0) cd.ApplyDamage(dmg, dir, centre, self, false, true, body, blastForce);
    };

    if (cf::PhysicsWorld* world = cf::physicsWorld()) {
        for (cf::Collider* c : world->overlapSphere(centre, radius)) {
            cf::Entity& e = c->entity();
            // Skips the explosive's own colliders, children included, so it neither damages nor
            // pushes itself.
            if (&e == &entity() || e.isDescendantOf(entity())) continue;
            const glm::vec3 where = c->closestPoint(centre);
            if (FPSPlayer* p = framework::playerOf(e)) {
                hurtPlayer(*p);
            } else if (AI* owner = nullptr; hooks::hitLocationOf(e, owner)) {
                // A hit location without an owner is passed over here and does not go on to the
                // branches below.
                if (owner) {
                    if (CharacterDamage* cd = owner->CharacterDamageComponent.get())
                        hurtNpc(*cd, where, c->attachedRigidBody());
                }
            } else if (auto* cd = e.getInParent<CharacterDamage>()) {
                hurtNpc(*cd, where, c->attachedRigidBody());
            } else if (auto* other = e.getInParent<ExplosiveObject>(); other && other != this) {
                // The other explosive loses hit points like any victim and explodes only if they
                // run out, after its own damageDelay. That is how chains spread.
                if (hurt.insert(other).second) other->ApplyDamage(damageAt(where));
            }
            // Tested after the damage on purpose: a death above can have just made this body
            // non-kinematic, and it is then thrown by the blast as well. Bodies share the hurt set
            // with the victims, so one with several colliders is pushed once.
            if (cf::RigidBody* rb = c->attachedRigidBody();
                rb && !rb->isKinematic && hurt.insert(rb).second) {
                rb->addExplosionImpulse(blastForce, centre, radius, 1.0f);
            }
        }
        return;
    }
    // Without a physics world, the player and the registered NPCs are reached by distance alone.
    if (FPSPlayer* p = FPSPlayer::fps_script.get(); p && p->entity().activeInHierarchy()) hurtPlayer(*p);
    if (NPCRegistry* reg = NPCRegistry::npcReg.get()) {
        std::vector<cf::Ref<AI>> npcs = reg->Npcs;  // a death below edits the list
        for (const cf::Ref<AI>& r : npcs) {
            AI* ai = r.get();
            if (!ai) continue;
            if (CharacterDamage* cd = ai->CharacterDamageComponent.get())
                hurtNpc(*cd, ai->entity().position(), nullptr);
        }
    }
}
