/*
 * Runs the chooser by switching whole entities on and off; it keeps no state of its own about
 * which page is showing. Two ways lead into play, AllWeaponPressed and GunSelected, and both end
 * by hiding the chooser and switching on the rig. An entity the scene left unset is skipped.
 */
#include "menus/SelectionScript.h"

#include "platform/describe.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "weapons/PlayerWeapons.h"

CF_REGISTER_COMPONENT(SelectionScript);

void SelectionScript::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("FPSMain", FPSMain);
    d("SelectionScreen", SelectionScreen);
    d("MainScreen", MainScreen);
    d("GunSelection", GunSelection);
    d("_weapons", _weapons);
    d("WeaponCycle", WeaponCycle);
    d.op("WeaponSelectionPressed", &SelectionScript::WeaponSelectionPressed);
    d.op("BackButtonPressed", &SelectionScript::BackButtonPressed);
    d.op("AllWeaponPressed", &SelectionScript::AllWeaponPressed);
    d.op("GunSelected", &SelectionScript::GunSelected);
}

namespace {
void setActive(const cf::EntityRef& ref, bool on) {
    if (cf::Entity* e = ref.get()) e->setActive(on);
}
}  // namespace

void SelectionScript::WeaponSelectionPressed() {
    setActive(GunSelection, true);
    setActive(MainScreen, false);
}

void SelectionScript::BackButtonPressed() {
    setActive(MainScreen, true);
    setActive(GunSelection, false);
}

// Leaves firstWeapon and the WeaponCycle control untouched, unlike GunSelected.
void SelectionScript::AllWeaponPressed() {
    setActive(SelectionScreen, false);
    setActive(FPSMain, true);
}

// The index is handed to the rig without a range check here, so each button must pass a valid one.
void SelectionScript::GunSelected(int gun) {
    // The rig reads its start weapon when it wakes, so the choice is made before it is switched on.
    if (PlayerWeapons* weapons = _weapons.get()) {
        weapons->firstWeapon = gun;
    } else {
        cf::logf("{}: no _weapons; the rig starts with its own weapon", entity().path());
    }
    setActive(WeaponCycle, false);
    // Puts the pages back to the first one, so a chooser shown again does not open on the gun
    // page.
    setActive(MainScreen, true);
    setActive(GunSelection, false);
    setActive(SelectionScreen, false);
    setActive(FPSMain, true);
}
