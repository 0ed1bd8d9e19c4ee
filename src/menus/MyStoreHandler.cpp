#include "menus/MyStoreHandler.h"

#include <climits>
#include <cstdint>
#include <string>

#include "core/PersistentInstance.h"
#include "core/SavedKeys.h"
#include "menus/Menus_Script_Handler.h"
#include "menus/StoreHandler_Wrapper.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(MyStoreHandler);

void MyStoreHandler::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("totalRewardsPerLevel", totalRewardsPerLevel);
    d("costOfProduct", costOfProduct);
    d("inMyStoreRewardedAds", inMyStoreRewardedAds);
    d("videoReward", videoReward);
    d.op("getTotalCoins", &MyStoreHandler::getTotalCoins);
    d.op("setTotalCoins", &MyStoreHandler::setTotalCoins);
    d.op("initStore", &MyStoreHandler::initStore);
    d.op("disableStore", &MyStoreHandler::disableStore);
    d.op("assignCoinsPerLevel", &MyStoreHandler::assignCoinsPerLevel);
    d.op("returnCheckTotalCoinsForProduct", &MyStoreHandler::returnCheckTotalCoinsForProduct);
    d.op("buyProduct", &MyStoreHandler::buyProduct);
    d.op("returnCostOfProduct", &MyStoreHandler::returnCostOfProduct);
    d.op("showRewardedAd", &MyStoreHandler::showRewardedAd);
    d.op("rewardedAdCompleted2", &MyStoreHandler::rewardedAdCompleted2);
}

// The sum is made in 64 bits, where two ints cannot overflow, and then clamped: 2147483600 + 100
// gives 2147483700, which comes back as 2147483647.
int MyStoreHandler::addCoins(int total, int amount) {
    const int64_t sum = int64_t(total) + int64_t(amount);
    if (sum > INT_MAX) return INT_MAX;
    if (sum < INT_MIN) return INT_MIN;
    return int(sum);
}

void MyStoreHandler::awake() {
    // Switched off at once, an older wallet cannot pay a video before its entity goes.
    takeOverAsInstance(myStoreInstance, *this);
    // A store that opened before this wallet took over (the menu opens it as it loads) told the older
    // wallet; the flag follows the store in charge, so its videos pay here.
    const StoreHandler_Wrapper* store = StoreHandler_Wrapper::shw.get();
    inMyStoreRewardedAds = store && store->isActiveAndEnabled();
}

// The subscription lasts as long as the component is enabled, which is why switching an older
// wallet off stops its pay. Two subscribed wallets would each pay for the same video.
void MyStoreHandler::onEnable() {
    cf::ads().rewardedVideoCompleted.subscribe(*this, &MyStoreHandler::rewardedAdCompleted2);
}

void MyStoreHandler::onDisable() {
    cf::ads().rewardedVideoCompleted.unsubscribe(*this);
}

int MyStoreHandler::getTotalCoins() {
    return cf::prefs().getInt(SavedKeys::totalCoins, SavedDefaults::totalCoins);
}

void MyStoreHandler::setTotalCoins(int total) {
    cf::prefs().setInt(SavedKeys::totalCoins, total);
}

void MyStoreHandler::initStore() {
    inMyStoreRewardedAds = true;
}

void MyStoreHandler::disableStore() {
    inMyStoreRewardedAds = false;
}

int MyStoreHandler::assignCoinsPerLevel(int index) {
    if (index < 0 || size_t(index) >= totalRewardsPerLevel.size()) {
        // The size becomes an int before 1 is taken off, so an empty table logs "entries 0 to -1"
        // instead of a wrapped unsigned number.
        cf::logf("{}: totalRewardsPerLevel has no entry {} (entries 0 to {}); the level pays no coins",
                 entity().path(), index, int(totalRewardsPerLevel.size()) - 1);
        return 0;
    }
    return totalRewardsPerLevel[size_t(index)];
}

// A total equal to the price is enough: 500 coins buy a product costing 500.
bool MyStoreHandler::returnCheckTotalCoinsForProduct(int product) {
    // A product without a price is not for sale; reading it as free would hand it out for nothing.
    if (product < 0 || size_t(product) >= costOfProduct.size()) {
        returnCostOfProduct(product);  // logs the missing entry
        return false;
    }
    return getTotalCoins() >= costOfProduct[size_t(product)];
}

bool MyStoreHandler::buyProduct(int product) {
    return returnCheckTotalCoinsForProduct(product);
}

int MyStoreHandler::returnCostOfProduct(int product) {
    if (product < 0 || size_t(product) >= costOfProduct.size()) {
        cf::logf("{}: costOfProduct has no entry {} (entries 0 to {})", entity().path(), product,
                 int(costOfProduct.size()) - 1);
        return 0;
    }
    return costOfProduct[size_t(product)];
}

void MyStoreHandler::showRewardedAd() {
    cf::ads().showRewardedVideo();
}

// The flag is read when the video completes, not when it starts, so closing the store in between
// turns the reward into a level unlock.
void MyStoreHandler::rewardedAdCompleted2() {
    // The menu controller listens to the same event and unlocks a level when the store is closed.
    if (inMyStoreRewardedAds) {
        cf::analytics().designEvent("RewardVideoAd_GivingReward" + std::to_string(videoReward) + " Coins");
        setTotalCoins(addCoins(getTotalCoins(), videoReward));
    }
    // Paid or not, the menu (when one is loaded) shows the total as it now stands.
    if (Menus_Script_Handler* menu = Menus_Script_Handler::msh.get()) menu->updateCoins();
}
