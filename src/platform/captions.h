#pragma once
// Captions: what a sound says, written for a player who cannot hear it. A source with a caption
// (AudioSource::caption, one of the game's texts) shows it while it plays and a little after, on real
// time; the window draws the captions of the moment in the player's language. Headless, a caption is
// traced as kind "caption" with the game's text as its name.
//
//   cf::showCaption("（爆炸声）", 1.2);
//   for (const cf::Caption& c : cf::captionsAt(realTime)) ...
#include <string>
#include <string_view>
#include <vector>

namespace cf {

struct Caption {
    std::string text;  // the game's text; shown through the text tables
    double from = 0;   // real time
    double until = 0;
};

// A caption is read for at least this long, however short its sound.
inline constexpr double kCaptionMinSeconds = 2.5;
inline constexpr size_t kCaptionLines = 3;  // the newest ones shown at once

// Shows `text` from now (the running engine's real time) for `seconds` or kCaptionMinSeconds. The same
// text again while it is shown only lengthens it.
void showCaption(std::string_view text, double seconds);
// Those shown at `realTime`, oldest first, at most kCaptionLines.
std::vector<Caption> captionsAt(double realTime);
// A new scene, a test: none is shown.
void clearCaptions();

}  // namespace cf
