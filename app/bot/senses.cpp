#include "app/bot/senses.h"

#include "app/bot/part_clock.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <span>

#include "framework/CharacterDamage.h"
#include "framework/FPSPlayer.h"
#include "framework/NavMesh.h"
#include "platform/entity.h"
#include "platform/physics.h"

namespace cf::bot {

namespace {

constexpr float kDeg = 180.0f / glm::pi<float>();
bool within(const Entity* e, const Entity* ancestor) {
    for (; e; e = e->parent()) {
        if (e == ancestor) return true;
    }
    return false;
}

}  // namespace

// ---- aiming
// ----------------------------------------------------------------------------------------------------

float wrapDegrees(float d) {
    // fmod keeps the sign, so one correction is enough to land in (-180, 180]: -340 becomes 20,
    // and -180 becomes 180.
    d = std::fmod(d, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

Look lookToward(glm::vec3 eye, glm::vec3 target) {
    const glm::vec3 d = target - eye;
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    // Yaw is 0 along +z and 90 along +x. Pitch is negative upward: a target as far above as it is
    // away gives -45.
    return Look{std::atan2(d.x, d.z) * kDeg, -std::atan2(d.y, flat) * kDeg};
}

Look boundedTurn(Look current, Look desired, float maxStep) {
    // The result is a change to add, not a new look. From yaw 350 to 10 with a maxStep of 5 it is
    // +5, the short way round. maxStep must not be negative, as clamp needs ordered bounds.
    return Look{std::clamp(wrapDegrees(desired.yaw - current.yaw), -maxStep, maxStep),
                std::clamp(wrapDegrees(desired.pitch - current.pitch), -maxStep, maxStep)};
}

bool inSight(PhysicsWorld& world, glm::vec3 eye, glm::vec3 aim, const Entity& target, const Entity* self) {
    const float d = glm::length(aim - eye);
    const Entity* ignore[] = {self};
    // The ray runs 1 past the aim point, so a point slightly short of the body's surface still
    // meets it.
    const auto hit = world.raycast(eye, aim - eye, d + 1.0f, std::span<const Entity* const>(ignore));
    // Close by, a ray that meets nothing started inside his body (rays skip what they start in).
    if (!hit) return d <= 3.0f;
    return within(&hit->collider->entity(), &target);
}

// ---- navigation
// ------------------------------------------------------------------------------------------------

bool Ways::walkable(glm::vec3 p) {
    NavMesh* mesh = NavMesh::containing(p);
    return mesh && mesh->onMesh(p, 0.3f);
}

std::vector<glm::vec3> Ways::path(glm::vec3 from, glm::vec3 to) {
    PartClock clock(g_botTimes.paths);
    NavMesh* mesh = NavMesh::containing(from);
    if (!mesh) return {};
    // Goals are asked at the bot's feet: a volume to walk into (an exit, a rescue) has its centre above
    // the ground, past the mesh's reach up.
    to.y = from.y;
    bool complete = false;
    std::vector<glm::vec3> way = mesh->findPath(from, to, &complete);
    if (!complete) return {};
    for (glm::vec3& p : way) p.y = from.y;
    return way;
}

}  // namespace cf::bot
