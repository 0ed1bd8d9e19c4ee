#pragma once
// Every text the desktop layer itself shows (ad cards, the quit prompt, notices, touch labels), by id. The
// table here holds each one's Chinese, which is its key in the text table of each language
// (platform/language.h, content/texts/): text() gives it in the language in use.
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
    Count
};

using TextTable = std::array<std::string_view, size_t(TextId::Count)>;

// The Chinese of each text: the keys.
const TextTable& textTable();
// In the language in use; a text with "{}" is a format for its caller to fill.
std::string_view text(TextId id);

}  // namespace cf::desktop
