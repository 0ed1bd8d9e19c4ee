// The weapon selection's, the boost store's and the promotion screens' rules that the menu fixture cannot
// set up: the repeating checks kept to one pair, a short price table, a choice with neither mode flag, a
// store replaced under the one in charge and a native panel from a scene that is gone, short star, card and
// arrangement lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/MyGameConstants.h"
#include "core/SavedKeys.h"
#include "menus/CrossPromoCards.h"
#include "menus/MyStoreHandler.h"
#include "menus/StoreHandler_Wrapper.h"
#include "menus/WeaponSelection_Handler.h"
#include "menus/handleRateUs.h"
#include "platform/ads.h"
#include "platform/animation.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/trace.h"
#include "platform/tween.h"
#include "platform/ui.h"

using namespace cf;

namespace {

// One frame lasts a sixtieth of a second, so a loop of 30 frames covers half a second and one of
// 70 about 1.17 seconds.
constexpr double kDt = 1.0 / 60.0;

// The trace is declared before the engine, so it is destroyed after it and can still take records
// while the engine shuts down.
struct ShopFixture : ::testing::Test {
    Trace trace{"", true};
    Engine engine;
    // Saved values outlive a test, so the keys listed here are deleted both before and after each
    // one. A test that writes a key outside this list has to delete it itself, as the grenade test
    // does.
    std::vector<std::string> keys = {SavedKeys::totalCoins, MyGameConstants::weaponHolding,
                                     MyGameConstants::healthStatus, MyGameConstants::damageState,
                                     SavedKeys::rateDialougShow};

    void SetUp() override {
        setLogToStderr(false);
        engine.addSystem<AdNetwork>();
        engine.addSystem<Device>();
        // Adds the unlock keys of weapons 0 to 7, matching the eight models the tests pass to
        // makeSelection. A test with more weapons would need a higher bound here.
        for (int i = 0; i < 8; ++i) keys.push_back(composedKey(MyGameConstants::weapon, i));
        for (const std::string& k : keys) prefs().deleteKey(k);
        // The mode is static and survives the fixture, so it is put back to 1 on both sides of a
        // test; otherwise a test that sets 2 would change which scene a later one asks for.
        MyGameConstants::mode = 1;
    }
    void TearDown() override {
        for (const std::string& k : keys) prefs().deleteKey(k);
        MyGameConstants::mode = 1;
        setLogToStderr(true);
    }
    Entity& make(const std::string& name, Entity* parent = nullptr) {
        Entity& e = engine.createEntity(name);
        if (parent) e.setParent(parent, false);
        return e;
    }
    // Prices are indexed by product and are filled in before the spawn, so the component already
    // has its table when it starts.
    MyStoreHandler& makeWallet(std::vector<int> prices) {
        Entity& e = make("Wallet");
        auto& w = e.add<MyStoreHandler>();
        w.costOfProduct = std::move(prices);
        engine.spawn(e);
        return w;
    }
    // The models are only created and referenced, never spawned; the list is complete before the
    // screen itself starts.
    WeaponSelection_Handler& makeSelection(int weaponCount) {
        Entity& e = make("WeaponSelection");
        auto& s = e.add<WeaponSelection_Handler>();
        for (int i = 0; i < weaponCount; ++i) s.weapons.push_back(make("Model" + std::to_string(i)).ref());
        engine.spawn(e);
        return s;
    }
    // Collects the failed scene loads in the order they were requested. Comparing rfind at
    // position 0 with 0 is a starts-with test, so the index at the end of each message is kept for
    // the caller to check.
    std::vector<std::string> scenes() const {
        std::vector<std::string> out;
        for (const auto& r : trace.records()) {
            if (r.kind == "log" && r.name.rfind("error: no scene with build index", 0) == 0)
                out.push_back(r.name);
        }
        return out;
    }
};

TEST_F(ShopFixture, EnablingTheScreenAgainKeepsOneOfEachRepeatingCheck) {
    WeaponSelection_Handler& s = makeSelection(8);
    const size_t before = engine.scheduler().liveCount();
    EXPECT_EQ(before, 2u);
    // Each round restarts the component and also calls the enabling method directly, two chances
    // to start a further pair. If one pair were left behind per round, the count would reach 22
    // instead of staying at 2.
    for (int i = 0; i < 10; ++i) {
        s.setEnabled(false);
        s.setEnabled(true);
        s.enableWeaponSelection();
        engine.frame(kDt);
    }
    EXPECT_EQ(engine.scheduler().liveCount(), 2u);
    // Deactivating the screen ends both; the next activation starts one pair again.
    s.entity().setActive(false);
    // No frame runs between the deactivation and this check, so the repeating checks must end at
    // once and not on their next turn.
    EXPECT_EQ(engine.scheduler().liveCount(), 0u);
    s.entity().setActive(true);
    EXPECT_EQ(engine.scheduler().liveCount(), 2u);
}

TEST_F(ShopFixture, BrowsingMovesTheCameraToTheShownWeaponAndANewMoveTakesOver) {
    engine.addSystem<Tweens>();
    Entity& camera = make("Camera");
    camera.setLocalPosition({0, 1, -3});
    engine.spawn(camera);
    WeaponSelection_Handler& s = makeSelection(8);
    s.weaponCamera = &camera;
    // Despite the name, these values are targets along x: weapon 2 has the entry 4, and the camera
    // is expected at x 4 with its y and z unchanged.
    s.cameraLookAt_ZAxis = {0, 2, 4, 6, 8, 10, 12, 14};
    s.moveState("Right");
    for (int i = 0; i < 30; ++i) engine.frame(kDt);  // half way
    // The second step comes while the first move is still under way. The camera must end at 4, the
    // target of weapon 2, and not be pulled back to 2 by the earlier move.
    s.moveState("Right");
    for (int i = 0; i < 70; ++i) engine.frame(kDt);
    EXPECT_NEAR(camera.position().x, 4, 1e-4);
    EXPECT_NEAR(camera.position().y, 1, 1e-4);
    EXPECT_NEAR(camera.position().z, -3, 1e-4);
    // A step the list does not have still re-targets the camera; a weapon without a target leaves it.
    s.cameraLookAt_ZAxis.resize(2);
    s.moveState("Right");
    for (int i = 0; i < 70; ++i) engine.frame(kDt);
    EXPECT_NEAR(camera.position().x, 4, 1e-4);
}

TEST_F(ShopFixture, ABoughtGrenadePlaysTheCountsAnimation) {
    // Only entry 9 is above zero, so the 30 coins can be spent only if the grenade's price is read
    // from that index.
    MyStoreHandler& wallet = makeWallet({0, 0, 0, 0, 0, 0, 0, 0, 0, 30});
    wallet.setTotalCoins(30);
    Entity& button = make("Grenade");
    Entity& count = make("Count", &button);
    count.add<Text>();
    auto& anim = count.add<KeyframeAnimation>();
    engine.spawn(button);
    WeaponSelection_Handler& s = makeSelection(8);
    // The screen is given the button alone, so it has to reach the count's text and animation
    // through the button's child.
    s.buyGrandeButton = &button;
    // This key is not in the fixture's list. Without the deletion, a count left in the store would
    // make the text differ from 1.
    prefs().deleteKey(MyGameConstants::gernadesQuantity);
    s.buyGrenade();
    EXPECT_TRUE(anim.isPlaying());
    EXPECT_EQ(count.get<Text>()->text, "1");
    EXPECT_EQ(wallet.getTotalCoins(), 0);
    prefs().deleteKey(MyGameConstants::gernadesQuantity);
}

TEST_F(ShopFixture, AWeaponWithoutAPriceInTheTableIsNeverAffordable) {
    MyStoreHandler& wallet = makeWallet({0, 10});  // prices for weapons 0 and 1 only
    wallet.setTotalCoins(1000);
    WeaponSelection_Handler& s = makeSelection(8);
    for (int i = 0; i < 3; ++i) s.moveState("Right");
    // Asserted, not just expected: the checks below mean something only if the shown weapon lies
    // past the two-entry table.
    ASSERT_EQ(s.shownId, 3);
    s.unlockWeapon();
    // With 1000 coins the wallet is not the obstacle. A missing price must neither write the
    // unlock key nor take coins.
    EXPECT_FALSE(prefs().hasKey(composedKey(MyGameConstants::weapon, 3)));
    EXPECT_EQ(wallet.getTotalCoins(), 1000);
    // A price of 0 in the table unlocks for nothing.
    s.showSavedWeapon(0);
    s.unlockWeapon();
    EXPECT_EQ(prefs().getInt(composedKey(MyGameConstants::weapon, 0)), 1);
    EXPECT_EQ(wallet.getTotalCoins(), 1000);
}

TEST_F(ShopFixture, AChoiceWithNeitherModeFlagLoadsTheSceneOfTheInMemoryMode) {
    WeaponSelection_Handler& s = makeSelection(8);
    // Weapon 0 is the one shown at the start, and it must be unlocked for a choice to load
    // anything.
    prefs().setInt(composedKey(MyGameConstants::weapon, 0), 1);
    MyGameConstants::mode = 2;
    s.selectWeapon();
    MyGameConstants::mode = 1;
    s.selectWeapon();
    // This test has no scenes: the engine names what was asked for.
    EXPECT_EQ(scenes(), (std::vector<std::string>{"error: no scene with build index 5",
                                                  "error: no scene with build index 2"}));
    // A locked weapon is never taken into a level.
    prefs().deleteKey(composedKey(MyGameConstants::weapon, 0));
    s.selectWeapon();
    // The trace keeps the two earlier records, so an unchanged size shows that the locked choice
    // asked for no scene.
    EXPECT_EQ(scenes().size(), 2u);
}

TEST_F(ShopFixture, AReplacedStoreLeavesTheStoreOpenFlagToTheStoreInCharge) {
    // The wallet is spawned before either store because starting a store raises the flag on it.
    MyStoreHandler& wallet = makeWallet({});
    Entity& native = make("Native");
    engine.spawn(native);
    Entity& older = make("OldStore");
    older.add<StoreHandler_Wrapper>().nativeObject = &native;
    engine.spawn(older);
    EXPECT_TRUE(wallet.inMyStoreRewardedAds);
    EXPECT_FALSE(native.activeSelf());
    // The scene the panel belonged to is gone.
    engine.destroy(&native);
    engine.frame(kDt);

    // Taken while the older store still exists, since the newer one removes it. A plain reference
    // would dangle afterwards, while this one reads as null.
    EntityRef olderRef = older.ref();
    Entity& newer = make("NewStore");
    auto& store = newer.add<StoreHandler_Wrapper>();
    engine.spawn(newer);
    engine.frame(kDt);
    EXPECT_EQ(StoreHandler_Wrapper::shw.get(), &store);
    // The older store's removal must not lower the flag, because the newer store is open by now.
    EXPECT_TRUE(wallet.inMyStoreRewardedAds);
    EXPECT_FALSE(olderRef.get());
    // The store in charge closing clears it.
    newer.setActive(false);
    EXPECT_FALSE(wallet.inMyStoreRewardedAds);
}

TEST_F(ShopFixture, ShortStarCardAndArrangementListsAreSkipped) {
    Entity& rate = make("RateUs");
    auto& r = rate.add<handleRateUs>();
    Entity& star = make("Star", &rate);
    star.add<Image>();
    // The second entry is an empty reference. It still counts toward the limit, so 5 is clamped to
    // 2, but there is no picture to change for it.
    r.Stars = {star.ref(), EntityRef()};
    r.YellowStar = Asset("picture", "yellow");
    r.whiteStar = Asset("picture", "white");
    engine.spawn(rate);
    r.StarClicked(5);
    EXPECT_EQ(r.starNumber, 2);  // clamped to the stars shown
    EXPECT_EQ(star.get<Image>()->picture.name, "yellow");
    r.StarClicked(-3);
    EXPECT_EQ(r.starNumber, 0);
    EXPECT_EQ(star.get<Image>()->picture.name, "white");

    Entity& promo = make("Promo");
    auto& p = promo.add<CrossPromoCards>();
    Entity& card = make("Card", &promo);
    Image& slot = card.add<Image>();
    slot.picture = Asset("picture", "blank");
    Entity& bare = make("Bare", &promo);  // no picture: taps are ignored
    // One real slot and one empty reference, so arranging has to cope with a missing slot as well
    // as with a picture list shorter than the slots.
    p.CardImages = {Ref<Image>(&slot), Ref<Image>()};
    p.CardSourceImage1 = {Asset("picture", "2")};  // shorter than the slots
    p.CardSourceImage2 = {};
    p.VarnholdPage = "https://example.org/varnhold";
    p.TessalinePage = "https://example.org/tessaline";
    engine.spawn(promo);
    p.arrange(2);
    EXPECT_EQ(slot.picture.name, "2");
    p.arrange(5);  // an empty arrangement changes nothing
    EXPECT_EQ(slot.picture.name, "2");
    p.CrosPromoSpecificButton(&bare);
    p.CrosPromoSpecificButton(nullptr);
    p.CrosPromoSpecificButton(&card);
    size_t urls = 0;
    for (const auto& rec : trace.records()) {
        if (rec.kind == "url") {
            ++urls;
            EXPECT_EQ(rec.name, "https://example.org/tessaline");
        }
    }
    // Of the three taps, only the one on the card with a picture may open a page; the bare entity
    // and null must leave no record.
    EXPECT_EQ(urls, 1u);
}

}  // namespace
