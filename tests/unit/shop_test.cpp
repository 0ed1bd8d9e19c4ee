// The shop's coin count-down, where a scene would need a close button the dialog does not have: closing
// the dialog mid-count shows the wallet's real total at once, whether the script sits on the dialog or
// beside it.
#include <gtest/gtest.h>

#include "core/SavedKeys.h"
#include "framework_fixture.h"
#include "menus/MyStoreHandler.h"
#include "weapons/VideoForAmmoAndGrenade.h"

using namespace fwtest;

TEST(ShopCountDown, ClosingTheDialogShowsTheRealTotalAtOnce) {
    for (bool onTheDialog : {false, true}) {
        SCOPED_TRACE(onTheDialog ? "script on the dialog" : "script beside the dialog");
        World w;
        w.buildController(Mode::Levels, 2);
        w.buildPlayer(100);
        w.gsh->pw = &w.buildInventory();
        cf::prefs().setInt(SavedKeys::totalCoins, 120);
        cf::Entity& walletEntity = w.engine.createEntity("Wallet");
        walletEntity.add<MyStoreHandler>();
        w.engine.spawn(walletEntity);
        cf::Entity& holder = onTheDialog ? *w.shop : w.child("ShopScript", w.controllerRoot);
        auto& shop = holder.add<VideoForAmmoAndGrenade>();
        auto& cash = w.child("Cash", w.shop).add<cf::Text>();
        shop.cashText = &cash;
        shop.BuyAmmoDialogue = w.shop;
        w.start();
        w.runSeconds(2.5);

        w.shop->setActive(true);
        shop.onEnable();  // a script beside the dialog shows the total when it is enabled; here, now
        EXPECT_EQ(cash.text, "120");
        shop.buyGrenadeButton();
        EXPECT_EQ(MyStoreHandler::myStoreInstance->getTotalCoins(), 70);
        EXPECT_EQ(w.weapon(8).ammo, 4) << "two more than the two carried";
        w.frame(5);
        EXPECT_EQ(cash.text, "115");
        w.shop->setActive(false);
        w.frame(2);
        if (onTheDialog) w.shop->setActive(true);
        EXPECT_EQ(cash.text, "70");
        w.frame(60);
        EXPECT_EQ(cash.text, "70") << "no count-down goes on after the closing";
    }
}
