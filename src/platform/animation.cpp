/*
 * Stores the named parameters of a controller and steps the clock of a single clip, running its
 * events as time passes them. The setters check names through known(), while the getters return a
 * default for a name never set. For clips, update() advances time_ and hands each stretch of time
 * to runEvents(). An event may itself play, stop or disable the animation, so both methods compare
 * playSerial_ or playing_ after events have run.
 */
#include "platform/animation.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/registry.h"

namespace cf {

CF_REGISTER_COMPONENT(AnimationController);
CF_REGISTER_COMPONENT(KeyframeAnimation);

// ---- controller ------------------------------------------------------------------------------------------

namespace {
template <class Map, class T>
T lookup(const Map& m, std::string_view name, T fallback) {
    // The maps compare transparently, so a string_view is looked up without building a string, and
    // a miss inserts nothing.
    auto it = m.find(name);
    return it == m.end() ? fallback : it->second;
}
}  // namespace

bool AnimationController::known(std::string_view name, const char* what) const {
    if (parameters.empty() || std::find(parameters.begin(), parameters.end(), name) != parameters.end()) {
        return true;
    }
    logf("{}#AnimationController.{}: the controller has no parameter \"{}\"",
         attached() ? entity().path(true) : "?", what, name);
    return false;
}

void AnimationController::setBool(std::string name, bool value) {
    if (known(name, "setBool")) bools_.insert_or_assign(std::move(name), value);
}
bool AnimationController::getBool(std::string name) {
    return lookup(bools_, name, false);
}

void AnimationController::setFloat(std::string name, float value) {
    // Tested before the name, so a NaN leaves the stored value as it was; infinities pass.
    if (std::isnan(value)) {
        logf("{}#AnimationController.setFloat: \"{}\" is not a number; ignored",
             attached() ? entity().path(true) : "?", name);
        return;
    }
    if (known(name, "setFloat")) floats_.insert_or_assign(std::move(name), value);
}
float AnimationController::getFloat(std::string name) {
    return lookup(floats_, name, 0.0f);
}

void AnimationController::setInteger(std::string name, int value) {
    if (known(name, "setInteger")) ints_.insert_or_assign(std::move(name), value);
}
int AnimationController::getInteger(std::string name) {
    return lookup(ints_, name, 0);
}

void AnimationController::setTrigger(std::string name) {
    if (!known(name, "setTrigger")) return;
    // Recorded before the name is moved away below. Firing a trigger that is already set adds
    // another entry.
    fired_.push_back(name);
    triggers_.insert_or_assign(std::move(name), true);
}

void AnimationController::resetTrigger(std::string name) {
    auto it = triggers_.find(name);
    if (it != triggers_.end()) it->second = false;
}

bool AnimationController::isTriggerSet(std::string name) {
    return lookup(triggers_, name, false);
}

// ---- keyframe animation ----------------------------------------------------------------------------------

void KeyframeAnimation::play() {
    ++playSerial_;
    playing_ = true;
    time_ = -1;  // not yet stepped: the first step runs the events at time 0
}

void KeyframeAnimation::stop() {
    ++playSerial_;
    playing_ = false;
    time_ = 0;
}

void KeyframeAnimation::onEnable() {
    if (playAutomatically) play();
}

// Disabled, it stops where it is; enabling it again starts over only if it plays automatically.
void KeyframeAnimation::onDisable() {
    playing_ = false;
    // A clip that was started but never stepped holds -1; it is brought back to a plain 0.
    if (time_ < 0) time_ = 0;
}

void KeyframeAnimation::runEvents(float from, float to) {
    const uint64_t serial = playSerial_;
    for (size_t i = 0; i < events.list.size(); ++i) {
        float at = i < eventTimes.size() ? eventTimes[i] : length;
        // With length 2 and times {0.5, 5}, three events run at 0.5, 2 and 2: a late time is
        // pulled back to the end, and a missing one means the end.
        at = std::isnan(at) ? 0.0f : std::clamp(at, 0.0f, std::max(length, 0.0f));
        // Open at the start and closed at the end, so an event exactly on a step boundary runs in
        // one step, not in both.
        if (!(at > from && at <= to)) continue;
        // A list of one lets the check below happen after each event rather than after all of
        // them.
        Bindings one;
        one.list.push_back(events.list[i]);
        one.invoke();
        if (serial != playSerial_ || !playing_)
            return;  // the event played, stopped or disabled this animation
    }
}

void KeyframeAnimation::update() {
    if (!playing_) return;
    // Unusable lengths and speeds count as 0, so a clip never runs backwards.
    const float len = std::isfinite(length) ? std::max(length, 0.0f) : 0.0f;
    const float rate = std::isfinite(speed) ? std::max(speed, 0.0f) : 0.0f;
    float from = time_;
    if (time_ < 0) time_ = 0;
    time_ += float(cf::time().deltaTime) * rate;

    const uint64_t serial = playSerial_;
    // A looping clip of zero length must also come here: subtracting 0 in the loop below would
    // make no progress.
    if (len <= 0 || !loop) {
        if (time_ < len) {
            runEvents(from, time_);
            return;
        }
        time_ = len;
        runEvents(from, len);
        // If the last event called play(), the serial has changed and the new run must stay alive.
        if (serial == playSerial_) playing_ = false;
        return;
    }
    // A long frame on a short loop runs each event at most a bounded number of times.
    for (int wraps = 0; time_ >= len; ++wraps) {
        // After 16 passes the remaining whole laps are dropped and only the position within the
        // lap is kept.
        if (wraps == 16) {
            time_ = std::fmod(time_, len);
            break;
        }
        runEvents(from, len);
        if (serial != playSerial_ || !playing_) return;
        time_ -= len;
        // The next lap includes events at time 0. With length 1, going from 0.8 to 2.3 covers
        // (0.8, 1], then 0 to 1, then 0 to 0.3.
        from = -1;
    }
    runEvents(from, time_);
}

}  // namespace cf
