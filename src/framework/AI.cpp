#include "framework/AI.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/CharacterDamage.h"
#include "framework/FPSPlayer.h"
#include "framework/NPCRegistry.h"
#include "framework/NavMesh.h"
#include "framework/WaypointGroup.h"
#include "framework/combat.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "platform/world_view.h"

CF_REGISTER_COMPONENT(AI);

namespace {
constexpr double kThinkInterval = 0.25;  // seconds between target searches
// The searches of NPCs enabled together are spread over this many slots of the interval, so that a crowd
// does not search in one frame.
constexpr int kThinkSlots = 15;
// A sight test holds about this long for the same target: less than the time between two shots and
// half the search interval, so the AI's choices keep its own timing. Each NPC's hold is a little longer
// or shorter by its search slot (75 % to 125 %), so a crowd that looked together does not look again in
// one frame.
constexpr double kSightHold = 0.1;
constexpr float kArrive = 0.5f;     // metres from a point that count as there
constexpr double kJoinRetry = 1.0;  // seconds before a crowd that refused an NPC is asked again
constexpr float kCoverSnap = 0.8f;  // how far a place behind cover may lie from the mesh
// Cover: scenery tagged so; an NPC under fire stays behind it this long, this far from its edge.
constexpr const char* kCoverTag = "Cover";
constexpr double kCoverSeconds = 6.0;
constexpr float kCoverGap = 0.7f;
constexpr float kAimHeight = 1.2f;  // where on a body shots and sight lines go

glm::vec3 aimPoint(const cf::Entity& e) {
    return e.position() + glm::vec3(0, kAimHeight, 0);
}
}  // namespace

void AI::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("followPlayer", followPlayer);
    d("walkOnPatrol", walkOnPatrol);
    d("waypointGroup", waypointGroup);
    d("CharacterDamageComponent", CharacterDamageComponent);
    d("factionNum", factionNum);
    d("huntPlayer", huntPlayer);
    d("walkSpeed", walkSpeed);
    d("runSpeed", runSpeed);
    d("sightRange", sightRange);
    d("attackRange", attackRange);
    d("followDistance", followDistance);
    d("eyeHeight", eyeHeight);
    d("fireRate", fireRate);
    d("shotDamage", shotDamage);
    d("accuracy", accuracy);
    d("alertSeconds", alertSeconds);
    d("coverRange", coverRange);
    d.asset("fireSnd", fireSnd, "clip");
    d("waypointIndex", waypointIndex);
    d("target", target);
}

void AI::enrol() {
    if (!CharacterDamageComponent) {
        if (auto* cd = entity().get<CharacterDamage>()) {
            CharacterDamageComponent = cd;
        } else {
            CharacterDamageComponent = entity().getInChildren<CharacterDamage>(true);
        }
    }
    if (!alive()) return;
    if (NPCRegistry* reg = NPCRegistry::npcReg.get()) reg->Register(*this);
}

void AI::awake() {
    enrol();
}
void AI::start() {
    enrol();
}  // the registry may have woken after this NPC in the same scene

void AI::onEnable() {
    nextThink_ = 0;
    firstThink_ = true;
    sightUntil_ = -1;
}

void AI::onDestroy() {
    leaveCrowd();
    if (NPCRegistry* reg = NPCRegistry::npcReg.get()) reg->Unregister(*this);
}

void AI::onDisable() {
    leaveCrowd();
}

void AI::leaveCrowd() {
    if (NavMesh* m = crowdMesh_.get(); m && agent_ >= 0 && m->crowdGeneration() == crowdGeneration_) {
        m->leave(agent_);
    }
    crowdMesh_.reset();
    agent_ = -1;
}

NavMesh* AI::walkMesh() {
    NavMesh* m = NavMesh::containing(entity().position());
    NavMesh* had = crowdMesh_.get();
    if (m && m == had && agent_ >= 0 && m->crowdGeneration() == crowdGeneration_) return m;
    if (had || agent_ >= 0) leaveCrowd();
    if (!m) return nullptr;
    const double now = cf::time().time;
    if (joinAgain_ >= 0 && now < joinAgain_ && now > joinAgain_ - 2 * kJoinRetry) return nullptr;
    float radius = 0.35f;
    if (const auto* body = entity().getInChildren<cf::CapsuleCollider>()) {
        const glm::vec3 s = glm::abs(body->entity().lossyScale());
        radius = float(body->radius) * std::max(s.x, s.z);
    }
    // The crowd's build comes first: its generation is the one the agent joins.
    m->refresh();
    agent_ = m->join(entity(), radius);
    if (agent_ < 0) {
        joinAgain_ = now + kJoinRetry;
        return nullptr;
    }
    crowdMesh_ = m;
    crowdGeneration_ = m->crowdGeneration();
    joinAgain_ = -1;
    return m;
}

bool AI::alive() const {
    const CharacterDamage* cd = CharacterDamageComponent.get();
    return !cd || !cd->dead();
}

void AI::alert(cf::EntityRef attacker) {
    cf::Entity* who = attacker.get();
    if (!who) return;
    if (FPSPlayer* p = framework::playerOf(*who)) {
        who = &p->entity();
    } else if (AI* other = who->getInParent<AI>()) {
        if (!isHostileTo(other->factionNum)) return;  // friendly fire is forgiven
        who = &other->entity();
    } else {
        return;
    }
    alertTarget_ = who;
    alertUntil_ = cf::time().time + std::max(0.0f, alertSeconds);
    seekCover(*who);
}

void AI::seekCover(const cf::Entity& from) {
    if (!(coverRange > 0)) return;
    const glm::vec3 me = entity().position();
    const glm::vec3 threat = from.position();
    const cf::Entity* best = nullptr;
    float bestDist = coverRange;
    for (const cf::Entity* c : cf::engine().findWithTag(kCoverTag)) {
        if (!c->activeInHierarchy()) continue;
        const glm::vec3 d = c->position() - me;
        const float dist = glm::length(glm::vec2(d.x, d.z));
        if (dist < bestDist) {
            best = c;
            bestDist = dist;
        }
    }
    if (!best) return;
    // Behind it, seen from the threat: past its centre by half its footprint and a body's width.
    glm::vec3 away = best->position() - threat;
    away.y = 0;
    if (glm::length(away) < 1e-3f) return;
    const glm::vec3 scale = best->lossyScale();
    const float reach = 0.5f * std::max(std::abs(scale.x), std::abs(scale.z)) + kCoverGap;
    glm::vec3 point = best->position() + glm::normalize(away) * reach;
    point.y = me.y;
    // The place is snapped to the mesh: cover pieces may stand close together, and a place behind one
    // can lie inside the next, where a soldier would be out of every shot's reach. A place the mesh does
    // not reach near by is no cover.
    if (NavMesh* mesh = NavMesh::containing(point)) {
        const auto on = mesh->nearest(point, kCoverSnap);
        if (!on) return;
        point = glm::vec3(on->x, me.y, on->z);
    }
    coverPoint_ = point;
    coverUntil_ = cf::time().time + kCoverSeconds;
}

bool AI::canSee(const cf::Entity& who) const {
    const glm::vec3 eye = entity().position() + glm::vec3(0, eyeHeight, 0);
    const glm::vec3 to = aimPoint(who) - eye;
    const float dist = glm::length(to);
    if (dist < 1e-3f) return true;
    auto hit = framework::castRay(eye, to, dist, {&entity()});
    if (!hit) return true;  // nothing in between (or no world to ask)
    const cf::Entity& blocker = hit->collider->entity();
    return &blocker == &who || blocker.isDescendantOf(who);
}

// The nearest hostile that is known or in sight. Candidates are tried nearest first, so the search stops
// at the first one that qualifies and casts no ray at those behind it; among equally near ones the first
// listed wins (the player, then the registry's order).
cf::Entity* AI::chooseTarget() {
    const glm::vec3 me = entity().position();
    const double now = cf::time().time;
    std::vector<Candidate>& candidates = scratch();
    candidates.clear();
    auto consider = [&](cf::Entity& e, bool known) {
        float dist = glm::length(e.position() - me);
        if (std::isnan(dist)) dist = std::numeric_limits<float>::infinity();
        if (known || dist <= sightRange) candidates.push_back({&e, dist, known});
    };

    FPSPlayer* player = FPSPlayer::fps_script.get();
    const bool playerUp =
        player && !player->dead() && player->hitPoints >= 1 && player->entity().activeInHierarchy();
    if (playerUp && isHostileTo(framework::kPlayerFaction)) {
        const bool alertedByPlayer = now < alertUntil_ && alertTarget_.get() == &player->entity();
        consider(player->entity(), huntPlayer || alertedByPlayer);
    }
    if (NPCRegistry* reg = NPCRegistry::npcReg.get()) {
        for (const cf::Ref<AI>& r : reg->Npcs) {
            AI* other = r.get();
            if (!other || other == this || !other->alive() || !other->entity().activeInHierarchy()) continue;
            if (!isHostileTo(other->factionNum)) continue;
            const bool alertedBy = now < alertUntil_ && alertTarget_.get() == &other->entity();
            consider(other->entity(), alertedBy);
        }
    }

    if (plainSearch) {
        // Every candidate in range is looked at; the nearest that qualifies wins.
        const Candidate* best = nullptr;
        for (const Candidate& c : candidates) {
            if (!c.known && !canSee(*c.entity)) continue;
            if (!best || c.distance < best->distance) best = &c;
        }
        return best ? best->entity : nullptr;
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    for (const Candidate& c : candidates) {
        if (c.known) return c.entity;
        const bool seen = canSee(*c.entity);
        rememberSight(*c.entity, seen);
        if (seen) return c.entity;
    }
    return nullptr;
}

std::vector<AI::Candidate>& AI::scratch() {
    static std::vector<Candidate> list;  // one search at a time, on the main thread
    return list;
}

bool AI::canSeeTarget(cf::Entity& who) {
    if (plainSearch) return canSee(who);
    if (sightOf_.get() == &who && cf::time().time < sightUntil_) return sightSeen_;
    const bool seen = canSee(who);
    rememberSight(who, seen);
    return seen;
}

void AI::rememberSight(cf::Entity& who, bool seen) {
    sightOf_ = &who;
    sightSeen_ = seen;
    sightUntil_ = cf::time().time + kSightHold * (0.75 + 0.5 * double(searchSlot_) / kThinkSlots);
}

void AI::face(glm::vec3 point) {
    const glm::vec3 dir = framework::flatDirection(entity().position(), point);
    if (glm::length(dir) <= 0) return;
    const float yaw = glm::degrees(std::atan2(dir.x, dir.z));
    entity().setRotation(cf::quatFromEuler(glm::vec3(0, yaw, 0)));
}

void AI::moveTowards(glm::vec3 goal, float speed, float stopDistance) {
    cf::Entity& e = entity();
    glm::vec3 to = goal - e.position();
    to.y = 0;
    const float dist = glm::length(to);
    if (dist <= stopDistance || dist < 1e-4f) return;
    if (NavMesh* mesh = walkMesh()) {
        // The crowd walks it along the mesh round the scenery and the other NPCs (NavMesh::lateUpdate);
        // a goal inside scenery is reached at the mesh's nearest point to it.
        walked_ = true;
        mesh->moveTo(agent_, goal, speed);
        const glm::vec3 v = mesh->agentVelocity(agent_);
        face(e.position() + (glm::length(glm::vec2(v.x, v.z)) > 0.05f ? glm::vec3(v.x, 0, v.z) : to));
        return;
    }
    // Off every mesh: straight at the goal.
    face(e.position() + to);
    const float step = std::min(dist - stopDistance, std::max(0.0f, speed) * float(cf::time().deltaTime));
    e.translate(to / dist * step);
}

void AI::patrol(float /*dt*/) {
    WaypointGroup* route = waypointGroup.get();
    if (!route) return;
    const std::vector<glm::vec3> points = route->points();
    if (points.empty()) return;
    if (waypointIndex < 0 || waypointIndex >= int(points.size()))
        waypointIndex = walkOnPatrol ? 0 : int(points.size()) - 1;
    const glm::vec3 goal = points[size_t(waypointIndex)];
    glm::vec3 to = goal - entity().position();
    to.y = 0;
    if (glm::length(to) <= kArrive) {
        // A patrol loops; a route given without patrolling is walked once and the NPC stays at its end.
        if (waypointIndex + 1 < int(points.size())) {
            ++waypointIndex;
        } else if (walkOnPatrol) {
            waypointIndex = 0;
        }
        return;
    }
    moveTowards(goal, walkSpeed, 0.0f);
}

void AI::shootAt(cf::Entity& who) {
    const double now = cf::time().time;
    if (now < nextShot_) return;
    nextShot_ = now + std::max(0.05f, fireRate);
    face(who.position());
    framework::playClip(entity(), fireSnd);
    ++shotsFired;
    const glm::vec3 eye = entity().position() + glm::vec3(0, eyeHeight, 0);
    const bool miss = cf::engine().randomValue() > std::clamp(accuracy, 0.0f, 1.0f);
    // A viewer draws the shot; a miss passes beside the target (an offset of its own, so no random number
    // is drawn for the picture).
    const float side = miss ? (shotsFired % 2 ? 0.6f : -0.6f) : 0.0f;
    cf::reportWorldEvent({cf::WorldEvent::Kind::Shot, eye + entity().forward() * 0.6f,
                          aimPoint(who) + glm::vec3(side, miss ? 0.3f : 0.0f, 0), 0, false});
    if (miss) return;
    ++shotsHit;
    const glm::vec3 to = aimPoint(who) - eye;
    const glm::vec3 dir = glm::length(to) > 1e-4f ? glm::normalize(to) : entity().forward();
    if (FPSPlayer* p = who.get<FPSPlayer>()) {
        p->ApplyDamage(shotDamage, cf::EntityRef(&entity()), false);
    } else if (AI* other = who.get<AI>()) {
        if (CharacterDamage* cd = other->CharacterDamageComponent.get()) {
            cd->ApplyDamage(shotDamage, dir, eye, cf::EntityRef(&entity()), false, false, nullptr, 0);
        }
    }
}

void AI::update() {
    if (!alive()) {
        leaveCrowd();
        return;
    }
    if (cf::time().timeScale <= 0.001) return;
    // Every NPC on a mesh stands in its crowd, walking or not: the others walk round it.
    NavMesh* mesh = walkMesh();
    walked_ = false;
    act();
    if (mesh && !walked_ && crowdMesh_.get() == mesh) mesh->halt(agent_);
}

void AI::act() {
    const double now = cf::time().time;
    if (now >= nextThink_) {
        nextThink_ = now + kThinkInterval;
        if (firstThink_ && !plainSearch) {
            // Later searches take a slot of the interval of their own: NPCs enabled in one frame (a
            // level's whole crowd) would otherwise all search in the same frames.
            // Slots are handed out in turn by the scene's registry, so a run is the same every time.
            firstThink_ = false;
            NPCRegistry* reg = NPCRegistry::npcReg.get();
            searchSlot_ = (reg ? reg->nextSearchSlot() : entity().handleId().index) % kThinkSlots;
            nextThink_ = now + kThinkInterval * double(searchSlot_ + 1) / kThinkSlots;
        }
        target = chooseTarget();
    }
    cf::Entity* foe = target.get();
    if (foe) {
        const AI* foeAi = foe->get<AI>();
        const FPSPlayer* foePlayer = foe->get<FPSPlayer>();
        const bool foeDown = (foeAi && !foeAi->alive()) || (foePlayer && foePlayer->hitPoints < 1) ||
                             !foe->activeInHierarchy();
        if (foeDown) {
            target.reset();
            foe = nullptr;
            nextThink_ = 0;
        }
    }
    if (foe) {
        const float dist = glm::length(foe->position() - entity().position());
        if (now < coverUntil_) {
            // Under fire: get behind the cover and fight from there, firing whenever the foe shows.
            moveTowards(coverPoint_, runSpeed, 0.0f);
            if (dist <= attackRange && canSeeTarget(*foe)) shootAt(*foe);
        } else if (dist <= attackRange && canSeeTarget(*foe)) {
            shootAt(*foe);
        } else {
            moveTowards(foe->position(), runSpeed, std::min(attackRange * 0.5f, 3.0f));
        }
        return;
    }
    FPSPlayer* player = FPSPlayer::fps_script.get();
    if (followPlayer && player && player->entity().activeInHierarchy()) {
        moveTowards(player->entity().position(), runSpeed, std::max(0.5f, followDistance));
        return;
    }
    patrol(float(cf::time().deltaTime));
}
