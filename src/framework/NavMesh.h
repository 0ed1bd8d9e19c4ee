#pragma once
// The level's navigation mesh (Recast and Detour): NPCs, their crowd and the playtest bot find their way
// on it. docs/navigation.md tells how it is built and kept up to date.
//
// One mesh stands on each environment set (its "Navigation" entity) and covers the rectangle `size` round
// its entity. It is built from the scenery the first time it is asked after it is enabled (a level's load),
// tile by tile into Detour's tile cache: a solid collider that no rigid body carries (scenery, not
// characters, not triggers) is rasterised into the tiles under it. What changes later rebuilds only its own
// tiles: scenery that appears or goes (a blast's ruins, a wall taken away, a door) is rasterised again into
// the tiles under its old and new place; a prop that moves (a crate on a rigid body, a static piece moved by
// a script) is an obstacle of the tile cache that follows it.
//
// The settings (agent radius and height, climb, slope, cell sizes) are the content's, per environment set.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"

class NavMesh : public cf::Behaviour {
  public:
    CF_COMPONENT(NavMesh);

    glm::vec2 size{100.0f, 100.0f};  // extent in x and z, centred on the entity
    float cellSize = 0.3f;           // voxel width: the mesh follows scenery to about this
    float cellHeight = 0.2f;
    float agentRadius = 0.45f;  // how far a body keeps from scenery
    float agentHeight = 1.8f;   // the headroom a place needs
    float maxClimb = 0.4f;      // a step up walked over
    float maxSlope = 45.0f;     // degrees
    int tileCells = 48;         // a tile's side in cells

    NavMesh();
    ~NavMesh() override;
    void describe(cf::Describer& d) override;
    void onEnable() override;
    void onDisable() override;
    void lateUpdate() override;

    // The enabled mesh whose rectangle holds the point, or null.
    static NavMesh* containing(glm::vec3 p);
    // Every enabled mesh (a debug view draws them).
    static std::vector<NavMesh*> enabledMeshes();

    // Builds the mesh when it is not, and catches up with the scenery that changed since (every query
    // below does this first).
    void refresh();
    void Rebuild();  // the whole mesh again, at the next question
    // The scenery below these entities counts as if they were shown (their own inactive parts stay out):
    // the content check builds a level's mesh without starting the level. Takes effect at a rebuild.
    void showAlso(std::vector<cf::EntityRef> roots);

    // ---- queries (points are feet: y is the ground's height)

    // The nearest point of the mesh within `reach` metres to the side (and a body's height up or down).
    std::optional<glm::vec3> nearest(glm::vec3 p, float reach = 1.5f);
    // Whether a body can stand at `p`: the mesh lies within `tolerance` of it.
    bool onMesh(glm::vec3 p, float tolerance = 0.3f);
    // The corners of the shortest way from `from` to `to` along the mesh, ending at `to` (or at the point
    // of the mesh nearest it). Empty when either end is off the mesh or no way joins them; `complete` tells
    // whether the way reaches `to` itself rather than only as near as the mesh goes.
    std::vector<glm::vec3> findPath(glm::vec3 from, glm::vec3 to, bool* complete = nullptr);
    // A way joins the two points (each within `reach` of the mesh).
    bool reachable(glm::vec3 from, glm::vec3 to, float reach = 1.5f);
    // The straight walk from `from` to `to` stays on the mesh.
    bool lineOpen(glm::vec3 from, glm::vec3 to);

    // ---- the crowd: NPCs walking together, each keeping clear of the others and of the scenery

    // An agent for the entity at its place; -1 when it stands off the mesh or the crowd is full.
    int join(cf::Entity& who, float radius);
    void leave(int agent);
    // Walk towards `goal` at up to `speed`; the way is planned again when the goal has moved.
    void moveTo(int agent, glm::vec3 goal, float speed);
    void halt(int agent);
    glm::vec3 agentVelocity(int agent) const;
    // Where the agent's walk is bound for, as the crowd has it (the goal snapped to the mesh).
    std::optional<glm::vec3> agentTarget(int agent) const;
    int agentCount() const;
    // Changes when the crowd is made anew (a rebuild, the mesh switched off): its agents are gone.
    uint64_t crowdGeneration() const;

    // ---- figures and the debug view

    struct Figures {
        double buildMs = 0;  // the last whole build
        int tiles = 0;       // navigation tiles built
        int polygons = 0;
        long tileRebuilds = 0;  // tiles rasterised again since the build
        int obstacles = 0;      // moving props held as obstacles
        uint64_t changes = 0;   // bumped each time the mesh changes (paths planned before may be stale)
    };
    Figures figures() const;
    struct Line {
        glm::vec3 a, b;
        uint32_t rgba;
    };
    // The mesh's polygon edges, each agent's way ahead and its velocity, as lines in the world.
    void debugLines(std::vector<Line>& out) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
