#pragma once
// The menu road: how the bot gets from wherever it stands (the splash, the menu, an outcome dialog, the
// opening cutscene) into the next entry of its plan by clicks alone. It reads the interface as the window
// lays it out and presses only what a press at a button's centre would reach; it never calls a game
// operation or sets a field.
#include <glm/glm.hpp>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/bot/bot.h"
#include "platform/layout.h"

namespace cf {
class Button;
class Engine;
class Entity;
}  // namespace cf

namespace cf::bot {

// The interface as a player sees it: the window's own layout (platform/layout.h) at the canvases'
// reference size, in drawing order (the last drawn is on top).
class Screen {
  public:
    explicit Screen(const Engine& engine);

    // The button whose path ends with `suffix` (at a name boundary) and that a press at its centre would
    // reach: clickable, its centre on screen and not covered by anything drawn over it.
    Button* pressable(std::string_view suffix) const;
    // Whether an element whose path ends with `suffix` is shown (drawn: it and its parents active).
    bool shows(std::string_view suffix) const;
    // The text of the first text shown in the element at `suffix` or under it; empty when none.
    std::string text(std::string_view suffix) const;
    // The paths of every button that could be pressed now, for the report.
    std::vector<std::string> pressablePaths() const;

  private:
    bool reaches(size_t element) const;
    int find(std::string_view suffix) const;

    Layout layout_;
    std::vector<std::string> paths_;  // of the layout's elements, as the bot names them
};

// One decision of the road.
struct RoadStep {
    enum class Kind { Wait, Click, Arrived, Locked, Stuck };
    Kind kind = Kind::Wait;
    Button* button = nullptr;
    std::string what;  // for a click the button's path; for locked and stuck what the bot saw
};

class Road {
  public:
    // The way to `entry` starts; `viaNext` when the outcome dialog's next button was pressed for it.
    void begin(const PlanEntry& entry, uint64_t sceneLoads, bool viaNext);
    // Whether the entry's play has begun: a gameplay scene loaded since the road began.
    bool arrived(const Engine& engine) const;
    // The next thing to do, `seconds` of game time after the road began.
    RoadStep next(const Engine& engine, const Screen& screen, double seconds);
    // What this entry's road bought ("weapon NAME", "boost NAME").
    const std::vector<std::string>& bought() const { return bought_; }

  private:
    struct Weapon {
        std::string name;
        float dps = 0;   // as the stats line tells: damage times rounds a second
        int price = -1;  // shown while it is locked; -1 not seen
        bool owned = false;
    };
    RoadStep weaponSelection(const Screen& s);
    RoadStep store(const Screen& s);
    bool storeDue(int coins) const;
    bool roadHasWeaponSelection() const;

    PlanEntry entry_;
    uint64_t sceneLoads_ = 0;
    bool viaNext_ = false;
    std::string lastClick_;
    std::vector<std::string> bought_;
    // Kept from entry to entry: what the weapon list holds, and what the boost store refused at what coins.
    std::vector<Weapon> weapons_;
    int surveyPass_ = 0;  // 0 going to the first weapon, 1 stepping right through the list, 2 known
    std::map<std::string, int> refusedAt_;
    std::set<std::string> boostsOwned_;
    std::string pendingBoost_;
    int coinsBeforeBoost_ = -1;
    std::string pendingWeapon_;
    uint64_t loadsSeen_ = ~0ull;  // a scene's first moments are waited out, as a hand would
    double loadedAt_ = 0;
};

// A plan as the command line writes it: "level 1-2, mission 1, survival 3" (a mode and a number or a
// range, comma-separated). False with `error` set for anything else.
// A plan is a few entries typed by hand: longer lists are refused, not expanded.
inline constexpr size_t kMaxPlanLength = 4096;  // characters
inline constexpr size_t kMaxPlanEntries = 1000;
bool parsePlan(std::string_view text, std::vector<PlanEntry>& plan, std::string& error);

}  // namespace cf::bot
