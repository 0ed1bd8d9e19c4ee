#pragma once
// A button back to the splash, which plays the brand movie again and then opens the menu.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"

class UI_Back : public cf::Behaviour {
  public:
    CF_COMPONENT(UI_Back);

    void describe(cf::Describer& d) override;
    void LoadHUB();
};
