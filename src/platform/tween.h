#pragma once
// The tween service: values of entities and components animated towards an end value over a duration.
//
//   tweens().moveTo(camera, target, 1.0f);                                   // plays by itself
//   tweens().anchorPosTo(rect, {0, 40}, 0.5f).setEase(Ease::OutBack).setUnscaled().setLoops(-1);
//   auto seq = tweens().sequence();
//   seq.append(tweens().moveTo(cam, end, 3)).join(tweens().rotateTo(cam, euler, 3));
//   seq.onComplete([this] { nextShot(); });
//
// Installed with engine.addSystem<Tweens>() and advanced in the frame's animation step, after the timed
// sequences resume. Without one installed, tweens() is an inert service that logs once and hands out empty
// handles, on which every operation does nothing.
//
// Rules the game can rely on:
// - Ease: OutQuad unless set (Tweens::setDefaultEase changes the default); sequences run their timeline
//   linearly unless eased themselves. Time: scaled unless setUnscaled(); inside a sequence the sequence's
//   clock drives its members.
// - A tween starts by itself unless created paused (setAutoPlay(false), or Tweens::setDefaultAutoPlay).
//   Its clock runs from the next animation step after its creation: one made during frame N first moves in
//   frame N+1, one made between frames moves in the next frame.
// - The start value is read when the tween starts (after its delay), not when it is created.
// - Loops: a count (0 and 1 play once; any negative count repeats for ever) and a type. Yoyo plays the
//   way back as the way out reversed in time, ease included.
// - A target destroyed while its tween runs drops the tween silently: no end value, no completion action.
//   A scene load drops every tween whose targets do not all survive it, and every tween with no target (a
//   delay, a sequence of intervals and callbacks) unless it was linked (setLink) to something that survives.
// - A negative or not-a-number duration is logged and taken as 0: the tween completes at its first step
//   with its end value and runs its completion action, so a chain built on it does not stall.
// - Completion actions run inside the animation step (or inside the kill(true) that asks for them). They
//   may create tweens (those start in the next frame) and kill any tween, including their own; nothing is
//   removed from the service's lists while it walks them. An action that throws is logged and skipped.
// - kill() and killTweensOf() do not complete: the value stays where it is and no completion action runs.
//   killTweensOf(entity) reaches the tweens of that entity's transform; the tweens of one of its components
//   (an image's alpha, an anchored position) are reached through killTweensOf(component). A killed tween
//   inside a sequence is silenced: the rest of the sequence plays on.
// - A tween appended to a sequence belongs to it from then on and no longer plays by itself; a tween can
//   belong to one sequence only. A tween looping for ever inside a sequence plays once there.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/describe.h"
#include "platform/ease.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/handle.h"
#include "platform/log.h"
#include "platform/slot_table.h"

namespace cf {

class Image;
class Text;
class UITransform;
class Camera;

// Weak handle to a tween or a sequence. An empty or finished one ignores every call.
class Tween {
  public:
    Tween() = default;

    Tween& setEase(Ease ease);
    Tween& setLoops(int count, LoopType type = LoopType::Restart);
    Tween& setDelay(float seconds);
    // Real time: keeps moving while the time scale is near 0.
    Tween& setUnscaled(bool unscaled = true);
    Tween& setUpdate(bool unscaled) { return setUnscaled(unscaled); }
    Tween& onComplete(std::function<void()> action);
    // false: the tween stays after completing (isActive() true, at its end) until killed or restarted.
    Tween& setAutoKill(bool autoKill);
    // false right after creation: the tween waits for play().
    Tween& setAutoPlay(bool autoPlay);
    // Dropped, without completing, once the linked entity or component is gone.
    Tween& setLink(const Entity& owner);
    Tween& setLink(const Component& owner);

    Tween& play();
    Tween& pause();
    Tween& restart();  // from its start value and its delay again; plays
    // complete: jump to the end value (the end of the current cycle when looping for ever) and run the
    // completion action first.
    void kill(bool complete = false);

    bool isActive() const;   // exists, not killed, not completed-and-gone
    bool isPlaying() const;  // active, not paused, not completed (a delay counts as playing)
    bool isComplete() const;
    float elapsed() const;  // seconds on its own clock, delay included

    HandleId id() const { return id_; }
    explicit operator bool() const { return isActive(); }
    friend bool operator==(const Tween& a, const Tween& b) { return a.id_ == b.id_; }

  protected:
    friend class Tweens;
    explicit Tween(HandleId id) : id_(id) {}
    HandleId id_;
};

// A timeline of tweens, intervals and callbacks; it is a tween itself (loops, ease, completion, kill).
class TweenSequence : public Tween {
  public:
    TweenSequence() = default;
    // Starts at the end of what is there.
    TweenSequence& append(Tween tween);
    // Starts together with the last tween appended, inserted or joined (at 0 if none yet).
    TweenSequence& join(Tween tween);
    TweenSequence& insert(float atSeconds, Tween tween);
    TweenSequence& appendInterval(float seconds);
    TweenSequence& appendCallback(std::function<void()> action);
    TweenSequence& insertCallback(float atSeconds, std::function<void()> action);
    float duration() const;  // one cycle, in seconds

  private:
    friend class Tweens;
    explicit TweenSequence(HandleId id) : Tween(id) {}
};

// What a tween animates: a value of one target read at the start and written on every step.
class TweenChannel {
  public:
    virtual ~TweenChannel() = default;
    virtual bool capture() = 0;                          // reads the start value; false: target gone
    virtual bool apply(float eased, int64_t cycle) = 0;  // false: target gone
    virtual HandleId targetId() const = 0;
    virtual bool targetIsEntity() const = 0;
    virtual bool targetSurvivesLoads() const = 0;
};

namespace tween_detail {
inline float mix(float a, float b, float k) {
    return a * (1 - k) + b * k;
}
inline glm::vec2 mix(const glm::vec2& a, const glm::vec2& b, float k) {
    return a * (1 - k) + b * k;
}
inline glm::vec3 mix(const glm::vec3& a, const glm::vec3& b, float k) {
    return a * (1 - k) + b * k;
}
inline glm::quat mix(const glm::quat& a, const glm::quat& b, float k) {
    return glm::slerp(a, b, k);
}

// Incremental loops: the start of cycle n is the start moved on n times by the change of one cycle.
template <class T>
T shifted(const T& from, const T& to, int64_t n) {
    return from + (to - from) * float(n);
}
glm::quat shifted(const glm::quat& from, const glm::quat& to, int64_t n);

inline bool survives(const Entity& e) {
    return e.survivesLoads();
}
inline bool survives(const Component& c) {
    return c.attached() && c.entity().survivesLoads();
}
}  // namespace tween_detail

// The part of a channel that knows its target: a weak handle, so a destroyed target ends the tween.
template <class Target>
class TargetChannel : public TweenChannel {
  public:
    explicit TargetChannel(Target& target) : target_(&target) {}
    HandleId targetId() const override { return target_.id(); }
    bool targetIsEntity() const override { return std::is_same_v<Target, Entity>; }
    bool targetSurvivesLoads() const override {
        Target* t = target_.get();
        return t && tween_detail::survives(*t);
    }

  protected:
    Ref<Target> target_;
};

// A value of type T on a target of type Target (an Entity or a component), through a getter and a setter.
template <class Target, class T>
class ValueChannel final : public TargetChannel<Target> {
    using TargetChannel<Target>::target_;

  public:
    using Get = T (*)(const Target&);
    using Set = void (*)(Target&, const T&);
    ValueChannel(Target& target, T end, Get get, Set set)
        : TargetChannel<Target>(target), to_(end), get_(get), set_(set) {}

    bool capture() override {
        Target* t = target_.get();
        if (!t) return false;
        from_ = get_(*t);
        return true;
    }
    bool apply(float k, int64_t cycle) override {
        Target* t = target_.get();
        if (!t) return false;
        // Cycle 0 mixes the exact ends, so a finished tween sits exactly on its end value.
        if (cycle == 0) {
            set_(*t, tween_detail::mix(from_, to_, k));
        } else {
            set_(*t, tween_detail::mix(tween_detail::shifted(from_, to_, cycle),
                                       tween_detail::shifted(from_, to_, cycle + 1), k));
        }
        return true;
    }

  private:
    T from_{};
    T to_;
    Get get_;
    Set set_;
};

namespace tween_detail {
// The offsets a shake passes through, evenly spaced in time, from and back to no offset.
std::vector<glm::vec2> shakeOffsets(float duration, float strength, int vibrato, float randomness);
}  // namespace tween_detail

// A 2-vector shaken around its start value.
template <class Target>
class ShakeChannel final : public TargetChannel<Target> {
    using TargetChannel<Target>::target_;

  public:
    using Get = glm::vec2 (*)(const Target&);
    using Set = void (*)(Target&, const glm::vec2&);
    ShakeChannel(Target& target, std::vector<glm::vec2> offsets, Get get, Set set)
        : TargetChannel<Target>(target), offsets_(std::move(offsets)), get_(get), set_(set) {}

    bool capture() override {
        Target* t = target_.get();
        if (!t) return false;
        from_ = get_(*t);
        return true;
    }
    bool apply(float k, int64_t) override {
        Target* t = target_.get();
        if (!t) return false;
        const float x = std::clamp(k, 0.0f, 1.0f) * float(offsets_.size() - 1);
        const size_t i = std::min(size_t(x), offsets_.size() - 2);
        set_(*t, from_ + tween_detail::mix(offsets_[i], offsets_[i + 1], x - float(i)));
        return true;
    }

  private:
    std::vector<glm::vec2> offsets_;  // at least two
    glm::vec2 from_{0.0f};
    Get get_;
    Set set_;
};

class Tweens : public System {
  public:
    Tweens();
    ~Tweens() override;
    Tweens(const Tweens&) = delete;
    Tweens& operator=(const Tweens&) = delete;

    void onAnimate() override;
    void onSceneUnloading() override;

    // ---- tweens of the transform (world values unless "local")
    Tween moveTo(Entity& target, const glm::vec3& position, float duration);
    Tween moveY(Entity& target, float height, float duration);
    Tween localMoveTo(Entity& target, const glm::vec3& localPosition, float duration);
    // To these Euler angles (degrees, world), turning the shortest way.
    Tween rotateTo(Entity& target, const glm::vec3& eulerDegrees, float duration);
    Tween localScaleTo(Entity& target, const glm::vec3& scale, float duration);
    // ---- tweens of components
    Tween fadeImage(Image& image, float alpha, float duration);
    Tween fadeText(Text& text, float alpha, float duration);
    Tween anchorPosTo(UITransform& rect, const glm::vec2& position, float duration);
    Tween fieldOfViewTo(Camera& camera, float fieldOfView, float duration);
    // Shakes the anchored position around where it is when the shake starts and brings it back there:
    // `vibrato` shakes per second, each at most `strength` away and fading out over the duration, each
    // heading off at 180 degrees from the last give or take `randomness` degrees (0 to 180). Linear ease;
    // directions come from the engine's seeded random numbers.
    Tween shakeAnchorPos(UITransform& rect, float duration, float strength, int vibrato = 10,
                         float randomness = 90);
    // Nothing but time: a pause inside a sequence, or a timer with a completion action.
    Tween delay(float seconds);
    TweenSequence sequence();

    // Any property: one getter and one setter (float, vec2, vec3 or quat), e.g.
    //   tweens().to<Light, float>(light, 0.2f, 1.0f, [](const Light& l) { return l.intensity; },
    //                             [](Light& l, const float& v) { l.intensity = v; });
    template <class Target, class T>
    Tween to(Target& target, T end, float duration, T (*get)(const Target&), void (*set)(Target&, const T&)) {
        return add(std::make_unique<ValueChannel<Target, T>>(target, end, get, set), duration);
    }
    template <class Target>
    Tween shake(Target& target, float duration, float strength, int vibrato, float randomness,
                glm::vec2 (*get)(const Target&), void (*set)(Target&, const glm::vec2&)) {
        if (inert()) return add(nullptr, duration, Ease::Linear);
        auto offsets = tween_detail::shakeOffsets(duration, strength, vibrato, randomness);
        return add(std::make_unique<ShakeChannel<Target>>(target, std::move(offsets), get, set), duration,
                   Ease::Linear);
    }
    Tween add(std::unique_ptr<TweenChannel> channel, float duration, Ease ease);
    Tween add(std::unique_ptr<TweenChannel> channel, float duration);

    // Kill without completing; return how many were killed.
    int killTweensOf(const Entity& target);
    int killTweensOf(const Component& target);
    int killAll();

    size_t activeCount() const;  // tweens and sequences playing or paused on their own
    void setDefaultEase(Ease ease) { defaultEase_ = ease; }
    Ease defaultEase() const { return defaultEase_; }
    void setDefaultAutoPlay(bool on) { defaultAutoPlay_ = on; }
    bool inert() const { return inert_; }

  private:
    struct Node;
    struct Entry;
    enum class Phase : uint8_t { Before, During, After };
    friend class Tween;
    friend class TweenSequence;
    friend Tweens& tweens();
    struct InertTag {};
    explicit Tweens(InertTag);

    Node* find(HandleId id) const;
    Node& create(std::unique_ptr<TweenChannel> channel, double duration, Ease ease);
    bool refuseInert();
    void sweep();
    void release(uint32_t slot);
    // Evaluation: the whole state of a tween is a function of the time on its clock.
    void evaluate(Node& n, double t);
    void toStart(Node& n);
    bool ensureStarted(Node& n);
    void applyTween(Node& n, int64_t cycle, double frac);
    void applyFinal(Node& n);
    void advanceSequence(Node& seq, int64_t cycle, double frac);
    void moveTimeline(Node& seq, double position);
    void rewindTimeline(Node& seq);
    void complete(Node& n);
    double cycleLength(const Node& n) const;
    int64_t loopCount(const Node& n) const;  // 0: for ever
    double length(const Node& n) const;
    bool linkAlive(const Node& n) const;
    bool survivesLoad(const Node& n) const;
    int killWhere(const std::function<bool(const TweenChannel&)>& match);
    void runAction(const std::function<void()>& action, const char* what);
    void addEntry(Node& seq, double at, Tween child, std::function<void()> action, bool moveCursor);

    SlotTable<std::unique_ptr<Node>> nodes_;  // by slot; nullptr: free
    std::vector<uint32_t> order_;             // slots of the tweens that play on their own, in creation order
    std::vector<uint32_t> pending_;           // created during the animation step; they join after it
    Ease defaultEase_ = Ease::OutQuad;
    bool defaultAutoPlay_ = true;
    bool animating_ = false;
    bool inert_ = false;
    bool warnedInert_ = false;
};

// The installed tween service, or an inert one (logs once) when none is installed.
Tweens& tweens();

// Ease and loop type fields in scene data are written by name; whoever offered a refused name (the loader,
// a scenario, a binding) reports it with accepted().
inline std::string acceptedEases() {
    return "an ease (one of " + easeNameList() + ")";
}
inline std::string acceptedLoopTypes() {
    return "a loop type (one of " + loopTypeNameList() + ")";
}
template <>
struct ValueTraits<Ease> : NamedValueTraits<Ease, &easeName, &easeFromName, &acceptedEases> {};
template <>
struct ValueTraits<LoopType>
    : NamedValueTraits<LoopType, &loopTypeName, &loopTypeFromName, &acceptedLoopTypes> {};

}  // namespace cf
