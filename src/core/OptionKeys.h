#pragma once
// Saved keys of the player's own options, which the game adds beside its progress. Each starts with
// "opt." so that it can never be one of the progress keys (none of those has a dot).
#include <string>

struct OptionKeys {
    OptionKeys() = delete;

    // Aim assist for thumbs and sticks: 0 off, 1 low, 2 standard (the default).
    static inline const std::string aimAssist = "opt.aimAssist";
    static constexpr int aimAssistDefault = 2;
};
