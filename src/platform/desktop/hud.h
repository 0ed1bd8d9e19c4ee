#pragma once
// The shooter's HUD the renderer draws over the world, under the scene's interface: a crosshair that opens
// with the weapon's spread and its recent firing (hidden while aiming down the sights, while the game
// stands still and when no player is in the scene), a hit marker, a distinct kill marker, and arcs round the
// middle pointing to where harm came from.
#include <optional>

#include <glm/glm.hpp>

#include "platform/desktop/effects.h"
#include "platform/desktop/gpu.h"
#include "platform/desktop/renderer.h"

namespace cf::desktop {

class Hud {
  public:
    void draw(Batch2D& batch, const SceneView& view, const Effects& effects, int width, int height,
              double realTime);
    // The crosshair's arms' distance from the middle in the last frame, in pixels; nothing when hidden.
    std::optional<float> crosshairGap() const { return gap_; }
    // The crosshair as the player chose it (the options screen; OptionKeys::crosshairStyle and
    // crosshairColour): 0 cross and dot, 1 cross, 2 dot, 3 circle and dot; 0 white, 1 green, 2 yellow,
    // 3 red, 4 cyan. Numbers outside are the first.
    static constexpr int kCrosshairStyles = 4, kCrosshairColours = 5;
    void setCrosshair(int style, int colour);
    static glm::vec4 crosshairColour(int colour);
    // Whether the last frame drew a hit or kill marker.
    bool hitMarkerShown() const { return hitShown_; }
    bool killMarkerShown() const { return killShown_; }

  private:
    std::optional<float> gap_;
    float bloom_ = 0;
    double lastFrame_ = -1;
    bool hitShown_ = false, killShown_ = false;
    int style_ = 0;
    glm::vec4 colour_{1, 1, 1, 0.9f};
};

}  // namespace cf::desktop
