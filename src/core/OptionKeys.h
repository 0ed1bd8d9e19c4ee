#pragma once
// Saved keys of the player's own options, which the game adds beside its progress. Each starts with
// "opt." so that it can never be one of the progress keys (none of those has a dot).
#include <string>

struct OptionKeys {
    OptionKeys() = delete;

    // Aim assist for thumbs and sticks: 0 off, 1 low, 2 standard (the default).
    static inline const std::string aimAssist = "opt.aimAssist";
    static constexpr int aimAssistDefault = 2;

    // The language the player reads: "zh" or "en". Absent on a first start, which saves the system's.
    // It changes only what is drawn, never what the game does: the state hash leaves it out.
    static inline const std::string language = "opt.language";

    // How much of the camera shake and the screen flashes is shown, in percent: 0 to 100 (the default).
    static inline const std::string shakeAndFlash = "opt.shakeAndFlash";
    static constexpr int shakeAndFlashDefault = 100;
};
