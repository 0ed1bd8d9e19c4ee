/*
 * Turns the colliders around an entity into a tiled walking mesh with Recast and Detour, answers
 * path questions on it and steers a crowd over it. A collider becomes a piece: still ones are
 * rasterised into the tiles they reach, while those on a body or that keep moving are cut out as
 * box obstacles. Enabling builds nothing; refresh(), called by the queries, join() and
 * lateUpdate(), builds when there is no mesh and otherwise compares the pieces with the scene once
 * a frame. Dropping the mesh also drops the crowd, so agent indices hold for one
 * crowdGeneration(). A change of the mesh bumps a counter that makes agents ask for their way
 * again.
 */
#include "framework/NavMesh.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "framework/AI.h"
#include "framework/CharacterDamage.h"
#include "framework/FPSPlayer.h"
#include "platform/debug_lines.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(NavMesh);

namespace {

constexpr int kMaxLayersPerTile = 4;  // floors over one another in a tile (a roof over the ground)
constexpr int kMaxAgents = 256;
// A prop that finds no free obstacle is left with obstacle 0; catchUp() tries again when its pose
// next changes.
constexpr int kMaxObstacles = 512;
// A way through more polygons than this is cut off at its far end, and findPath() then treats it
// as one that stops short of the goal.
constexpr int kMaxPathPolys = 1024;
constexpr int kMaxCorners = 256;
// WalkProcess sets this flag on the polygons, and the query filter and the crowd's filter include
// it. The three must agree, or no polygon passes.
constexpr unsigned short kWalkFlag = 1;
constexpr float kBelow = 2.0f;  // the mesh's height range round its entity: what lies higher is roof
constexpr float kAbove = 6.0f;
constexpr float kObstacleMove = 0.5f;  // a moving prop's obstacle follows it when it is this far off
// The crowd plans and steers 30 times a second; between its steps each body goes on at its velocity.
constexpr double kCrowdStep = 1.0 / 30.0;
// Measured in plan from the goal last asked for, so small shifts add up until they pass it.
constexpr float kRetarget = 0.5f;  // an agent's goal that moved this far is planned again
// Within this of its goal an agent stops steering round the mesh's edges: Detour's avoidance keeps a body
// off the edge by its radius, where the mesh has kept it off the scenery already, so a goal close to a wall
// would never be reached.
constexpr float kNearGoal = 1.5f;
constexpr unsigned char kWalkFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE |
                                     DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
// Standing: kept apart from the others, no steering to plan.
constexpr unsigned char kStandFlags = DT_CROWD_SEPARATION;
// Allowed difference for each matrix element and for the collider's centre. The pose compared
// against is kept while the two count as equal, so a slow drift adds up and is noticed in the end.
constexpr float kPoseTolerance = 1e-3f;
// How far above or below a point the mesh is looked for: a step, not a crate top or a roof.
constexpr float kReachUpDown = 1.0f;

// The enabled meshes in the order they were enabled; containing() reads the list from its end.
// Being a local static, it exists by the time the first mesh is enabled.
std::vector<cf::Ref<NavMesh>>& meshes() {
    static std::vector<cf::Ref<NavMesh>> list;
    return list;
}

// Looks at the entity itself and then up through its parents, so a collider on a limb counts as
// its character's.
bool isCharacter(const cf::Entity* e) {
    for (; e; e = e->parent()) {
        if (e->get<AI>() || e->get<CharacterDamage>() || e->get<FPSPlayer>()) return true;
    }
    return false;
}

// NaN and the infinities give the fallback as it is, unclamped; a finite value is clamped. With
// the range 0.05 to 2 and the fallback 0.3, a value of 5 gives 2 and NaN gives 0.3.
float finiteOr(float v, float fallback, float lo, float hi) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// A tile's layers are kept as they are built: they are small, and a copy is quicker than a compressor.
struct PlainCompressor final : dtTileCacheCompressor {
    // The output is as long as the input, so a buffer of this size always passes the check in
    // compress().
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxSize, int* compressedSize) override {
        if (bufferSize > maxSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(compressed, buffer, size_t(bufferSize));
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                        const int maxBufferSize, int* bufferSize) override {
        if (compressedSize > maxBufferSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(buffer, compressed, size_t(compressedSize));
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

// Every walkable polygon may be walked.
struct WalkProcess final : dtTileCacheMeshProcess {
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas,
                 unsigned short* polyFlags) override {
        for (int i = 0; i < params->polyCount; ++i) {
            polyAreas[i] = 0;
            polyFlags[i] = kWalkFlag;
        }
    }
};

// A piece's triangles and box in the world, and the pose they were made for.
struct Shape {
    // Three floats for each point, and below three point indices for each triangle.
    std::vector<float> verts;
    std::vector<int> tris;
    glm::vec3 lo{0.0f}, hi{0.0f};
    // A box turned about y alone: its footprint in its own axes, for filling it solid cell by cell.
    bool upright = false;
    // Two-dimensional in x and z: the second component of these vectors is world z. half.x runs
    // along axisX and half.y along axisZ, with the entity's scale already in them.
    glm::vec2 centre{0.0f}, axisX{1, 0}, axisZ{0, 1}, half{0.0f};
};

// Triangles facing out of the shape's centre, as Recast reads their slope.
void addTri(Shape& s, int a, int b, int c, glm::vec3 centre) {
    auto v = [&](int i) {
        return glm::vec3(s.verts[size_t(i) * 3], s.verts[size_t(i) * 3 + 1], s.verts[size_t(i) * 3 + 2]);
    };
    const glm::vec3 n = glm::cross(v(b) - v(a), v(c) - v(a));
    const glm::vec3 mid = (v(a) + v(b) + v(c)) / 3.0f;
    // The cross product must point away from the centre, which holds as a test because the shapes
    // are convex. With the centre at the origin, a = (0,1,0), b = (1,1,0) and c = (0,1,1) give the
    // normal (0,-1,0); its dot product with the middle is negative, so b and c change places and
    // the triangle faces up.
    if (glm::dot(n, mid - centre) < 0) std::swap(b, c);
    s.tris.insert(s.tris.end(), {a, b, c});
}

int addVert(Shape& s, glm::vec3 p) {
    s.verts.insert(s.verts.end(), {p.x, p.y, p.z});
    return int(s.verts.size() / 3) - 1;
}

// The collider's shape as triangles in the world: a box as its twelve, a sphere and a capsule as a few
// rings round their axis.
Shape shapeOf(const cf::Collider& c) {
    Shape s;
    const glm::mat4 m = c.entity().localToWorld();
    // Used for the round shapes alone; a box takes its scale from the matrix. A mirrored axis
    // counts with its positive size.
    const glm::vec3 scale = glm::abs(c.entity().lossyScale());
    const cf::Collider::ShapeDesc d = c.shapeDesc();
    const glm::vec3 centre = glm::vec3(m * glm::vec4(glm::vec3(c.center), 1.0f));
    if (d.kind == cf::Collider::ShapeKind::Box) {
        // A box with no thickness still gets a little, so its opposite faces stay apart and
        // addTri() can tell which way is out.
        const glm::vec3 h = glm::max(glm::abs(d.halfExtents), glm::vec3(1e-3f));
        // The bits of the index choose the side: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5
        // is +x, -y, +z. The face table below relies on this numbering.
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 corner(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
            addVert(s, glm::vec3(m * glm::vec4(glm::vec3(c.center) + corner, 1.0f)));
        }
        // Four corners going round each face, in the order -z, +z, -y, +y, -x, +x. Their turning
        // direction doesn't matter, as addTri() makes each triangle face outwards.
        static const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                        {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        for (const auto& f : faces) {
            addTri(s, f[0], f[1], f[2], centre);
            addTri(s, f[0], f[2], f[3], centre);
        }
        // The own y axis may lean about 2.5 degrees from the vertical, and a box standing on its
        // head passes too. An axis scaled to nothing can't be normalised, so such a box keeps to
        // the way by triangles.
        const glm::vec3 up = glm::vec3(m[1]), ax = glm::vec3(m[0]), az = glm::vec3(m[2]);
        if (glm::length(up) > 1e-6f && std::abs(glm::normalize(up).y) > 0.999f && glm::length(ax) > 1e-6f &&
            glm::length(az) > 1e-6f) {
            s.upright = true;
            s.centre = glm::vec2(centre.x, centre.z);
            s.axisX = glm::normalize(glm::vec2(ax.x, ax.z));
            s.axisZ = glm::normalize(glm::vec2(az.x, az.z));
            // The length of a matrix column is the scale along that axis: a half extent of 0.5
            // under a scale of 4 gives 2.
            s.half = glm::vec2(h.x * glm::length(ax), h.z * glm::length(az));
        }
    } else {
        // Sphere: a capsule with no straight part. The axis and its radius in the world.
        const int axis = d.kind == cf::Collider::ShapeKind::Capsule ? std::clamp(d.axis, 0, 2) : 1;
        // A sphere grows with the largest of the three scales, a capsule with the larger of the
        // two across its axis. Under the scale (1, 3, 2) a sphere takes 3 and a capsule along y
        // takes 2.
        float across = 0;
        for (int k = 0; k < 3; ++k) {
            if (k != axis || d.kind == cf::Collider::ShapeKind::Sphere) across = std::max(across, scale[k]);
        }
        const float r = std::max(1e-3f, std::abs(d.radius) * across);
        // Half the straight part between the caps. Height 2 and radius 0.5 leave 2 / 2 - 0.5 =
        // 0.5; a capsule no higher than it is wide gets 0 and becomes a sphere.
        const float half = d.kind == cf::Collider::ShapeKind::Capsule
                               ? std::max(0.0f, std::abs(d.height) * scale[axis] / 2 - r)
                               : 0.0f;
        glm::vec3 dir = glm::vec3(m[axis]);
        dir = glm::length(dir) > 1e-6f ? glm::normalize(dir) : glm::vec3(0, 1, 0);
        // The helper axis must not lie along dir: their cross product would be zero and
        // normalising it would give NaN.
        glm::vec3 u = std::abs(dir.y) < 0.9f ? glm::cross(dir, glm::vec3(0, 1, 0))
                                             : glm::cross(dir, glm::vec3(1, 0, 0));
        u = glm::normalize(u);
        const glm::vec3 w = glm::cross(dir, u);
        constexpr int kSides = 8;
        // Rings: the cap's pole, two rings on each cap and the poles again.
        const float rings[][2] = {{-1, 0}, {-0.707f, 0.707f}, {0, 1}, {0, 1}, {0.707f, 0.707f}, {1, 0}};
        std::vector<int> first;
        for (int k = 0; k < 6; ++k) {
            // The first three rings belong to the lower cap and the rest to the upper one. With r
            // = 0.5 and half = 0.5 the rings 0, 2, 3 and 5 lie at -1, -0.5, 0.5 and 1.
            const float along = rings[k][0] * r + (k < 3 ? -half : half);
            const float rad = rings[k][1] * r;
            // The poles get eight points in one place too, so the loop below can join any two
            // rings by the same indices.
            first.push_back(int(s.verts.size() / 3));
            for (int j = 0; j < kSides; ++j) {
                const float a = float(j) * 6.2831853f / kSides;
                addVert(s, centre + dir * along + (u * std::cos(a) + w * std::sin(a)) * rad);
            }
        }
        for (int k = 0; k + 1 < 6; ++k) {
            for (int j = 0; j < kSides; ++j) {
                // The remainder joins the last side to the first, closing the ring.
                const int a = first[size_t(k)] + j, b = first[size_t(k)] + (j + 1) % kSides;
                const int c2 = first[size_t(k) + 1] + j, d2 = first[size_t(k) + 1] + (j + 1) % kSides;
                addTri(s, a, b, d2, centre);
                addTri(s, a, d2, c2, centre);
            }
        }
    }
    // The box is taken from the finished vertices, so it fits a turned or scaled shape as well.
    // Starting from the extremes lets the first vertex set both ends.
    s.lo = glm::vec3(std::numeric_limits<float>::max());
    s.hi = glm::vec3(std::numeric_limits<float>::lowest());
    for (size_t i = 0; i < s.verts.size(); i += 3) {
        const glm::vec3 p(s.verts[i], s.verts[i + 1], s.verts[i + 2]);
        s.lo = glm::min(s.lo, p);
        s.hi = glm::max(s.hi, p);
    }
    return s;
}

// What a collider's place and shape were when its piece was made: a change of any of them is a change of
// the scenery.
struct Pose {
    glm::mat4 world{1.0f};
    glm::vec3 center{0.0f};
    cf::Collider::ShapeDesc desc;
    bool operator==(const Pose& o) const {
        // Turning, scaling and moving all show in the matrix, so one loop covers them. The shape's
        // own sizes below must match exactly.
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                if (std::abs(world[c][r] - o.world[c][r]) > kPoseTolerance) return false;
            }
        }
        return glm::length(center - o.center) <= kPoseTolerance && desc.kind == o.desc.kind &&
               desc.halfExtents == o.desc.halfExtents && desc.radius == o.desc.radius &&
               desc.height == o.desc.height && desc.axis == o.desc.axis;
    }
};

Pose poseOf(const cf::Collider& c) {
    return Pose{c.entity().localToWorld(), c.center, c.shapeDesc()};
}

// The index fills the high half and gen the low, so handles that share an index but differ in gen
// get different keys. The index is widened first, as a 32-bit value can't be shifted by 32.
uint64_t keyOf(const cf::Collider& c) {
    return (uint64_t(c.handleId().index) << 32) | c.handleId().gen;
}

glm::vec3 v3(const float* p) {
    return {p[0], p[1], p[2]};
}

}  // namespace

// Holds all that a build makes. The four Detour objects are owned raw pointers, null before a
// build and after release() or fail(), which is why the public methods test them before use.
struct NavMesh::Impl {
    // One collider's part in the mesh. A mover is present through its obstacle, any other piece
    // through the tiles it was rasterised into.
    struct Piece {
        cf::Ref<cf::Collider> collider;
        Pose pose;
        Shape shape;
        bool mover = false;  // carried by a body, or moved since the build: an obstacle, not rasterised
        // Zero means none: not a mover, or the tile cache refused it.
        dtObstacleRef obstacle = 0;
        glm::vec3 obstacleAt{0.0f};  // the centre its obstacle was placed at
        // Pose changes seen while still rasterised; the second one makes the piece a mover for
        // good, until the next release.
        int moves = 0;
    };
    // Sits in the vector at the index Detour gave the agent, so one number serves both. An
    // inactive entry is a free slot.
    struct Agent {
        cf::EntityRef who;
        // lateUpdate() compares the body with this to see whether something else moved it. NaN in
        // x marks a body that is not to be written this frame.
        glm::vec3 written{0.0f};  // where the crowd last put the entity
        bool active = false;
        bool hasGoal = false;
        glm::vec3 goal{0.0f};
        // The value of figures.changes when the goal was last asked for; a different value now
        // means the mesh has changed since.
        uint64_t goalChanges = 0;
        float radius = 0.35f;
    };

    NavMesh& self;
    // Says that a build was tried, not that it worked: with failed set as well, nothing is built
    // again until release().
    bool built = false;
    bool failed = false;
    // The settings and rectangle the mesh was built with.
    glm::vec3 origin{0.0f};  // the corner of tile (0, 0), at the bottom of the height range
    float tileWorld = 0;
    int tilesX = 0, tilesZ = 0;
    // The settings shared by the tiles. The bounds stay unset here; rasteriseTile() fills them in
    // on a copy.
    rcConfig cfg{};
    dtTileCache* cache = nullptr;
    dtNavMesh* nav = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtCrowd* crowd = nullptr;
    dtQueryFilter filter;
    // The cache keeps pointers to the compressor, the process and the allocator, so they must live
    // at least as long as it does.
    PlainCompressor compressor;
    WalkProcess process;
    dtTileCacheAlloc alloc;
    // Without Recast's log and timers.
    rcContext ctx{false};
    std::unordered_map<uint64_t, Piece> pieces;
    // Starts at the highest value, as checkedFrame does, so the first comparison with a real
    // counter finds a difference.
    uint64_t membershipSeen = ~uint64_t(0);
    uint64_t generation = 0;  // bumped when the crowd is made anew: agents join again
    uint64_t checkedFrame = ~uint64_t(0);
    std::vector<Agent> agents;
    // Roots whose colliders count as scenery even while the roots are inactive. release() leaves
    // the list alone, so it carries over into the next build.
    std::vector<cf::EntityRef> shown;
    double sinceStep = 0;  // seconds of the crowd's time not stepped yet
    Figures figures;

    explicit Impl(NavMesh& m) : self(m) {
        filter.setIncludeFlags(kWalkFlag);
        filter.setExcludeFlags(0);
    }
    // Runs before the members are destroyed, so the cache goes while its compressor and allocator
    // still exist.
    ~Impl() { release(); }

    // Back to the state before a build, also when there is nothing to free. The agents go with the
    // crowd, and the raised generation tells their holders to join again; refresh() builds anew
    // when next called.
    void release() {
        // The crowd and the query work on the mesh, so they go before it.
        dtFreeCrowd(crowd);
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(nav);
        dtFreeTileCache(cache);
        crowd = nullptr;
        query = nullptr;
        nav = nullptr;
        cache = nullptr;
        pieces.clear();
        agents.clear();
        built = false;
        failed = false;
        membershipSeen = ~uint64_t(0);
        checkedFrame = ~uint64_t(0);
        ++figures.changes;
        ++generation;
    }

    // Half sizes of the box in which the ends of a path and an agent's goal look for the mesh:
    // wide to the sides, short in height, so that a point on the ground doesn't catch a floor 2.5
    // above it.
    glm::vec3 extents() const { return {3.0f, kReachUpDown, 3.0f}; }

    // ---- the scenery

    // A collider the mesh is built from: solid, not a character's, inside the rectangle's height range.
    bool wanted(const cf::Collider& c) const {
        if (c.isTrigger || !c.enabled() || !c.entity().activeInHierarchy()) return false;
        return !isCharacter(&c.entity());
    }

    bool overlapsArea(const Shape& s) const {
        // The far top corner. The rectangle is the whole number of tiles, a little larger than the
        // size asked for, and a shape that just touches it counts.
        const glm::vec3 hi =
            origin + glm::vec3(float(tilesX) * tileWorld, kBelow + kAbove, float(tilesZ) * tileWorld);
        return s.hi.x >= origin.x && s.lo.x <= hi.x && s.hi.z >= origin.z && s.lo.z <= hi.z &&
               s.hi.y >= origin.y && s.lo.y <= hi.y;
    }

    // A piece carried by a body that is too small or low to stand in anyone's way (a grenade) is none.
    static bool worthAnObstacle(const Shape& s, float climb) {
        // Sizes are those of the world box. With a climb of 0.4 a crate of 0.5 each way is an
        // obstacle, while a plank 0.3 high is not, however long.
        return (s.hi.x - s.lo.x > 0.4f || s.hi.z - s.lo.z > 0.4f) && s.hi.y - s.lo.y > climb;
    }

    std::vector<cf::Collider*> sceneryNow() const {
        std::vector<cf::Collider*> all, out;
        for (cf::Entity* root : cf::engine().roots()) {
            if (root->activeInHierarchy()) root->getAllInChildren(all, false);
        }
        for (cf::Collider* c : all) {
            if (wanted(*c)) out.push_back(c);
        }
        for (const cf::EntityRef& r : shown) {
            cf::Entity* root = r.get();
            // An active root was covered by the walk above; taking it again would list its
            // colliders twice.
            if (!root || root->activeInHierarchy()) continue;
            std::vector<cf::Collider*> below;
            root->getAllInChildren(below, true);
            for (cf::Collider* c : below) {
                if (c->isTrigger || !c->enabled() || isCharacter(&c->entity())) continue;
                // Would this collider be active if the root were? Its own switch and those of its
                // parents count, up to but not including the root.
                bool shownSelf = true;
                for (const cf::Entity* e = &c->entity(); e && e != root; e = e->parent())
                    shownSelf = shownSelf && e->activeSelf();
                if (shownSelf) out.push_back(c);
            }
        }
        return out;
    }

    // A piece's collider still counts: in the world, or below a root shown for the check.
    bool stillWanted(const cf::Collider& c) const {
        if (wanted(c)) return true;
        // With no roots shown, an inactive collider is dropped at once. Otherwise being below one
        // of the roots is enough to keep the piece.
        if (shown.empty() || c.isTrigger || !c.enabled()) return false;
        for (const cf::EntityRef& r : shown) {
            if (const cf::Entity* root = r.get();
                root && (&c.entity() == root || c.entity().isDescendantOf(*root)))
                return true;
        }
        return false;
    }

    // ---- tiles

    void tileBounds(int tx, int tz, float* bmin, float* bmax) const {
        // The tile's own square without the border, over the full height range, which is the same
        // for all tiles.
        bmin[0] = origin.x + float(tx) * tileWorld;
        bmin[1] = origin.y;
        bmin[2] = origin.z + float(tz) * tileWorld;
        bmax[0] = bmin[0] + tileWorld;
        bmax[1] = origin.y + kBelow + kAbove;
        bmax[2] = bmin[2] + tileWorld;
    }

    // Recast rasterises surfaces: a closed box standing on the floor would hold a room with a floor and a
    // ceiling, walkable inside. Each piece is filled solid, cell by cell from its bottom to its top, so
    // nothing stands inside scenery. An upright box is only that column, its top walkable (its faces add
    // nothing, and the big floors would cost a tile's every cell twice over); any other shape keeps its
    // triangles too, whose tops say where it is walkable.
    void fillSolid(const Shape& s, rcHeightfield& hf, const rcConfig& c, unsigned char area) {
        // The cells the shape's box covers, cut to the heightfield with its border. A shape beside
        // it gives an empty range, and the loops don't run. Mind that c.height counts cells along
        // z and has nothing to do with height.
        const int x0 = std::max(0, int(std::floor((s.lo.x - c.bmin[0]) / c.cs)));
        const int x1 = std::min(c.width - 1, int(std::floor((s.hi.x - c.bmin[0]) / c.cs)));
        const int z0 = std::max(0, int(std::floor((s.lo.z - c.bmin[2]) / c.cs)));
        const int z1 = std::min(c.height - 1, int(std::floor((s.hi.z - c.bmin[2]) / c.cs)));
        const float top = c.bmax[1] - c.bmin[1];
        for (int z = z0; z <= z1; ++z) {
            for (int x = x0; x <= x1; ++x) {
                // The cell's centre in plan: p.y is world z.
                const glm::vec2 p(c.bmin[0] + (float(x) + 0.5f) * c.cs, c.bmin[2] + (float(z) + 0.5f) * c.cs);
                float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
                if (s.upright) {
                    const glm::vec2 d = p - s.centre;
                    // Every cell the footprint reaches into, as rasterising its faces would take it.
                    const float reach = 0.7071f * c.cs;
                    // Measured along the box's own axes. With cells of 0.3 the reach is 0.21, so a
                    // box of half width 1 takes in cells whose centres lie up to 1.21 from its
                    // middle.
                    if (std::abs(glm::dot(d, s.axisX)) > s.half.x + reach ||
                        std::abs(glm::dot(d, s.axisZ)) > s.half.y + reach)
                        continue;
                    lo = s.lo.y;
                    hi = s.hi.y;
                } else {
                    // A convex shape: the lowest and highest of the triangles over the cell's centre.
                    for (size_t t = 0; t < s.tris.size(); t += 3) {
                        const float* a = &s.verts[size_t(s.tris[t]) * 3];
                        const float* b = &s.verts[size_t(s.tris[t + 1]) * 3];
                        const float* e = &s.verts[size_t(s.tris[t + 2]) * 3];
                        // Twice the triangle's area seen from above. Near zero it stands upright
                        // and has no single height over the cell, and dividing by it would blow
                        // up. The top and bottom triangles are enough for the column.
                        const float det = (b[2] - e[2]) * (a[0] - e[0]) + (e[0] - b[0]) * (a[2] - e[2]);
                        if (std::abs(det) < 1e-9f) continue;
                        // Weights of the corners a and b at the cell's centre; e gets the rest,
                        // and a negative weight means the centre lies outside. With a at (0,0), b
                        // at (1,0) and e at (0,1), the point (0.25, 0.25) gives det = 1, u = 0.5,
                        // v = 0.25 and 0.25 for e, and the height is mixed in those parts.
                        const float u = ((b[2] - e[2]) * (p.x - e[0]) + (e[0] - b[0]) * (p.y - e[2])) / det;
                        const float v = ((e[2] - a[2]) * (p.x - e[0]) + (a[0] - e[0]) * (p.y - e[2])) / det;
                        if (u < 0 || v < 0 || u + v > 1) continue;
                        const float y = u * a[1] + v * b[1] + (1 - u - v) * e[1];
                        lo = std::min(lo, y);
                        hi = std::max(hi, y);
                    }
                    // No triangle over the centre leaves lo above hi. Such a cell gets no column,
                    // though the shape's rasterised triangles may still touch it.
                    if (!(lo < hi)) continue;
                }
                // Heights from here on count from the bottom of the range. What sticks out above
                // or below is cut off, and a column wholly outside is left out.
                const float y0 = std::max(0.0f, lo - c.bmin[1]), y1 = std::min(top, hi - c.bmin[1]);
                if (!(y0 < y1)) continue;
                // Whole height steps, rounded outwards and at least one thick. With steps of 0.2 a
                // column from 0.5 to 1.1 runs from 2 to 6.
                const auto smin =
                    (unsigned short)std::clamp(int(std::floor(y0 / c.ch)), 0, RC_SPAN_MAX_HEIGHT);
                const auto smax =
                    (unsigned short)std::clamp(int(std::ceil(y1 / c.ch)), int(smin) + 1, RC_SPAN_MAX_HEIGHT);
                rcAddSpan(&ctx, hf, x, z, smin, smax, area, c.walkableClimb);
            }
        }
    }

    // Rasterises the static pieces over one tile (and its border) into the tile cache's layers for it.
    void rasteriseTile(int tx, int tz) {
        // A copy, since the bounds differ from tile to tile and cfg is shared.
        rcConfig c = cfg;
        float bmin[3], bmax[3];
        tileBounds(tx, tz, bmin, bmax);
        // The border lets the tile see its neighbours' scenery, so a wall just across the seam
        // keeps walkers off on this side too. The width and height in cfg already count these
        // cells, so bounds and grid must change together.
        bmin[0] -= float(c.borderSize) * c.cs;
        bmin[2] -= float(c.borderSize) * c.cs;
        bmax[0] += float(c.borderSize) * c.cs;
        bmax[2] += float(c.borderSize) * c.cs;
        rcVcopy(c.bmin, bmin);
        rcVcopy(c.bmax, bmax);
        rcHeightfield* solid = rcAllocHeightfield();
        rcCompactHeightfield* chf = nullptr;
        rcHeightfieldLayerSet* lset = nullptr;
        // A failure at any step clears ok and the later steps are skipped; the frees at the end
        // run either way and take null.
        bool ok = solid && rcCreateHeightfield(&ctx, *solid, c.width, c.height, c.bmin, c.bmax, c.cs, c.ch);
        std::vector<unsigned char> areas;
        for (auto& [key, p] : pieces) {
            if (!ok) break;
            // Movers come in as obstacles when the navigation tiles are built; rasterised as well,
            // they would leave a hole behind on moving away.
            if (p.mover) continue;
            const Shape& s = p.shape;
            if (s.hi.x < bmin[0] || s.lo.x > bmax[0] || s.hi.z < bmin[2] || s.lo.z > bmax[2] ||
                s.hi.y < bmin[1] || s.lo.y > bmax[1])
                continue;
            if (s.upright) {
                // A box turned about y alone: the solid column is all there is to it, its flat top walkable.
                fillSolid(s, *solid, c, RC_WALKABLE_AREA);
                continue;
            }
            // Unwalkable at first. The triangles that follow carry the slope's verdict, and Recast
            // keeps the higher area where the tops of two merging spans lie within the climb, so
            // gentle tops become walkable and steep ones don't.
            fillSolid(s, *solid, c, RC_NULL_AREA);
            const int ntris = int(s.tris.size() / 3);
            // Zero is unwalkable; the marking below changes just the triangles that are flat
            // enough.
            areas.assign(size_t(ntris), 0);
            rcMarkWalkableTriangles(&ctx, c.walkableSlopeAngle, s.verts.data(), int(s.verts.size() / 3),
                                    s.tris.data(), ntris, areas.data());
            ok = rcRasterizeTriangles(&ctx, s.verts.data(), int(s.verts.size() / 3), s.tris.data(),
                                      areas.data(), ntris, *solid, c.walkableClimb);
        }
        if (ok) {
            // No ledge filter: the levels are flat, and the tops of props that it would trim lie out of a
            // walker's reach anyway.
            rcFilterLowHangingWalkableObstacles(&ctx, c.walkableClimb, *solid);
            // Comes after the filter above, which may turn spans walkable again: those with too
            // little room over them are taken out here.
            rcFilterWalkableLowHeightSpans(&ctx, c.walkableHeight, *solid);
            chf = rcAllocCompactHeightfield();
            // Erosion draws the walkable area in by the agent's radius, so a point on the mesh is
            // a place for a body's centre and paths need no further distance from walls.
            ok = chf && rcBuildCompactHeightfield(&ctx, c.walkableHeight, c.walkableClimb, *solid, *chf) &&
                 rcErodeWalkableArea(&ctx, c.walkableRadius, *chf);
        }
        if (ok) {
            lset = rcAllocHeightfieldLayerSet();
            ok = lset && rcBuildHeightfieldLayers(&ctx, *chf, c.borderSize, c.walkableHeight, *lset);
        }
        if (ok) {
            // Floors beyond the limit are left out. The limit also sizes the cache and the sweep
            // in rebuildTile(), so the three go together.
            for (int i = 0; i < std::min(lset->nlayers, kMaxLayersPerTile); ++i) {
                const rcHeightfieldLayer& layer = lset->layers[i];
                dtTileCacheLayerHeader header{};
                header.magic = DT_TILECACHE_MAGIC;
                header.version = DT_TILECACHE_VERSION;
                header.tx = tx;
                // Detour's second tile index runs along the world's z.
                header.ty = tz;
                header.tlayer = i;
                rcVcopy(header.bmin, layer.bmin);
                rcVcopy(header.bmax, layer.bmax);
                // Fits a byte because build() keeps a tile to at most 240 cells, and the layer
                // comes without the border.
                header.width = (unsigned char)layer.width;
                header.height = (unsigned char)layer.height;
                header.minx = (unsigned char)layer.minx;
                header.maxx = (unsigned char)layer.maxx;
                header.miny = (unsigned char)layer.miny;
                header.maxy = (unsigned char)layer.maxy;
                header.hmin = (unsigned short)layer.hmin;
                header.hmax = (unsigned short)layer.hmax;
                unsigned char* data = nullptr;
                int dataSize = 0;
                if (dtStatusFailed(dtBuildTileCacheLayer(&compressor, &header, layer.heights, layer.areas,
                                                         layer.cons, &data, &dataSize)))
                    continue;
                // With this flag the cache owns the data once it has taken the tile; if it
                // refuses, the block is still ours and is freed here.
                if (dtStatusFailed(cache->addTile(data, dataSize, DT_COMPRESSEDTILE_FREE_DATA, nullptr)))
                    dtFree(data);
            }
        }
        rcFreeHeightfieldLayerSet(lset);
        rcFreeCompactHeightfield(chf);
        rcFreeHeightField(solid);
    }

    // Drops a tile's layers and navigation tiles, rasterises it again and builds it with the obstacles
    // over it.
    void rebuildTile(int tx, int tz) {
        dtCompressedTileRef old[kMaxLayersPerTile * 2];
        const int n = cache->getTilesAt(tx, tz, old, kMaxLayersPerTile * 2);
        for (int i = 0; i < n; ++i) cache->removeTile(old[i], nullptr, nullptr);
        // Building writes just the layers the cache now has. If the tile lost a floor, that
        // floor's old navigation tile would stay and agents could still walk on it.
        for (int layer = 0; layer < kMaxLayersPerTile; ++layer) {
            if (const dtTileRef ref = nav->getTileRefAt(tx, tz, layer))
                nav->removeTile(ref, nullptr, nullptr);
        }
        rasteriseTile(tx, tz);
        cache->buildNavMeshTilesAt(tx, tz, nav);
        ++figures.tileRebuilds;
    }

    // Adds tiles to out without repeating any, so calls for several pieces can share one list.
    // With tiles of 14.4 and a border of 1.5, a piece from x = 14.0 to 14.2 widens to 12.5 and
    // 15.7 and so needs both tiles 0 and 1.
    void tilesUnder(glm::vec3 lo, glm::vec3 hi, std::vector<std::pair<int, int>>& out) const {
        // A piece reaches the tiles whose border holds it: the border is rasterised with each tile.
        const float pad = float(cfg.borderSize) * cfg.cs;
        const int x0 = std::max(0, int(std::floor((lo.x - pad - origin.x) / tileWorld)));
        const int x1 = std::min(tilesX - 1, int(std::floor((hi.x + pad - origin.x) / tileWorld)));
        const int z0 = std::max(0, int(std::floor((lo.z - pad - origin.z) / tileWorld)));
        const int z1 = std::min(tilesZ - 1, int(std::floor((hi.z + pad - origin.z) / tileWorld)));
        for (int z = z0; z <= z1; ++z) {
            for (int x = x0; x <= x1; ++x) {
                if (std::find(out.begin(), out.end(), std::pair{x, z}) == out.end()) out.emplace_back(x, z);
            }
        }
    }

    // ---- obstacles: the footprint of a moving prop, as a box turned about y

    void placeObstacle(Piece& p) {
        // An obstacle can't be shifted, so the old one goes and a new one is asked for. Both are
        // requests that take effect in settleObstacles(), which the caller must run afterwards.
        if (p.obstacle) cache->removeObstacle(p.obstacle);
        p.obstacle = 0;
        const Shape& s = p.shape;
        const glm::mat4 m = p.pose.world;
        glm::vec3 fwd = glm::vec3(m[2]);
        // The turn of the own z axis seen from above: pointing along +x it gives 90 degrees,
        // pointing straight up it gives 0.
        const float yaw = std::atan2(fwd.x, fwd.z);
        // Half extents along the turned axes, from the shape's own corners.
        const glm::vec3 c = (s.lo + s.hi) * 0.5f;
        const float cy = std::cos(yaw), sy = std::sin(yaw);
        glm::vec3 half(0.0f);
        // Each vertex is turned back by the yaw and the largest distance on each axis is kept, so
        // the box also covers a tilted prop. At 90 degrees a vertex 2 off in x and 1 off in z
        // gives half.x = 1 and half.z = 2.
        for (size_t i = 0; i < s.verts.size(); i += 3) {
            const float dx = s.verts[i] - c.x, dz = s.verts[i + 2] - c.z;
            half.x = std::max(half.x, std::abs(dx * cy - dz * sy));
            half.z = std::max(half.z, std::abs(dx * sy + dz * cy));
        }
        half.y = (s.hi.y - s.lo.y) / 2;
        const float centre[3] = {c.x, c.y, c.z};
        const float ext[3] = {half.x, half.y, half.z};
        // Detour's box turns the other way round y than the engine's yaw.
        if (dtStatusSucceed(cache->addBoxObstacle(centre, ext, -yaw, &p.obstacle))) {
            p.obstacleAt = c;
        } else {
            p.obstacle = 0;
        }
    }

    // ---- the whole build

    bool build() {
        const auto t0 = std::chrono::steady_clock::now();
        release();
        // Set before anything can fail, so a failed build isn't tried again at every refresh().
        built = true;
        const float cs = finiteOr(self.cellSize, 0.3f, 0.05f, 2.0f);
        const float ch = finiteOr(self.cellHeight, 0.2f, 0.05f, 1.0f);
        // The upper limit keeps a layer's width within the one byte it has in the tile's header.
        const int tileCells = std::clamp(self.tileCells, 16, 240);
        const float w = std::isfinite(self.size.x) ? std::clamp(self.size.x, cs, 4000.0f) : 100.0f;
        const float h = std::isfinite(self.size.y) ? std::clamp(self.size.y, cs, 4000.0f) : 100.0f;
        tileWorld = float(tileCells) * cs;
        // Rounded up to whole tiles: 48 cells of 0.3 make a tile of 14.4, and a width of 100 then
        // takes 7 tiles, 100.8 in all.
        tilesX = std::max(1, int(std::ceil(w / tileWorld)));
        tilesZ = std::max(1, int(std::ceil(h / tileWorld)));
        // Multiplied in 64 bits. With four layers to a tile the limit is 262144 tiles, such as 512
        // by 512.
        if (int64_t(tilesX) * tilesZ * kMaxLayersPerTile > (1 << 20)) {
            cf::logf("{}: NavMesh of {} x {} tiles is too large; it is left unbuilt", self.entity().path(),
                     tilesX, tilesZ);
            failed = true;
            return false;
        }
        const glm::vec3 at = self.entity().position();
        // The rectangle is centred on the entity in plan, while its height range starts kBelow
        // under it.
        origin = glm::vec3(at.x - float(tilesX) * tileWorld / 2, at.y - kBelow,
                           at.z - float(tilesZ) * tileWorld / 2);

        cfg = rcConfig{};
        cfg.cs = cs;
        cfg.ch = ch;
        cfg.walkableSlopeAngle = finiteOr(self.maxSlope, 45.0f, 0.0f, 89.0f);
        // Rounded to the cautious side: height and radius up, climb down. With height steps of 0.2
        // and cells of 0.3, a height of 1.7 becomes 9 steps, a climb of 0.5 becomes 2 steps and a
        // radius of 0.45 becomes 2 cells.
        cfg.walkableHeight = int(std::ceil(finiteOr(self.agentHeight, 1.8f, 0.1f, 10.0f) / ch));
        cfg.walkableClimb = int(std::floor(finiteOr(self.maxClimb, 0.4f, 0.0f, 5.0f) / ch));
        cfg.walkableRadius = int(std::ceil(finiteOr(self.agentRadius, 0.45f, 0.0f, 5.0f) / cs));
        cfg.maxEdgeLen = int(12.0f / cs);
        cfg.maxSimplificationError = 1.3f;
        cfg.minRegionArea = 8 * 8;
        cfg.mergeRegionArea = 20 * 20;
        cfg.maxVertsPerPoly = 6;
        cfg.tileSize = tileCells;
        // Erosion also eats in from the outer edge of the grid by the radius; the border keeps
        // that out of the tile itself, with three cells to spare.
        cfg.borderSize = cfg.walkableRadius + 3;
        cfg.width = cfg.tileSize + cfg.borderSize * 2;
        cfg.height = cfg.tileSize + cfg.borderSize * 2;
        cfg.detailSampleDist = 6.0f * cs;
        cfg.detailSampleMaxError = ch;

        dtTileCacheParams tc{};
        // The cache and the navigation mesh must share the origin and the tile size, as tiles are
        // passed between them by index.
        rcVcopy(tc.orig, &origin.x);
        tc.cs = cs;
        tc.ch = ch;
        tc.width = tileCells;
        tc.height = tileCells;
        // In world units again, but from the rounded cell counts, so both stages use the same
        // agent.
        tc.walkableHeight = float(cfg.walkableHeight) * ch;
        tc.walkableRadius = float(cfg.walkableRadius) * cs;
        tc.walkableClimb = float(cfg.walkableClimb) * ch;
        tc.maxSimplificationError = cfg.maxSimplificationError;
        tc.maxTiles = tilesX * tilesZ * kMaxLayersPerTile;
        tc.maxObstacles = kMaxObstacles;
        cache = dtAllocTileCache();
        if (!cache || dtStatusFailed(cache->init(&tc, &alloc, &compressor, &process)))
            return fail("tile cache");

        int tileBits = 1;
        while ((1 << tileBits) < tilesX * tilesZ * kMaxLayersPerTile) ++tileBits;
        // Tile and polygon numbers share 22 bits of a 32-bit reference, as Detour wants at least
        // 10 for its salt. 49 tiles of 4 layers are 196, which takes 8 bits and leaves 14, or
        // 16384 polygons a tile. The cap of 14 leaves at least 8 bits for polygons.
        tileBits = std::min(tileBits, 14);
        dtNavMeshParams np{};
        rcVcopy(np.orig, &origin.x);
        np.tileWidth = tileWorld;
        np.tileHeight = tileWorld;
        np.maxTiles = 1 << tileBits;
        np.maxPolys = 1 << (22 - tileBits);
        nav = dtAllocNavMesh();
        if (!nav || dtStatusFailed(nav->init(&np))) return fail("navigation mesh");
        // The nodes one search may use; when they run out, Detour returns the part of the way it
        // has.
        query = dtAllocNavMeshQuery();
        if (!query || dtStatusFailed(query->init(nav, 4096))) return fail("mesh query");

        // The pieces must all be known before the first tile is rasterised, as rasteriseTile()
        // reads them from the map.
        for (cf::Collider* c : sceneryNow()) takePiece(*c, false);
        for (int z = 0; z < tilesZ; ++z) {
            for (int x = 0; x < tilesX; ++x) rasteriseTile(x, z);
        }
        for (int z = 0; z < tilesZ; ++z) {
            for (int x = 0; x < tilesX; ++x) cache->buildNavMeshTilesAt(x, z, nav);
        }
        // An obstacle finds the tiles it touches when its request is handled, so this waits until
        // the layers are in the cache.
        settleObstacles();
        // The scene was just read in full, so catchUp() needn't walk it again until the counter
        // moves.
        membershipSeen = cf::g_colliderMembership;

        crowd = dtAllocCrowd();
        // The largest radius the crowd takes; join() clamps to the same value, and the two must
        // stay equal.
        if (!crowd || !crowd->init(kMaxAgents, std::max(0.6f, self.agentRadius), nav)) return fail("crowd");
        // Changes a copy of set 0 and puts it back; join() gives its agents this set.
        dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
        avoid.velBias = 0.5f;
        avoid.adaptiveDivs = 5;
        avoid.adaptiveRings = 2;
        avoid.adaptiveDepth = 1;
        crowd->setObstacleAvoidanceParams(0, &avoid);
        // Agents use filter 0, which must let the walk flag through as the query's own filter
        // does.
        crowd->getEditableFilter(0)->setIncludeFlags(kWalkFlag);

        figures.buildMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        figures.tileRebuilds = 0;
        count();
        return true;
    }

    // Frees the Detour objects like release() but leaves built set, so refresh() doesn't try
    // again. With query and crowd null, the queries find nothing and join() returns -1.
    bool fail(const char* what) {
        cf::logf("{}: the {} could not be made; NPCs walk straight", self.entity().path(), what);
        dtFreeCrowd(crowd);
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(nav);
        dtFreeTileCache(cache);
        crowd = nullptr;
        query = nullptr;
        nav = nullptr;
        cache = nullptr;
        failed = true;
        return false;
    }

    void count() {
        figures.tiles = 0;
        figures.polygons = 0;
        const dtNavMesh& m = *nav;
        for (int i = 0; i < m.getMaxTiles(); ++i) {
            const dtMeshTile* t = m.getTile(i);
            // Free slots have no header.
            if (!t || !t->header) continue;
            ++figures.tiles;
            figures.polygons += t->header->polyCount;
        }
        figures.obstacles = 0;
        for (const auto& [k, p] : pieces) figures.obstacles += p.obstacle != 0;
    }

    // Registers a collider as a piece; returns it (null when it lies outside the mesh).
    Piece* takePiece(cf::Collider& c, bool later) {
        Piece p;
        p.collider = &c;
        p.pose = poseOf(c);
        p.shape = shapeOf(c);
        if (!overlapsArea(p.shape)) return nullptr;
        // With a body it is a mover from the start and is never rasterised. One too small to
        // matter becomes no piece at all.
        if (c.attachedRigidBody()) {
            if (!worthAnObstacle(p.shape, self.maxClimb)) return nullptr;
            p.mover = true;
        }
        (void)later;
        auto [it, fresh] = pieces.insert_or_assign(keyOf(c), std::move(p));
        (void)fresh;
        // Placed after the insertion, so the obstacle's reference is stored in the map's own
        // piece. The pointer returned stays good while others are added, until this piece is
        // erased.
        if (it->second.mover) placeObstacle(it->second);
        return &it->second;
    }

    // Runs the tile cache until every obstacle request is built in (each update builds one tile).
    void settleObstacles() {
        bool upToDate = false;
        // The cap keeps a cache that never reports itself up to date from holding up the frame for
        // ever.
        for (int i = 0; i < 4096 && !upToDate; ++i) {
            if (dtStatusFailed(cache->update(0, nav, &upToDate))) break;
        }
    }

    // ---- keeping up with the scenery

    void catchUp() {
        if (!built || failed || !nav) return;
        // Once a frame: the pieces' places are compared with what they were built from.
        const uint64_t frame = cf::time().frameCount;
        if (frame == checkedFrame) return;
        checkedFrame = frame;
        // Walking the scene costs much more than comparing poses, so it is done just when the
        // counter of colliders has moved.
        const bool membership = cf::g_colliderMembership != membershipSeen;
        std::vector<std::pair<int, int>> dirty;
        std::vector<uint64_t> gone;
        bool obstacles = false;
        if (membership) {
            membershipSeen = cf::g_colliderMembership;
            // Keyed like the pieces, so a collider listed twice counts once.
            std::unordered_map<uint64_t, cf::Collider*> present;
            for (cf::Collider* c : sceneryNow()) present.emplace(keyOf(*c), c);
            for (auto& [key, p] : pieces) {
                // Noted now and erased later, since erasing here would break the loop over the
                // map.
                if (!present.count(key)) gone.push_back(key);
            }
            for (auto& [key, c] : present) {
                if (pieces.count(key)) continue;
                if (Piece* p = takePiece(*c, true)) {
                    if (!p->mover) tilesUnder(p->shape.lo, p->shape.hi, dirty);
                    obstacles = obstacles || p->mover;
                }
            }
        }
        for (auto& [key, p] : pieces) {
            // Null once the collider has been destroyed, whatever the counter says.
            cf::Collider* c = p.collider.get();
            if (!c || !stillWanted(*c)) {
                if (std::find(gone.begin(), gone.end(), key) == gone.end()) gone.push_back(key);
                continue;
            }
            const Pose pose = poseOf(*c);
            if (pose == p.pose) continue;
            p.pose = pose;
            const Shape before = std::move(p.shape);
            p.shape = shapeOf(*c);
            if (!p.mover) {
                // Scenery that moves: its old and new tiles once, and from its second move on an obstacle.
                tilesUnder(before.lo, before.hi, dirty);
                // Say a door in tile A moves to B and then to C. The first move rebuilds A and B;
                // the second rebuilds B, without the door, and puts an obstacle in C. After that a
                // move costs an obstacle and no longer a rasterised tile.
                if (++p.moves >= 2) {
                    p.mover = true;
                    placeObstacle(p);
                    obstacles = true;
                } else {
                    tilesUnder(p.shape.lo, p.shape.hi, dirty);
                }
            } else {
                const glm::vec3 c2 = (p.shape.lo + p.shape.hi) * 0.5f;
                // Measured from where the obstacle was placed, so small steps add up. A prop
                // without an obstacle tries again at each change of pose.
                if (!p.obstacle || glm::length(c2 - p.obstacleAt) > kObstacleMove ||
                    glm::length((p.shape.hi - p.shape.lo) - (before.hi - before.lo)) > kObstacleMove) {
                    placeObstacle(p);
                    obstacles = true;
                }
            }
        }
        // Must come before the rebuild below, which rasterises whatever is still in the map.
        for (uint64_t key : gone) {
            auto it = pieces.find(key);
            if (it == pieces.end()) continue;
            if (it->second.obstacle) {
                cache->removeObstacle(it->second.obstacle);
                obstacles = true;
            } else {
                tilesUnder(it->second.shape.lo, it->second.shape.hi, dirty);
            }
            pieces.erase(it);
        }
        if (!dirty.empty()) {
            std::sort(dirty.begin(), dirty.end());
            for (auto [x, z] : dirty) rebuildTile(x, z);
            // An obstacle knows the tiles it touched by their old names: those over a rebuilt tile are
            // placed again so the new tile carries them.
            for (auto& [key, p] : pieces) {
                if (!p.obstacle) continue;
                std::vector<std::pair<int, int>> under;
                tilesUnder(p.shape.lo, p.shape.hi, under);
                for (auto t : under) {
                    if (std::find(dirty.begin(), dirty.end(), t) != dirty.end()) {
                        placeObstacle(p);
                        break;
                    }
                }
            }
            // Set even when no prop was involved, so that the counter below moves after any
            // rebuild.
            obstacles = true;
        }
        if (obstacles) {
            settleObstacles();
            // moveTo() compares this with the value each agent last saw and asks for the way
            // again.
            ++figures.changes;
            count();
        }
    }

    // ---- queries

    bool nearestPoly(glm::vec3 p, glm::vec3 ext, dtPolyRef& ref, glm::vec3& at) const {
        // Detour reports success even when the box holds no polygon and then leaves ref at 0, so
        // both are tested. On false, at is not written.
        ref = 0;
        if (!query) return false;
        float out[3];
        if (dtStatusFailed(query->findNearestPoly(&p.x, &ext.x, &filter, &ref, out)) || !ref) return false;
        at = v3(out);
        return true;
    }
};

// ---- the component

NavMesh::NavMesh() : impl_(std::make_unique<Impl>(*this)) {}
// Stands here because Impl is a complete type in this file, which deleting it requires.
NavMesh::~NavMesh() {
    impl_.reset();
}

void NavMesh::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("size", size);
    d("cellSize", cellSize);
    d("cellHeight", cellHeight);
    d("agentRadius", agentRadius);
    d("agentHeight", agentHeight);
    d("maxClimb", maxClimb);
    d("maxSlope", maxSlope);
    d("tileCells", tileCells);
    d.op("Rebuild", &NavMesh::Rebuild);
}

void NavMesh::onEnable() {
    // The window's debug view (F3) draws every enabled mesh, with its crowd.
    static const bool registered = [] {
        // Runs once, when the first mesh is enabled; the callback looks up the enabled meshes at
        // each call and holds none of them.
        cf::setDebugLineSource("navigation", [](std::vector<cf::DebugLine>& out) {
            std::vector<Line> lines;
            for (NavMesh* m : enabledMeshes()) m->debugLines(lines);
            for (const Line& l : lines) out.push_back({l.a, l.b, l.rgba});
        });
        return true;
    }();
    (void)registered;
    meshes().emplace_back(this);
    // Makes sure of a fresh start: the mesh is built at the next refresh(), from the settings and
    // the scene of that moment.
    impl_->release();
}

void NavMesh::onDisable() {
    auto& list = meshes();
    // Takes out entries whose mesh is gone along with this one.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const cf::Ref<NavMesh>& r) { return !r.get() || r.get() == this; }),
               list.end());
    impl_->release();
}

NavMesh* NavMesh::containing(glm::vec3 p) {
    auto& list = meshes();
    // From the back, so where rectangles overlap the mesh enabled last wins.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        NavMesh* m = it->get();
        if (!m || !m->enabled() || !m->entity().activeInHierarchy()) continue;
        const glm::vec3 c = m->entity().position();
        // Plan only, by the size asked for and not the slightly larger tiled area. Height plays no
        // part.
        if (std::abs(p.x - c.x) <= m->size.x / 2 && std::abs(p.z - c.z) <= m->size.y / 2) return m;
    }
    return nullptr;
}

std::vector<NavMesh*> NavMesh::enabledMeshes() {
    std::vector<NavMesh*> out;
    for (const auto& r : meshes()) {
        if (NavMesh* m = r.get(); m && m->enabled() && m->entity().activeInHierarchy()) out.push_back(m);
    }
    return out;
}

// Drops everything and leaves the building to the next refresh(). Agents are lost with it and must
// join again.
void NavMesh::Rebuild() {
    impl_->release();
}

// Colliders below a newly named inactive root come in at the next build or when the collider
// counter moves. Those below an inactive root no longer named go at the next check.
void NavMesh::showAlso(std::vector<cf::EntityRef> roots) {
    impl_->shown = std::move(roots);
}

void NavMesh::refresh() {
    if (!impl_->built) {
        impl_->build();
        return;
    }
    impl_->catchUp();
}

NavMesh::Figures NavMesh::figures() const {
    return impl_->figures;
}

std::optional<glm::vec3> NavMesh::nearest(glm::vec3 p, float reach) {
    refresh();
    dtPolyRef ref = 0;
    glm::vec3 at;
    const float r = std::isfinite(reach) ? std::max(0.01f, reach) : 1.5f;
    if (!impl_->nearestPoly(p, {r, kReachUpDown, r}, ref, at)) return std::nullopt;
    // The search box reaches further at its corners than reach. At reach 1 a point 0.9 off on both
    // axes lies in the box but 1.27 away, and is refused here.
    const glm::vec2 d(at.x - p.x, at.z - p.z);
    if (glm::length(d) > r) return std::nullopt;
    return at;
}

bool NavMesh::onMesh(glm::vec3 p, float tolerance) {
    return nearest(p, tolerance).has_value();
}

// Finds the polygons from start to goal, then pulls the line through them tight into corners. The
// result leaves out the start; it is empty when an end has no mesh near it. complete is false on
// every early return.
std::vector<glm::vec3> NavMesh::findPath(glm::vec3 from, glm::vec3 to, bool* complete) {
    if (complete) *complete = false;
    refresh();
    Impl& m = *impl_;
    dtPolyRef startRef = 0, endRef = 0;
    glm::vec3 start, end;
    if (!m.nearestPoly(from, m.extents(), startRef, start) || !m.nearestPoly(to, m.extents(), endRef, end))
        return {};
    // Kept for each thread to spare the stack; the results are copied out before returning, so
    // nothing points into these buffers.
    static thread_local dtPolyRef polys[kMaxPathPolys];
    int npolys = 0;
    const dtStatus st =
        m.query->findPath(startRef, endRef, &start.x, &end.x, &m.filter, polys, &npolys, kMaxPathPolys);
    if (dtStatusFailed(st) || npolys == 0) return {};
    glm::vec3 last = end;
    if (polys[npolys - 1] != endRef) {
        // The way ends short of the goal: as near as it goes.
        float closest[3];
        if (dtStatusFailed(m.query->closestPointOnPoly(polys[npolys - 1], &end.x, closest, nullptr)))
            return {};
        last = v3(closest);
    }
    static thread_local float corners[kMaxCorners * 3];
    static thread_local unsigned char flags[kMaxCorners];
    static thread_local dtPolyRef cornerPolys[kMaxCorners];
    int ncorners = 0;
    m.query->findStraightPath(&start.x, &last.x, polys, npolys, corners, flags, cornerPolys, &ncorners,
                              kMaxCorners);
    std::vector<glm::vec3> out;
    out.reserve(size_t(ncorners));
    // Corner 0 is the start, where the walker already stands.
    for (int i = 1; i < ncorners; ++i) out.push_back(v3(&corners[i * 3]));
    // The last polygon alone could be the goal's by chance of a cut search, so Detour's partial
    // flag is asked as well.
    const bool reached = polys[npolys - 1] == endRef && !dtStatusDetail(st, DT_PARTIAL_RESULT);
    // If the goal lies on the mesh in plan, the last point takes its exact x and z, with the
    // height of the mesh. A goal off the mesh keeps the nearest point on it.
    const bool exact = glm::length(glm::vec2(end.x - to.x, end.z - to.z)) < 0.05f;
    if (out.empty()) out.push_back(last);
    if (reached && exact) out.back() = glm::vec3(to.x, out.back().y, to.z);
    if (complete) *complete = reached;
    return out;
}

// Both ends are first brought onto the mesh within reach, so a point just inside a wall can still
// count as reachable.
bool NavMesh::reachable(glm::vec3 from, glm::vec3 to, float reach) {
    const auto a = nearest(from, reach), b = nearest(to, reach);
    if (!a || !b) return false;
    bool complete = false;
    const auto way = findPath(*a, *b, &complete);
    return complete && !way.empty();
}

bool NavMesh::lineOpen(glm::vec3 from, glm::vec3 to) {
    refresh();
    Impl& m = *impl_;
    dtPolyRef startRef = 0;
    glm::vec3 start;
    if (!m.nearestPoly(from, {0.5f, kReachUpDown, 0.5f}, startRef, start)) return false;
    // Snapping further than this would test a line that starts somewhere else than asked.
    if (glm::length(glm::vec2(start.x - from.x, start.z - from.z)) > 0.3f) return false;
    float t = 0, normal[3];
    static thread_local dtPolyRef polys[kMaxPathPolys];
    int npolys = 0;
    // Detour's ray follows the mesh in plan and ignores height, so the end takes the start's. The
    // answer is about x and z, not about which floor the goal is on.
    const glm::vec3 end(to.x, start.y, to.z);
    if (dtStatusFailed(m.query->raycast(startRef, &start.x, &end.x, &m.filter, &t, normal, polys, &npolys,
                                        kMaxPathPolys)))
        return false;
    // t is the part of the way covered before a wall: 0.5 for one half way along. Detour gives a
    // huge value when the end is reached.
    return t >= 1.0f;
}

// ---- the crowd

int NavMesh::join(cf::Entity& who, float radius) {
    // Must come first: it may make the crowd anew, and the index returned has to belong to that
    // one. The result is -1 without a crowd, without mesh near the body or without a free slot.
    refresh();
    Impl& m = *impl_;
    if (!m.crowd) return -1;
    dtCrowdAgentParams ap{};
    ap.radius = std::clamp(std::isfinite(radius) ? radius : 0.35f, 0.1f, std::max(0.6f, agentRadius));
    ap.height = agentHeight;
    ap.maxAcceleration = 24.0f;
    ap.maxSpeed = 4.0f;
    // Both ranges grow with the body: a radius of 0.35 gives 2.8 here and 10.5 below.
    ap.collisionQueryRange = ap.radius * 8.0f;
    ap.pathOptimizationRange = ap.radius * 30.0f;
    ap.updateFlags = kStandFlags;
    ap.obstacleAvoidanceType = 0;
    ap.separationWeight = 2.0f;
    const glm::vec3 at = who.position();
    // A body placed inside scenery (or beside the mesh) joins at the nearest place the mesh has.
    dtPolyRef ref = 0;
    glm::vec3 snapped;
    if (!m.nearestPoly(at, {2.0f, kReachUpDown, 2.0f}, ref, snapped)) return -1;
    const int idx = m.crowd->addAgent(&snapped.x, &ap);
    if (idx < 0) return -1;
    if (m.agents.size() <= size_t(idx)) m.agents.resize(size_t(idx) + 1);
    Impl::Agent& a = m.agents[size_t(idx)];
    a = Impl::Agent{};
    a.who = &who;
    // The body's own place and not the snapped one, or lateUpdate() would take the difference for
    // a move by something else.
    a.written = at;
    a.active = true;
    a.radius = ap.radius;
    return idx;
}

// A stale or repeated index is ignored while its slot is free. Afterwards Detour may give the same
// index to another body.
void NavMesh::leave(int agent) {
    Impl& m = *impl_;
    if (!m.crowd || agent < 0 || size_t(agent) >= m.agents.size() || !m.agents[size_t(agent)].active) return;
    m.crowd->removeAgent(agent);
    m.agents[size_t(agent)] = Impl::Agent{};
}

// Meant to be called again and again: it touches the crowd just when the speed, the flags, the
// goal or the mesh have changed.
void NavMesh::moveTo(int agent, glm::vec3 goal, float speed) {
    Impl& m = *impl_;
    if (!m.crowd || agent < 0 || size_t(agent) >= m.agents.size() || !m.agents[size_t(agent)].active) return;
    Impl::Agent& a = m.agents[size_t(agent)];
    dtCrowdAgent* ag = m.crowd->getEditableAgent(agent);
    if (!ag) return;
    const float s = std::max(0.0f, std::isfinite(speed) ? speed : 0.0f);
    const glm::vec3 here = v3(ag->npos);
    const bool near = glm::length(glm::vec2(goal.x - here.x, goal.z - here.z)) < kNearGoal;
    const unsigned char flags = near ? kWalkFlags & ~DT_CROWD_OBSTACLE_AVOIDANCE : kWalkFlags;
    if (ag->params.maxSpeed != s || ag->params.updateFlags != flags) {
        dtCrowdAgentParams p = ag->params;
        p.maxSpeed = s;
        p.updateFlags = flags;
        m.crowd->updateAgentParameters(agent, &p);
    }
    const bool moved = !a.hasGoal || glm::length(glm::vec2(goal.x - a.goal.x, goal.z - a.goal.z)) > kRetarget;
    // The old plan stands while the goal has hardly moved, the mesh is the same and Detour still
    // has a target that didn't fail.
    if (!moved && a.goalChanges == m.figures.changes && ag->targetState != DT_CROWDAGENT_TARGET_NONE &&
        ag->targetState != DT_CROWDAGENT_TARGET_FAILED)
        return;
    dtPolyRef ref = 0;
    glm::vec3 at;
    // A goal with no mesh near it stops the agent, which would otherwise go on to its former goal.
    if (!m.nearestPoly(goal, m.extents(), ref, at)) {
        halt(agent);
        return;
    }
    m.crowd->requestMoveTarget(agent, ref, &at.x);
    a.hasGoal = true;
    // Keeps the goal as asked, not the point on the mesh, so the next call compares like with
    // like.
    a.goal = goal;
    a.goalChanges = m.figures.changes;
}

void NavMesh::halt(int agent) {
    Impl& m = *impl_;
    if (!m.crowd || agent < 0 || size_t(agent) >= m.agents.size() || !m.agents[size_t(agent)].active) return;
    Impl::Agent& a = m.agents[size_t(agent)];
    // Repeated halts do nothing. The goal's value stays stored, but hasGoal decides whether it
    // counts.
    if (a.hasGoal) {
        m.crowd->resetMoveTarget(agent);
        dtCrowdAgentParams p = m.crowd->getAgent(agent)->params;
        p.updateFlags = kStandFlags;
        m.crowd->updateAgentParameters(agent, &p);
    }
    a.hasGoal = false;
}

glm::vec3 NavMesh::agentVelocity(int agent) const {
    const Impl& m = *impl_;
    if (!m.crowd || agent < 0 || size_t(agent) >= m.agents.size() || !m.agents[size_t(agent)].active)
        return {};
    return v3(m.crowd->getAgent(agent)->vel);
}

std::optional<glm::vec3> NavMesh::agentTarget(int agent) const {
    const Impl& m = *impl_;
    // hasGoal is enough of a test, since leave() clears the whole record. The point returned is
    // the one on the mesh, not the goal as asked.
    if (!m.crowd || agent < 0 || size_t(agent) >= m.agents.size() || !m.agents[size_t(agent)].hasGoal)
        return std::nullopt;
    return v3(m.crowd->getAgent(agent)->targetPos);
}

// An index from join() is good while this number is the one seen at joining.
uint64_t NavMesh::crowdGeneration() const {
    return impl_->generation;
}

int NavMesh::agentCount() const {
    int n = 0;
    for (const auto& a : impl_->agents) n += a.active;
    return n;
}

// Three passes: agents follow bodies that something else moved, the crowd steps if it is due, and
// the agents' places are written to the bodies.
void NavMesh::lateUpdate() {
    refresh();
    Impl& m = *impl_;
    if (!m.crowd) return;
    const float dt = float(cf::time().deltaTime);
    bool any = false;
    for (size_t i = 0; i < m.agents.size(); ++i) {
        Impl::Agent& a = m.agents[i];
        if (!a.active) continue;
        cf::Entity* e = a.who.get();
        if (!e || !e->activeInHierarchy()) {
            leave(int(i));
            continue;
        }
        any = true;
        const glm::vec3 at = e->position();
        if (glm::length(glm::vec2(at.x - a.written.x, at.z - a.written.z)) > 0.01f) {
            // Moved by something else (a script, a vehicle, a spawn): the agent goes where the body is.
            dtPolyRef ref = 0;
            glm::vec3 snapped;
            dtCrowdAgent* ag = m.crowd->getEditableAgent(int(i));
            if (m.nearestPoly(at, {2.0f, kReachUpDown, 2.0f}, ref, snapped)) {
                // Putting the agent elsewhere voids its corridor, its known edges and its
                // neighbours. The speeds go to zero too, so it doesn't slide on with the motion it
                // had before.
                ag->corridor.reset(ref, &snapped.x);
                ag->boundary.reset();
                ag->partial = false;
                ag->topologyOptTime = 0;
                ag->targetReplanTime = 0;
                ag->nneis = 0;
                dtVset(ag->dvel, 0, 0, 0);
                dtVset(ag->nvel, 0, 0, 0);
                dtVset(ag->vel, 0, 0, 0);
                dtVcopy(ag->npos, &snapped.x);
                ag->desiredSpeed = 0;
                ag->state = DT_CROWDAGENT_STATE_WALKING;
                if (a.hasGoal) {
                    // Cleared so that moveTo() can't take its early way out: the goal is the same,
                    // but the path to it went with the corridor.
                    a.hasGoal = false;
                    moveTo(int(i), a.goal, ag->params.maxSpeed);
                }
            }
            a.written = at;
            a.written.x = std::numeric_limits<float>::quiet_NaN();  // not written back this frame
        }
    }
    // A paused frame moves nobody. The marks still have to become real positions, as the test for
    // a moved body means nothing against NaN.
    if (!any || !(dt > 0)) {
        for (auto& a : m.agents) {
            if (a.active && std::isnan(a.written.x))
                a.written = a.who.get() ? a.who.get()->position() : a.written;
        }
        return;
    }
    m.sinceStep += dt;
    // The small allowance matters at 30 frames a second, where a frame rounded slightly short
    // would otherwise put the step off to the next one.
    const bool step = m.sinceStep >= kCrowdStep - 1e-6;
    if (step) {
        // Hands over all the time gathered and keeps no rest. At 60 frames a second it steps every
        // other frame by 1/30, at 20 every frame by 1/20.
        m.crowd->update(float(m.sinceStep), nullptr);
        m.sinceStep = 0;
    }
    for (size_t i = 0; i < m.agents.size(); ++i) {
        Impl::Agent& a = m.agents[i];
        if (!a.active) continue;
        cf::Entity* e = a.who.get();
        if (!e) continue;
        if (std::isnan(a.written.x)) {
            a.written = e->position();
            continue;
        }
        const dtCrowdAgent* ag = m.crowd->getAgent(int(i));
        glm::vec3 p = e->position();
        // Between steps the body runs ahead of its agent: at speed 3 and 1/60 after a step it
        // stands 0.05 further on. Right after a step the extra is zero. The height stays the
        // entity's own.
        p.x = ag->npos[0] + ag->vel[0] * float(m.sinceStep);
        p.z = ag->npos[2] + ag->vel[2] * float(m.sinceStep);
        // A standing body isn't written, which spares its transform a change each frame.
        if (glm::length(glm::vec2(p.x - a.written.x, p.z - a.written.z)) > 1e-5f) e->setPosition(p);
        a.written = p;
    }
}

void NavMesh::debugLines(std::vector<Line>& out) const {
    const Impl& m = *impl_;
    // Draws what is there and doesn't refresh, so looking at the mesh never builds it.
    if (!m.nav) return;
    const dtNavMesh& nav = *m.nav;
    constexpr float kLift = 0.05f;
    for (int i = 0; i < nav.getMaxTiles(); ++i) {
        const dtMeshTile* t = nav.getTile(i);
        if (!t || !t->header) continue;
        for (int p = 0; p < t->header->polyCount; ++p) {
            const dtPoly& poly = t->polys[p];
            for (int k = 0; k < poly.vertCount; ++k) {
                const float* a = &t->verts[poly.verts[k] * 3];
                const float* b = &t->verts[poly.verts[(k + 1) % poly.vertCount] * 3];
                // Outer edges (no neighbour) brighter than the edges between two polygons.
                const bool outer = poly.neis[k] == 0;
                out.push_back({v3(a) + glm::vec3(0, kLift, 0), v3(b) + glm::vec3(0, kLift, 0),
                               outer ? 0x30d0ffffu : 0x3080a0a0u});
            }
        }
    }
    if (!m.crowd) return;
    for (size_t i = 0; i < m.agents.size(); ++i) {
        if (!m.agents[i].active) continue;
        const dtCrowdAgent* ag = m.crowd->getAgent(int(i));
        if (!ag || !ag->active) continue;
        glm::vec3 at = v3(ag->npos) + glm::vec3(0, 0.1f, 0);
        // The next corners of the agent's way, joined from its place onwards.
        for (int c = 0; c < ag->ncorners; ++c) {
            const glm::vec3 next = v3(&ag->cornerVerts[c * 3]) + glm::vec3(0, 0.1f, 0);
            out.push_back({at, next, 0xffd040ffu});
            at = next;
        }
        const glm::vec3 base = v3(ag->npos) + glm::vec3(0, 0.3f, 0);
        // The velocity it has at full length, then the one it wants at half length, so that the
        // two can be told apart.
        out.push_back({base, base + v3(ag->vel), 0xff4040ffu});
        out.push_back({base, base + v3(ag->dvel) * 0.5f, 0x40ff40ffu});
    }
}
