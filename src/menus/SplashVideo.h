#pragma once
// Scene 0: plays the brand movie of this build, if it has one, then opens the main menu.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/sequence.h"

class SplashVideo : public cf::Behaviour {
  public:
    CF_COMPONENT(SplashVideo);

    bool quellaSplash = false;  // brand flags: the first one set chooses the movie
    bool brixSplash = false;
    bool orloSplash = false;
    bool zandorSplash = false;
    bool tovikSplash = false;

    void describe(cf::Describer& d) override;
    void start() override;

    // The movie file of the first brand flag set, or nullptr with none set.
    const char* chosenMovie() const;

  private:
    cf::Seq playThenOpenMenu();
};
