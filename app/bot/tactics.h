#pragma once
// How the bot fights when foes are near: where to stand (out of the sight of those that can shoot it, or
// out of their reach), when to resupply from the in-level shop, and when and how far to throw a grenade.
// Facts it builds on: a soldier shoots only at what it sees and only within its attack range (at most
// 28 m in the shipped content); each shot hits by a fixed chance, whatever the distance. So the bot is
// safe where no foe within that reach can see it, and it takes its fights there and one at a time.
#include <glm/glm.hpp>

#include <optional>
#include <span>
#include <vector>

#include "app/bot/senses.h"  // and with it the engine's classes the bot names

namespace cf::bot {

// The reach of the shipped soldiers' shots, with a margin for the steps both sides take meanwhile.
constexpr float kFoeReach = 30.0f;
constexpr float kFoeEyeHeight = 1.6f;  // a soldier's eyes above its feet
constexpr float kBodyAim = 1.2f;  // where a soldier's sight line meets a body (and a head shot pays no more)

// A foe as the bot knows it this frame.
struct Foe {
    const Entity* body = nullptr;
    glm::vec3 pos{0};  // feet
    float distance = 0;
    bool seesMe = false;  // a line from its eyes reaches the bot's body
    bool seen = false;    // the bot sees it
    glm::vec3 eye() const { return pos + glm::vec3(0, kFoeEyeHeight, 0); }
};

// Whether the scenery hides a body standing at `spot` (feet) from an eye at `eye`: its middle and both
// shoulders, so a step within the cell does not show it. `ignore` are looked past (the foe, the bot).
bool hiddenFrom(PhysicsWorld& world, glm::vec3 eye, glm::vec3 spot, std::span<const Entity* const> ignore);

// The nearest walkable place within `radius` of `from` (on a 1 m lattice), reached on the mesh in no more
// than twice the radius, from which no eye of `eyes` sees a body standing there. Empty when there is no such
// cover.
std::optional<glm::vec3> findCover(PhysicsWorld& world, Ways& grid, glm::vec3 from,
                                   std::span<const glm::vec3> eyes, float radius,
                                   std::span<const Entity* const> ignore);

// Where to stand in a fight. Ground is given to foes closing in: each place of a ring round the bot is
// scored by the foes in reach whose eyes would see a body there (heavily, the more so while the bot
// cannot shoot back), by how deep inside their reach it lies, and by how straight it leads away from
// them; the bot walks to the best when that is clearly better than where it stands. Reloading, it goes
// behind cover from the eyes that see it when such cover lies back from them.
class Tactics {
  public:
    struct Situation {
        glm::vec3 pos{0};
        const Entity* self = nullptr;
        std::vector<Foe> foes;  // the living, within sight range or not
        bool canShoot = true;   // a loaded gun in hand, not reloading
        bool hurt = false;      // took damage in the last moments
        double now = 0;
    };

    // A place to walk to now, or none (stand and fight, or go on with the objective).
    std::optional<glm::vec3> position(PhysicsWorld& world, Ways& grid, const Situation& s);
    // How dangerous a place is by the score above (lower is better); public for the tests.
    float danger(PhysicsWorld& world, glm::vec3 spot, const Situation& s) const;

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

}  // namespace cf::bot
