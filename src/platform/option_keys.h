#pragma once
// Saved keys of the player's own options, which the game adds beside its progress. Each starts with
// "opt." so that it can never be one of the progress keys (none of those has a dot). They are the
// platform's, since the window reads most of them (the options screen, platform/desktop/options.h); the
// game names them through core/OptionKeys.h.
#include <string>
#include <vector>

namespace cf {

struct OptionKeys {
    OptionKeys() = delete;

    // Aim assist for thumbs and sticks: 0 off, 1 low, 2 standard (the default).
    static inline const std::string aimAssist = "opt.aimAssist";
    static constexpr int aimAssistDefault = 2;

    // ---- the options screen's (docs/options.md); each is read where it takes effect, every frame, so a
    // change needs no restart. An absent key is its default.

    // Mouse: invert the vertical look (0 or 1). The mouse's sensitivity is bindings.json's
    // "mouseSensitivity", beside the mouse's buttons.
    static inline const std::string invertMouseY = "opt.invertMouseY";
    // A gamepad's look stick: its speed in percent of the game's (25 to 300, 100 the default) and the
    // vertical look inverted (0 or 1). Read by the input mapping (weapons/InputControl).
    static inline const std::string padLookSpeed = "opt.padLookSpeed";
    static constexpr int padLookSpeedDefault = 100;
    static constexpr int padLookSpeedMin = 25;
    static constexpr int padLookSpeedMax = 300;
    static inline const std::string invertPadY = "opt.invertPadY";
    // The field of view in play, vertical degrees (50 to 100); the game's own is 60, and aiming down the
    // sights narrows the view in the same proportion. Drawn by the window's renderer.
    static inline const std::string fieldOfView = "opt.fieldOfView";
    static constexpr int fieldOfViewDefault = 60;
    static constexpr int fieldOfViewMin = 50;
    static constexpr int fieldOfViewMax = 100;
    // The HUD's crosshair: its style (0 cross and dot, 1 cross, 2 dot, 3 circle and dot) and colour (0
    // white, 1 green, 2 yellow, 3 red, 4 cyan).
    static inline const std::string crosshairStyle = "opt.crosshairStyle";
    static inline const std::string crosshairColour = "opt.crosshairColour";
    // The window: its size in pixels when not full screen, full screen (0 or 1) and vertical sync (0 or 1;
    // absent: the game's own setting, which its quality buttons change). --window and --fullscreen on the
    // command line win over the saved ones for that run.
    static inline const std::string windowWidth = "opt.windowWidth";
    static inline const std::string windowHeight = "opt.windowHeight";
    static inline const std::string fullscreen = "opt.fullscreen";
    static inline const std::string verticalSync = "opt.verticalSync";
    // The language the player reads: "zh" or "en". Absent on a first start, which saves the system's.
    // It changes only what is drawn, never what the game does: the state hash leaves it out.
    static inline const std::string language = "opt.language";

    // How much of the camera shake and the screen flashes is shown, in percent: 0 to 100 (the default).
    static inline const std::string shakeAndFlash = "opt.shakeAndFlash";
    static constexpr int shakeAndFlashDefault = 100;

    // The options that change only what the window draws or how it reads the mouse, never the game's
    // state (the mouse's look reaches the game as the touch-input writes a recording holds): the state
    // hash leaves them out, so a recording in which the player pressed F11 or chose a crosshair replays.
    static const std::vector<std::string>& windowOnly() {
        static const std::vector<std::string> keys = {language,       invertMouseY,    fieldOfView,
                                                      crosshairStyle, crosshairColour, windowWidth,
                                                      windowHeight,   fullscreen,      verticalSync};
        return keys;
    }
};

}  // namespace cf
