// The coin wallet: the saved total, the price and reward tables, newest-wins registration across scene
// loads, and the boost store's rewarded-video pay.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "core/SavedKeys.h"
#include "menus/MyStoreHandler.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/trace.h"

using namespace cf;

namespace {

// One frame at 60 frames a second.
constexpr double kDt = 1.0 / 60.0;

// The saved store outlives each engine, so the coin key is deleted on both sides of a test:
// before, against a total left by earlier code, and after, so that none is passed on.
struct WalletFixture : ::testing::Test {
    Trace trace{"", true};
    Engine engine;

    void SetUp() override {
        setLogToStderr(false);
        prefs().deleteKey(SavedKeys::totalCoins);
    }
    void TearDown() override {
        prefs().deleteKey(SavedKeys::totalCoins);
        setLogToStderr(true);
    }

    // The tables are filled before the spawn, so the wallet goes live with its prices in place.
    // Eleven prices make 10 the last product with one. Calling this twice in a test makes the
    // second wallet replace the first.
    MyStoreHandler& makeWallet(const std::string& name = "Wallet") {
        Entity& e = engine.createEntity(name);
        auto& w = e.add<MyStoreHandler>();
        w.costOfProduct = {500, 800, 1200, 1500, 2000, 2500, 3000, 3500, 50, 400, 600};
        w.totalRewardsPerLevel = {100, 120, 140};
        w.videoReward = 100;
        engine.spawn(e);
        return w;
    }

    // Names of the trace records of one kind, oldest first, since the start of the test.
    std::vector<std::string> traced(const std::string& kind) const {
        std::vector<std::string> out;
        for (const auto& r : trace.records()) {
            if (r.kind == kind) out.push_back(r.name);
        }
        return out;
    }
};

// ---- total and tables ---------------------------------------------------------------------------------

using WalletTables = WalletFixture;

TEST_F(WalletTables, TotalLivesInTheSavedStoreUnderItsKey) {
    MyStoreHandler& w = makeWallet();
    EXPECT_EQ(w.getTotalCoins(), 0) << "a fresh install starts from 0; the menu gives the first 100";
    w.setTotalCoins(345);
    // The key is spelled out here instead of using the constant, so a change to the constant's
    // text, which would lose players' saved coins, fails the test. The fallback of -1 tells a
    // missing key from a saved 0.
    EXPECT_EQ(prefs().getInt("totalCoins_Earned", -1), 345);
    // Written behind the wallet's back: a total cached in the component would still answer 345.
    prefs().setInt("totalCoins_Earned", 12);
    EXPECT_EQ(w.getTotalCoins(), 12) << "the saved value is the only store of the total";
    w.setTotalCoins(-5);
    EXPECT_EQ(w.getTotalCoins(), -5) << "no bounds: callers test affordability first";
}

TEST_F(WalletTables, AffordabilityComparesTheTotalWithThePrice) {
    MyStoreHandler& w = makeWallet();
    struct Case {
        int total;
        int product;
        bool affordable;
    };
    // A total equal to the price is enough and one coin less is not. 100000 is above every price,
    // so the last two rows can fail only because the product is outside the table.
    const Case cases[] = {
        {500, 0, true},       // exactly the price
        {499, 0, false},      // one short
        {3500, 7, true},      // the last weapon and the 2x health boost share entry 7
        {399, 9, false},      // grenade and 2x damage share entry 9
        {600, 10, true},      // the last entry
        {100000, 11, false},  // no price: not for sale, never free
        {100000, -1, false},
    };
    for (const Case& c : cases) {
        w.setTotalCoins(c.total);
        EXPECT_EQ(w.returnCheckTotalCoinsForProduct(c.product), c.affordable)
            << "total " << c.total << ", product " << c.product;
        EXPECT_EQ(w.buyProduct(c.product), c.affordable) << "buyProduct is the same test";
        EXPECT_EQ(w.getTotalCoins(), c.total) << "neither test takes coins";
    }
}

TEST_F(WalletTables, APurchaseAtExactlyThePriceLeavesNothing) {
    MyStoreHandler& w = makeWallet();
    w.setTotalCoins(400);
    ASSERT_TRUE(w.buyProduct(9));
    // Testing and paying are separate steps, and the caller does the subtraction: 400 - 400 leaves
    // 0, which no longer covers the price of 400.
    w.setTotalCoins(w.getTotalCoins() - w.returnCostOfProduct(9));
    EXPECT_EQ(w.getTotalCoins(), 0);
    EXPECT_FALSE(w.buyProduct(9));
}

TEST_F(WalletTables, LookupsOutsideATableGiveZero) {
    MyStoreHandler& w = makeWallet();
    EXPECT_EQ(w.assignCoinsPerLevel(0), 100) << "level 1 at index 0";
    EXPECT_EQ(w.assignCoinsPerLevel(2), 140);
    // Three rewards make index 2 the last and 3 the first outside.
    EXPECT_EQ(w.assignCoinsPerLevel(3), 0);
    EXPECT_EQ(w.assignCoinsPerLevel(-1), 0);
    EXPECT_EQ(w.returnCostOfProduct(8), 50);
    // 0 here means "no entry", not a price. The affordability test therefore has to check the
    // range itself, or any total of 0 or more would buy a product that isn't listed.
    EXPECT_EQ(w.returnCostOfProduct(11), 0);
    EXPECT_EQ(w.returnCostOfProduct(-3), 0);
}

// ---- registration ---------------------------------------------------------------------------------------

using WalletRegistration = WalletFixture;

TEST_F(WalletRegistration, TheNewestWalletReplacesTheOlderOne) {
    MyStoreHandler& first = makeWallet("First");
    // The Ref can be asked whether the wallet still exists; the plain reference must not be used
    // once the entity has been destroyed.
    Ref<MyStoreHandler> firstRef(&first);
    EXPECT_EQ(MyStoreHandler::myStoreInstance.get(), &first);
    EXPECT_TRUE(first.entity().survivesLoads());

    MyStoreHandler& second = makeWallet("Second");
    EXPECT_EQ(MyStoreHandler::myStoreInstance.get(), &second);
    EXPECT_FALSE(first.enabled()) << "the older wallet stops listening at once, before its entity goes";
    EXPECT_TRUE(second.entity().survivesLoads());
    // Replacing only marks the older entity for destruction, which this frame carries out.
    engine.frame(kDt);
    EXPECT_FALSE(firstRef) << "the older wallet's entity is destroyed";
    EXPECT_EQ(engine.find("/First"), nullptr);
    EXPECT_NE(engine.find("/Second"), nullptr);
}

TEST_F(WalletRegistration, LoadingTheSceneAgainPutsItsWalletInCharge) {
    int loads = 0;
    engine.setScene(1,
                    std::make_unique<CodeScene>("menu", [&loads](Engine& eng, std::vector<Entity*>& roots) {
                        ++loads;
                        Entity& e = eng.createEntity("Wallet");
                        auto& w = e.add<MyStoreHandler>();
                        // The first load gives 100 and the second 200, so the reward alone tells
                        // which load's wallet is in charge.
                        w.videoReward = 100 * loads;  // tells the loads apart
                        roots.push_back(&e);
                    }));
    // An empty scene brings no wallet of its own, so whatever is in charge after loading it was
    // carried over.
    engine.setScene(2, std::make_unique<CodeScene>("gameplay", [](Engine&, std::vector<Entity*>&) {}));
    ASSERT_TRUE(engine.loadSceneNow(1));
    Ref<MyStoreHandler> first = MyStoreHandler::myStoreInstance;
    ASSERT_TRUE(first);

    // Unlike loadSceneNow, this only requests the load; the next frame performs it.
    engine.loadScene(2);
    engine.frame(kDt);
    EXPECT_EQ(MyStoreHandler::myStoreInstance.get(), first.get()) << "the wallet survives the gameplay scene";

    engine.loadScene(1);
    engine.frame(kDt);
    // One frame performs the load, in which the new wallet takes over; a second leaves room for
    // the deferred destruction of the old one.
    engine.frame(kDt);
    MyStoreHandler* now = MyStoreHandler::myStoreInstance.get();
    ASSERT_NE(now, nullptr);
    EXPECT_FALSE(first) << "the wallet of the earlier load is gone";
    EXPECT_EQ(now->videoReward, 200) << "the newest wallet's tables are in force";
    int wallets = 0;
    // Counts wallets on root entities, which is where the scene puts them. The earlier one would
    // appear here if it had lived on beside its successor.
    for (Entity* root : engine.roots()) wallets += root->get<MyStoreHandler>() ? 1 : 0;
    EXPECT_EQ(wallets, 1);
}

// ---- rewarded videos in the boost store ---------------------------------------------------------------

struct WalletVideo : WalletFixture {
    // Added while the fixture is built, after the base has made the engine, so the ad system is
    // there before any wallet is created.
    AdNetwork& net = engine.addSystem<AdNetwork>();
};

TEST_F(WalletVideo, AVideoWatchedWithTheStoreOpenPaysTheVideoReward) {
    MyStoreHandler& w = makeWallet();
    w.setTotalCoins(50);
    w.initStore();
    EXPECT_TRUE(w.inMyStoreRewardedAds);
    w.showRewardedAd();
    // Showing the video and asking for the next one are both traced within the call, while the
    // reward is only checked after a frame has delivered it.
    EXPECT_EQ(traced("ad"), (std::vector<std::string>{"rewarded 4", "load-rewarded 4"}));
    engine.frame(kDt);
    // The 50 coins held plus the video reward of 100.
    EXPECT_EQ(w.getTotalCoins(), 150);
    EXPECT_EQ(traced("analytics"), (std::vector<std::string>{"RewardVideoAd_GivingReward100_Coins"}));
}

TEST_F(WalletVideo, NothingIsPaidWithoutAWatchedVideoInAnOpenStore) {
    struct Case {
        const char* what;
        bool storeOpen;
        AdNetwork::RewardedMode mode;
        bool walletEnabled;
    };
    // Each row breaks one condition and leaves the others as they are when a video pays, so each
    // is shown to be necessary by itself.
    const Case cases[] = {
        {"store closed", false, AdNetwork::RewardedMode::Complete, true},
        {"closed early", true, AdNetwork::RewardedMode::Close, true},
        {"no video", true, AdNetwork::RewardedMode::Unavailable, true},
        {"wallet disabled", true, AdNetwork::RewardedMode::Complete, false},
    };
    MyStoreHandler& w = makeWallet();
    for (const Case& c : cases) {
        // The wallet and the ad network are shared by the rows, so each row sets the total, the
        // enabled state, the store and the mode anew.
        w.setTotalCoins(50);
        w.setEnabled(c.walletEnabled);
        if (c.storeOpen) {
            w.initStore();
        } else {
            w.disableStore();
        }
        net.setRewardedMode(c.mode);
        w.showRewardedAd();
        engine.frame(kDt);
        // A reward arrives in the first frame when it is due, so the second would catch one that
        // came late.
        engine.frame(kDt);
        EXPECT_EQ(w.getTotalCoins(), 50) << c.what;
        w.setEnabled(true);
    }
    // A payment that is withheld must not be reported either.
    EXPECT_TRUE(traced("analytics").empty());
}

TEST_F(WalletVideo, AVideoOnAHugeWalletStopsAtTheTop) {
    MyStoreHandler& w = makeWallet();
    // Adding 100 to INT_MAX - 10 would overflow a signed int, which is undefined in C++, so the
    // sum has to be capped before it is stored.
    w.setTotalCoins(INT_MAX - 10);
    w.initStore();
    // Calls the reward handler directly, so neither the ad network nor a frame is involved.
    w.rewardedAdCompleted2();
    EXPECT_EQ(w.getTotalCoins(), INT_MAX);
}

TEST_F(WalletVideo, OnlyTheWalletInChargePaysAfterAReplacement) {
    MyStoreHandler& older = makeWallet("Older");
    older.initStore();
    MyStoreHandler& newer = makeWallet("Newer");
    newer.initStore();
    // Both wallets share the one saved total, so a payment by either would show here: if the older
    // wallet, whose store was opened too, still listened, the result would be 200.
    newer.setTotalCoins(0);
    newer.showRewardedAd();  // delivered next frame, before the older entity's deferred destruction
    engine.frame(kDt);
    EXPECT_EQ(newer.getTotalCoins(), 100) << "one video, one payment";
}

}  // namespace
