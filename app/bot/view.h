#pragma once
// What the bot knows of one moment, as its senses fill it: itself, the weapon in hand, the foes, its
// allies and the places that matter. Plain values; the tactics choose from this alone, and a test fills
// one by hand. Entities are named by pointer only so that a choice can point back at one: the tactics
// compare them and hand them to the probe, and never look inside.
#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/bot/senses.h"

namespace cf {
class Button;
class Entity;
}  // namespace cf

namespace cf::bot {

// The reach of the shipped soldiers' shots (at most 28 m), with a margin for the steps both sides take
// meanwhile.
constexpr float kFoeReach = 30.0f;
constexpr float kFoeEyeHeight = 1.6f;  // a soldier's eyes above its feet
constexpr float kBodyAim = 1.2f;  // where a soldier's sight line meets a body (and a head shot pays no more)
constexpr float kLookRange = kFoeReach + 8;  // foes nearer than this are looked at every frame, both ways

// A foe as the bot knows it this moment.
struct Foe {
    const Entity* body = nullptr;
    glm::vec3 pos{0};  // feet
    float distance = 0;
    float hp = 0;
    bool looked = false;  // within kLookRange: the two lines below were cast
    bool seesMe = false;  // a line from its eyes reaches the bot's body
    bool seen = false;    // the bot sees its body
    glm::vec3 eye() const { return pos + glm::vec3(0, kFoeEyeHeight, 0); }
};

// Something else to shoot: a turret, or the explosive part of a patrol vehicle.
struct Mark {
    const Entity* body = nullptr;
    glm::vec3 pos{0};
    float hp = 0;
};

// The weapon in hand, as its picture and readout on screen tell.
struct Hand {
    bool gun = false;  // a gun: not bare hands, a grenade or a bomb
    int slot = -1;     // the inventory's entry in hand
    int clip = 0;      // rounds ready: the clip, or the reserve of a weapon without one
    int reserve = 0;
    int clipSize = 0;  // 0 for a weapon without a clip
    int maxReserve = 0;
    bool reloading = false;
    bool semiAuto = false;
    bool empty() const { return !gun || (clip == 0 && reserve == 0); }
};

// The in-level shop: its buttons a press would reach now, and what the HUD says of grenades.
struct Shop {
    Button* videoAmmo = nullptr;
    Button* videoGrenade = nullptr;
    Button* close = nullptr;
    bool shown = false;         // up on screen (the player takes no harm meanwhile)
    bool videoPending = false;  // a video asked for has not paid yet
    int grenadesShown = -1;     // the HUD's count: with 0 the grenade button opens the shop
};

struct View {
    double now = 0;         // real seconds of the run
    double levelStart = 0;  // when the entry began
    uint64_t frame = 0;
    double smoothDelta = 0;  // the engine's smoothed frame time: the look stick's scale
    bool survival = false;

    // The bot.
    const Entity* self = nullptr;
    glm::vec3 pos{0};      // feet
    glm::vec3 eye{0};      // the camera
    glm::vec3 forward{0};  // the body's
    Look look;             // where the view points
    float bodyYaw = 0;     // degrees: the walk stick's frame
    float sensitivity = 1;
    float health = 0;
    float harm = 0;       // health lost since the last moment
    double hurtAt = -10;  // when it last lost health
    Hand hand;
    std::string handName;        // the weapon's entity, for the debug lines
    int grenades = -1;           // carried; -1 with no grenade weapon
    bool grenadeInHand = false;  // a throw between its press and the grenade leaving the hand
    bool canWalk = true;         // the joystick is shown

    // The others.
    const Entity* held = nullptr;  // last moment's target, while it exists
    std::vector<Foe> foes;         // the living, in the census's order
    std::vector<Mark> marks;
    std::vector<glm::vec3> allies;  // chest high

    // Places.
    std::vector<glm::vec3> pickups;   // weapons and ammunition lying about
    std::optional<glm::vec3> bomb;    // a planted bomb
    std::optional<glm::vec3> site;    // a planting site shown
    bool plantButton = false;         // the planting button shows
    std::optional<glm::vec3> exit;    // an exit zone or a prisoner's rescue
    std::optional<glm::vec3> spawn;   // where the level placed the bot
    std::vector<glm::vec3> arrivals;  // where each foe was first noted
    Shop shop;
};

// A world direction in the body's frame, as the walk stick takes it: right, forward and their length.
struct BodyStick {
    float right = 0, fwd = 0, len = 0;
};
inline BodyStick bodyStick(glm::vec3 d, float bodyYawDegrees) {
    const float yaw = wrapDegrees(bodyYawDegrees) / (180.0f / glm::pi<float>());
    BodyStick s;
    s.fwd = d.x * std::sin(yaw) + d.z * std::cos(yaw);
    s.right = d.x * std::cos(yaw) - d.z * std::sin(yaw);
    s.len = std::sqrt(s.fwd * s.fwd + s.right * s.right);
    return s;
}

// Questions about places the tactics weigh: far more than are worth asking every moment, so the senses
// answer them when asked (from the world), and a test from a small room or a table.
class Probe {
  public:
    virtual ~Probe() = default;
    // Whether the bot's eye sees `who` at `point`: the first thing a line from the eye meets is part of him.
    virtual bool sees(glm::vec3 point, const Entity& who) = 0;
    // Whether scenery stands on the line from `eye` to `point`, short of it; characters do not count, and
    // neither does `past` (a foe looking) nor the bot.
    virtual bool blocked(glm::vec3 eye, glm::vec3 point, const Entity* past) = 0;
    virtual bool walkable(glm::vec3 p) = 0;
    // Corners of the way from `from` to `to`, empty when no way is known.
    virtual std::vector<glm::vec3> path(glm::vec3 from, glm::vec3 to) = 0;
    // The ground is wanted from now on: a probe that lays it out lazily lays it round where the bot stands.
    virtual void layGround() {}
};

}  // namespace cf::bot
