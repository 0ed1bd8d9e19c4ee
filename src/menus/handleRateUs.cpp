/*
 * Keeps the chosen star count in starNumber between two presses: StarClicked sets it and paints
 * the stars, then RateNow acts on it. Both RateNow and DismisThanksNote store the same done flag.
 */
#include "menus/handleRateUs.h"

#include <algorithm>

#include "audio/SoundManager_Script.h"
#include "core/SavedKeys.h"
#include "platform/describe.h"
#include "platform/device.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"
#include "platform/ui.h"

CF_REGISTER_COMPONENT(handleRateUs);

namespace {
constexpr int kStars = 5;
constexpr int kStoreStars = 4;  // from four stars on the player is sent to the store page
}  // namespace

void handleRateUs::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("starNumber", starNumber);
    d.asset("whiteStar", whiteStar, "picture");
    d.asset("YellowStar", YellowStar, "picture");
    d("Stars", Stars);
    d("RateUsButton", RateUsButton);
    d("ThanksNote", ThanksNote);
    d("gamePage", gamePage);
    d.op("StarClicked", &handleRateUs::StarClicked);
    d.op("RateNow", &handleRateUs::RateNow);
    d.op("DismisThanksNote", &handleRateUs::DismisThanksNote);
}

void handleRateUs::StarClicked(int n) {
    const int shown = std::min(int(Stars.size()), kStars);
    // With five stars, 7 is clamped to 5 and a negative number to 0; list entries past the fifth
    // are ignored. For n = 3, indexes 0 to 2 turn yellow, and 3 and 4 turn white.
    starNumber = std::clamp(n, 0, shown);
    for (int i = 0; i < shown; ++i) {
        cf::Entity* star = Stars[size_t(i)].get();
        if (cf::Image* image = star ? star->get<cf::Image>() : nullptr)
            image->picture = i < starNumber ? YellowStar : whiteStar;
    }
    if (cf::Entity* b = RateUsButton.get()) b->setActive(true);
}

// Below four stars the store page and the click sound are skipped, yet the note and the done flag
// still follow.
void handleRateUs::RateNow() {
    if (starNumber >= kStoreStars) {
        SoundManager_Script::buttonClickIfPresent();
        if (gamePage.empty()) {
            cf::logf("{}: no gamePage is set; the store page is not opened", entity().path());
        } else {
            cf::device().openUrl(gamePage);
        }
    }
    if (cf::Entity* note = ThanksNote.get()) note->setActive(true);
    cf::prefs().setInt(SavedKeys::rateDialougShow, 1);
}

void handleRateUs::DismisThanksNote() {
    entity().setActive(false);
    cf::prefs().setInt(SavedKeys::rateDialougShow, 1);
}
