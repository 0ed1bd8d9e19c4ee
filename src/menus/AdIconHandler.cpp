/*
 * Shows and hides icon ads in groups. Each enable or disable operation of the two handlers hands
 * one entity list and a direction to switchGroup, which looks up the placement on each entity and
 * calls it; the placement then asks the ad service to show or hide under its sceneIndex. No record
 * is kept here of which icons are showing, so a group stays up until its disabling operation is
 * called.
 */
#include "menus/AdIconHandler.h"

#include "platform/ads.h"
#include "platform/describe.h"
#include "platform/entity.h"
#include "platform/registry.h"
#include "platform/ui.h"

CF_REGISTER_COMPONENT(AdIconPlacement);
CF_REGISTER_COMPONENT(AdIconHandler);
CF_REGISTER_COMPONENT(AdIconHandler_GP);

namespace {

// Walks a group in order; an entry without a placement is skipped.
void switchGroup(const std::vector<cf::EntityRef>& group, bool on) {
    // The reference may resolve to nothing, so it is tested before the component lookup; a bad
    // entry is passed over and the ones after it are still switched. An empty list does nothing.
    for (const cf::EntityRef& ref : group) {
        cf::Entity* e = ref.get();
        AdIconPlacement* placement = e ? e->get<AdIconPlacement>() : nullptr;
        if (!placement) continue;
        if (on) {
            placement->enableAd();
        } else {
            placement->disableAd();
        }
    }
}

}  // namespace

void AdIconPlacement::describe(cf::Describer& d) {
    Behaviour::describe(d);
    // The quoted strings are what scene data is matched against, so they keep their exact
    // spelling, ModeSeletion below included, even if a C++ member is renamed.
    d("sceneIndex", sceneIndex);
    d.op("enableAd", &AdIconPlacement::enableAd);
    d.op("disableAd", &AdIconPlacement::disableAd);
}

void AdIconPlacement::enableAd() {
    cf::IconArea area;
    if (auto* rect = entity().get<cf::UITransform>()) {
        // Position and size are passed on unconverted: a rect at (40, -20) sized 96 by 96 gives
        // {40, -20, 96, 96}. They are read at each call, so a moved rect counts from the next
        // enabling.
        area = {rect->anchoredPosition.x, rect->anchoredPosition.y, rect->size.x, rect->size.y};
    }
    cf::ads().showIconAd(sceneIndex, area);
}

void AdIconPlacement::disableAd() {
    // sceneIndex alone ties this to the earlier enableAd; changing it between the two calls would
    // hide a different placement number.
    cf::ads().hideIconAd(sceneIndex);
}

void AdIconHandler::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("Mode_Selection_Ads", Mode_Selection_Ads);
    d("Weapon_Selection_Ads", Weapon_Selection_Ads);
    d("Mission_ModeSelection_Ads", Mission_ModeSelection_Ads);
    d.op("ModeSeletion_EnableAd", &AdIconHandler::ModeSeletion_EnableAd);
    d.op("ModeSeletion_DisableAd", &AdIconHandler::ModeSeletion_DisableAd);
    d.op("WeaponSeletion_EnableAd", &AdIconHandler::WeaponSeletion_EnableAd);
    d.op("WeaponSeletion_DisableAd", &AdIconHandler::WeaponSeletion_DisableAd);
    d.op("MissionSelection_EnableAd", &AdIconHandler::MissionSelection_EnableAd);
    d.op("MissionSelection_DisableAd", &AdIconHandler::MissionSelection_DisableAd);
}

void AdIconHandler::ModeSeletion_EnableAd() {
    switchGroup(Mode_Selection_Ads, true);
}
void AdIconHandler::ModeSeletion_DisableAd() {
    switchGroup(Mode_Selection_Ads, false);
}
void AdIconHandler::WeaponSeletion_EnableAd() {
    switchGroup(Weapon_Selection_Ads, true);
}
void AdIconHandler::WeaponSeletion_DisableAd() {
    switchGroup(Weapon_Selection_Ads, false);
}
void AdIconHandler::MissionSelection_EnableAd() {
    switchGroup(Mission_ModeSelection_Ads, true);
}
void AdIconHandler::MissionSelection_DisableAd() {
    switchGroup(Mission_ModeSelection_Ads, false);
}

void AdIconHandler_GP::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("Level_Complete_Ads", Level_Complete_Ads);
    d("Level_Fail_Ads", Level_Fail_Ads);
    d("Pause_Ads", Pause_Ads);
    d.op("Pause_EnableAd", &AdIconHandler_GP::Pause_EnableAd);
    d.op("Pause_DisableAd", &AdIconHandler_GP::Pause_DisableAd);
    d.op("Level_Complete_EnableAd", &AdIconHandler_GP::Level_Complete_EnableAd);
    d.op("Level_Complete_DisableAd", &AdIconHandler_GP::Level_Complete_DisableAd);
    d.op("Level_Fail_EnableAd", &AdIconHandler_GP::Level_Fail_EnableAd);
    d.op("Level_Fail_DisableAd", &AdIconHandler_GP::Level_Fail_DisableAd);
}

void AdIconHandler_GP::Pause_EnableAd() {
    switchGroup(Pause_Ads, true);
}
void AdIconHandler_GP::Pause_DisableAd() {
    switchGroup(Pause_Ads, false);
}
void AdIconHandler_GP::Level_Complete_EnableAd() {
    switchGroup(Level_Complete_Ads, true);
}
void AdIconHandler_GP::Level_Complete_DisableAd() {
    switchGroup(Level_Complete_Ads, false);
}
void AdIconHandler_GP::Level_Fail_EnableAd() {
    switchGroup(Level_Fail_Ads, true);
}
void AdIconHandler_GP::Level_Fail_DisableAd() {
    switchGroup(Level_Fail_Ads, false);
}
