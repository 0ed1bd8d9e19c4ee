#pragma once
// The playtest bot: a program-side player. It acts only through the touch-input layer's names and clicks
// on visible, interactable buttons, and reads what a player can see: the dialogs on screen, its own view,
// health and clip, and the characters in its line of sight. It is no game code.
#include <glm/glm.hpp>

#include "app/bot/hands.h"
#include "app/bot/senses.h"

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

// ---- the player
// ---------------------------------------------------------------------------------------------------

// One entry of a plan: a level, a mission, or survival up to a number of waves.
struct PlanEntry {
    std::string mode;  // "level", "mission", "survival"
    int number = 0;    // level or mission number; waves for survival
};

struct LevelReport {
    PlanEntry entry;
    std::string outcome = "playing";  // complete, failed, timeout, survived, locked, stuck
    double gameSeconds = 0;
    int shots = 0;
    int hits = 0;
    float damageTaken = 0;
    int coinsBefore = 0;
    int coinsAfter = 0;
    std::optional<glm::vec3> stuckAt;
    std::string saw;                  // what was on screen and in sight when it ended badly
    bool road = false;                // reached through the menus: the fields below are reported
    double roadSeconds = 0;           // game seconds from the last entry's end to this one's play
    std::vector<std::string> bought;  // what the road bought ("weapon NAME", "boost NAME")
    std::string json() const;
};

class Road;
struct View;
struct Choice;

class Bot {
  public:
    // budget: game seconds a level may take before it counts as not completed. road: every entry is
    // reached from the splash through the menus' buttons, never by a jump. hands: how what the bot does
    // reaches the game (null: the touch-input layer and Button::click; kept by the caller).
    Bot(Engine& engine, std::vector<PlanEntry> plan, double budget, std::ostream& report, bool road = false,
        Hands* hands = nullptr);
    ~Bot();
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    // Called between frames. Returns an entry the program must start (a jump) when the bot does not reach
    // it through the controls; the program starts it and the bot plays on. On the road the one start is
    // the program's own: scene 0, the splash, as a player's run begins.
    std::optional<PlanEntry> step();
    bool done() const { return next_ >= plan_.size() && !current_; }
    const std::vector<LevelReport>& reports() const { return reports_; }
    double secondsSpent() const { return botSeconds_; }  // wall time inside step()

  private:
    struct State;
    void beginEntry(const PlanEntry& e, bool viaNext = false);
    void finish(const std::string& outcome, const std::string& saw = {});
    void play();
    void walkRoad();
    bool answerDialogs();
    void fight();
    void tally(const View& v);
    void debugLines(const View& v, const Choice& c);
    void release();

    Engine& engine_;
    std::vector<PlanEntry> plan_;
    size_t next_ = 0;
    double budget_;
    std::ostream& report_;
    std::optional<LevelReport> current_;
    std::vector<LevelReport> reports_;
    std::unique_ptr<State> s_;
    std::unique_ptr<Road> road_;  // kept from entry to entry: what it learnt of the menus
    TouchHands touchHands_;
    Hands* hands_;
    bool started_ = false;
    double botSeconds_ = 0;
};

}  // namespace cf::bot
