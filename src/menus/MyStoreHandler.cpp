#include "menus/MyStoreHandler.h"

#include "platform/describe.h"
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

void MyStoreHandler::awake() {
    // BODY: MyStoreHandler::awake
}

void MyStoreHandler::onEnable() {
    // BODY: MyStoreHandler::onEnable
}

void MyStoreHandler::onDisable() {
    // BODY: MyStoreHandler::onDisable
}

int MyStoreHandler::getTotalCoins() {
    // BODY: MyStoreHandler::getTotalCoins
    return 0;
}

void MyStoreHandler::setTotalCoins(int /*total*/) {
    // BODY: MyStoreHandler::setTotalCoins
}

void MyStoreHandler::initStore() {
    // BODY: MyStoreHandler::initStore
}

void MyStoreHandler::disableStore() {
    // BODY: MyStoreHandler::disableStore
}

int MyStoreHandler::assignCoinsPerLevel(int /*index*/) {
    // BODY: MyStoreHandler::assignCoinsPerLevel
    return 0;
}

bool MyStoreHandler::returnCheckTotalCoinsForProduct(int /*product*/) {
    // BODY: MyStoreHandler::returnCheckTotalCoinsForProduct
    return false;
}

bool MyStoreHandler::buyProduct(int /*product*/) {
    // BODY: MyStoreHandler::buyProduct
    return false;
}

int MyStoreHandler::returnCostOfProduct(int /*product*/) {
    // BODY: MyStoreHandler::returnCostOfProduct
    return 0;
}

void MyStoreHandler::showRewardedAd() {
    // BODY: MyStoreHandler::showRewardedAd
}

void MyStoreHandler::rewardedAdCompleted2() {
    // BODY: MyStoreHandler::rewardedAdCompleted2
}
