#pragma once
// Saved keys that have no field in MyGameConstants, and the defaults readers pass for every key. The
// strings are the saved data's own names; keep them exactly as they are, misspellings included.
#include <string>

struct SavedKeys {
    SavedKeys() = delete;

    static inline const std::string totalCoins = "totalCoins_Earned";      // the coin wallet
    static inline const std::string chartBoastPart = "ChartBoastPart";     // next menu ad call shows one
    static inline const std::string rateDialougShow = "rateDialoug_show";  // rate-us shown or answered
    static inline const std::string revivePlayerScreen = "revive_player_screen";  // written, never read
};

// What a reader assumes when a key is absent (a fresh install has none). Where readers differ, each has
// its own name. The reserve ammunition defaults are the weapon-id table's (WeaponIds.h).
struct SavedDefaults {
    SavedDefaults() = delete;

    static constexpr int selectedLevel = 1;             // gameplay
    static constexpr int selectedLevelLaunchCheck = 0;  // the menu's level-1 launch check
    static constexpr int unlockLevel = 1;
    static constexpr int unlockLevelCompared = 0;  // menu and boost store comparing with the level count
    static constexpr int unlockMissions = 1;
    static constexpr int pregameCutScene = 0;
    static constexpr int currentWeapon = 0;
    static constexpr int weaponUnlocked = 0;  // "WeaponNumber" + weapon id
    static constexpr int grenades = 0;
    static constexpr int totalCoins = 0;
    static constexpr int comingFirst = 0;
    static inline const std::string comingFromGameplay;  // empty
    static constexpr int goingToStore = 0;
    static constexpr int chartBoastPart = 0;
    static constexpr int rateDialougShow = 0;
    static constexpr float savedVolume = 1.0f;
    static constexpr float savedMusicVolume = 1.0f;
    static constexpr int healthState = 1;  // the framework: no boost
    static constexpr int healthStateStore = 0;
    static constexpr int damageState = 1;
    static constexpr int damageStateStore = 0;
};
