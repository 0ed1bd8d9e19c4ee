#pragma once
// The coin wallet: the coin total in the saved store, the level reward and product price tables, the
// affordability test, and the boost store's rewarded-video pay. Survives scene loads; the newest wallet
// replaces an older one.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"

class MyStoreHandler : public cf::Behaviour {
  public:
    CF_COMPONENT(MyStoreHandler);

    static inline cf::Ref<MyStoreHandler> myStoreInstance;  // the wallet in charge

    std::vector<int> totalRewardsPerLevel;  // coins for completing number n at index n - 1
    std::vector<int> costOfProduct;         // prices by product number, entries 0 to 10
    bool inMyStoreRewardedAds = false;      // the boost store screen is open
    int videoReward = 0;                    // coins per rewarded video watched in the boost store

    void describe(cf::Describer& d) override;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    int getTotalCoins();
    // No bounds: callers test affordability first.
    void setTotalCoins(int total);
    void initStore();
    void disableStore();
    // Table lookups give 0 for an index outside their table.
    int assignCoinsPerLevel(int index);
    bool returnCheckTotalCoinsForProduct(int product);
    // The affordability test only; takes no coins.
    bool buyProduct(int product);
    int returnCostOfProduct(int product);
    void showRewardedAd();
    void rewardedAdCompleted2();

    // total + amount for the 32-bit saved total: a reward on a huge wallet stops at the top instead of
    // wrapping. Every payment adds through this.
    static int addCoins(int total, int amount);
};
