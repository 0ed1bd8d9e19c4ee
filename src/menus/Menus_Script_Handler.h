#pragma once
// The main-menu controller: one per menu scene. It owns the menu's screens and dialogs, sets the menu up
// when the scene loads, brings the player back to the right screen after gameplay, handles the back key,
// the quality presets, the pages opened outside the game, the menu's ads and the coin texts; and it carries
// the road into a level: the selection screen, the level, mission and survival launches, and the unlock of
// one more level for a rewarded video. Other scripts reach it only through `msh`.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"
#include "platform/ui.h"
#include "platform/value.h"

class Menus_Script_Handler : public cf::Behaviour {
  public:
    CF_COMPONENT(Menus_Script_Handler);

    static inline cf::Ref<Menus_Script_Handler> msh;  // the menu of the loaded menu scene

    cf::EntityRef loadingScreenObject;
    cf::EntityRef main_menu_screen;
    cf::EntityRef level_selection;    // the selection screen: mode, level and mission panels
    cf::EntityRef rewardedAdsButton;  // unlocks one more level for a watched video
    cf::EntityRef privacyButton;      // carries an Image whose picture follows the brand
    cf::EntityRef aboutUs_Dialoug;
    std::string aboutUs_text;
    cf::Ref<cf::Text> aboutUs_Text_UI;
    std::vector<cf::EntityRef> aboutUsDialoug_InteractiveButtons;  // the social-page buttons
    cf::EntityRef rateUsDialogue;
    cf::EntityRef settings_Dialoug;
    cf::Ref<cf::Image> lowButton;
    cf::Ref<cf::Image> mediumButton;
    cf::Ref<cf::Image> highButton;
    cf::Asset lowButton_ON{"picture", ""};
    cf::Asset mediumButton_ON{"picture", ""};
    cf::Asset highButton_ON{"picture", ""};
    cf::Asset lowButton_OFF{"picture", ""};
    cf::Asset mediumButton_OFF{"picture", ""};
    cf::Asset highButton_OFF{"picture", ""};
    std::string fb_Link;  // page addresses: scene settings, opened only through the device
    std::string youTube_Link;
    std::string gPlus_Link;
    std::string twitterLink;
    std::vector<cf::EntityRef> level;  // level buttons in level order; child 0 of each is its lock
    cf::EntityRef levelParent;         // the scrolling content holding the level buttons
    std::vector<cf::EntityRef> missions;
    int playerPrefUnlockValue = 0;  // last read count of unlocked levels
    bool inLevelSelection = false;  // decides what the back key does
    float ScrolViewInitPosX = 0;    // levelParent's local x at creation
    bool quellaStore = false;       // brand flags: the first one set chooses the brand
    bool brixStore = false;
    bool orloStore = false;
    bool zandorStore = false;
    bool tovikStore = false;
    cf::Ref<cf::Slider> volumeSilder_ref;
    cf::Ref<cf::Slider> musicSilder_ref;
    bool showSocialMediaButtons = false;
    std::string currentPrivacyLink;
    std::vector<std::string> privacyLinks;  // per brand, 0 to 4
    std::vector<cf::Asset> privacyImages;   // per brand, 0 to 4
    cf::EntityRef survivalModeCheck;        // child 0 its lock, child 2 a second lock marker
    bool isStoryMode = false;               // what the weapon selection launches
    bool isLevelsMode = false;
    cf::EntityRef weaponSelectionObject;  // carries the WeaponSelection_Handler
    cf::Ref<cf::Text> mainMenuCashText;
    cf::Ref<cf::Text> lSSCashText;
    cf::Ref<cf::Text> storeCashText;
    cf::Ref<cf::Text> weaponSelectionCashText;
    cf::EntityRef store;
    cf::EntityRef modeSelection;
    cf::EntityRef levelSelection;
    cf::EntityRef missionSelection;
    cf::EntityRef insufficientCoins;

    void describe(cf::Describer& d) override;

    void awake() override;
    void onEnable() override;
    void start() override;
    void onDisable() override;
    void lateUpdate() override;

    // Buttons of the menu scene.
    void privacyButton_Click();
    void rateDialogueBtnPressed(bool show);
    void aboutUsDialoug(bool show);
    void settingsDialoug(bool show);
    void playButtonSounds();
    void rateUSButton();
    void Dislike();
    void moreAppsButton();
    void visitFacebook();
    void visitYoutube();
    void visitTwitter();
    void visitGooglePlus();
    // 1 low, 2 medium, 3 high; any other value only clicks.
    void changeQuality_Settings(int quality);
    void storeDisplay();
    void disableStore();
    void backButton();
    void ShowAd(int placement);
    void ShowBigBanner();
    void HideBigBanner();

    // Called by the wallet, the weapon selection and the boost store too.
    void updateCoins();
    void showMainMenuAds();
    cf::Seq loadScreenDisplay();

    // The road into a level.
    void playButton();
    void level_selection_initaliztion();
    void mission_selection_initaliztion();
    void levelCheck();
    void missionCheck();
    void selectedLevel(int n);
    // The argument is the pressed button's lock overlay; none counts as unlocked.
    void PlayLevel(cf::Entity* lockOverlay);
    void PlayMission(cf::Entity* lockOverlay);
    void playSurvivalMode();
    void showRewardedAd();
    void rewardedAdCompleted();

  private:
    void applyBrand();
    void openPage(const std::string& address, const char* what);
    // Opens the weapon selection on the saved weapon, for the mode just chosen.
    void openWeaponSelection();

    bool weaponSelectionMissingLogged_ = false;
};
