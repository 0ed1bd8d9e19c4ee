#pragma once
// What the window does for players who cannot rely on colour, sound or motion: marks over allies and
// enemies that differ in shape (an ally's ring, an enemy's point-down triangle) as well as in colour;
// captions of what the sounds say, in the player's language; and one factor for the camera's shake and the
// screen's flashes, from a saved option, that the renderer applies.
#include <string_view>

#include "platform/desktop/gpu.h"
#include "platform/desktop/renderer.h"
#include "platform/desktop/text.h"

namespace cf::desktop {

// The saved option: how much of the camera shake and of the screen flashes (blasts, lightning) is shown,
// in percent, 0 to 100 (the default). The game's own name for it is OptionKeys::shakeAndFlash.
inline constexpr std::string_view kShakeAndFlashOption = "opt.shakeAndFlash";
inline constexpr int kShakeAndFlashDefault = 100;

// What the renderer multiplies the shake and the flashes by, 0 to 1.
float shakeAndFlashScale();
// The window reads the option once a frame, so a change takes effect at once.
void readShakeAndFlash();

// The marks of the characters in view (view.player.actors), drawn over the world below the interface.
void drawActorMarks(Batch2D& batch, const SceneView& view, int width, int height);
// The captions shown now, at the bottom of the screen, newest lowest.
void drawCaptions(Batch2D& batch, TextCache& texts, int width, int height, double realTime);

}  // namespace cf::desktop
