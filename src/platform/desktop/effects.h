#pragma once
// The renderer's own effects: what the world events say happened (shots, impacts, hits, blasts) as
// particles, tracers, decals, a passing light and a camera shake; rain and snow falling round the camera;
// and the weapon in the player's hands. All of it is the renderer's state, fed by the events and the
// player's view; nothing is written back to the scene.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/desktop/gl.h"
#include "platform/world_view.h"

namespace cf::desktop {

// A point light the world's shader adds for a moment (a muzzle flash, a blast).
struct FlashLight {
    glm::vec3 position{0.0f};
    glm::vec3 color{0.0f};  // zero: none
    float radius = 1;
};

class Effects {
  public:
    // Particles, most at a time (the low quality presets keep half).
    static constexpr size_t kMaxParticles = 3000;
    static constexpr int kRainDrops = 2600;

    bool init(std::string& error);
    ~Effects();

    // Reads the events reported since the last call and ages what is alive. `quality` is the device's
    // quality level; `weaponMuzzle` where the player's muzzle is this frame.
    void update(const PlayerView& player, glm::vec3 cameraPosition, glm::vec3 weaponMuzzle, double realTime,
                int quality);
    // Forgets everything alive (a scene load: nothing of the old scene's fight stays on screen).
    void clear();

    // The camera's shake this frame, as small angles in degrees (pitch, yaw).
    glm::vec2 shake() const { return shake_; }
    FlashLight light() const { return light_; }
    // A blast nearby whitens the screen for a moment, 0 to 1.
    float flash() const { return screenFlash_; }

    // Particles, tracers and decals, depth-tested against the world; premultiplied blending.
    // `hand`: only the flashes at the player's muzzle, drawn over the weapon, untested against depth.
    void drawParticles(const glm::mat4& viewProj, glm::vec3 cameraPosition, glm::vec3 cameraUp,
                       float fogDensity, bool hand = false);
    // Rain (streaks) or snow (flakes) in a box that follows the camera; intensity 0 to 1.
    void drawWeather(const glm::mat4& viewProj, glm::vec3 cameraPosition, bool snow, float intensity,
                     double realTime, int quality);

    // What the HUD reads of the events: seconds since the last hit and kill by the player, and the
    // directions (world, from the player) of recent harm with their age.
    double lastHitAt() const { return lastHitAt_; }
    double lastKillAt() const { return lastKillAt_; }
    double lastShotAt() const { return lastShotAt_; }
    struct Harm {
        glm::vec3 from;
        double at;
    };
    const std::vector<Harm>& harms() const { return harms_; }
    // Counted since init, for tests and the benchmark.
    uint64_t explosionsSeen() const { return explosions_; }
    const std::vector<glm::vec3>& recentExplosions() const { return recentExplosions_; }

  private:
    struct Particle {
        glm::vec3 p0, p1;  // a point when equal, else a segment (tracer, spark streak)
        glm::vec3 velocity;
        glm::vec3 normal;  // non-zero: lies flat on a surface (a decal)
        glm::vec4 color;   // premultiplied; alpha 0: additive
        float size, grow;  // metres across, and per second
        float born, life;  // seconds of real time
        float gravity, drag;
        bool fade;
        bool hand = false;  // the player's own muzzle flash: drawn over the weapon in hand
    };
    struct Instance {
        glm::vec4 p0;  // xyz, size
        glm::vec4 p1;  // xyz, unused
        glm::vec4 normal;
        glm::vec4 color;
    };
    void add(const Particle& p);
    void onEvent(const WorldEvent& e, glm::vec3 muzzle);
    void explode(glm::vec3 at, float radius);
    float rand01();

    GLuint program_ = 0, vao_ = 0, quad_ = 0, instances_ = 0;
    GLint uViewProj_ = -1, uCamPos_ = -1, uCamUp_ = -1, uFogDensity_ = -1;
    GLuint weatherProgram_ = 0, weatherVao_ = 0, drops_ = 0;
    GLint wViewProj_ = -1, wCamPos_ = -1, wTime_ = -1, wSnow_ = -1, wAlpha_ = -1;

    std::vector<Particle> particles_;
    std::vector<Particle> decals_;
    std::vector<Instance> scratch_;
    uint64_t nextEvent_ = 0;
    float now_ = 0, last_ = 0;
    uint32_t seed_ = 12345;
    size_t cap_ = kMaxParticles;
    glm::vec2 shake_{0.0f};
    float shakeAmount_ = 0;
    FlashLight light_;
    float lightUntil_ = 0, lightStart_ = 0;
    glm::vec3 lightBase_{0.0f};
    float screenFlash_ = 0;
    double lastHitAt_ = -100, lastKillAt_ = -100, lastShotAt_ = -100;
    std::vector<Harm> harms_;
    uint64_t explosions_ = 0;
    std::vector<glm::vec3> recentExplosions_;
};

}  // namespace cf::desktop
