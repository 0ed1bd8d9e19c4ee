#pragma once
// Saved-progress key names and the one in-memory game mode. Every script spells a key through these
// fields, so that a key is written and read under the same string everywhere. Keys that have no field here
// are in SavedKeys.h.
#include <string>

class MyGameConstants {
  public:
    MyGameConstants() = delete;  // plain static data, never an instance

    static inline const std::string currentLevel = "Selected_level";
    static inline const std::string unlockedLevels = "unlockLevel";
    static inline const std::string unlockedMissions = "unlockMissions";
    // 1 levels, 2 missions; set by the level and mission launch, read by the menu on return. Never saved,
    // so it is 1 again after every restart of the program.
    static inline int mode = 1;
    static inline const std::string preGameCutsceneForLevels = "pregameCutScene";
    static inline const std::string weaponHolding = "currentWeapon";
    static inline const std::string weapon = "WeaponNumber";  // prefix: + weapon id
    static inline const std::string ComingFromGameplay = "Coming_From_GP";
    static inline const std::string isFirstTime = "ComingFirst";
    static inline const std::string goingToStore = "GoingToStore";
    static inline const std::string fxVolume = "savedVolume";
    static inline const std::string musicVolume = "savedMusicVolume";
    static inline const std::string gernadesQuantity = "GetNades";
    static inline const std::string ammoQuantity = "CurrWeap_Ammo";  // prefix: + ammunition suffix
    static inline const std::string healthStatus = "healthState";
    static inline const std::string damageState = "damageState";
    // Animation parameter names of the patrol vehicles' soldiers, not keys.
    static inline const std::string walkAnim = "walk";
    static inline const std::string jumpAnim = "jump";
    static inline const std::string idleAnim = "idle";
};

// A composed key: the prefix immediately followed by the decimal number, no separator ("WeaponNumber3").
inline std::string composedKey(const std::string& prefix, int number) {
    return prefix + std::to_string(number);
}
