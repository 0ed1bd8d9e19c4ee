#pragma once
// The in-level ammunition and grenade shop, and the rewarded-video buttons of the gameplay dialogs: coins
// or a video buy reserve ammunition for the weapon chosen in the menus and grenades; the revive and
// double-cash videos are relayed to the gameplay controller. One instance per dialog; each acts only on
// its own buttons' clicks and on the videos it asked for.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"
#include "platform/ui.h"

class VideoForAmmoAndGrenade : public cf::Behaviour {
  public:
    CF_COMPONENT(VideoForAmmoAndGrenade);

    bool rewardedAmmoClicked = false;  // which video this instance asked for; at most one is set
    bool rewardedGrenadeClicked = false;
    bool isRevivePlayer = false;
    bool isDoubleCash = false;
    cf::Ref<cf::Button> rewardedAmmoButton;  // not interactable while its video runs
    cf::Ref<cf::Button> rewardedGrenadeButton;
    cf::Ref<cf::Text> userWillhaveAmmoText_Buy;
    cf::Ref<cf::Text> userWillhaveAmmoText_vid;
    cf::Ref<cf::Text> cashText;
    cf::EntityRef notEnoughCoins;
    cf::EntityRef BuyAmmoDialogue;  // the count-down runs only while it is open
    // The coin purchase button of the ammunition: shown as unavailable, like the video's, for weapons the
    // shop has no amounts for.
    cf::Ref<cf::Button> buyAmmoBtn;

    void describe(cf::Describer& d) override;

    void onEnable() override;
    void onDisable() override;

    void assignHowMuchUserWillHaveAmmo();
    void buyAmmoButton();
    void buyGrenadeButton();
    void rewardedAmmoClick();
    void rewardedGrenadeClick();
    void rewardedRevivePlayerClick();
    void rewardedDoubleCashClick();
    // Ad events: watched to the end, and started.
    void rewardedAdCompleted();
    void rewardedAdComplete_doubleCash();
    // The shown cash falls one coin a step from `total` to `final`, with the coin sound every third step.
    cf::Seq coinCountDown(int total, int final);

  private:
    bool payFifty();
    void startCountDown(int from, int to);

    int count = 0;
    int shown_ = 0;  // what the count-down last showed
    cf::SeqRef countDown_;
};
