/*
 * Runs the weapon screen around one number, shownId, which picks the visible model, its stats
 * panel, the camera target, the price and the save key. Operations change shownId or the saved
 * prefs, and the two apply methods derive the buttons and the lock sign from them, both right
 * after a step and from two repeating sequences. Coins come from the MyStoreHandler wallet, and
 * the menu is told to update its coins after a purchase. The canvas is in camera mode while the
 * models show and goes to overlay when a dialog, the store or the loading screen takes over.
 */
#include "menus/WeaponSelection_Handler.h"

#include <string>

#include "audio/SoundManager_Script.h"
#include "core/MyGameConstants.h"
#include "core/SavedKeys.h"
#include "menus/Menus_Script_Handler.h"
#include "menus/MyStoreHandler.h"
#include "platform/animation.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"
#include "platform/saturating.h"
#include "platform/tween.h"

CF_REGISTER_COMPONENT(WeaponSelection_Handler);

namespace {

constexpr float kCameraPlaneDistance = 7.0f;
constexpr double kCheckPeriod = 0.1;
// Weapon ids are passed to the same wallet calls as product ids, so this number must stay clear of
// every weapon id.
constexpr int kGrenadeProduct = 9;
constexpr int kLevelsScene = 2;
constexpr int kMissionsScene = 5;

void setActive(const cf::EntityRef& ref, bool on) {
    if (cf::Entity* e = ref.get()) e->setActive(on);
}

void refreshMenuCoins() {
    if (Menus_Script_Handler* menu = Menus_Script_Handler::msh.get()) menu->updateCoins();
}

// Yields null when the button, its first child or that child's Text is missing, so callers test
// just one pointer.
cf::Text* grenadeText(const cf::EntityRef& button) {
    cf::Entity* b = button.get();
    cf::Entity* label = b ? b->child(0) : nullptr;
    return label ? label->get<cf::Text>() : nullptr;
}

}  // namespace

void WeaponSelection_Handler::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("canvas", canvas);
    d("weaponsObjects", weaponsObjects);
    d("weaponCamera", weaponCamera);
    d("moveLeft", moveLeft);
    d("moveRight", moveRight);
    d("weapons", weapons);
    d("weaponStats", weaponStats);
    d("lockedWeapon", lockedWeapon);
    d("selectButton", selectButton);
    d("unlockButton", unlockButton);
    d("unlockEffects", unlockEffects);
    d("buyGrandeButton", buyGrandeButton);
    d("cameraLookAt_ZAxis", cameraLookAt_ZAxis);
    d("shownId", shownId);
    d("WeaponNumberChecker", WeaponNumberChecker);
    d("temp", temp);
    d("inWeaponSelection", inWeaponSelection);
    d("CashText", CashText);
    d.op("moveState", &WeaponSelection_Handler::moveState);
    d.op("moveCamera", &WeaponSelection_Handler::moveCamera);
    d.op("unlockWeapon", &WeaponSelection_Handler::unlockWeapon);
    d.op("buyGrenade", &WeaponSelection_Handler::buyGrenade);
    d.op("openStore", &WeaponSelection_Handler::openStore);
    d.op("backToWeaponSelection", &WeaponSelection_Handler::backToWeaponSelection);
    d.op("selectWeapon", &WeaponSelection_Handler::selectWeapon);
    d.op("notInWeaponSelection", &WeaponSelection_Handler::notInWeaponSelection);
    d.op("enableWeaponSelection", &WeaponSelection_Handler::enableWeaponSelection);
    d.op("checkStatus", &WeaponSelection_Handler::checkStatus);
    d.op("checkLock", &WeaponSelection_Handler::checkLock);
    d.op("showSavedWeapon", &WeaponSelection_Handler::showSavedWeapon);
}

// ---- enabling, the canvas, the repeating checks ----------------------------------------------------------

void WeaponSelection_Handler::showModels() {
    if (cf::Canvas* c = canvas.get()) c->setRenderMode(cf::Canvas::RenderMode::Camera, kCameraPlaneDistance);
    setActive(weaponsObjects, true);
}

void WeaponSelection_Handler::hideModelsForDialog() {
    if (cf::Canvas* c = canvas.get()) c->setRenderMode(cf::Canvas::RenderMode::Overlay);
    setActive(weaponsObjects, false);
}

void WeaponSelection_Handler::onEnable() {
    showModels();
    startChecks();
    inWeaponSelection = true;
    temp = cf::prefs().getInt(MyGameConstants::gernadesQuantity, SavedDefaults::grenades);
    if (cf::Text* t = grenadeText(buyGrandeButton)) t->text = std::to_string(temp);
    refreshMenuCoins();
}

// Resets the canvas mode but leaves weaponsObjects as it is, so openStore and selectWeapon hide
// the models themselves.
void WeaponSelection_Handler::onDisable() {
    if (cf::Canvas* c = canvas.get()) c->setRenderMode(cf::Canvas::RenderMode::Overlay);
    refreshMenuCoins();
}

void WeaponSelection_Handler::startChecks() {
    // Enabling the screen again while its checks run keeps the running pair: more copies would only do
    // the same work again.
    if (!statusCheck_.running()) statusCheck_ = cf::startSequence(*this, checkStatus());
    if (!lockCheck_.running()) lockCheck_ = cf::startSequence(*this, checkLock());
}

cf::Seq WeaponSelection_Handler::checkStatus() {
    // Has no end of its own. It applies the buttons first and then waits, so a change of shownId
    // made elsewhere is picked up after about 0.1 s.
    for (;;) {
        applyBrowseButtons();
        co_await cf::waitSeconds(kCheckPeriod);
    }
}

cf::Seq WeaponSelection_Handler::checkLock() {
    for (;;) {
        applyLockState();
        co_await cf::waitSeconds(kCheckPeriod);
    }
}

// Left goes away at id 0 and right at the last id: with eight weapons, shownId 7 gives 7 + 1 == 8
// and hides moveRight.
void WeaponSelection_Handler::applyBrowseButtons() {
    setActive(moveLeft, shownId != 0);
    setActive(moveRight, shownId + 1 != int(weapons.size()));
}

// Each weapon has one saved integer under a key composed from MyGameConstants::weapon and its id.
// Any nonzero value means unlocked, and a weapon with nothing saved takes the shared default.
bool WeaponSelection_Handler::shownUnlocked() const {
    return cf::prefs().getInt(composedKey(MyGameConstants::weapon, shownId), SavedDefaults::weaponUnlocked) !=
           0;
}

// The locked sign and the unlock button go together, and selectButton is their opposite. The price
// is written just for a locked weapon, and the old text stays when there is no wallet.
void WeaponSelection_Handler::applyLockState() {
    if (shownUnlocked()) {
        setActive(lockedWeapon, false);
        setActive(selectButton, true);
        setActive(unlockButton, false);
        return;
    }
    setActive(lockedWeapon, true);
    setActive(unlockButton, true);
    setActive(selectButton, false);
    MyStoreHandler* wallet = MyStoreHandler::myStoreInstance.get();
    if (cf::Text* t = CashText.get(); t && wallet)
        t->text = std::to_string(wallet->returnCostOfProduct(shownId));
}

// ---- browsing ----------------------------------------------------------------------------------------

void WeaponSelection_Handler::showWeapon(int id, bool on) {
    if (id < 0) return;
    if (size_t(id) < weapons.size()) setActive(weapons[size_t(id)], on);
    if (size_t(id) < weaponStats.size()) setActive(weaponStats[size_t(id)], on);
}

void WeaponSelection_Handler::moveState(std::string direction) {
    SoundManager_Script::buttonClickIfPresent();
    // Any other word gives step 0: the weapon stays, but the camera is re-targeted, the unlock
    // effects go off and the buttons are refreshed.
    const int step = direction == "Left" ? -1 : direction == "Right" ? 1 : 0;
    const int next = shownId + step;
    // A quick second tap at either end comes before the 0.1 s check hides the button: a step outside the
    // list is ignored.
    if (step != 0 && next >= 0 && next < int(weapons.size())) {
        // The old weapon is hidden while shownId still names it; changing shownId first would
        // leave two models active.
        showWeapon(shownId, false);
        shownId = next;
        showWeapon(shownId, true);
    }
    moveCamera();
    setActive(unlockEffects, false);
    // The buttons follow the weapon now, so an unlock or select right after a step acts on what is shown.
    applyBrowseButtons();
    applyLockState();
}

void WeaponSelection_Handler::moveCamera() {
    cf::Entity* camera = weaponCamera.get();
    if (!camera) return;
    if (shownId < 0 || size_t(shownId) >= cameraLookAt_ZAxis.size()) {
        cf::logf("{}: cameraLookAt_ZAxis has no entry {}; the camera stays", entity().path(), shownId);
        return;
    }
    // A tween still running from a quick earlier step would pull against the new one, so it is
    // stopped first. The new move starts from wherever the camera has got to and keeps its y and
    // z.
    cf::tweens().killTweensOf(*camera);
    const glm::vec3 p = camera->position();
    cf::tweens().moveTo(*camera, {cameraLookAt_ZAxis[size_t(shownId)], p.y, p.z}, 1.0f);
}

void WeaponSelection_Handler::showSavedWeapon(int weaponId) {
    // A damaged saved weapon opens on the first one.
    WeaponNumberChecker = weaponId >= 0 && weaponId <= 7 ? weaponId : 0;
    // Resets to weapon 0 by hand and then walks right, so every step passes moveState's bounds
    // check. A saved id of 3 steps through 1, 2 and 3; with fewer models than that, the walk stops
    // at the last one.
    for (int i = 0; i < int(weapons.size()); ++i) showWeapon(i, i == 0);
    shownId = 0;
    for (int i = 0; i < WeaponNumberChecker; ++i) moveState("Right");
}

// ---- unlocking, grenades, choosing -------------------------------------------------------------------

void WeaponSelection_Handler::unlockWeapon() {
    SoundManager_Script::buttonClickIfPresent();
    if (shownUnlocked()) return;  // bought already: nothing to take
    MyStoreHandler* wallet = MyStoreHandler::myStoreInstance.get();
    // A weapon without a price in the table is not for sale.
    if (!wallet || !wallet->returnCheckTotalCoinsForProduct(shownId)) {
        hideModelsForDialog();
        if (Menus_Script_Handler* menu = Menus_Script_Handler::msh.get())
            setActive(menu->insufficientCoins, true);
        return;
    }
    wallet->setTotalCoins(cf::satSub(wallet->getTotalCoins(), wallet->returnCostOfProduct(shownId)));
    setActive(unlockButton, false);
    setActive(lockedWeapon, false);
    // applyLockState reads this pref, so it must be written before the refresh below; otherwise
    // that call would show the weapon as locked again.
    cf::prefs().setInt(composedKey(MyGameConstants::weapon, shownId), 1);
    // A bought weapon also becomes the held one at once, without a press on the select button.
    cf::prefs().setInt(MyGameConstants::weaponHolding, shownId);
    setActive(unlockEffects, true);
    refreshMenuCoins();
    applyLockState();
}

void WeaponSelection_Handler::buyGrenade() {
    SoundManager_Script::buttonClickIfPresent();
    MyStoreHandler* wallet = MyStoreHandler::myStoreInstance.get();
    if (!wallet || !wallet->returnCheckTotalCoinsForProduct(kGrenadeProduct)) {
        hideModelsForDialog();
        if (Menus_Script_Handler* menu = Menus_Script_Handler::msh.get())
            setActive(menu->insufficientCoins, true);
    } else {
        wallet->setTotalCoins(
            cf::satSub(wallet->getTotalCoins(), wallet->returnCostOfProduct(kGrenadeProduct)));
        // The new count starts from the saved value and not from temp, which may be out of date: a
        // saved 4 becomes 5, and that 5 goes to both the pref and the button.
        temp = cf::satAdd(cf::prefs().getInt(MyGameConstants::gernadesQuantity, SavedDefaults::grenades), 1);
        cf::prefs().setInt(MyGameConstants::gernadesQuantity, temp);
        if (cf::Text* t = grenadeText(buyGrandeButton)) {
            t->text = std::to_string(temp);
            if (auto* anim = t->entity().get<cf::KeyframeAnimation>()) anim->play();
        }
        if (SoundManager_Script* sm = SoundManager_Script::instance.get()) sm->BonusGivenSound();
    }
    refreshMenuCoins();
}

// inWeaponSelection stays as it was, so a later enableWeaponSelection can still bring the models
// back.
void WeaponSelection_Handler::openStore() {
    SoundManager_Script::buttonClickIfPresent();
    hideModelsForDialog();
    entity().setActive(false);
}

void WeaponSelection_Handler::backToWeaponSelection() {
    SoundManager_Script::buttonClickIfPresent();
    showModels();
}

// Makes enableWeaponSelection do nothing until the next onEnable sets the flag again; checks
// already running go on.
void WeaponSelection_Handler::notInWeaponSelection() {
    inWeaponSelection = false;
}

void WeaponSelection_Handler::enableWeaponSelection() {
    if (!inWeaponSelection) return;
    cf::logLine("WeaponsScreen");
    showModels();
    startChecks();
}

void WeaponSelection_Handler::selectWeapon() {
    SoundManager_Script::buttonClickIfPresent();
    if (!shownUnlocked()) return;  // a locked weapon cannot be taken, however fast the tap
    hideModelsForDialog();
    Menus_Script_Handler* menu = Menus_Script_Handler::msh.get();
    if (menu) setActive(menu->loadingScreenObject, true);
    cf::prefs().setInt(MyGameConstants::weaponHolding, shownId);
    // Without a mode flag the in-memory mode decides, so the loading screen never waits for nothing.
    int scene = MyGameConstants::mode == 2 ? kMissionsScene : kLevelsScene;
    // The menu's flags outrank the in-memory mode, and story outranks levels: mode 2 with just
    // isLevelsMode set loads scene 2, not 5.
    if (menu && menu->isStoryMode) {
        scene = kMissionsScene;
    } else if (menu && menu->isLevelsMode) {
        scene = kLevelsScene;
    }
    cf::engine().loadScene(scene);
}
