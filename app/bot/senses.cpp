#include "app/bot/senses.h"

#include "app/bot/part_clock.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <span>

#include "framework/CharacterDamage.h"
#include "framework/FPSPlayer.h"
#include "platform/entity.h"
#include "platform/physics.h"

namespace cf::bot {

namespace {

constexpr float kDeg = 180.0f / glm::pi<float>();
constexpr float kBodyHeight = 1.3f;  // where the grid's overlap tests sit above the floor
constexpr float kKneeHeight = 0.55f;
constexpr float kBodyRadius = 0.45f;

bool isCharacter(const Entity* e) {
    for (; e; e = e->parent()) {
        if (e->get<CharacterDamage>() || e->get<FPSPlayer>()) return true;
    }
    return false;
}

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
    d = std::fmod(d, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

Look lookToward(glm::vec3 eye, glm::vec3 target) {
    const glm::vec3 d = target - eye;
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    return Look{std::atan2(d.x, d.z) * kDeg, -std::atan2(d.y, flat) * kDeg};
}

Look boundedTurn(Look current, Look desired, float maxStep) {
    return Look{std::clamp(wrapDegrees(desired.yaw - current.yaw), -maxStep, maxStep),
                std::clamp(wrapDegrees(desired.pitch - current.pitch), -maxStep, maxStep)};
}

bool inSight(PhysicsWorld& world, glm::vec3 eye, glm::vec3 aim, const Entity& target, const Entity* self) {
    const float d = glm::length(aim - eye);
    const Entity* ignore[] = {self};
    const auto hit = world.raycast(eye, aim - eye, d + 1.0f, std::span<const Entity* const>(ignore));
    // Close by, a ray that meets nothing started inside his body (rays skip what they start in).
    if (!hit) return d <= 3.0f;
    return within(&hit->collider->entity(), &target);
}

// ---- navigation
// ------------------------------------------------------------------------------------------------

NavGrid::NavGrid(PhysicsWorld& world, glm::vec3 centre, float halfSize, float cell)
    : world_(world),
      origin_(centre - glm::vec3(halfSize, 0, halfSize)),
      cell_(cell),
      n_(std::max(1, int(std::ceil(2 * halfSize / cell)))),
      state_(size_t(n_) * size_t(n_), -1) {}

bool NavGrid::cellOf(glm::vec3 p, int& x, int& z) const {
    x = int(std::floor((p.x - origin_.x) / cell_));
    z = int(std::floor((p.z - origin_.z) / cell_));
    return x >= 0 && z >= 0 && x < n_ && z < n_;
}

glm::vec3 NavGrid::centreOf(int x, int z) const {
    return origin_ + glm::vec3((float(x) + 0.5f) * cell_, 0, (float(z) + 0.5f) * cell_);
}

bool NavGrid::open(int x, int z) {
    int8_t& s = state_[size_t(index(x, z))];
    if (s < 0) {
        PartClock clock(g_botTimes.paths);
        ++tested_;
        s = 1;
        // Two spheres, knee and chest high: a low crate blocks a walker as well as a wall does.
        for (float height : {kKneeHeight, kBodyHeight}) {
            if (world_.anyInSphere(centreOf(x, z) + glm::vec3(0, height, 0), kBodyRadius,
                                   [](const Collider& c) { return !isCharacter(&c.entity()); })) {
                s = 0;
                break;
            }
        }
    }
    return s == 1;
}

bool NavGrid::walkable(glm::vec3 p) {
    int x = 0, z = 0;
    return cellOf(p, x, z) && open(x, z);
}

int NavGrid::nearestOpen(int x, int z) {
    for (int r = 0; r < 4; ++r) {
        for (int dz = -r; dz <= r; ++dz) {
            for (int dx = -r; dx <= r; ++dx) {
                const int cx = x + dx, cz = z + dz;
                if (cx >= 0 && cz >= 0 && cx < n_ && cz < n_ && open(cx, cz)) return index(cx, cz);
            }
        }
    }
    return -1;
}

std::vector<glm::vec3> NavGrid::path(glm::vec3 from, glm::vec3 to) {
    PartClock clock(g_botTimes.paths);
    int fx = 0, fz = 0, tx = 0, tz = 0;
    if (!cellOf(from, fx, fz) || !cellOf(to, tx, tz)) return {};
    // A body stands where the grid may call it blocked (against a wall, a goal inside a sandbag post):
    // the search starts and ends at the nearest open cells.
    const int start = nearestOpen(fx, fz);
    const int goal = nearestOpen(tx, tz);
    if (start < 0 || goal < 0) return {};
    const int gx = goal % n_, gz = goal / n_;
    if (cost_.size() != state_.size()) {
        cost_.assign(state_.size(), 0);
        cameFrom_.assign(state_.size(), -1);
        stamp_.assign(state_.size(), 0);
    }
    if (++search_ == 0) {  // the stamps wrapped: none may pass for this search's
        std::fill(stamp_.begin(), stamp_.end(), 0);
        search_ = 1;
    }
    auto costOf = [&](int i) { return stamp_[size_t(i)] == search_ ? cost_[size_t(i)] : 1e30f; };
    auto wayIn = [&](int i) { return stamp_[size_t(i)] == search_ ? cameFrom_[size_t(i)] : -1; };
    // A min-heap on the estimate, kept in heap_ for its capacity.
    heap_.clear();
    auto push = [&](float f, int i) {
        heap_.emplace_back(f, i);
        std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
    };
    auto h = [&](int i) {
        const float dx = float(std::abs(i % n_ - gx)), dz = float(std::abs(i / n_ - gz));
        return std::max(dx, dz) + 0.41421f * std::min(dx, dz);
    };
    stamp_[size_t(start)] = search_;
    cost_[size_t(start)] = 0;
    cameFrom_[size_t(start)] = -1;
    push(h(start), start);
    size_t expanded = 0;
    while (!heap_.empty() && expanded < 60000) {
        std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
        const auto [f, i] = heap_.back();
        heap_.pop_back();
        if (i == goal) break;
        if (f - h(i) > costOf(i) + 1e-3f) continue;
        ++expanded;
        const int x = i % n_, z = i / n_;
        for (int dz = -1; dz <= 1; ++dz) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (!dx && !dz) continue;
                const int nx = x + dx, nz = z + dz;
                if (nx < 0 || nz < 0 || nx >= n_ || nz >= n_ || !open(nx, nz)) continue;
                if (dx && dz && (!open(x + dx, z) || !open(x, z + dz))) continue;
                const int j = index(nx, nz);
                const float c = costOf(i) + (dx && dz ? 1.41421f : 1.0f);
                if (c < costOf(j)) {
                    stamp_[size_t(j)] = search_;
                    cost_[size_t(j)] = c;
                    cameFrom_[size_t(j)] = i;
                    push(c + h(j), j);
                }
            }
        }
    }
    if (goal != start && wayIn(goal) < 0) return {};
    std::vector<glm::vec3> out;
    for (int i = goal; i >= 0; i = i == start ? -1 : wayIn(i)) {
        out.push_back(centreOf(i % n_, i / n_) + glm::vec3(0, from.y - origin_.y, 0));
    }
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace cf::bot
