#pragma once
// What each of the settings' quality presets draws. The menu's three buttons set the device's quality level
// to 1 (low), 3 (medium, the default) or 5 (high); levels between read as the preset below them.
//
//   low     no shadows; half the particles and half the rain and snow
//   medium  one shadow map from the sun, 1024 texels across 64 metres round the player, one filtered tap
//   high    the same map at 2048 texels, four filtered taps (softer edges)
namespace cf::desktop {

struct RenderQuality {
    int shadowMapSize = 0;    // texels across; 0: no shadows
    int shadowTaps = 0;       // filtered samples of the map per pixel (each is a 2x2 comparison)
    float shadowRadius = 32;  // metres from the map's centre to its edge
    float particleShare = 1;  // of Effects::kMaxParticles
    float weatherShare = 1;   // of the rain drops and snow flakes
    bool shadows() const { return shadowMapSize > 0; }
};

inline RenderQuality renderQuality(int level) {
    if (level <= 1) return {0, 0, 32, 0.5f, 0.5f};
    if (level <= 3) return {1024, 1, 32, 1, 1};
    return {2048, 4, 32, 1, 1};
}

}  // namespace cf::desktop
