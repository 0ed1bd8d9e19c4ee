#pragma once
// The three game modes and what tells them apart. A gameplay scene knows its mode by the two flags of its
// gameplay controller (isInStoryMode, isInSurvivalMode); the menus know it by MyGameConstants::mode.
#include <array>
#include <string_view>

enum class GameMode { Levels, Missions, Survival };

struct GameModeInfo {
    GameMode mode;
    int sceneIndex;                 // build index of the mode's gameplay scene
    int menuMode;                   // value of MyGameConstants::mode; 0: survival leaves it unchanged
    std::string_view unlockKey;     // empty: the mode has no list to unlock
    std::string_view startLabel;    // analytics mode label of a level start
    std::string_view outcomeLabel;  // analytics mode label of a completion or failure
};

inline constexpr std::array<GameModeInfo, 3> kGameModes{{
    {GameMode::Levels, 2, 1, "unlockLevel", "CompaignMode", "Compaign_Mode_"},
    {GameMode::Missions, 5, 2, "unlockMissions", "StoryMode", "Story_Mode_"},
    {GameMode::Survival, 3, 0, "", "SurvivalMode", "Survival_Mode_"},
}};

// Survival is tested first: the gameplay code treats a survival scene as survival whatever its story flag.
constexpr GameMode gameModeOf(bool isInStoryMode, bool isInSurvivalMode) {
    if (isInSurvivalMode) return GameMode::Survival;
    return isInStoryMode ? GameMode::Missions : GameMode::Levels;
}

constexpr const GameModeInfo& gameModeInfo(GameMode mode) {
    for (const GameModeInfo& info : kGameModes) {
        if (info.mode == mode) return info;
    }
    return kGameModes[0];
}
