/*
 * Sells ammunition and grenades for coins and pays the rewards for watched videos: ammunition,
 * grenades, a revival or doubled cash. A purchase finds the weapon entry first, then pays, then
 * grants, while a sequence walks the displayed coin total towards the new one. A video click
 * raises one of four request flags and lowers the other three; a later ad event reads the flag,
 * pays the reward and clears it. Ammunition and grenades go through the same two grant helpers
 * either way, which update the saved count and the live weapon entry together. The ad events are
 * subscribed only between onEnable and onDisable.
 */
#include "weapons/VideoForAmmoAndGrenade.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "audio/SoundManager_Script.h"
#include "core/MyGameConstants.h"
#include "core/SavedKeys.h"
#include "core/WeaponIds.h"
#include "framework/WeaponBehavior.h"
#include "level/Gameplay_Script_Handler.h"
#include "level/level_common.h"
#include "menus/MyStoreHandler.h"
#include "platform/ads.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"
#include "weapons/PlayerWeapons.h"

CF_REGISTER_COMPONENT(VideoForAmmoAndGrenade);

namespace {

constexpr int kGrenadesBought = 2;  // grenades a coin purchase adds
constexpr int kGrenadesVideo = 1;   // grenades a video adds
constexpr double kCountDownStep = 0.001;
constexpr int kCoinSoundEvery = 3;

// Read from the prefs on each call and not cached, so the texts, a purchase and a video reward
// each follow the choice saved at that moment.
int chosenWeaponId() {
    return cf::prefs().getInt(MyGameConstants::weaponHolding, SavedDefaults::currentWeapon);
}

// The shop's row for the weapon chosen in the menus; null for ids it has no amounts for.
const WeaponIdRow* shopRow() {
    const WeaponIdRow* row = weaponIdRow(chosenWeaponId());
    return row && row->inShop ? row : nullptr;
}

// Null when the level handler, its weapon inventory or the slot's entry is absent. Callers treat
// that as nothing to grant to, and the purchase buttons then refuse before payment.
WeaponBehavior* weaponInSlot(int slot) {
    Gameplay_Script_Handler* g = Gameplay_Script_Handler::gsh.get();
    PlayerWeapons* pw = g ? g->pw.get() : nullptr;
    return pw ? pw->weaponAt(slot) : nullptr;
}

// Adds in 64 bits and clamps, because signed int overflow is undefined: INT_MAX plus 2 stays
// INT_MAX instead of wrapping to a negative count.
int plus(int a, int b) {
    return int(std::clamp<int64_t>(int64_t(a) + b, INT_MIN, INT_MAX));
}

void setText(const cf::Ref<cf::Text>& text, const std::string& value) {
    if (cf::Text* t = text.get()) t->text = value;
}

void setInteractable(const cf::Ref<cf::Button>& button, bool on) {
    if (cf::Button* b = button.get()) b->interactable = on;
}

// The saved count first, then the entry: the two never disagree.
void grantAmmo(const WeaponIdRow& row, WeaponBehavior& weapon, int grant) {
    // The sum starts from the live count, not the saved one, so rounds fired since the last save
    // are not handed back: with 12 left and a grant of 30, both end at 42, whatever was stored
    // before.
    const std::string key = ammoKey(row);
    cf::prefs().setInt(key, plus(weapon.ammo, grant));
    weapon.ammo = cf::prefs().getInt(key, weapon.ammo);
}

// Raises the count only; haveWeapon is untouched, and PlayerWeapons starts an offhand throw only
// when the grenade has both haveWeapon and ammo above 0.
void grantGrenades(WeaponBehavior& grenade, int grant) {
    cf::prefs().setInt(MyGameConstants::gernadesQuantity, plus(grenade.ammo, grant));
    grenade.ammo = cf::prefs().getInt(MyGameConstants::gernadesQuantity, grenade.ammo);
}

}  // namespace

// shown_ and countDown_ are left out: they are run-time state, set by onEnable and startCountDown.
void VideoForAmmoAndGrenade::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("rewardedAmmoClicked", rewardedAmmoClicked);
    d("rewardedGrenadeClicked", rewardedGrenadeClicked);
    d("isRevivePlayer", isRevivePlayer);
    d("isDoubleCash", isDoubleCash);
    d("rewardedAmmoButton", rewardedAmmoButton);
    d("rewardedGrenadeButton", rewardedGrenadeButton);
    d("userWillhaveAmmoText_Buy", userWillhaveAmmoText_Buy);
    d("userWillhaveAmmoText_vid", userWillhaveAmmoText_vid);
    d("cashText", cashText);
    d("notEnoughCoins", notEnoughCoins);
    d("BuyAmmoDialogue", BuyAmmoDialogue);
    d("buyAmmoBtn", buyAmmoBtn);
    d("count", count);
    d.op("assignHowMuchUserWillHaveAmmo", &VideoForAmmoAndGrenade::assignHowMuchUserWillHaveAmmo);
    d.op("buyAmmoButton", &VideoForAmmoAndGrenade::buyAmmoButton);
    d.op("buyGrenadeButton", &VideoForAmmoAndGrenade::buyGrenadeButton);
    d.op("rewardedAmmoClick", &VideoForAmmoAndGrenade::rewardedAmmoClick);
    d.op("rewardedGrenadeClick", &VideoForAmmoAndGrenade::rewardedGrenadeClick);
    d.op("rewardedRevivePlayerClick", &VideoForAmmoAndGrenade::rewardedRevivePlayerClick);
    d.op("rewardedDoubleCashClick", &VideoForAmmoAndGrenade::rewardedDoubleCashClick);
    d.op("rewardedAdCompleted", &VideoForAmmoAndGrenade::rewardedAdCompleted);
    d.op("rewardedAdComplete_doubleCash", &VideoForAmmoAndGrenade::rewardedAdComplete_doubleCash);
}

void VideoForAmmoAndGrenade::onEnable() {
    // Two different events: completion pays ammunition, grenades and the revival, while the shown
    // event pays the doubled cash alone.
    cf::ads().rewardedVideoCompleted.subscribe(*this, &VideoForAmmoAndGrenade::rewardedAdCompleted);
    cf::ads().rewardedVideoShown.subscribe(*this, &VideoForAmmoAndGrenade::rewardedAdComplete_doubleCash);
    if (auto* wallet = MyStoreHandler::myStoreInstance.get()) {
        shown_ = wallet->getTotalCoins();
        setText(cashText, std::to_string(shown_));
    }
}

void VideoForAmmoAndGrenade::onDisable() {
    cf::ads().rewardedVideoCompleted.unsubscribe(*this);
    cf::ads().rewardedVideoShown.unsubscribe(*this);
    // A script on the dialog itself loses its count-down with the closing; the next one counts afresh.
    count = 0;
}

void VideoForAmmoAndGrenade::assignHowMuchUserWillHaveAmmo() {
    const WeaponIdRow* row = shopRow();
    // Weapons the shop has no amounts for keep the authored texts and cannot be bought for.
    setInteractable(buyAmmoBtn, row != nullptr);
    // The button stays off while an ammunition video is pending, so refreshing the texts cannot
    // re-enable it early.
    setInteractable(rewardedAmmoButton, row != nullptr && !rewardedAmmoClicked);
    if (!row) return;
    // Both texts show the amount that would be added, not the count the player would end up with.
    setText(userWillhaveAmmoText_vid, std::to_string(row->videoGrant));
    setText(userWillhaveAmmoText_Buy, std::to_string(row->coinGrant));
}

// ---- coin purchases --------------------------------------------------------------------------------------

bool VideoForAmmoAndGrenade::payFifty() {
    MyStoreHandler* wallet = MyStoreHandler::myStoreInstance.get();
    if (!wallet || wallet->getTotalCoins() < kShopPrice) {
        level::setActive(notEnoughCoins, true);
        return false;
    }
    // The total is read before the payment because the count-down needs the old value as its
    // start. Holding exactly kShopPrice is enough and leaves 0.
    const int total = wallet->getTotalCoins();
    startCountDown(total, total - kShopPrice);
    wallet->setTotalCoins(total - kShopPrice);
    return true;
}

void VideoForAmmoAndGrenade::buyAmmoButton() {
    SoundManager_Script::buttonClickIfPresent();
    // Everything is checked before a coin moves: a purchase never takes coins and gives nothing.
    const WeaponIdRow* row = shopRow();
    WeaponBehavior* weapon = row ? weaponInSlot(row->slot) : nullptr;
    if (!weapon) {
        cf::logf("{}#VideoForAmmoAndGrenade: {} for weapon id {}; no coins are taken", entity().path(),
                 row ? "no weapon in its slot" : "the shop has no ammunition", chosenWeaponId());
        return;
    }
    if (!payFifty()) return;
    grantAmmo(*row, *weapon, row->coinGrant);
}

void VideoForAmmoAndGrenade::buyGrenadeButton() {
    SoundManager_Script::buttonClickIfPresent();
    WeaponBehavior* grenade = weaponInSlot(kGrenadeSlot);
    if (!grenade) {
        cf::logf("{}#VideoForAmmoAndGrenade: no grenade entry; no coins are taken", entity().path());
        return;
    }
    if (!payFifty()) return;
    grantGrenades(*grenade, kGrenadesBought);
}

void VideoForAmmoAndGrenade::startCountDown(int from, int to) {
    // One count-down at a time: a second purchase carries on from what the first was showing.
    if (countDown_.running()) {
        // If the price were 50 and the display had reached 180 on its way from 200 to 150, a
        // second purchase would run from 180 to 100 rather than jump back to 150. The old sequence
        // must stop first, or two would write the same text.
        from = shown_;
        cf::stopSequence(countDown_);
    }
    shown_ = from;
    countDown_ = cf::startSequence(*this, coinCountDown(from, to));
}

cf::Seq VideoForAmmoAndGrenade::coinCountDown(int total, int final) {
    for (;;) {
        co_await cf::waitSeconds(kCountDownStep);
        cf::Entity* dialog = BuyAmmoDialogue.get();
        if (!dialog || !dialog->activeInHierarchy()) {
            // Closed: the real total at once.
            if (auto* wallet = MyStoreHandler::myStoreInstance.get()) {
                shown_ = wallet->getTotalCoins();
                setText(cashText, std::to_string(shown_));
            }
            count = 0;
            co_return;
        }
        // With count starting at 0, the sound plays on passes 4, 7, 10 and so on: count is 3
        // there, drops to 0 and is raised to 1 below. A finished count-down leaves count as it is,
        // so the next one continues the rhythm.
        if (count == kCoinSoundEvery) {
            if (auto* sm = SoundManager_Script::instance.get()) {
                sm->CoinsSound();
                count = 0;
            }
        }
        count += 1;
        // Tested before the step, so the total lands exactly on the target and equal start and end
        // change nothing.
        if (total == final) co_return;
        // Counts upwards too: a purchase that continues a running display may find it below the
        // new total if the wallet gained coins meanwhile.
        total += total > final ? -1 : 1;
        shown_ = total;
        setText(cashText, std::to_string(total));
    }
}

// ---- videos ---------------------------------------------------------------------------------------------

void VideoForAmmoAndGrenade::rewardedAmmoClick() {
    SoundManager_Script::buttonClickIfPresent();
    if (!shopRow()) {
        cf::logf("{}#VideoForAmmoAndGrenade: the shop has no ammunition for weapon id {}; no video is asked",
                 entity().path(), chosenWeaponId());
        return;
    }
    // The flags are set before the video is requested, so the event finds them in place. Lowering
    // the others keeps one completion from paying two rewards.
    rewardedAmmoClicked = true;
    rewardedGrenadeClicked = isRevivePlayer = isDoubleCash = false;
    setInteractable(rewardedAmmoButton, false);
    cf::ads().showRewardedVideo();
}

void VideoForAmmoAndGrenade::rewardedGrenadeClick() {
    SoundManager_Script::buttonClickIfPresent();
    rewardedGrenadeClicked = true;
    rewardedAmmoClicked = isRevivePlayer = isDoubleCash = false;
    setInteractable(rewardedGrenadeButton, false);
    cf::ads().showRewardedVideo();
}

void VideoForAmmoAndGrenade::rewardedRevivePlayerClick() {
    SoundManager_Script::buttonClickIfPresent();
    isRevivePlayer = true;
    rewardedAmmoClicked = rewardedGrenadeClicked = isDoubleCash = false;
    cf::ads().showRewardedVideo();
}

void VideoForAmmoAndGrenade::rewardedDoubleCashClick() {
    SoundManager_Script::buttonClickIfPresent();
    isDoubleCash = true;
    rewardedAmmoClicked = rewardedGrenadeClicked = isRevivePlayer = false;
    cf::logLine("Double cash video requested");
    cf::ads().showRewardedVideo();
}

void VideoForAmmoAndGrenade::rewardedAdCompleted() {
    if (rewardedAmmoClicked) {
        const WeaponIdRow* row = shopRow();
        if (WeaponBehavior* weapon = row ? weaponInSlot(row->slot) : nullptr) {
            grantAmmo(*row, *weapon, row->videoGrant);
        }
        // Cleared even when no row or entry was found, so a later completion for another reward
        // cannot pay this one too.
        rewardedAmmoClicked = false;
        setInteractable(rewardedAmmoButton, true);
    }
    if (rewardedGrenadeClicked) {
        if (WeaponBehavior* grenade = weaponInSlot(kGrenadeSlot)) grantGrenades(*grenade, kGrenadesVideo);
        rewardedGrenadeClicked = false;
        setInteractable(rewardedGrenadeButton, true);
    }
    if (isRevivePlayer) {
        if (auto* g = Gameplay_Script_Handler::gsh.get()) g->Revive_Player_Back();
        isRevivePlayer = false;
    }
}

void VideoForAmmoAndGrenade::rewardedAdComplete_doubleCash() {
    // Granted when the video starts, not when it ends.
    if (!isDoubleCash) return;
    if (auto* g = Gameplay_Script_Handler::gsh.get()) g->Double_Cash_Reward();
    // Cleared after paying, so the next video shown for another reward does not double the cash
    // again.
    isDoubleCash = false;
}
