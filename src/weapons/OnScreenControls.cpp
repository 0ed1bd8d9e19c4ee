/*
 * Drives both the scene-data fields and the input gating of the on-screen controls from one table,
 * so the two cannot name different sets of controls. Each row pairs a member pointer with a field
 * name and input names. Describing binds the fields, awake turns the rows into gates in the shared
 * touch-input layer, and destruction withdraws them.
 */
#include "weapons/OnScreenControls.h"

#include "platform/describe.h"
#include "platform/input.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(OnScreenControls);

// Which input names each control stands for. The movement keys write "Forward", "Back", "Left" and
// "Right", a gamepad's left stick the joystick's axes: all of them are the joystick.
const std::array<ControlInputs, 7> kControlInputs{{
    {&OnScreenControls::joystick,
     "joystick",
     {"Forward", "Back", "Left", "Right", "Joystick Move X", "Joystick Move Y"}},
    {&OnScreenControls::sprint, "sprint", {"Sprint"}},
    {&OnScreenControls::fire, "fire", {"Fire", "Xbox R Trigger"}},
    {&OnScreenControls::grenade, "grenade", {"Throw Grenade", "Select Next Grenade", "Grenade"}},
    {&OnScreenControls::plantBomb, "plantBomb", {"Planting Bomb"}},
    {&OnScreenControls::pause, "pause", {"Pause"}},
    {&OnScreenControls::actions,
     "actions",
     {"Joystick Look X",
      "Joystick Look Y",
      "Mouse X",
      "Mouse Y",
      "Mouse Scroll Wheel",
      "Zoom",
      "Aim",
      "Xbox L Trigger",
      "Reload",
      "Fire Mode",
      "Jump",
      "Crouch",
      "Prone",
      "Lean Left",
      "Lean Right",
      "Use",
      "Interact",
      "Melee Attack",
      "Toggle Camera",
      "Holster Weapon",
      "Drop Weapon",
      "Select Next Weapon",
      "Select Previous Weapon",
      "Switch Weapon",
      "Xbox Dpad X",
      "Xbox Dpad Y",
      "Select Weapon 0",
      "Select Weapon 1",
      "Select Weapon 2",
      "Select Weapon 3",
      "Select Weapon 4",
      "Select Weapon 5",
      "Select Weapon 6",
      "Select Weapon 7",
      "Select Weapon 8",
      "Select Weapon 9"}},
}};

void OnScreenControls::describe(cf::Describer& d) {
    Behaviour::describe(d);
    // The member pointer picks this instance's field, so a control without a table row would be
    // neither described nor gated.
    for (const ControlInputs& row : kControlInputs) d(row.field, this->*row.control);
}

void OnScreenControls::awake() {
    cf::TouchInput& in = cf::touchInput();
    for (const ControlInputs& row : kControlInputs) {
        const cf::EntityRef& control = this->*row.control;
        // A control left unset in the scene registers no gate here for its names.
        if (!control) continue;
        for (std::string_view name : row.inputs) {
            // The name array has 40 fixed slots; joystick fills six, so its other 34 are skipped.
            if (!name.empty()) in.gateBy(name, control, this);
        }
    }
}

void OnScreenControls::onDestroy() {
    // Passes the same owner pointer that awake gave to gateBy, so no walk over the names is
    // needed.
    cf::touchInput().removeGates(this);
}
