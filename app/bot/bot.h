#pragma once
// The playtest bot: a program-side player. It acts only through the touch-input layer's names and clicks
// on visible, interactable buttons, and reads what a player can see: the dialogs on screen, its own view,
// health and clip, and the characters in its line of sight. It is no game code.
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace cf {
class Engine;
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
    glm::vec3 origin_;  // corner of cell (0, 0), at floor height
    float cell_;
    int n_;
    std::vector<int8_t> state_;  // -1 untested, 0 blocked, 1 open
    size_t tested_ = 0;
};

// ---- the player
// ---------------------------------------------------------------------------------------------------

// One entry of a plan: a level, a mission, or survival up to a number of waves.
struct PlanEntry {
    std::string mode;  // "level", "mission", "survival"
    int number = 0;    // level or mission number; waves for survival
};

struct LevelReport {
    PlanEntry entry;
    std::string outcome = "playing";  // complete, failed, timeout, survived
    double gameSeconds = 0;
    int shots = 0;
    int hits = 0;
    float damageTaken = 0;
    int coinsBefore = 0;
    int coinsAfter = 0;
    std::optional<glm::vec3> stuckAt;
    std::string saw;  // what was on screen and in sight when it ended badly
    std::string json() const;
};

class Bot {
  public:
    // budget: game seconds a level may take before it counts as not completed.
    Bot(Engine& engine, std::vector<PlanEntry> plan, double budget, std::ostream& report);
    ~Bot();
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    // Called between frames. Returns an entry the program must start (a jump) when the bot cannot reach it
    // through the controls; the program starts it and the bot plays on.
    std::optional<PlanEntry> step();
    bool done() const { return next_ >= plan_.size() && !current_; }
    const std::vector<LevelReport>& reports() const { return reports_; }
    double secondsSpent() const { return botSeconds_; }  // wall time inside step()

  private:
    struct State;
    void beginEntry(const PlanEntry& e);
    void finish(const std::string& outcome);
    void play();
    bool answerDialogs();
    void fight();
    void release();

    Engine& engine_;
    std::vector<PlanEntry> plan_;
    size_t next_ = 0;
    double budget_;
    std::ostream& report_;
    std::optional<LevelReport> current_;
    std::vector<LevelReport> reports_;
    std::unique_ptr<State> s_;
    double botSeconds_ = 0;
};

}  // namespace cf::bot
