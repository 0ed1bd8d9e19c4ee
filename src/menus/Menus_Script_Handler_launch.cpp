// The road from the menu into a level: the selection screen, the unlock display, the level, mission and
// survival launches, and the rewarded video that unlocks one more level.
#include <algorithm>
#include <string>

#include "audio/SoundManager_Script.h"
#include "core/MyGameConstants.h"
#include "core/SavedKeys.h"
#include "menus/Menus_Script_Handler.h"
#include "menus/MyStoreHandler.h"
#include "menus/WeaponSelection_Handler.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/saturating.h"

namespace {

constexpr int kLevelsScene = 2;
constexpr int kSurvivalScene = 3;
constexpr int kOpeningCutsceneScene = 4;
constexpr float kLevelButtonSpacing = 220.0f;  // scroll per level button
constexpr int kSurvivalUnlockCount = 5;        // levels unlocked before survival opens

void setActive(const cf::EntityRef& ref, bool on) {
    if (cf::Entity* e = ref.get()) e->setActive(on);
}

// Child `index` of a button, or nullptr when the button or the child is missing.
cf::Entity* childOf(const cf::EntityRef& button, size_t index) {
    cf::Entity* e = button.get();
    return e ? e->child(index) : nullptr;
}

// Opens the first `count` buttons of a list (no further than its last button): each one's lock overlay,
// its first child, goes. A button or overlay the scene left out is skipped.
void unlockButtons(const std::vector<cf::EntityRef>& buttons, int count) {
    const size_t n = std::min(size_t(std::max(count, 0)), buttons.size());
    for (size_t i = 0; i < n; ++i) {
        if (cf::Entity* lock = childOf(buttons[i], 0)) lock->setActive(false);
    }
}

bool storeIsOpen() {
    MyStoreHandler* wallet = MyStoreHandler::myStoreInstance.get();
    return wallet && wallet->inMyStoreRewardedAds;
}

}  // namespace

void Menus_Script_Handler::playButton() {
    SoundManager_Script::buttonClickIfPresent();
    setActive(main_menu_screen, false);
    setActive(level_selection, true);
    inLevelSelection = true;
    playerPrefUnlockValue = cf::prefs().getInt(MyGameConstants::unlockedLevels, SavedDefaults::unlockLevel);

    // The newest unlocked level in view. After the last level is won the count is one past the last button,
    // so the scroll stops at the last button instead of running past the end of the list.
    if (cf::Entity* content = levelParent.get()) {
        const int last = std::max(int(level.size()), 1);
        const int shown = std::clamp(playerPrefUnlockValue, 1, last);
        content->setLocalPosition({ScrolViewInitPosX + float(shown - 1) * -kLevelButtonSpacing, 0.0f, 0.0f});
    }

    level_selection_initaliztion();
    mission_selection_initaliztion();
}

void Menus_Script_Handler::level_selection_initaliztion() {
    cf::engine().setTimeScale(1.0);
    if (cf::prefs().getInt(MyGameConstants::unlockedLevels, SavedDefaults::unlockLevelCompared) >=
        int(level.size()))
        setActive(rewardedAdsButton, false);
    cf::analytics().designEvent("Showing_LevelSelection_Screen");
    levelCheck();
}

void Menus_Script_Handler::mission_selection_initaliztion() {
    cf::engine().setTimeScale(1.0);
    cf::analytics().designEvent("Showing_MissionSelection_Screen");
    missionCheck();
}

void Menus_Script_Handler::levelCheck() {
    playerPrefUnlockValue = cf::prefs().getInt(MyGameConstants::unlockedLevels, SavedDefaults::unlockLevel);
    if (playerPrefUnlockValue <= 0) return;
    unlockButtons(level, playerPrefUnlockValue);
    if (playerPrefUnlockValue >= kSurvivalUnlockCount) {
        if (cf::Entity* lock = childOf(survivalModeCheck, 0)) lock->setActive(false);
        if (cf::Entity* marker = childOf(survivalModeCheck, 2)) marker->setActive(false);
    }
}

void Menus_Script_Handler::missionCheck() {
    unlockButtons(missions,
                  cf::prefs().getInt(MyGameConstants::unlockedMissions, SavedDefaults::unlockMissions));
}

void Menus_Script_Handler::selectedLevel(int n) {
    cf::prefs().setInt(MyGameConstants::currentLevel, n);
}

void Menus_Script_Handler::PlayLevel(cf::Entity* lockOverlay) {
    // Every press asks for the level buttons' interstitial, a locked level's too.
    cf::ads().showInterstitial(5);
    if (lockOverlay && lockOverlay->activeSelf()) return;
    SoundManager_Script::buttonClickIfPresent();
    MyGameConstants::mode = 1;
    isStoryMode = false;
    isLevelsMode = true;

    // Level 1 goes straight into play, through the opening cutscene the first time.
    if (cf::prefs().getInt(MyGameConstants::currentLevel, SavedDefaults::selectedLevelLaunchCheck) == 1) {
        setActive(loadingScreenObject, true);
        if (cf::prefs().getInt(MyGameConstants::preGameCutsceneForLevels, SavedDefaults::pregameCutScene) !=
            0) {
            cf::engine().loadScene(kLevelsScene);
        } else {
            cf::prefs().setInt(MyGameConstants::preGameCutsceneForLevels, 1);
            cf::engine().loadScene(kOpeningCutsceneScene);
        }
        return;
    }
    openWeaponSelection();
}

void Menus_Script_Handler::PlayMission(cf::Entity* lockOverlay) {
    if (lockOverlay && lockOverlay->activeSelf()) return;
    SoundManager_Script::buttonClickIfPresent();
    MyGameConstants::mode = 2;
    isStoryMode = true;
    isLevelsMode = false;
    openWeaponSelection();
}

void Menus_Script_Handler::playSurvivalMode() {
    if (cf::Entity* lock = childOf(survivalModeCheck, 0); lock && lock->activeSelf()) return;
    SoundManager_Script::buttonClickIfPresent();
    setActive(loadingScreenObject, true);
    cf::engine().loadScene(kSurvivalScene);
}

void Menus_Script_Handler::openWeaponSelection() {
    cf::Entity* screen = weaponSelectionObject.get();
    if (auto* selection = screen ? screen->get<WeaponSelection_Handler>() : nullptr) {
        selection->showSavedWeapon(
            cf::prefs().getInt(MyGameConstants::weaponHolding, SavedDefaults::currentWeapon));
    } else if (!weaponSelectionMissingLogged_) {
        weaponSelectionMissingLogged_ = true;
        cf::logf("{}: weaponSelectionObject has no WeaponSelection_Handler; the screen opens as it is",
                 entity().path());
    }
    setActive(weaponSelectionObject, true);
}

void Menus_Script_Handler::showRewardedAd() {
    cf::ads().showRewardedVideo();
}

void Menus_Script_Handler::rewardedAdCompleted() {
    // With the boost store open the wallet pays coins for this video instead.
    if (storeIsOpen()) return;
    const int unlocked =
        cf::satAdd(cf::prefs().getInt(MyGameConstants::unlockedLevels, SavedDefaults::unlockLevel), 1);
    cf::prefs().setInt(MyGameConstants::unlockedLevels, unlocked);
    cf::analytics().designEvent("Unlocked_LevNo_" + std::to_string(unlocked) + "_Rewarded_Ad");
    if (unlocked >= int(level.size())) setActive(rewardedAdsButton, false);
    levelCheck();
}
