#pragma once
// The one binding table of the desktop: which key, mouse button, gamepad button and gamepad axis writes
// which name of the touch-input layer. Players change it in bindings.json in the save folder:
//
//   {
//     "keys": {"W": "Forward", "Up": "+Joystick Look Y", "Escape": "Back Key"},
//     "mouseButtons": {"Left": "Fire", "Right": "Zoom"},
//     "gamepadButtons": {"a": "Jump", "dpleft": "-Xbox Dpad X"},
//     "gamepadAxes": {"leftx": "Joystick Move X", "lefty": "-Joystick Move Y"},
//     "mouseSensitivity": 0.1
//   }
//
// A target is a button name ("Fire"), an axis pushed to +1 or -1 while held ("+Joystick Move X"), the
// device back key ("Back Key": the topmost dialog's cancel button when one is on screen), the dialog keys
// "Confirm Key" (the topmost dialog's default button) and "Pause Key" (the open pause's cancel button,
// else the button "Pause"), "Sprint Modifier" (keys push the movement stick to its full length while it is
// held, to a walking length otherwise), or "" to unbind. A gamepad axis targets an axis name, "-" in front
// inverting it. Entries of the file are laid over the defaults. A file that cannot be used is reported
// with its line, and the defaults are used whole.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cf::desktop {

struct BindingTarget {
    enum class Kind { None, Button, AxisPush, Axis, BackKey, ConfirmKey, PauseKey, SprintModifier };
    Kind kind = Kind::None;
    std::string name;  // button or axis name of the touch-input layer
    float sign = 1;    // AxisPush: the value written while held; Axis: +1 or -1 (inverted)
    friend bool operator==(const BindingTarget&, const BindingTarget&) = default;
};

struct Bindings {
    // Keys by SDL key name ("W", "Space", "Left Shift"), mouse buttons ("Left", "Middle", "Right", "X1",
    // "X2"), gamepad buttons and axes by SDL game-controller name ("a", "leftshoulder", "righttrigger").
    std::map<std::string, BindingTarget, std::less<>> keys;
    std::map<std::string, BindingTarget, std::less<>> mouseButtons;
    std::map<std::string, BindingTarget, std::less<>> gamepadButtons;
    std::map<std::string, BindingTarget, std::less<>> gamepadAxes;
    float mouseSensitivity = 0.1f;  // look units per pixel of mouse motion

    static Bindings defaults();
};

inline constexpr std::string_view kBindingsFileName = "bindings.json";

// Reads `text` (the contents of a bindings file named `label` in messages) over the defaults. On any
// problem: the defaults, and `error` = "LABEL:LINE: what is wrong".
Bindings parseBindings(std::string_view text, std::string_view label, std::string& error);
// The file in the save folder; a missing file is no error (the defaults, error empty).
Bindings loadBindings(const std::filesystem::path& file, std::string& error);

// The names a binding may write: the touch-input vocabulary of the game's controls.
bool isKnownButton(std::string_view name);
bool isKnownAxis(std::string_view name);

// ---- writing the table back (the options screen's remapping)

// A target as the file writes it: "Fire", "+Joystick Move Y", "Back Key", "" ...
std::string targetText(const BindingTarget& t);
// The whole table as a bindings file: every entry (an unbound one as ""), and "" for each default source
// the table lacks, so that reading it back over the defaults gives this table again.
std::string bindingsText(const Bindings& b);
// Writes the file whole or not at all, so a crash never leaves half a file: a temporary file beside it
// (FILE.tmp; one game writes a save folder at a time), synced, renamed over the file, the folder synced.
// False with the reason.
bool saveBindings(const std::filesystem::path& file, const Bindings& b, std::string& error);

// One key, mouse button or gamepad button: what a player presses to bind it.
struct BindingSource {
    enum class Device { Key, Mouse, Pad };
    Device device = Device::Key;
    std::string name;  // as the table names it: "Space", "Left", "leftshoulder"
    friend bool operator==(const BindingSource&, const BindingSource&) = default;
};
// The target the source is bound to; null when it is not bound (absent, or bound to "").
const BindingTarget* boundTarget(const Bindings& b, const BindingSource& s);
// The sources bound to `action`: keys then mouse buttons (`pad` false) or gamepad buttons (`pad` true),
// each kind in name order.
std::vector<BindingSource> sourcesBoundTo(const Bindings& b, const BindingTarget& action, bool pad);
// What binding a source to an action changed beyond that action.
struct Reassignment {
    bool changed = false;
    std::optional<BindingTarget> takenFrom;  // the action the source was bound to before (a conflict)
    std::optional<BindingSource> givenBack;  // what that action got in exchange: the source replaced
};
// Binds `source` to `action` in place of `replaced` (none: beside what the action has). A source that was
// bound to another action swaps: that action gets `replaced`, or is left without this source when there is
// none. A source already bound to `action` changes nothing.
Reassignment bindSource(Bindings& b, const BindingTarget& action,
                        const std::optional<BindingSource>& replaced, const BindingSource& source);
// Leaves `source` bound to nothing.
void unbindSource(Bindings& b, const BindingSource& source);

}  // namespace cf::desktop
