#pragma once
// Lets scene data switch an entity on and off from a binding, the way a button's click opens a panel or
// closes a dialog without a script of its own:
//
//   "onClick": [{"target": "/Canvas/LevelPanel#Activation", "op": "SetActive", "arg": true}]
//
// It acts on the entity it sits on, and works while that entity is inactive (that is what it is for).
#include "platform/component.h"

namespace cf {

class Activation : public Component {
  public:
    CF_COMPONENT(Activation);

    void describe(Describer& d) override;
    void SetActive(bool on);
};

}  // namespace cf
