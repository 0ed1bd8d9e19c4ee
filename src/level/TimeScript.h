#pragma once
// The on-screen countdown: survival's warm-up before each wave, and a bomb level's fuse. Driven only by
// its entity's active state: every enabling is a fresh countdown from the start value, disabling puts the
// start value back. In survival the timer itself watches for zero and starts the wave.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"
#include "platform/ui.h"

class TimeScript : public cf::Behaviour {
  public:
    CF_COMPONENT(TimeScript);

    cf::Ref<cf::Text> TimerText;  // its parent entity is the timer panel
    float TimerVal = 0;           // remaining seconds; the scene sets the start value
    float defaultTimer = 0;       // the start value, put back on disabling
    bool mm_ss = false;           // true: prefixed minutes and seconds; false: bare seconds
    bool Stop = false;            // the countdown reached zero; the value is frozen
    float minutes = 0;
    float seconds = 0;

    void describe(cf::Describer& d) override;

    void awake() override;
    void onEnable() override;
    void start() override;
    void onDisable() override;

    // One tick per second of scaled time, for as long as the entity is enabled.
    cf::Seq TimeCounter();
    // Survival only: looks at the value every half second and starts the wave at zero.
    cf::Seq delayedLevelFail();

    // The panel the label sits on (the label's parent), or nullptr.
    cf::Entity* panel() const;

  private:
    void startCountdown(bool withZeroWatch);
    void showPlain();

    cf::SeqRef counter_;
    cf::SeqRef zeroWatch_;
    bool waitingForController_ = false;  // enabled before the controller existed: the first frame starts
    bool firstFrameDone_ = false;
    bool reportedBadStart_ = false;
};
