#pragma once
// Animation: controllers driven by named parameters, and single-clip keyframe animations.
//
//   anim->setBool("standUp", true);
//   anim->speed = 1;
//   anim->setTrigger("CamSwitch");          // recorded: firedTriggers() lists every trigger in order
//
// Headless runs keep the parameters only; the states behind them are authored assets the desktop renderer
// plays. A controller whose scene data lists its `parameters` refuses other names with a log line (a typo
// in a script or in the data shows up at once); with no list, every name is accepted.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/describe.h"

namespace cf {

class AnimationController : public Behaviour {
  public:
    CF_COMPONENT(AnimationController);
    float speed = 1;
    std::vector<std::string> parameters;  // the authored controller's parameter names; empty: any

    void setBool(std::string name, bool value);
    bool getBool(std::string name);
    void setFloat(std::string name, float value);
    float getFloat(std::string name);
    void setInteger(std::string name, int value);
    int getInteger(std::string name);
    // Sets the trigger until a transition (on the desktop) or resetTrigger consumes it, and appends its name
    // to firedTriggers(). Traces nothing. Fired also while the controller is disabled or inactive: the
    // parameters of a controller keep their values across activations.
    void setTrigger(std::string name);
    void resetTrigger(std::string name);
    bool isTriggerSet(std::string name);
    const std::vector<std::string>& firedTriggers() const { return fired_; }
    void clearFiredTriggers() { fired_.clear(); }

    // "firedTriggers" is described as a list of names: scenarios read it, and writing it replaces the record.
    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("speed", speed);
        d("parameters", parameters);
        d("firedTriggers", fired_);
        d.op("setBool", &AnimationController::setBool);
        d.op("getBool", &AnimationController::getBool);
        d.op("setFloat", &AnimationController::setFloat);
        d.op("getFloat", &AnimationController::getFloat);
        d.op("setInteger", &AnimationController::setInteger);
        d.op("getInteger", &AnimationController::getInteger);
        d.op("setTrigger", &AnimationController::setTrigger);
        d.op("resetTrigger", &AnimationController::resetTrigger);
        d.op("isTriggerSet", &AnimationController::isTriggerSet);
    }

  private:
    bool known(std::string_view name, const char* what) const;

    std::map<std::string, bool, std::less<>> bools_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, int, std::less<>> ints_;
    std::map<std::string, bool, std::less<>> triggers_;
    std::vector<std::string> fired_;
};

// One authored clip, played in scaled time: play() starts it from the beginning, stop() ends it. Events
// bound in the data run when the clip passes their times: `events` entry i at `eventTimes` entry i seconds
// (an event without a time runs at the end of the clip). A looping clip runs its events on every loop.
class KeyframeAnimation : public Behaviour {
  public:
    CF_COMPONENT(KeyframeAnimation);
    std::string clip;  // the authored clip's name (drawn by the desktop renderer)
    float length = 1;  // seconds
    float speed = 1;
    bool loop = false;
    bool playAutomatically = false;  // plays each time it becomes enabled
    Bindings events;
    std::vector<float> eventTimes;

    void play();
    void stop();
    bool isPlaying() const { return playing_; }
    float playTime() const { return time_ < 0 ? 0.0f : time_; }

    void onEnable() override;
    void onDisable() override;
    void update() override;

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("clip", clip);
        d("length", length);
        d("speed", speed);
        d("loop", loop);
        d("playAutomatically", playAutomatically);
        d("events", events);
        d("eventTimes", eventTimes);
        d.op("play", &KeyframeAnimation::play);
        d.op("stop", &KeyframeAnimation::stop);
        d.op("isPlaying", &KeyframeAnimation::isPlayingOp);
    }

  private:
    bool isPlayingOp() { return playing_; }  // operations are described through non-const members
    // Runs the events whose times lie in (from, to]; `from` below 0 includes time 0.
    void runEvents(float from, float to);

    bool playing_ = false;
    float time_ = 0;
    uint64_t playSerial_ = 0;  // a play() or stop() from inside an event ends the pass over the events
};

}  // namespace cf
