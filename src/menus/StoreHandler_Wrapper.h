#pragma once
// The boost store screen: four permanent boosts bought with coins and a rewarded video paid in coins.
// Survives scene loads; the newest store replaces an older one.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/ui.h"

class StoreHandler_Wrapper : public cf::Behaviour {
  public:
    CF_COMPONENT(StoreHandler_Wrapper);

    cf::Ref<cf::Button> health2x;
    cf::Ref<cf::Button> health4x;
    cf::Ref<cf::Button> damage2x;
    cf::Ref<cf::Button> damage4x;
    static inline cf::Ref<StoreHandler_Wrapper> shw;  // the store in charge
    cf::EntityRef nativeObject;                       // a native-ad panel hidden while the store is open
    bool isNativeEnabled = false;                     // nativeObject was active when the store opened
    // The store's own not-enough-coins dialog: the store covers the whole screen, so the menu's dialog
    // would be told behind it. Without one the menu's is shown.
    cf::EntityRef notEnoughCoins;

    void describe(cf::Describer& d) override;

    void awake() override;
    void onEnable() override;
    void start() override;
    void onDisable() override;

    void buy2xHealth();
    void buy4xHealth();
    void buy2xDamage();
    void buy4xDamage();
    void rewardsAdCalled();
    void checkStore();

  private:
    void buyBoost(int product, const std::string& key, int level, const cf::Ref<cf::Button>& button);
};
