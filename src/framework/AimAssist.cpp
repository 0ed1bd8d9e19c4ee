#include "framework/AimAssist.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/AI.h"
#include "framework/CharacterDamage.h"
#include "framework/NPCRegistry.h"
#include "framework/combat.h"
#include "platform/entity.h"

namespace framework {

namespace {

constexpr float kRange = 80.0f;          // metres: past this a target is too small to help toward
constexpr float kChest = 1.2f;           // metres above an NPC's feet: where the help aims
constexpr float kMagnetRadius = 1.0f;    // metres around the chest in which the help acts
constexpr float kMinZoneDegrees = 2.5f;  // far targets still get a usable zone
constexpr float kSlowdown = 0.5f;        // the look's slow-down at full strength, on the target
constexpr float kPullDegreesPerSecond = 10.0f;

// The camera's angles for a direction (left-handed, z forward; a positive pitch looks down).
glm::vec2 anglesOf(glm::vec3 dir) {
    const float yaw = glm::degrees(std::atan2(dir.x, dir.z));
    const float pitch = -glm::degrees(std::asin(std::clamp(dir.y, -1.0f, 1.0f)));
    return {pitch, yaw};
}

float wrapDegrees(float d) {
    d = std::fmod(d + 180.0f, 360.0f);
    if (d < 0) d += 360.0f;
    return d - 180.0f;
}

bool inSight(const cf::Entity* player, glm::vec3 eye, const cf::Entity& npc, glm::vec3 point) {
    const glm::vec3 to = point - eye;
    const float dist = glm::length(to);
    auto hit = castRay(eye, to, dist + 0.25f, {player});
    if (!hit) return true;
    const cf::Entity& blocker = hit->collider->entity();
    return &blocker == &npc || blocker.isDescendantOf(npc);
}

}  // namespace

AimAssist aimAssist(const cf::Entity* player, glm::vec3 eye, float pitch, float yaw, float strength,
                    bool steering, float dt) {
    AimAssist out;
    strength = std::clamp(strength, 0.0f, 1.0f);
    NPCRegistry* registry = NPCRegistry::npcReg.get();
    if (!(strength > 0.0f) || !registry) return out;

    // The hostile nearest the crosshair in angle, inside its zone; sight is tested nearest in angle first,
    // so one ray is usually enough.
    struct Candidate {
        const cf::Entity* npc;
        glm::vec3 point;
        float offset, zone;
    };
    Candidate best{nullptr, {}, 0, 0};
    static thread_local std::vector<Candidate> candidates;  // kept: no allocation per frame
    candidates.clear();
    for (const cf::Ref<AI>& ref : registry->Npcs) {
        const AI* ai = ref.get();
        if (!ai || !ai->isActiveAndEnabled() || !ai->isHostileTo(kPlayerFaction)) continue;
        if (const CharacterDamage* cd = ai->CharacterDamageComponent.get(); cd && cd->dead()) continue;
        const glm::vec3 point = ai->entity().position() + glm::vec3(0, kChest, 0);
        const glm::vec3 to = point - eye;
        const float dist = glm::length(to);
        if (!(dist > 0.5f) || dist > kRange) continue;
        const glm::vec2 want = anglesOf(to / dist);
        const float offset = std::hypot(wrapDegrees(want.x - pitch), wrapDegrees(want.y - yaw));
        const float zone = std::max(kMinZoneDegrees, glm::degrees(std::atan2(kMagnetRadius, dist)));
        if (offset <= zone) candidates.push_back({&ai->entity(), point, offset, zone});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.offset < b.offset; });
    for (const Candidate& c : candidates) {
        if (inSight(player, eye, *c.npc, c.point)) {
            best = c;
            break;
        }
    }
    if (!best.npc) return out;

    out.target = best.npc;
    const float closeness = 1.0f - best.offset / best.zone;  // 1 on the target, 0 at the zone's edge
    out.lookScale = 1.0f - kSlowdown * strength * closeness;
    if (steering && dt > 0) {
        const glm::vec2 want = anglesOf(glm::normalize(best.point - eye));
        const glm::vec2 error{wrapDegrees(want.x - pitch), wrapDegrees(want.y - yaw)};
        const float length = glm::length(error);
        const float step = std::min(length, kPullDegreesPerSecond * strength * dt);
        if (length > 1e-4f) {
            out.pullPitch = error.x / length * step;
            out.pullYaw = error.y / length * step;
        }
    }
    return out;
}

}  // namespace framework
