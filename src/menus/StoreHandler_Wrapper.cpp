/*
 * Sells the health and damage boosts and marks the wallet as being in store mode for as long as
 * this screen is enabled. Each buy button goes through buyBoost, which tests the price with the
 * wallet, saves the boost level, takes the coins and refreshes the menu's coin texts. The saved
 * levels are the record of what is owned, and checkStore derives the disabled buttons from them.
 * Without a wallet in charge the screen still opens, but nothing can be bought.
 */
#include "menus/StoreHandler_Wrapper.h"

#include <string>

#include "audio/SoundManager_Script.h"
#include "core/MyGameConstants.h"
#include "core/PersistentInstance.h"
#include "core/SavedKeys.h"
#include "menus/Menus_Script_Handler.h"
#include "menus/MyStoreHandler.h"
#include "platform/describe.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"
#include "platform/saturating.h"

CF_REGISTER_COMPONENT(StoreHandler_Wrapper);

namespace {
void disable(const cf::Ref<cf::Button>& button) {
    if (cf::Button* b = button.get()) b->interactable = false;
}
}  // namespace

void StoreHandler_Wrapper::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("health2x", health2x);
    d("health4x", health4x);
    d("damage2x", damage2x);
    d("damage4x", damage4x);
    d("nativeObject", nativeObject);
    d("isNativeEnabled", isNativeEnabled);
    d("notEnoughCoins", notEnoughCoins);
    d.op("buy2xHealth", &StoreHandler_Wrapper::buy2xHealth);
    d.op("buy4xHealth", &StoreHandler_Wrapper::buy4xHealth);
    d.op("buy2xDamage", &StoreHandler_Wrapper::buy2xDamage);
    d.op("buy4xDamage", &StoreHandler_Wrapper::buy4xDamage);
    d.op("rewardsAdCalled", &StoreHandler_Wrapper::rewardsAdCalled);
    d.op("checkStore", &StoreHandler_Wrapper::checkStore);
}

void StoreHandler_Wrapper::awake() {
    takeOverAsInstance(shw, *this);
}

// The panel's state is read before it is hidden; the other order would record it as off, and
// onDisable would then leave it hidden.
void StoreHandler_Wrapper::onEnable() {
    if (MyStoreHandler* wallet = MyStoreHandler::myStoreInstance.get()) wallet->initStore();
    cf::Entity* native = nativeObject.get();
    isNativeEnabled = native && native->activeInHierarchy();
    if (native) native->setActive(false);
    checkStore();
}

void StoreHandler_Wrapper::start() {
    checkStore();
}

void StoreHandler_Wrapper::onDisable() {
    // A store switched off because a newer one took over leaves the flag to the store in charge.
    if (shw.get() == this || !shw) {
        if (MyStoreHandler* wallet = MyStoreHandler::myStoreInstance.get()) wallet->disableStore();
    }
    // The panel may belong to a scene that is gone.
    if (cf::Entity* native = nativeObject.get()) native->setActive(isNativeEnabled);
}

// The product number picks the price, while key and level say what is saved. A missing wallet, an
// unpriced product and too few coins all end the same way: nothing is saved or charged, and one
// dialog opens, this screen's own if it is set, else the menu's.
void StoreHandler_Wrapper::buyBoost(int product, const std::string& key, int level,
                                    const cf::Ref<cf::Button>& button) {
    SoundManager_Script::buttonClickIfPresent();
    MyStoreHandler* wallet = MyStoreHandler::myStoreInstance.get();
    Menus_Script_Handler* menu = Menus_Script_Handler::msh.get();
    if (wallet && wallet->buyProduct(product)) {
        cf::prefs().setInt(key, level);
        // buyProduct takes no coins, so the price comes off here: with 500 coins and a price of
        // 300, 200 are saved.
        wallet->setTotalCoins(cf::satSub(wallet->getTotalCoins(), wallet->returnCostOfProduct(product)));
        disable(button);
    } else if (cf::Entity* own = notEnoughCoins.get()) {
        own->setActive(true);
    } else if (menu) {
        if (cf::Entity* dialog = menu->insufficientCoins.get()) dialog->setActive(true);
    }
    if (menu) menu->updateCoins();
    checkStore();
}

void StoreHandler_Wrapper::buy2xHealth() {
    buyBoost(7, MyGameConstants::healthStatus, 2, health2x);
}

// Shares its key with the 2x boost, so buying this one replaces a saved 2 with 4; the two do not
// add up.
void StoreHandler_Wrapper::buy4xHealth() {
    buyBoost(8, MyGameConstants::healthStatus, 4, health4x);
}

void StoreHandler_Wrapper::buy2xDamage() {
    buyBoost(9, MyGameConstants::damageState, 2, damage2x);
}

// Product 10 is the highest used here, so costOfProduct needs eleven entries for all four boosts
// to be on sale.
void StoreHandler_Wrapper::buy4xDamage() {
    buyBoost(10, MyGameConstants::damageState, 4, damage4x);
}

// Starts the video only; the coins come later through the wallet's rewardedAdCompleted2.
void StoreHandler_Wrapper::rewardsAdCalled() {
    SoundManager_Script::buttonClickIfPresent();
    if (MyStoreHandler* wallet = MyStoreHandler::myStoreInstance.get()) wallet->showRewardedAd();
}

// A level of 2 disables the 2x button and leaves 4x on offer; a level of 4 disables both, so an
// owner of 4x cannot pay to drop back to 2x.
void StoreHandler_Wrapper::checkStore() {
    const int health = cf::prefs().getInt(MyGameConstants::healthStatus, SavedDefaults::healthStateStore);
    const int damage = cf::prefs().getInt(MyGameConstants::damageState, SavedDefaults::damageStateStore);
    if (health > 1) disable(health2x);
    if (health == 4) disable(health4x);
    if (damage > 1) disable(damage2x);
    if (damage == 4) disable(damage4x);
}
