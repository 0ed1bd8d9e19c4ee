#pragma once
// Every text the desktop layer itself shows (ad cards, the quit prompt, notices, touch labels), by id, from
// one table per language. The game speaks Chinese, so that table is the one in use; another language is a
// second table of the same shape (kTexts.size() entries, in TextId order) and a case in textTable().
#include <array>
#include <cstddef>
#include <string_view>

namespace cf::desktop {

enum class TextId : size_t {
    BannerAd,     // the standard banner's strip
    BigBannerAd,  // the large banner at the right side
    IconAd,       // an icon ad's tile; {} is its placement
    InterstitialTitle,
    InterstitialBody,
    Close,
    RewardedTitle,
    RewardedCountdown,  // {} is the seconds left
    RewardedSkip,       // closes the video early: no reward
    RewardedWatched,
    RewardedCollect,
    QuitTitle,
    Quit,
    Stay,
    BadBindings,  // {} is "file:line: what is wrong"
    // The touch layout editor (touch_editor.h)
    TouchEditorHint,
    TouchSmaller,
    TouchLarger,
    TouchFainter,  // less opaque
    TouchBolder,   // more opaque
    TouchReset,    // every control back to the scene's place, on screens of this size
    TouchDone,
    TouchOpacity,         // {} is the selected control's opacity in per cent
    BadTouchLayout,       // {} is "file:line: what is wrong"
    TouchLayoutNotSaved,  // {} is why
    Count
};

using TextTable = std::array<std::string_view, size_t(TextId::Count)>;

// The table in use.
const TextTable& textTable();
inline std::string_view text(TextId id) {
    return textTable()[size_t(id)];
}

}  // namespace cf::desktop
