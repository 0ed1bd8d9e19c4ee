#pragma once
// Every text the desktop layer itself shows (ad cards, the quit prompt, notices, touch labels, the options
// screen), by id, from one table per language. The game speaks Chinese, so that table is the one in use;
// another language is a second table of the same shape (kTexts.size() entries, in TextId order) and a case
// in textTable().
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
    BadBindings,   // {} is "file:line: what is wrong"
    OptionsTitle,  // the options screen (its tabs and back button)
    TabControls,
    TabLook,
    TabDisplay,
    OptionsBack,
    ColumnAction,
    ColumnKey,
    ColumnKey2,
    ColumnPad,
    PageOf,  // {} the page shown, {} how many
    PreviousPage,
    NextPage,
    ResetBindings,
    PressKey,
    PressPadButton,
    Swapped,   // the source, the other action, the other action, what it has now
    Taken,     // the source, the action it left
    Cleared,   // the action
    Reserved,  // the key
    BindingsReset,
    BindingsNotSaved,  // why
    MouseSensitivity,
    InvertMouseY,
    PadLookSpeed,
    InvertPadY,
    FieldOfView,
    AimAssist,
    Off,
    On,
    AimAssistOff,
    AimAssistLow,
    AimAssistStandard,
    WindowSize,
    Fullscreen,
    VerticalSync,
    CrosshairStyle,
    CrosshairColour,
    Language,
    CrosshairCrossDot,
    CrosshairCross,
    CrosshairDot,
    CrosshairCircle,
    ColourWhite,
    ColourGreen,
    ColourYellow,
    ColourRed,
    ColourCyan,
    MouseLeft,
    MouseRight,
    MouseMiddle,
    MouseX1,
    MouseX2,
    ActionForward,  // the actions a player binds
    ActionBack,
    ActionLeft,
    ActionRight,
    ActionSprint,
    ActionJump,
    ActionCrouch,
    ActionProne,
    ActionFire,
    ActionAim,
    ActionReload,
    ActionFireMode,
    ActionMelee,
    ActionGrenade,
    ActionUse,
    ActionPlantBomb,
    ActionNextWeapon,
    ActionPreviousWeapon,
    ActionNextGrenade,
    ActionHolster,
    ActionDrop,
    ActionWeapon,  // {} the weapon's number key
    ActionFlashlight,
    ActionCamera,
    ActionPause,
    ActionHelp,
    ActionBackKey,
    ActionConfirm,
    Count
};

using TextTable = std::array<std::string_view, size_t(TextId::Count)>;

// The table in use.
const TextTable& textTable();
inline std::string_view text(TextId id) {
    return textTable()[size_t(id)];
}

}  // namespace cf::desktop
