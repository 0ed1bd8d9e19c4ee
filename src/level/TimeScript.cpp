#include "level/TimeScript.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "level/Gameplay_Script_Handler.h"
#include "level/Survival_Script_Handler.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(TimeScript);

namespace {

constexpr double kTick = 1.0;
constexpr double kZeroLook = 0.5;
constexpr float kRedBelow = 15.0f;
constexpr cf::Color kRed{1, 0, 0, 1};
constexpr cf::Color kWhite{1, 1, 1, 1};
const char* const kPrefix = "倒计时  ";

// "{0:00}" of a float: rounded to a whole number, halves away from zero, at least two digits.
std::string twoDigits(float v) {
    return fmt::format("{:02}", std::lround(v));
}

}  // namespace

void TimeScript::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("TimerText", TimerText);
    d("TimerVal", TimerVal);
    d("defaultTimer", defaultTimer);
    d("mm_ss", mm_ss);
    d("Stop", Stop);
    d("minutes", minutes);
    d("seconds", seconds);
    d.op("TimeCounter", &TimeScript::TimeCounter);
    d.op("delayedLevelFail", &TimeScript::delayedLevelFail);
}

cf::Entity* TimeScript::panel() const {
    cf::Text* label = TimerText.get();
    return label ? label->entity().parent() : nullptr;
}

void TimeScript::awake() {
    // Kept from creation: disabling a timer that never counted must not write 0 over its start value.
    defaultTimer = TimerVal;
}

void TimeScript::onEnable() {
    Stop = false;
    if (Gameplay_Script_Handler::gsh) {
        startCountdown(Gameplay_Script_Handler::gsh->isInSurvivalMode);
    } else if (!firstFrameDone_) {
        // Enabled while the scene is still being created: the controller may come later in scene order.
        waitingForController_ = true;
    } else {
        startCountdown(false);
    }
}

void TimeScript::start() {
    firstFrameDone_ = true;
    if (!waitingForController_) return;
    waitingForController_ = false;
    // Still no controller: count down, but nothing can say whether zero should start a wave.
    Gameplay_Script_Handler* g = Gameplay_Script_Handler::gsh.get();
    startCountdown(g && g->isInSurvivalMode);
}

void TimeScript::onDisable() {
    // Disabling the component alone does not end its sequences; the countdown belongs to the enabling.
    // The zero watch may be the caller (its wave disables the timer) and ends at its next wait; the
    // handles are let go now so that an enabling in the same call starts a fresh pair.
    cf::stopSequence(counter_);
    cf::stopSequence(zeroWatch_);
    counter_ = {};
    zeroWatch_ = {};
    waitingForController_ = false;
    TimerVal = defaultTimer;
    if (cf::Text* label = TimerText.get()) label->color = kWhite;
}

void TimeScript::startCountdown(bool withZeroWatch) {
    // The timer expects whole seconds of at least 0; anything else still ends at 0, never below.
    if (!std::isfinite(TimerVal) || TimerVal < 0) {
        if (!reportedBadStart_) {
            reportedBadStart_ = true;
            cf::logf(
                "{}#TimeScript: start value {} is not a number of seconds of at least 0; counting from 0",
                entity().path(), TimerVal);
        }
        TimerVal = 0;
    }
    defaultTimer = TimerVal;
    showPlain();
    if (!counter_.running()) counter_ = cf::startSequence(*this, TimeCounter());
    if (withZeroWatch && !zeroWatch_.running()) zeroWatch_ = cf::startSequence(*this, delayedLevelFail());
}

void TimeScript::showPlain() {
    if (cf::Text* label = TimerText.get()) label->text = fmt::format("{}", TimerVal);
}

cf::Seq TimeScript::TimeCounter() {
    for (;;) {
        // Tested before the wait, so the tick that reaches 0 still shows it and the next one freezes it.
        if (TimerVal <= 0) {
            TimerVal = 0;
            Stop = true;
        }
        co_await cf::waitSeconds(kTick);
        if (!Stop) TimerVal = std::max(0.0f, TimerVal - 1.0f);
        cf::Text* label = TimerText.get();
        if (mm_ss) {
            minutes = std::floor(TimerVal / 60.0f);
            seconds = std::fmod(TimerVal, 60.0f);
            if (!Stop && label) label->text = kPrefix + twoDigits(minutes) + ":" + twoDigits(seconds);
        } else if (!Stop) {
            showPlain();
        }
        if (TimerVal < kRedBelow && label) label->color = kRed;
    }
}

cf::Seq TimeScript::delayedLevelFail() {
    for (;;) {
        co_await cf::waitSeconds(kZeroLook);
        if (TimerVal > 0) continue;
        // Once per countdown: the wave it starts disables this timer, and a scene that does not must not
        // see a new wave every half second.
        if (Survival_Script_Handler* s = Survival_Script_Handler::ssh.get()) {
            s->spawnEnemies();
        } else {
            cf::logf("{}#TimeScript: the countdown reached 0 without a survival controller; no wave starts",
                     entity().path());
        }
        co_return;
    }
}
