#include "app/bot/tactics.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "framework/CharacterDamage.h"
#include "framework/FPSPlayer.h"
#include "platform/entity.h"
#include "platform/physics.h"

namespace cf::bot {

namespace {

constexpr float kGravity = 9.81f;
constexpr float kShoulder = 0.35f;   // half a body's width
constexpr double kRethink = 0.25;    // seconds between two choices of place
constexpr float kStepOut = 3.5f;     // how far the places weighed lie from where the bot stands
constexpr int kDirections = 12;      // and in how many directions
constexpr float kBetterBy = 1.0f;    // a place must be this much safer to be worth the walk
constexpr float kKeepAway = 34.0f;   // foes nearer than this are given ground to
constexpr float kGiveGround = 3.0f;  // what a step straight away from them is worth, in danger points
constexpr float kPeekRange = 50.0f;  // a foe the bot sees out of its reach, within this, can be shot safely
constexpr float kArrived = 0.6f;
constexpr float kCoverRadius = 5.0f;  // cover further off than this takes longer to reach than a reload

bool isCharacter(const Entity* e) {
    for (; e; e = e->parent()) {
        if (e->get<CharacterDamage>() || e->get<FPSPlayer>()) return true;
    }
    return false;
}

float flatDistance(glm::vec3 a, glm::vec3 b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

// Whether the first thing a line from `eye` to `point` meets is scenery short of the point.
bool blocked(PhysicsWorld& world, glm::vec3 eye, glm::vec3 point, std::span<const Entity* const> ignore) {
    const glm::vec3 d = point - eye;
    const float len = glm::length(d);
    if (len < 1e-3f) return false;
    const auto hit = world.raycast(eye, d, len, ignore);
    return hit && hit->distance < len - 0.05f && !isCharacter(&hit->collider->entity());
}

// The straight walk from `a` to `b` stays on open cells.
bool walkOpen(Ways& grid, glm::vec3 a, glm::vec3 b) {
    const float len = flatDistance(a, b);
    const int steps = std::max(1, int(std::ceil(len / 0.5f)));
    for (int i = 1; i <= steps; ++i) {
        if (!grid.walkable(a + (b - a) * (float(i) / float(steps)))) return false;
    }
    return true;
}

}  // namespace

bool hiddenFrom(PhysicsWorld& world, glm::vec3 eye, glm::vec3 spot, std::span<const Entity* const> ignore) {
    const glm::vec3 middle = spot + glm::vec3(0, kBodyAim, 0);
    glm::vec3 side(middle.z - eye.z, 0, eye.x - middle.x);
    side = glm::length(side) > 1e-4f ? glm::normalize(side) * kShoulder : glm::vec3(0);
    for (const glm::vec3 p : {middle, middle + side, middle - side}) {
        if (!blocked(world, eye, p, ignore)) return false;
    }
    return true;
}

std::optional<glm::vec3> findCover(PhysicsWorld& world, Ways& grid, glm::vec3 from,
                                   std::span<const glm::vec3> eyes, float radius,
                                   std::span<const Entity* const> ignore) {
    // Cells in rings round the start, nearest first; each ring is sorted by true distance.
    const int rings = int(std::ceil(radius));
    for (int r = 0; r <= rings; ++r) {
        std::vector<glm::vec3> ring;
        for (int dz = -r; dz <= r; ++dz) {
            for (int dx = -r; dx <= r; ++dx) {
                if (std::max(std::abs(dx), std::abs(dz)) != r) continue;
                const glm::vec3 c = from + glm::vec3(float(dx), 0, float(dz));
                if (flatDistance(c, from) <= radius) ring.push_back(c);
            }
        }
        std::sort(ring.begin(), ring.end(),
                  [&](glm::vec3 a, glm::vec3 b) { return flatDistance(a, from) < flatDistance(b, from); });
        for (const glm::vec3 c : ring) {
            if (!grid.walkable(c)) continue;
            const bool hidden = std::all_of(eyes.begin(), eyes.end(),
                                            [&](glm::vec3 eye) { return hiddenFrom(world, eye, c, ignore); });
            if (!hidden) continue;
            if (r == 0) return c;
            const std::vector<glm::vec3> way = grid.path(from, c);
            float walk = 0;
            glm::vec3 at = from;
            for (const glm::vec3& p : way) {
                walk += flatDistance(at, p);
                at = p;
            }
            if (way.empty() || walk > 2 * radius + 1) continue;
            return c;
        }
    }
    return std::nullopt;
}

float Tactics::danger(PhysicsWorld& world, glm::vec3 spot, const Situation& s) const {
    float score = 0;
    bool safeShot = false;
    for (const Foe& f : s.foes) {
        const float d = flatDistance(spot, f.pos);
        if (d > kPeekRange) continue;
        const Entity* ignore[] = {f.body, s.self};
        const bool sees = !blocked(world, f.eye(), spot + glm::vec3(0, kBodyAim, 0), ignore);
        if (d <= kFoeReach) {
            // In its reach and in its sight: it shoots. Its chance to hit is the same at any range, but
            // the deeper inside its reach, the longer a step away takes. Worse while the bot cannot
            // shoot back.
            if (sees) score += (s.canShoot && !s.hurt ? 10.0f : 20.0f) + (kFoeReach - d) * 0.15f;
        } else if (sees) {
            safeShot = true;  // out of its reach, in the bot's sight: a shot it cannot answer
        }
    }
    if (safeShot && s.canShoot) score -= 1.5f;
    return score;
}

std::optional<glm::vec3> Tactics::position(PhysicsWorld& world, Ways& grid, const Situation& s) {
    if (goal_ && flatDistance(*goal_, s.pos) < kArrived) goal_.reset();
    if (decided_ >= 0 && s.now - decided_ < kRethink) return goal_;
    decided_ = s.now;
    goal_.reset();
    // The pull away from the foes closing in, the nearer the stronger. Soldiers run a little slower than
    // the bot walks, backwards too, so a bot that keeps giving ground while it shoots stays out of their
    // reach; the arena's edges turn the retreat into a circle.
    glm::vec3 away(0);
    int closing = 0;
    for (const Foe& f : s.foes) {
        const float d = flatDistance(s.pos, f.pos);
        if (d >= kKeepAway || d < 1e-3f) continue;
        glm::vec3 from = s.pos - f.pos;
        from.y = 0;
        away += glm::normalize(from) * (kKeepAway - d) / kKeepAway;
        ++closing;
    }
    // A soldier that comes into reach and sees the bot shoots at once, and stands to shoot while it
    // does: ground is given before that, to every foe closing in. Only the last foe of all is met where
    // it comes, while the bot can shoot: giving ground to it would only make the fight last.
    if (closing == 0 || (s.foes.size() == 1 && s.canShoot && !s.hurt)) return goal_;
    // Reloading (or empty) with foes in reach that see it: behind the nearest cover from their eyes, if
    // there is any close by; the reload is finished there and the fight taken up again from it.
    if (!s.canShoot) {
        std::vector<glm::vec3> eyes;
        for (const Foe& f : s.foes) {
            if (f.seesMe && f.distance <= kFoeReach) eyes.push_back(f.eye());
        }
        const Entity* ignore[] = {s.self};
        // Only cover that gives ground as well: a step toward a foe puts the bot deeper in the reach of
        // the others.
        const auto cover =
            eyes.empty() ? std::nullopt : findCover(world, grid, s.pos, eyes, kCoverRadius, ignore);
        const bool back =
            cover && std::all_of(s.foes.begin(), s.foes.end(), [&](const Foe& f) {
                return f.distance > kKeepAway || flatDistance(*cover, f.pos) >= f.distance - 0.5f;
            });
        if (back) {
            goal_ = cover;
            return goal_;
        }
    }
    const glm::vec3 way = glm::length(away) > 1e-3f ? glm::normalize(away) : glm::vec3(0);
    const float here = danger(world, s.pos, s);
    float best = here - kBetterBy;
    // Two rings: among crates the near one may be all blocked where the far one has a way out.
    for (int i = 0; i < 2 * kDirections; ++i) {
        const float a = 2 * glm::pi<float>() * float(i) / float(kDirections);
        const glm::vec3 dir(std::sin(a), 0, std::cos(a));
        const glm::vec3 spot = s.pos + (i < kDirections ? kStepOut : 2 * kStepOut) * dir;
        if (!grid.walkable(spot) || !walkOpen(grid, s.pos, spot)) continue;
        const float score = danger(world, spot, s) - kGiveGround * glm::dot(dir, way);
        if (score < best) {
            best = score;
            goal_ = spot;
        }
    }
    return goal_;
}

std::optional<float> throwPitch(float distance, float height, float speed) {
    // The flight from the eye to the ground at each pitch; the lowest pitch that carries far enough.
    for (float deg = -10.0f; deg <= 45.0f; deg += 0.5f) {
        const float a = deg * glm::pi<float>() / 180.0f;
        const float vx = speed * std::cos(a), vy = speed * std::sin(a);
        const float t = (vy + std::sqrt(vy * vy + 2 * kGravity * height)) / kGravity;
        if (vx * t >= distance) return deg;
    }
    return std::nullopt;
}

std::optional<glm::vec3> grenadeTarget(std::span<const Foe> foes, std::span<const glm::vec3> allies,
                                       glm::vec3 pos, float blastRadius, float maxThrow) {
    std::optional<glm::vec3> best;
    int bestCount = 0;
    // Well beyond the blast: a throw that falls short or rolls back must not reach the thrower.
    const float minDistance = 2 * blastRadius + 2.0f;
    for (const Foe& f : foes) {
        if (f.distance < minDistance || f.distance > maxThrow) continue;
        glm::vec3 sum(0);
        int count = 0;
        for (const Foe& g : foes) {
            if (flatDistance(f.pos, g.pos) < blastRadius * 0.7f) {
                sum += g.pos;
                ++count;
            }
        }
        // One alone is worth a grenade only when it hides in reach: bullets cannot find it.
        const bool hiding = count == 1 && !f.seen && f.distance <= kFoeReach;
        if (count < 2 && !hiding) continue;
        const glm::vec3 at = sum / float(count);
        if (flatDistance(at, pos) < minDistance) continue;
        const bool spares = std::none_of(allies.begin(), allies.end(),
                                         [&](glm::vec3 a) { return flatDistance(at, a) < 2 * blastRadius; });
        if (!spares) continue;
        if (count > bestCount) {
            bestCount = count;
            best = at;
        }
    }
    return best;
}

}  // namespace cf::bot
