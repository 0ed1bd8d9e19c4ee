#pragma once
// Icon ads: a placement asks the ad service for an icon ad in its own screen area, and the two handlers
// switch groups of placements on and off with the screens of the menu and of a gameplay scene.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"

// One icon-ad placement; its area is the entity's UITransform (none: an empty area).
class AdIconPlacement : public cf::Behaviour {
  public:
    CF_COMPONENT(AdIconPlacement);

    int sceneIndex = 0;  // the ad service's placement number

    void describe(cf::Describer& d) override;
    void enableAd();
    void disableAd();
};

class AdIconHandler : public cf::Behaviour {
  public:
    CF_COMPONENT(AdIconHandler);

    std::vector<cf::EntityRef> Mode_Selection_Ads;
    std::vector<cf::EntityRef> Weapon_Selection_Ads;
    std::vector<cf::EntityRef> Mission_ModeSelection_Ads;

    void describe(cf::Describer& d) override;
    void ModeSeletion_EnableAd();
    void ModeSeletion_DisableAd();
    void WeaponSeletion_EnableAd();
    void WeaponSeletion_DisableAd();
    void MissionSelection_EnableAd();
    void MissionSelection_DisableAd();
};

class AdIconHandler_GP : public cf::Behaviour {
  public:
    CF_COMPONENT(AdIconHandler_GP);

    std::vector<cf::EntityRef> Level_Complete_Ads;
    std::vector<cf::EntityRef> Level_Fail_Ads;
    std::vector<cf::EntityRef> Pause_Ads;

    void describe(cf::Describer& d) override;
    void Pause_EnableAd();
    void Pause_DisableAd();
    void Level_Complete_EnableAd();
    void Level_Complete_DisableAd();
    void Level_Fail_EnableAd();
    void Level_Fail_DisableAd();
};
