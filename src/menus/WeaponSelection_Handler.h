#pragma once
// The weapon selection screen of the menu: the eight weapons shown one at a time in front of their own
// camera, browsing, unlocking with coins, grenades bought with coins, and the choice that starts the level.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"
#include "platform/ui.h"

class WeaponSelection_Handler : public cf::Behaviour {
  public:
    CF_COMPONENT(WeaponSelection_Handler);

    cf::Ref<cf::Canvas> canvas;    // camera mode while the models show, overlay otherwise
    cf::EntityRef weaponsObjects;  // the 3D models and their camera view
    cf::EntityRef weaponCamera;    // moves along x from weapon to weapon
    cf::EntityRef moveLeft;
    cf::EntityRef moveRight;
    std::vector<cf::EntityRef> weapons;      // one model per weapon id; exactly one active
    std::vector<cf::EntityRef> weaponStats;  // stats panel per weapon id
    cf::EntityRef lockedWeapon;
    cf::EntityRef selectButton;
    cf::EntityRef unlockButton;
    cf::EntityRef unlockEffects;
    cf::EntityRef buyGrandeButton;          // child 0: the grenade count's text and its animation
    std::vector<float> cameraLookAt_ZAxis;  // camera x per weapon id (the name says z; x moves)
    int shownId = 0;
    int WeaponNumberChecker = 0;  // right steps from the first weapon to the saved one
    int temp = 0;                 // last grenade count written to the button
    bool inWeaponSelection = false;
    cf::Ref<cf::Text> CashText;  // the shown weapon's price while it is locked

    void describe(cf::Describer& d) override;

    void onEnable() override;
    void onDisable() override;

    // "Left" or "Right"; any other word only re-targets the camera.
    void moveState(std::string direction);
    void moveCamera();
    void unlockWeapon();
    void buyGrenade();
    void openStore();
    void backToWeaponSelection();
    void selectWeapon();
    void notInWeaponSelection();
    void enableWeaponSelection();
    cf::Seq checkStatus();
    cf::Seq checkLock();

    // Back to the first weapon, then WeaponNumberChecker steps right: how the menu opens the screen on the
    // saved weapon.
    void showSavedWeapon(int weaponId);

  private:
    void startChecks();
    void applyBrowseButtons();
    void applyLockState();
    bool shownUnlocked() const;
    void showWeapon(int id, bool on);
    void hideModelsForDialog();
    void showModels();

    cf::SeqRef statusCheck_;  // one of each repeating check, however often the screen is enabled
    cf::SeqRef lockCheck_;
};
