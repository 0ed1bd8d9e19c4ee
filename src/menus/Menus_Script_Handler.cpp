/*
 * Runs the main menu: its brand settings, panels, ads, coin texts, outside pages and quality
 * choice. awake settles the brand and any pending store request, onEnable listens for finished
 * reward videos, and start begins the loading screen, applies saved volumes and gives the first
 * coins. Saved preferences carry requests from gameplay scenes into the menu, and showMainMenuAds
 * uses two of them to decide which ad comes next. Most operations play the click sound first and
 * then switch an optional panel or open an address through openPage.
 */
#include "menus/Menus_Script_Handler.h"

#include <array>
#include <string>

#include "audio/SoundManager_Script.h"
#include "core/MyGameConstants.h"
#include "core/SavedKeys.h"
#include "menus/MyStoreHandler.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/describe.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(Menus_Script_Handler);

void Menus_Script_Handler::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("loadingScreenObject", loadingScreenObject);
    d("main_menu_screen", main_menu_screen);
    d("level_selection", level_selection);
    d("rewardedAdsButton", rewardedAdsButton);
    d("privacyButton", privacyButton);
    d("aboutUs_Dialoug", aboutUs_Dialoug);
    d("aboutUs_text", aboutUs_text);
    d("aboutUs_Text_UI", aboutUs_Text_UI);
    d("aboutUsDialoug_InteractiveButtons", aboutUsDialoug_InteractiveButtons);
    d("rateUsDialogue", rateUsDialogue);
    d("settings_Dialoug", settings_Dialoug);
    d("lowButton", lowButton);
    d("mediumButton", mediumButton);
    d("highButton", highButton);
    d.asset("lowButton_ON", lowButton_ON, "picture");
    d.asset("mediumButton_ON", mediumButton_ON, "picture");
    d.asset("highButton_ON", highButton_ON, "picture");
    d.asset("lowButton_OFF", lowButton_OFF, "picture");
    d.asset("mediumButton_OFF", mediumButton_OFF, "picture");
    d.asset("highButton_OFF", highButton_OFF, "picture");
    d("fb_Link", fb_Link);
    d("youTube_Link", youTube_Link);
    d("gPlus_Link", gPlus_Link);
    d("twitterLink", twitterLink);
    d("level", level);
    d("levelParent", levelParent);
    d("missions", missions);
    d("playerPrefUnlockValue", playerPrefUnlockValue);
    d("inLevelSelection", inLevelSelection);
    d("ScrolViewInitPosX", ScrolViewInitPosX);
    d("quellaStore", quellaStore);
    d("brixStore", brixStore);
    d("orloStore", orloStore);
    d("zandorStore", zandorStore);
    d("tovikStore", tovikStore);
    d("volumeSilder_ref", volumeSilder_ref);
    d("musicSilder_ref", musicSilder_ref);
    d("showSocialMediaButtons", showSocialMediaButtons);
    d("currentPrivacyLink", currentPrivacyLink);
    d("privacyLinks", privacyLinks);
    d.asset("privacyImages", privacyImages, "picture");
    d("survivalModeCheck", survivalModeCheck);
    d("isStoryMode", isStoryMode);
    d("isLevelsMode", isLevelsMode);
    d("weaponSelectionObject", weaponSelectionObject);
    d("mainMenuCashText", mainMenuCashText);
    d("lSSCashText", lSSCashText);
    d("storeCashText", storeCashText);
    d("weaponSelectionCashText", weaponSelectionCashText);
    d("store", store);
    d("modeSelection", modeSelection);
    d("levelSelection", levelSelection);
    d("missionSelection", missionSelection);
    d("insufficientCoins", insufficientCoins);
    d.op("privacyButton_Click", &Menus_Script_Handler::privacyButton_Click);
    d.op("rateDialogueBtnPressed", &Menus_Script_Handler::rateDialogueBtnPressed);
    d.op("aboutUsDialoug", &Menus_Script_Handler::aboutUsDialoug);
    d.op("settingsDialoug", &Menus_Script_Handler::settingsDialoug);
    d.op("playButtonSounds", &Menus_Script_Handler::playButtonSounds);
    d.op("rateUSButton", &Menus_Script_Handler::rateUSButton);
    d.op("Dislike", &Menus_Script_Handler::Dislike);
    d.op("moreAppsButton", &Menus_Script_Handler::moreAppsButton);
    d.op("visitFacebook", &Menus_Script_Handler::visitFacebook);
    d.op("visitYoutube", &Menus_Script_Handler::visitYoutube);
    d.op("visitTwitter", &Menus_Script_Handler::visitTwitter);
    d.op("visitGooglePlus", &Menus_Script_Handler::visitGooglePlus);
    d.op("changeQuality_Settings", &Menus_Script_Handler::changeQuality_Settings);
    d.op("storeDisplay", &Menus_Script_Handler::storeDisplay);
    d.op("disableStore", &Menus_Script_Handler::disableStore);
    d.op("backButton", &Menus_Script_Handler::backButton);
    d.op("ShowAd", &Menus_Script_Handler::ShowAd);
    d.op("ShowBigBanner", &Menus_Script_Handler::ShowBigBanner);
    d.op("HideBigBanner", &Menus_Script_Handler::HideBigBanner);
    d.op("updateCoins", &Menus_Script_Handler::updateCoins);
    d.op("showMainMenuAds", &Menus_Script_Handler::showMainMenuAds);
    d.op("loadScreenDisplay", &Menus_Script_Handler::loadScreenDisplay);
    d.op("playButton", &Menus_Script_Handler::playButton);
    d.op("level_selection_initaliztion", &Menus_Script_Handler::level_selection_initaliztion);
    d.op("mission_selection_initaliztion", &Menus_Script_Handler::mission_selection_initaliztion);
    d.op("levelCheck", &Menus_Script_Handler::levelCheck);
    d.op("missionCheck", &Menus_Script_Handler::missionCheck);
    d.op("selectedLevel", &Menus_Script_Handler::selectedLevel);
    d.op("PlayLevel", &Menus_Script_Handler::PlayLevel);
    d.op("PlayMission", &Menus_Script_Handler::PlayMission);
    d.op("playSurvivalMode", &Menus_Script_Handler::playSurvivalMode);
    d.op("showRewardedAd", &Menus_Script_Handler::showRewardedAd);
    d.op("rewardedAdCompleted", &Menus_Script_Handler::rewardedAdCompleted);
}

namespace {

// Scene fields of the menu are optional: an element the scene left out is skipped.
void setActive(const cf::EntityRef& ref, bool on) {
    if (cf::Entity* e = ref.get()) e->setActive(on);
}

void setPicture(const cf::Ref<cf::Image>& image, const cf::Asset& picture) {
    if (cf::Image* i = image.get()) i->picture = picture;
}

// The flag is a pointer to member, so one constant table can be tested against the instance that
// runs applyBrand.
struct Brand {
    bool Menus_Script_Handler::*flag;
    bool showSocialMediaButtons;
};
// Tested in this order; the first flag set chooses the brand, whose index is its place here.
constexpr std::array<Brand, 5> kBrands{{
    {&Menus_Script_Handler::quellaStore, false},
    {&Menus_Script_Handler::brixStore, true},
    {&Menus_Script_Handler::orloStore, true},
    {&Menus_Script_Handler::zandorStore, true},
    {&Menus_Script_Handler::tovikStore, false},
}};

// One row per quality button: level goes to setQualityLevel and antiAliasing to the device field
// of that name.
struct QualityPreset {
    int level;
    int antiAliasing;
};
// Presets 1 (low), 2 (medium), 3 (high). Vertical sync is off in all three.
constexpr std::array<QualityPreset, 3> kQualityPresets{{{1, 0}, {3, 0}, {5, 1}}};

}  // namespace

// ---- creation and first frame -----------------------------------------------------------------------

void Menus_Script_Handler::awake() {
    msh = this;
    cf::engine().listenerVolume = 1.0f;
    // Without levelParent the field keeps the value the scene gave it.
    if (cf::Entity* content = levelParent.get()) ScrolViewInitPosX = content->localPosition().x;
    // The loading screen waits in scaled time, so with a scale of 0 it would never go away.
    cf::engine().setTimeScale(1.0);
    if (cf::Text* t = aboutUs_Text_UI.get()) t->text = aboutUs_text;

    // Has to run before the test below, because a brand overwrites showSocialMediaButtons.
    applyBrand();

    if (!showSocialMediaButtons) {
        // Buttons are only switched off here; when social buttons are allowed, they keep the state
        // the scene gave them.
        for (const cf::EntityRef& button : aboutUsDialoug_InteractiveButtons) setActive(button, false);
    }

    // A store request from a gameplay scene's store button opens the store over the menu, once.
    if (cf::prefs().getInt(MyGameConstants::goingToStore, SavedDefaults::goingToStore) == 1) {
        setActive(store, true);
        setActive(weaponSelectionObject, false);
        cf::prefs().deleteKey(MyGameConstants::goingToStore);
    }
}

void Menus_Script_Handler::applyBrand() {
    // The table size stands for no brand. With brixStore and tovikStore both set, the loop stops
    // at index 1, so tovikStore has no effect and entry 1 of both privacy lists is used. With no
    // flag set, the address, picture and social setting stay as the scene has them.
    size_t index = kBrands.size();
    for (size_t i = 0; i < kBrands.size(); ++i) {
        if (this->*(kBrands[i].flag)) {
            index = i;
            break;
        }
    }
    if (index < kBrands.size()) {
        showSocialMediaButtons = kBrands[index].showSocialMediaButtons;
        // A list the scene left short has nothing for this brand: keep what the scene set rather than read
        // past its end.
        if (index < privacyLinks.size()) {
            currentPrivacyLink = privacyLinks[index];
        } else {
            cf::logf("{}: privacyLinks has no entry {}; the privacy address stays as set", entity().path(),
                     index);
        }
        cf::Entity* button = privacyButton.get();
        cf::Image* image = button ? button->get<cf::Image>() : nullptr;
        // The two lists are checked separately, so a brand with an address but no picture still
        // gets its address.
        if (index < privacyImages.size()) {
            if (image) image->picture = privacyImages[index];
        } else {
            cf::logf("{}: privacyImages has no entry {}; the privacy picture stays as set", entity().path(),
                     index);
        }
    }
    // Done with or without a brand, and after the picture is chosen, so that the button is sized
    // for the picture it ends up with.
    cf::Entity* button = privacyButton.get();
    if (cf::Image* image = button ? button->get<cf::Image>() : nullptr) image->setNativeSize();
}

void Menus_Script_Handler::onEnable() {
    // Paired with the unsubscribe in onDisable, so a disabled menu gets no reward callbacks.
    cf::ads().rewardedVideoCompleted.subscribe(*this, &Menus_Script_Handler::rewardedAdCompleted);
}

void Menus_Script_Handler::onDisable() {
    cf::ads().rewardedVideoCompleted.unsubscribe(*this);
}

void Menus_Script_Handler::start() {
    SoundManager_Script* sm = SoundManager_Script::instance.get();
    if (sm) sm->playMusic_Sound(sm->mmSound);

    // The ad step at the end of this sequence deletes ComingFromGameplay, but only after its
    // four-second wait, so the check below still finds the key.
    cf::startSequence(*this, loadScreenDisplay());

    // Back from a level's next button: the selection screen on the panel of the mode last played. The key
    // itself is consumed by the next ad step.
    if (cf::prefs().getString(MyGameConstants::ComingFromGameplay, SavedDefaults::comingFromGameplay) ==
        "Yes") {
        playButton();
        // Set after playButton, so these two calls have the last word on the panels they touch. A
        // mode of 1 opens levelSelection; every other value opens missionSelection.
        setActive(modeSelection, false);
        setActive(MyGameConstants::mode == 1 ? levelSelection : missionSelection, true);
    }

    if (sm) {
        // The sliders are handed over before the saved volumes are applied, so the manager already
        // holds this menu's sliders when the two calls below run.
        sm->volumeSilder = volumeSilder_ref;
        sm->musicSilder = musicSilder_ref;
        sm->set_AudioListinerVolume(
            cf::prefs().getFloat(MyGameConstants::fxVolume, SavedDefaults::savedVolume));
        sm->set_AudioListinerMusic(
            cf::prefs().getFloat(MyGameConstants::musicVolume, SavedDefaults::savedMusicVolume));
    } else {
        cf::logf("{}: no sound manager; menu music and saved volumes are not applied", entity().path());
    }

    // The starting coins are the one gift of a first launch: the launch counts as made only once a wallet
    // has taken them, so a launch without a wallet gives them on the next one.
    if (cf::prefs().getInt(MyGameConstants::isFirstTime, SavedDefaults::comingFirst) == 0) {
        if (MyStoreHandler* wallet = MyStoreHandler::myStoreInstance.get()) {
            wallet->setTotalCoins(100);
            cf::prefs().setInt(MyGameConstants::isFirstTime, 1);
        } else {
            cf::logf("{}: no wallet; the starting coins wait for a launch that has one", entity().path());
        }
    }

    // Comes after the first-launch gift so that the texts are filled from the total as it stands
    // afterwards.
    updateCoins();
}

// ---- loading screen, ads, coins ----------------------------------------------------------------------

cf::Seq Menus_Script_Handler::loadScreenDisplay() {
    setActive(loadingScreenObject, true);
    co_await cf::waitSeconds(4.0);
    setActive(loadingScreenObject, false);
    showMainMenuAds();
}

void Menus_Script_Handler::showMainMenuAds() {
    // chartBoastPart is a one-shot request for an interstitial. Starting at 0 on a return from
    // gameplay, the first call shows the big banner and stores 1, the second shows the
    // interstitial and stores 0, and the third is back to the big banner.
    if (cf::prefs().getInt(SavedKeys::chartBoastPart, SavedDefaults::chartBoastPart) == 1) {
        cf::ads().showInterstitial(1);
        cf::prefs().setInt(SavedKeys::chartBoastPart, 0);
    } else {
        ShowBigBanner();
    }
    cf::ads().showBanner();
    // Tested after the ad above is chosen, so a return from gameplay affects the next call, not
    // this one. If the flag was already 1, it was just cleared and is set again here, so the next
    // call shows an interstitial too. Deleting the key keeps one return from counting twice.
    if (cf::prefs().getString(MyGameConstants::ComingFromGameplay, SavedDefaults::comingFromGameplay) ==
        "Yes") {
        cf::prefs().deleteKey(MyGameConstants::ComingFromGameplay);
        cf::prefs().setInt(SavedKeys::chartBoastPart, 1);
    }
}

void Menus_Script_Handler::updateCoins() {
    // Without a wallet there is no total to show; the texts keep what they read.
    MyStoreHandler* wallet = MyStoreHandler::myStoreInstance.get();
    if (!wallet) return;
    // Read once, so the four texts show the same number.
    const std::string total = std::to_string(wallet->getTotalCoins());
    for (const cf::Ref<cf::Text>* ref :
         {&mainMenuCashText, &lSSCashText, &storeCashText, &weaponSelectionCashText}) {
        // Each text is optional; one the scene left out does not keep the others from being
        // updated.
        if (cf::Text* t = ref->get()) t->text = total;
    }
}

void Menus_Script_Handler::ShowAd(int placement) {
    cf::ads().showInterstitial(placement);
}

void Menus_Script_Handler::ShowBigBanner() {
    cf::ads().showBigBanner();
}

void Menus_Script_Handler::HideBigBanner() {
    cf::ads().hideBigBanner();
}

// ---- back key and back button ------------------------------------------------------------------------

void Menus_Script_Handler::lateUpdate() {
    if (!cf::touchInput().backKeyDown()) return;
    // Within the selection screen the key acts as the back button, and the return keeps the same
    // press from also raising the exit dialog.
    if (inLevelSelection) {
        backButton();
        return;
    }
    cf::logLine("Interstitial Call Sent Now Show Ad = AppExit Interstitial");
    cf::ads().exitDialog();
    cf::ads().showInterstitial(0);
}

void Menus_Script_Handler::backButton() {
    SoundManager_Script::buttonClickIfPresent();
    setActive(main_menu_screen, true);
    setActive(level_selection, false);
    // From here on the back key takes the exit branch of lateUpdate.
    inLevelSelection = false;
    // Going back counts as an ad step: it can use up the pending interstitial or the
    // ComingFromGameplay key.
    showMainMenuAds();
}

// ---- dialogs and pages -------------------------------------------------------------------------------

void Menus_Script_Handler::openPage(const std::string& address, const char* what) {
    // The device opens only addresses it accepts and logs the ones it refuses.
    if (address.empty()) {
        // The what argument serves only this message, so that the log tells which button had no
        // address.
        cf::logf("{}: no {} address is set; nothing is opened", entity().path(), what);
        return;
    }
    cf::device().openUrl(address);
}

void Menus_Script_Handler::privacyButton_Click() {
    SoundManager_Script::buttonClickIfPresent();
    openPage(currentPrivacyLink, "privacy-policy");
}

void Menus_Script_Handler::rateDialogueBtnPressed(bool show) {
    SoundManager_Script::buttonClickIfPresent();
    setActive(rateUsDialogue, show);
}

void Menus_Script_Handler::aboutUsDialoug(bool show) {
    SoundManager_Script::buttonClickIfPresent();
    setActive(aboutUs_Dialoug, show);
}

void Menus_Script_Handler::settingsDialoug(bool show) {
    SoundManager_Script::buttonClickIfPresent();
    setActive(settings_Dialoug, show);
}

void Menus_Script_Handler::playButtonSounds() {
    SoundManager_Script::buttonClickIfPresent();
}

void Menus_Script_Handler::rateUSButton() {
    SoundManager_Script::buttonClickIfPresent();
    // Sent before the address is looked at, so the press is counted even when openPage finds
    // nothing to open.
    cf::analytics().designEvent("UserRated_MainMenu");
    // This address and the one for more apps come from the ad service; the other pages use this
    // component's own fields.
    openPage(cf::ads().rateUsLink(), "rate-us");
}

void Menus_Script_Handler::Dislike() {
    SoundManager_Script::buttonClickIfPresent();
    cf::analytics().designEvent("UserRated_MainMenu");
    // Leads to the feedback mail instead of a page, so openPage and its empty-address check play
    // no part.
    cf::ads().feedbackEmail();
    setActive(rateUsDialogue, false);
}

void Menus_Script_Handler::moreAppsButton() {
    SoundManager_Script::buttonClickIfPresent();
    cf::analytics().designEvent("MoreApps_Button");
    openPage(cf::ads().moreAppsLink(), "more-apps");
}

void Menus_Script_Handler::visitFacebook() {
    SoundManager_Script::buttonClickIfPresent();
    openPage(fb_Link, "Facebook");
}

void Menus_Script_Handler::visitYoutube() {
    SoundManager_Script::buttonClickIfPresent();
    openPage(youTube_Link, "YouTube");
}

void Menus_Script_Handler::visitTwitter() {
    SoundManager_Script::buttonClickIfPresent();
    openPage(twitterLink, "Twitter");
}

void Menus_Script_Handler::visitGooglePlus() {
    SoundManager_Script::buttonClickIfPresent();
    openPage(gPlus_Link, "Google+");
}

// ---- quality and store -------------------------------------------------------------------------------

void Menus_Script_Handler::changeQuality_Settings(int quality) {
    SoundManager_Script::buttonClickIfPresent();
    // Accepts 1 to 3 and changes nothing otherwise, though the click has already sounded. The
    // guard must stay ahead of the lookup: a quality of 0 would make the index -1, which as size_t
    // is a huge number far past the table.
    if (quality < 1 || quality > int(kQualityPresets.size())) return;
    const QualityPreset& preset = kQualityPresets[size_t(quality - 1)];
    cf::Device& device = cf::device();
    // Quality 3 reads index 2, giving level 5 and antiAliasing 1. The two fields below are written
    // after the level is set, so their values stand whatever the level change does to them.
    device.setQualityLevel(preset.level, false);
    device.vSyncCount = 0;
    device.antiAliasing = preset.antiAliasing;
    // All three buttons are repainted from the same argument, so exactly one gets its ON picture.
    // Quality 2 gives low OFF, medium ON, high OFF, and no record of the previous choice is
    // needed.
    setPicture(lowButton, quality == 1 ? lowButton_ON : lowButton_OFF);
    setPicture(mediumButton, quality == 2 ? mediumButton_ON : mediumButton_OFF);
    setPicture(highButton, quality == 3 ? highButton_ON : highButton_OFF);
}

void Menus_Script_Handler::storeDisplay() {
    SoundManager_Script::buttonClickIfPresent();
    setActive(store, true);
    // The panel is already active when initStore runs. Without a wallet it still opens, but its
    // setup is skipped.
    if (MyStoreHandler* wallet = MyStoreHandler::myStoreInstance.get()) wallet->initStore();
}

void Menus_Script_Handler::disableStore() {
    SoundManager_Script::buttonClickIfPresent();
    // The store panel is not switched here; closing is left to the wallet's own disableStore.
    if (MyStoreHandler* wallet = MyStoreHandler::myStoreInstance.get()) wallet->disableStore();
}
