#pragma once
// Buttons that load a scene by build index.
#include "platform/component.h"

class HUB : public cf::Behaviour {
  public:
    CF_COMPONENT(HUB);

    void describe(cf::Describer& d) override;
    void LoadScene(int buildIndex);
};
