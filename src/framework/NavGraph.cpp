#include "framework/NavGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "platform/describe.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(NavGraph);

namespace {

constexpr int kMaxCells = 250000;  // a 1 km square at 2 m: no level needs more, and a typo cannot eat memory
constexpr int kGoalSearch = 3;     // cells around a blocked end searched for an open one
constexpr float kKneeHeight = 0.7f;  // the sphere clears the ground it stands on
constexpr float kChestHeight = 1.3f;

// The enabled graphs, newest last; a graph leaves the list when it is disabled or destroyed.
std::vector<cf::Ref<NavGraph>>& graphs() {
    // Created on first use, so the list exists whenever the first graph enables itself.
    static std::vector<cf::Ref<NavGraph>> list;
    return list;
}

// Triggers do not stop a body, and whatever a rigid body carries may move, so neither is baked
// into the grid.
bool scenery(const cf::Collider& c) {
    return !c.isTrigger && c.attachedRigidBody() == nullptr;
}

// A body of the given reach standing at `at` overlaps scenery at knee or chest height.
bool bodyMeetsScenery(cf::PhysicsWorld& world, glm::vec3 at, float reach) {
    for (float height : {kKneeHeight, kChestHeight}) {
        if (world.anyInSphere(at + glm::vec3(0, height, 0), reach, scenery)) return true;
    }
    return false;
}

}  // namespace

void NavGraph::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("size", size);
    d("cellSize", cellSize);
    d("clearance", clearance);
    d.op("Rebuild", &NavGraph::Rebuild);
}

void NavGraph::onEnable() {
    graphs().emplace_back(this);
    built_ = false;
}

void NavGraph::onDisable() {
    auto& list = graphs();
    // Also sweeps out references whose graph is already gone.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const cf::Ref<NavGraph>& r) { return !r.get() || r.get() == this; }),
               list.end());
}

NavGraph* NavGraph::containing(glm::vec3 p) {
    auto& list = graphs();
    // Searched from the back, so where graphs overlap the one enabled last wins.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        NavGraph* g = it->get();
        if (!g || !g->enabled() || !g->entity().activeInHierarchy()) continue;
        const glm::vec3 c = g->entity().position();
        if (std::abs(p.x - c.x) <= g->size.x / 2 && std::abs(p.z - c.z) <= g->size.y / 2) return g;
    }
    return nullptr;
}

// Cheap to call repeatedly: the scan waits for the next query, and columns() and rows() keep their
// old values until then.
void NavGraph::Rebuild() {
    built_ = false;
}

void NavGraph::build() {
    built_ = true;
    const float cell = std::max(0.25f, std::isfinite(cellSize) ? cellSize : 2.0f);
    const float w = std::isfinite(size.x) ? std::max(cell, size.x) : cell;
    const float h = std::isfinite(size.y) ? std::max(cell, size.y) : cell;
    nx_ = std::max(1, int(std::ceil(w / cell)));
    nz_ = std::max(1, int(std::ceil(h / cell)));
    if (int64_t(nx_) * nz_ > kMaxCells) {
        cf::logf("{}: NavGraph of {} x {} cells is too large; it is left open", entity().path(), nx_, nz_);
        nx_ = nz_ = 0;
        blocked_.clear();
        return;
    }
    cellSize = cell;
    const glm::vec3 c = entity().position();
    origin_ = glm::vec3(c.x - nx_ * cell / 2, c.y, c.z - nz_ * cell / 2);
    blocked_.assign(size_t(nx_) * size_t(nz_), 0);
    cf::PhysicsWorld* world = cf::physicsWorld();
    if (!world) return;
    const float r = std::max(0.05f, std::isfinite(clearance) ? clearance : 0.5f);
    // Scenery blocks the cells whose knee or chest sphere it reaches (as bodyMeetsScenery asks of one
    // cell): each piece near the graph is tested against the cells its box can reach, not every cell
    // against the whole world.
    const float span = (kChestHeight - kKneeHeight) / 2;
    const glm::vec3 middle(c.x, origin_.y + kKneeHeight + span, c.z);
    const float reach =
        std::sqrt(nx_ * cell * nx_ * cell / 4 + nz_ * cell * nz_ * cell / 4 + span * span) + r;
    for (cf::Collider* piece : world->overlapSphere(middle, reach)) {
        if (!scenery(*piece)) continue;
        const auto box = world->bounds(*piece);
        if (!box) continue;
        const glm::vec3 lo = box->first - glm::vec3(r), hi = box->second + glm::vec3(r);
        if (hi.y < origin_.y + kKneeHeight || lo.y > origin_.y + kChestHeight) continue;
        // Cells whose centre lies within the box grown by the reach.
        const int x0 = std::max(0, int(std::floor((lo.x - origin_.x) / cell - 0.5f)));
        const int x1 = std::min(nx_ - 1, int(std::ceil((hi.x - origin_.x) / cell - 0.5f)));
        const int z0 = std::max(0, int(std::floor((lo.z - origin_.z) / cell - 0.5f)));
        const int z1 = std::min(nz_ - 1, int(std::ceil((hi.z - origin_.z) / cell - 0.5f)));
        for (int z = z0; z <= z1; ++z) {
            for (int x = x0; x <= x1; ++x) {
                uint8_t& b = blocked_[size_t(z) * size_t(nx_) + size_t(x)];
                if (b) continue;
                for (float height : {kKneeHeight, kChestHeight}) {
                    const glm::vec3 p = centreOf(x, z) + glm::vec3(0, height, 0);
                    if (glm::length(piece->closestPoint(p) - p) <= r) b = 1;
                }
            }
        }
    }
}

bool NavGraph::cellOf(glm::vec3 p, int& x, int& z) const {
    if (nx_ == 0) return false;
    // Floor, not truncation: half a unit left of the origin at cell size 2 is -0.25, which must
    // become column -1 and not 0.
    x = int(std::floor((p.x - origin_.x) / cellSize));
    z = int(std::floor((p.z - origin_.z) / cellSize));
    return x >= 0 && z >= 0 && x < nx_ && z < nz_;
}

glm::vec3 NavGraph::centreOf(int x, int z) const {
    return {origin_.x + (float(x) + 0.5f) * cellSize, origin_.y, origin_.z + (float(z) + 0.5f) * cellSize};
}

bool NavGraph::blockedAt(glm::vec3 p) {
    if (!built_) build();
    int x = 0, z = 0;
    return cellOf(p, x, z) && blocked(x, z);
}

bool NavGraph::bodyFitsAt(glm::vec3 p) {
    // The physics test runs only for a blocked cell; if there is no world to ask then, the answer
    // is no.
    if (!blockedAt(p)) return true;
    cf::PhysicsWorld* world = cf::physicsWorld();
    const float r = std::max(0.05f, std::isfinite(clearance) ? clearance : 0.5f);
    return world && !bodyMeetsScenery(*world, p, r);
}

glm::vec3 NavGraph::lastOpenBefore(glm::vec3 from, glm::vec3 to) {
    if (!blockedAt(to)) return to;
    const glm::vec2 a(to.x, to.z), b(from.x, from.z);
    // Walks backwards from the target at no more than a third of a cell per step: 5 units at cell
    // size 2 take 8 steps.
    const int steps = std::max(1, int(std::ceil(glm::length(b - a) / (cellSize / 3))));
    for (int i = 1; i <= steps; ++i) {
        const glm::vec2 p = a + (b - a) * (float(i) / float(steps));
        int x = 0, z = 0;
        if (!cellOf(glm::vec3(p.x, 0, p.y), x, z) || blocked(x, z)) continue;
        const glm::vec3 c = centreOf(x, z);
        return {c.x, to.y, c.z};
    }
    return from;
}

// Both indices must already lie in the grid, since blocked() does not check them. They change only
// when an open cell is found.
bool NavGraph::nearestOpen(int& x, int& z) const {
    if (!blocked(x, z)) return true;
    for (int ring = 1; ring <= kGoalSearch; ++ring) {
        for (int dz = -ring; dz <= ring; ++dz) {
            for (int dx = -ring; dx <= ring; ++dx) {
                // Visits just the rim of each square ring, as the inside was covered by the
                // smaller rings.
                if (std::max(std::abs(dx), std::abs(dz)) != ring) continue;
                const int cx = x + dx, cz = z + dz;
                if (cx < 0 || cz < 0 || cx >= nx_ || cz >= nz_ || blocked(cx, cz)) continue;
                x = cx;
                z = cz;
                return true;
            }
        }
    }
    return false;
}

bool NavGraph::lineOpen(glm::vec3 from, glm::vec3 to) {
    if (!built_) build();
    if (nx_ == 0) return true;
    // Samples at a third of a cell: a wall one cell thick is never stepped over.
    const glm::vec2 a(from.x, from.z), b(to.x, to.z);
    const float len = glm::length(b - a);
    const int steps = std::max(1, int(std::ceil(len / (cellSize / 3))));
    int sx = 0, sz = 0, ex = 0, ez = 0;
    const bool haveStart = cellOf(from, sx, sz);
    const bool haveEnd = cellOf(to, ex, ez);
    for (int i = 0; i <= steps; ++i) {
        const glm::vec2 p = a + (b - a) * (float(i) / float(steps));
        int x = 0, z = 0;
        if (!cellOf(glm::vec3(p.x, 0, p.y), x, z)) continue;
        // The ends' own cells do not count: an NPC pressed against cover still sees its way out.
        if ((haveStart && x == sx && z == sz) || (haveEnd && x == ex && z == ez)) continue;
        if (blocked(x, z)) return false;
    }
    return true;
}

std::vector<glm::vec3> NavGraph::findPath(glm::vec3 from, glm::vec3 to) {
    if (!built_) build();
    // Also settles the grid that was left open for its size, so the search below has at least one
    // cell.
    if (lineOpen(from, to)) return {to};
    int sx = 0, sz = 0, gx = 0, gz = 0;
    if (!cellOf(from, sx, sz) || !cellOf(to, gx, gz)) return {};
    if (!nearestOpen(sx, sz) || !nearestOpen(gx, gz)) return {};

    // A* over the eight neighbours; a diagonal step may not cut the corner of a blocked cell.
    const size_t n = size_t(nx_) * size_t(nz_);
    const auto index = [this](int x, int z) { return size_t(z) * size_t(nx_) + size_t(x); };
    std::vector<float> cost(n, std::numeric_limits<float>::infinity());
    std::vector<int32_t> came(n, -1);
    using Item = std::pair<float, int32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    const auto heuristic = [&](int x, int z) {
        const float dx = float(std::abs(x - gx)), dz = float(std::abs(z - gz));
        // Octile distance: 5 across and 2 along is 7 - 0.586 * 2 = 5.83, or three straight and two
        // diagonal steps. It never exceeds the true cost, so the goal's first removal from the
        // queue gives the shortest way.
        return (dx + dz) + (1.41421356f - 2.0f) * std::min(dx, dz);
    };
    cost[index(sx, sz)] = 0;
    open.push({heuristic(sx, sz), int32_t(index(sx, sz))});
    const size_t goal = index(gx, gz);
    bool found = false;
    while (!open.empty()) {
        const auto [f, at] = open.top();
        open.pop();
        if (size_t(at) == goal) {
            found = true;
            break;
        }
        const int x = at % nx_, z = at / nx_;
        // A cell is queued again when a cheaper way to it turns up; the older entry is skipped
        // here. The small margin absorbs float rounding.
        if (f - heuristic(x, z) > cost[size_t(at)] + 1e-4f) continue;  // a stale entry
        for (int dz = -1; dz <= 1; ++dz) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dz == 0) continue;
                const int cx = x + dx, cz = z + dz;
                if (cx < 0 || cz < 0 || cx >= nx_ || cz >= nz_ || blocked(cx, cz)) continue;
                if (dx != 0 && dz != 0 && (blocked(x + dx, z) || blocked(x, z + dz))) continue;
                const float step = (dx != 0 && dz != 0) ? 1.41421356f : 1.0f;
                const size_t next = index(cx, cz);
                const float c = cost[size_t(at)] + step;
                if (c < cost[next]) {
                    cost[next] = c;
                    came[next] = at;
                    open.push({c + heuristic(cx, cz), int32_t(next)});
                }
            }
        }
    }
    if (!found) return {};
    std::vector<glm::vec3> cells;
    // The start cell keeps -1 as its predecessor, which ends this walk back from the goal.
    for (int32_t at = int32_t(goal); at >= 0; at = came[size_t(at)])
        cells.push_back(centreOf(at % nx_, at / nx_));
    std::reverse(cells.begin(), cells.end());
    // Drop the corners a straight walk can cut: from each kept point, the farthest one still in sight.
    std::vector<glm::vec3> path;
    glm::vec3 at = from;
    size_t i = 0;
    while (i < cells.size()) {
        size_t far = i;
        // Tries the farthest cell first. If none beyond i is in sight, far stays i, so each pass
        // keeps a point and moves on.
        for (size_t j = cells.size(); j-- > i + 1;) {
            if (lineOpen(at, cells[j])) {
                far = j;
                break;
            }
        }
        at = cells[far];
        at.y = to.y;
        path.push_back(at);
        i = far + 1;
    }
    // A goal walled in itself is reached as near as its nearest open cell.
    if (lineOpen(at, to)) path.push_back(to);
    return path;
}
