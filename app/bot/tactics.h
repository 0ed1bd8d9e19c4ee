#pragma once
// The bot's choices from a view of the moment: whom to shoot, where to go and what to press. Built on
// facts of the framework and the content: a soldier shoots only at what it sees and only within its
// attack range (at most 28 m in the shipped content); each shot hits by a fixed chance, whatever the
// distance. So the bot is safe where no foe within that reach can see it, and it takes its fights there and
// one at a time. Nothing here reads the engine: what the view does not hold, the probe answers.
#include <glm/glm.hpp>

#include <optional>
#include <span>
#include <vector>

#include "app/bot/view.h"

namespace cf::bot {

// Whether the scenery hides a body standing at `spot` (feet) from an eye at `eye`: its middle and both
// shoulders, so a step within the cell does not show it. `past` is looked past (the foe looking).
bool hiddenFrom(Probe& probe, glm::vec3 eye, glm::vec3 spot, const Entity* past = nullptr);

// The nearest walkable place within `radius` of `from` (on a 1 m lattice), reached on the mesh in no more
// than twice the radius, from which no eye of `eyes` sees a body standing there. Empty when there is no such
// cover.
std::optional<glm::vec3> findCover(Probe& probe, glm::vec3 from, std::span<const glm::vec3> eyes,
                                   float radius);

// Where to stand in a fight. Ground is given to foes closing in: each place of a ring round the bot is
// scored by the foes in reach whose eyes would see a body there (heavily, the more so while the bot
// cannot shoot back), by how deep inside their reach it lies, and by how straight it leads away from
// them; the bot walks to the best when that is clearly better than where it stands. Reloading, it goes
// behind cover from the eyes that see it when such cover lies back from them.
class Placement {
  public:
    struct Situation {
        glm::vec3 pos{0};
        std::span<const Foe> foes;  // the living, within sight range or not
        bool canShoot = true;       // a loaded gun in hand, not reloading
        bool hurt = false;          // took damage in the last moments
        double now = 0;
    };

    // A place to walk to now, or none (stand and fight, or go on with the objective).
    std::optional<glm::vec3> position(Probe& probe, const Situation& s);
    // How dangerous a place is by the score above (lower is better); public for the tests.
    float danger(Probe& probe, glm::vec3 spot, const Situation& s) const;

  private:
    std::optional<glm::vec3> goal_;
    double decided_ = -1;
};

// The throw of a grenade: the pitch (degrees, upward positive) that carries it `distance` metres on flat
// ground from an eye `height` above it at the throw's speed; none beyond the throw's reach.
std::optional<float> throwPitch(float distance, float height, float speed);

// A point to throw a grenade at: the middle of two or more foes standing within a blast of each other, or
// one foe in reach that hides from the bot; at a distance the throw can carry, and far enough from the
// bot and from every ally that the blast spares them.
std::optional<glm::vec3> grenadeTarget(std::span<const Foe> foes, std::span<const glm::vec3> allies,
                                       glm::vec3 pos, float blastRadius, float maxThrow);

// The shop's buttons as a choice names them.
enum class ShopPress { None, OpenWithFire, OpenWithGrenade, VideoAmmo, VideoGrenade, Close };

// A walk: toward a world direction, at the stick's full length unless `asGiven` (then at the length the
// direction has, a zero one standing still).
struct Walk {
    glm::vec3 way{0};
    bool asGiven = false;
};

// One moment's choice: a target, a place and the presses; the actor turns it into sticks and buttons.
struct Choice {
    const Entity* target = nullptr;  // what is aimed at
    glm::vec3 targetPos{0};          // where it stands
    glm::vec3 aim{0};                // the point on it
    float targetHp = 0;
    float targetRank = 0;                   // its weighted distance (see Tactics::pickTarget)
    std::optional<glm::vec3> goal;          // where the walk heads: a foe, a pickup, an objective, a place
    std::optional<glm::vec3> steppingPast;  // an ally in the line of every foe in sight
    bool holdStill = false;                 // planting a bomb

    std::optional<Look> look;  // where to turn the view (a frame's turn is bounded)
    std::optional<Walk> walk;
    bool fire = false;

    // Presses, in the order the actor makes them.
    bool reload = false;  // an empty clip
    bool switchWeapon = false;
    bool plant = false;  // the planting button held
    bool melee = false;
    ShopPress shop = ShopPress::None;
    bool topUp = false;  // a half-empty clip reloaded while nobody can shoot
    bool throwGrenade = false;
};

// The choice of each moment, with what the bot remembers between moments (the timers of its presses, the
// throw on its way, its route, the place to wait for a wave).
class Tactics {
  public:
    Choice choose(const View& v, Probe& probe);

  private:
    void pickTarget(const View& v, Probe& probe, Choice& c);
    void handleWeapon(const View& v, Choice& c);
    void pickObjective(const View& v, Choice& c);
    void waitForWave(const View& v, Probe& probe, Choice& c);
    void aimAndFire(const View& v, Choice& c);
    void useShop(const View& v, Choice& c);
    void throwGrenade(const View& v, Choice& c);
    void walk(const View& v, Probe& probe, Choice& c);
    glm::vec3 route(const View& v, Probe& probe, glm::vec3 goal);

    double lastReload_ = -10;
    double lastMelee_ = -10;
    double lastSwitch_ = -10;
    int switches_ = 0;
    std::optional<glm::vec3> retreat_;  // the way back from a bomb planted where the level began

    double lastShopClick_ = -10;
    int reserveBeforeVideo_ = -1;  // what the held gun had when the last ammunition video was asked
    int videoWeapon_ = -1;
    bool ammoVideoPays_ = true;  // the videos refill the gun in hand (not another one)

    double lastThrow_ = -10;
    std::optional<glm::vec3> throwAt_;  // the point a grenade is on its way to, while the throw lasts
    double throwUntil_ = -1;
    bool thrown_ = false;

    std::vector<glm::vec3> route_;
    size_t routeAt_ = 0;
    double routePlanned_ = -1;
    glm::vec3 routeGoal_{0};

    struct Candidate {
        const Entity* who;
        glm::vec3 pos;
        glm::vec3 aim;
        float hp;
        bool person;
        float rank;
    };
    std::vector<Candidate> ranked_;  // this moment's, in a list that keeps its room

    glm::vec3 waitAt_{0};            // where to wait for the next wave
    size_t waitAtFor_ = ~size_t(0);  // the count of arrivals it was chosen for
    Placement placement_;
};

}  // namespace cf::bot
