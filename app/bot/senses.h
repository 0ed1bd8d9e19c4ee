#pragma once
// What the bot perceives and how it finds its way: view angles and bounded turns, line of sight, and a
// walkable grid tested against the scenery. Used by the bot alone; no game code.
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace cf {
class Entity;
class PhysicsWorld;
}  // namespace cf

namespace cf::bot {

// ---- aiming
// --------------------------------------------------------------------------------------------------

struct Look {
    float yaw = 0;    // degrees about +y, 0 looking along +z
    float pitch = 0;  // degrees, positive looking down (as the camera's Euler x)
};
float wrapDegrees(float d);  // to (-180, 180]
Look lookToward(glm::vec3 eye, glm::vec3 target);
// The turn of one frame toward `desired`, each angle bounded by maxStep degrees.
Look boundedTurn(Look current, Look desired, float maxStep);

// Whether a player at `eye` sees `target`'s point `aim`: the first thing a ray meets is a part of the
// target (the viewer's own body, `self`, is looked past). Within 3 m a ray that meets nothing counts as
// seeing him: it started inside his body.
bool inSight(PhysicsWorld& world, glm::vec3 eye, glm::vec3 aim, const Entity& target, const Entity* self);

// One whom the bot might aim at: `aim` is the point looked for, `rank` how near he counts.
struct Candidate {
    const Entity* who = nullptr;
    glm::vec3 aim{0};
    float hp = 0;
    float rank = 0;
};
// The candidate of least rank in sight (the first in the given order among equals), or null. They are
// tried nearest first and the search stops at the first one seen: no ray is cast past him. Reorders
// `candidates`.
const Candidate* nearestInSight(PhysicsWorld& world, glm::vec3 eye, std::vector<Candidate>& candidates,
                                const Entity* self);

// ---- navigation
// ------------------------------------------------------------------------------------------------

// A walkable grid over the level at one floor height, each cell tested once, when a search first reaches
// it, by a sphere overlap at body height against the scenery (characters and trigger volumes don't block).
class NavGrid {
  public:
    NavGrid(PhysicsWorld& world, glm::vec3 centre, float halfSize, float cell = 1.0f);
    bool walkable(glm::vec3 p);
    // Cell centres from `from` to `to` (the last is `to`'s cell), or empty when no way is found within
    // the grid. Diagonal steps never cut a blocked corner.
    std::vector<glm::vec3> path(glm::vec3 from, glm::vec3 to);
    size_t cellsTested() const { return tested_; }

  private:
    int index(int x, int z) const { return z * n_ + x; }
    bool cellOf(glm::vec3 p, int& x, int& z) const;
    glm::vec3 centreOf(int x, int z) const;
    bool open(int x, int z);
    int nearestOpen(int x, int z);

    PhysicsWorld& world_;
    // The search's buffers, kept between searches: a cell's cost and way in count only when its stamp is
    // the search's own, so a search clears nothing.
    std::vector<float> cost_;
    std::vector<int> cameFrom_;
    std::vector<uint32_t> stamp_;
    uint32_t search_ = 0;
    std::vector<std::pair<float, int>> heap_;
    glm::vec3 origin_;  // corner of cell (0, 0), at floor height
    float cell_;
    int n_;
    std::vector<int8_t> state_;  // -1 untested, 0 blocked, 1 open
    size_t tested_ = 0;
};

}  // namespace cf::bot
