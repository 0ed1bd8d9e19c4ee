#pragma once
// What a viewer may show of the world beyond the scene's own meshes: what happened (shots, impacts, hits,
// kills, blasts, the player hurt) and how the player's view stands (health, aim, spread, the weapon held).
// The game reports events and offers a read-only probe; nothing in the game reads either back, so a run
// behaves the same with or without a window. The desktop renderer turns them into effects and the HUD,
// which are its own state.
//
//   cf::reportWorldEvent({cf::WorldEvent::Kind::Shot, muzzle, hitPoint});
//   cf::setPlayerViewProbe([](cf::PlayerView& v) { ...; return true; });
#include <cstdint>
#include <functional>
#include <vector>

#include <glm/glm.hpp>

namespace cf {

struct WorldEvent {
    enum class Kind : uint8_t {
        Shot,        // a = from, b = where it ended; byPlayer: the player's own weapon
        Impact,      // a = point on a surface, b = its normal
        BodyHit,     // a = point on a body, b = the shot's direction
        Kill,        // a = where the body stands; byPlayer: the player's shot
        Explosion,   // a = centre, size = blast radius
        PlayerHurt,  // a = where the harm came from (the attacker's place), size = damage
    };
    Kind kind = Kind::Shot;
    glm::vec3 a{0.0f};
    glm::vec3 b{0.0f};
    float size = 0;
    bool byPlayer = false;
};

// Keeps the last kWorldEventCapacity events of the process, numbered from 1 on.
inline constexpr size_t kWorldEventCapacity = 512;
void reportWorldEvent(const WorldEvent& e);
// The number the next event will get.
uint64_t nextWorldEventNumber();
// Calls `f` for each event numbered `from` or later that is still kept, in order; returns the number after
// the last one.
uint64_t forEachWorldEvent(uint64_t from, const std::function<void(const WorldEvent&)>& f);

// A character the HUD marks over its head: hostile to the player or on his side.
struct ActorMark {
    glm::vec3 head{0.0f};  // just above the head, in the world
    bool hostile = false;
};

// The player's view, as the HUD and the first-person weapon show it.
struct PlayerView {
    bool present = false;  // a live player is in the scene
    bool dead = false;
    float health = 0;
    float maxHealth = 100;
    bool aiming = false;    // down the sights
    float spread = 0;       // degrees off the aim a shot may go
    int weaponNumber = -1;  // index in the inventory's weapon order; -1: none drawn
    bool firing = false;    // the trigger is held on a weapon that shoots
    bool reloading = false;
    float switching = 0;            // how far the weapon is lowered by a switch, 0 to 1
    bool projectileWeapon = false;  // a grenade or bomb in hand
    glm::vec3 eye{0.0f};            // the camera's place, where shots start
    // The world is seen through the player's eyes (not a cutscene's camera): the viewer sets it, and only
    // then draws his crosshair, his weapon and his marks.
    bool ownView = false;
    // Environment of the level being played: night with thunder, snow falling.
    bool night = false;
    bool snow = false;
    // The live characters to mark: allies near enough, enemies in the player's sight.
    std::vector<ActorMark> actors;
};
using PlayerViewProbe = std::function<bool(PlayerView&)>;
void setPlayerViewProbe(PlayerViewProbe probe);
// False (and `v` as it was) without a probe or a player.
bool probePlayerView(PlayerView& v);

}  // namespace cf
