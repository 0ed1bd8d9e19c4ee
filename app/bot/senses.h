#pragma once
// What the bot perceives and how it finds its way: view angles and bounded turns, line of sight, and the
// level's navigation mesh. Used by the bot alone; no game code.
#include <glm/glm.hpp>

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

// ---- navigation
// ------------------------------------------------------------------------------------------------

// The level's navigation mesh as the bot asks it (framework/NavMesh.h, the one the NPCs walk): where a body
// can stand and the way between two places. No mesh under a place: nothing is walkable there.
class Ways {
  public:
    bool walkable(glm::vec3 p);
    // Corners from `from` to `to` (the last is `to`, or the mesh's point nearest it), or empty when no way
    // joins them on the mesh. `to` is taken at the height of `from`.
    std::vector<glm::vec3> path(glm::vec3 from, glm::vec3 to);
};

}  // namespace cf::bot
