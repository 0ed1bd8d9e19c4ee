#pragma once
// A navigation graph over a rectangle of ground: a grid of cells, each open or blocked by the scenery
// standing on it, and the shortest way between two points through open cells. NPCs walk it when a wall
// stands between them and where they are going (AI::moveTowards); the playtest bot can use it too.
//
// The grid is built from the physics world on the first query after the graph is enabled: a cell is
// blocked when a solid collider that no rigid body carries (scenery, not characters) reaches into a sphere
// of `clearance` at knee and chest height over its centre. Scenery that appears later (a level's cover,
// ruins after a blast) is seen after `Rebuild`.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"

class NavGraph : public cf::Behaviour {
  public:
    CF_COMPONENT(NavGraph);

    glm::vec2 size{100.0f, 100.0f};  // extent in x and z, centred on the entity
    float cellSize = 2.0f;
    float clearance = 0.5f;  // how far an NPC's body reaches to the side

    void describe(cf::Describer& d) override;
    void onEnable() override;
    void onDisable() override;

    // The enabled graph whose rectangle holds the point, or null.
    static NavGraph* containing(glm::vec3 p);

    // Points to walk through from `from` to `to` around the scenery, ending with `to`. Just `to` when the
    // straight way is open; empty when no way is known (either end blocked in, or outside the grid).
    std::vector<glm::vec3> findPath(glm::vec3 from, glm::vec3 to);
    // True when no blocked cell lies on the straight line between the two points.
    bool lineOpen(glm::vec3 from, glm::vec3 to);
    bool blockedAt(glm::vec3 p);
    // True when a body stands clear of scenery exactly at `p`: a cell is blocked when scenery reaches its
    // centre, so a point near a wall can lie in a blocked cell and still be a place to stand.
    bool bodyFitsAt(glm::vec3 p);
    // Where a walk from `from` to `to` can end: `to` when its cell is open, else the centre of the last
    // open cell on the straight line before the blocked cells round `to` (`from` when there is none).
    glm::vec3 lastOpenBefore(glm::vec3 from, glm::vec3 to);
    void Rebuild();

    int columns() const { return nx_; }
    int rows() const { return nz_; }

  private:
    void build();
    bool cellOf(glm::vec3 p, int& x, int& z) const;
    glm::vec3 centreOf(int x, int z) const;
    bool blocked(int x, int z) const { return blocked_[size_t(z) * size_t(nx_) + size_t(x)] != 0; }
    // The nearest open cell to (x, z) within a few cells: a goal just inside a wall is reached beside it.
    bool nearestOpen(int& x, int& z) const;

    bool built_ = false;
    int nx_ = 0;
    int nz_ = 0;
    glm::vec3 origin_{0.0f};  // the corner of cell (0, 0)
    std::vector<uint8_t> blocked_;
};
