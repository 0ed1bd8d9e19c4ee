#pragma once
// Every text the desktop layer itself shows (ad cards, the quit prompt, notices, touch labels, the options
// screen), by id. The table here holds each one's Chinese, which is its key in the text table of each
// language (platform/language.h, content/texts/): text() gives it in the language in use.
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
    ShakeAndFlash,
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
    TouchLayoutButton,    // the options screen's way into the editor
    Count
};

using TextTable = std::array<std::string_view, size_t(TextId::Count)>;

// The Chinese of each text: the keys.
const TextTable& textTable();
// In the language in use; a text with "{}" is a format for its caller to fill.
std::string_view text(TextId id);

}  // namespace cf::desktop
