#pragma once
// Saved keys that have no field in MyGameConstants. The strings are the saved data's own names; keep them
// exactly as they are, misspellings included.
#include <string>

struct SavedKeys {
    SavedKeys() = delete;

    static inline const std::string totalCoins = "totalCoins_Earned";      // the coin wallet
    static inline const std::string chartBoastPart = "ChartBoastPart";     // next menu ad call shows one
    static inline const std::string rateDialougShow = "rateDialoug_show";  // rate-us shown or answered
    static inline const std::string revivePlayerScreen = "revive_player_screen";  // written, never read
};
