#pragma once
// Buttons that load a scene by build index.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"

class HUB : public cf::Behaviour {
  public:
    CF_COMPONENT(HUB);

    void describe(cf::Describer& d) override;
    void LoadScene(int buildIndex);
};
