#pragma once
// The star-rating dialog: one to five stars; four or five open the game's own store page. Any answer shows
// the thank-you note and marks the dialog as done, so the gameplay never offers it again.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/value.h"

class handleRateUs : public cf::Behaviour {
  public:
    CF_COMPONENT(handleRateUs);

    int starNumber = 0;
    cf::Asset whiteStar{"picture", ""};
    cf::Asset YellowStar{"picture", ""};
    std::vector<cf::EntityRef> Stars;  // the five star buttons, each with an Image
    cf::EntityRef RateUsButton;
    cf::EntityRef ThanksNote;
    std::string gamePage;  // the game's own store page: a setting of the build's scene

    void describe(cf::Describer& d) override;

    // n stars, clamped to the stars shown.
    void StarClicked(int n);
    void RateNow();
    void DismisThanksNote();
};
