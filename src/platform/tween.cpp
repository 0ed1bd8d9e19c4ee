// The tween service's core: handles, the clock, loops, sequences and kills. The properties it animates
// are in tween_props.cpp.
#include "platform/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/installed.h"
#include "platform/log.h"

namespace cf {

namespace {
// Only services built with the public constructor are added here, so the inert fallback made in
// tweens() is never found through it.
Installed<Tweens> g_tweens;
// A frame that spans more cycles of a looping sequence than this replays only the last of them: the
// members' completion actions of the skipped cycles do not run.
constexpr int64_t kMaxReplayedCycles = 64;

// Linear keeps the double, because a long sequence's playhead would lose precision in the trip
// through float that the other eases make.
double easeTime(Ease ease, double t) {
    return ease == Ease::Linear ? std::clamp(t, 0.0, 1.0) : easeValue(ease, float(t));
}
}  // namespace

namespace tween_detail {
// Scales the turn itself, not the quaternion's components: with a step of 90 degrees, n = 3 gives
// 270 degrees about the same axis, applied on top of from. A step below 1e-6 radians has no
// dependable axis, so from is returned as it is.
glm::quat shifted(const glm::quat& from, const glm::quat& to, int64_t n) {
    glm::quat step = to * glm::inverse(from);
    if (step.w < 0) step = -step;  // the short way round
    const float angle = glm::angle(step);
    if (angle < 1e-6f) return from;
    return glm::normalize(glm::angleAxis(angle * float(n), glm::axis(step)) * from);
}
}  // namespace tween_detail

// One item on a sequence's timeline, holding either a member tween or a callback. A member is
// named by slot rather than by pointer, and its node stays owned by the service's table.
struct Tweens::Entry {
    double at = 0;
    uint32_t child = 0;  // slot + 1; 0: a callback
    std::function<void()> action;
};

// State of one tween, delay or sequence. Nodes are allocated one by one, so a Node& held while an
// action runs stays valid even if that action creates tweens and the table grows. Only sweep()
// leads to their being freed.
struct Tweens::Node {
    uint32_t slot = 0;
    std::unique_ptr<TweenChannel> channel;  // none: a delay or a sequence
    bool isSequence = false;
    std::vector<Entry> entries;  // sequences, by start time
    double extent = 0;           // sequences: end of the intervals appended
    double cursor = 0;           // sequences: start of the last tween placed, for join()

    double duration = 0;
    double delay = 0;
    Ease ease = Ease::OutQuad;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    bool unscaled = false;
    bool autoKill = true;
    // Read only for tweens that play on their own. evaluate() does not look at it, so a paused
    // member still moves when its sequence does.
    bool playing = true;
    bool killed = false;    // gone for the game; freed by the next sweep
    bool finished = false;  // completed and kept (autoKill off)
    bool dropped = false;   // its target is gone
    bool muted = false;     // killed while inside a sequence
    bool started = false;   // start value read
    uint32_t parent = 0;    // slot + 1 of the sequence it belongs to
    std::function<void()> onComplete;

    double elapsed = 0;  // own clock (delay included); unused inside a sequence
    Phase phase = Phase::Before;
    uint64_t skipFrame = 0;  // created during this frame: its clock starts next frame
    HandleId link;
    uint8_t linkKind = 0;  // 0 none, 1 entity, 2 component

    int64_t lastCycle = 0;  // sequences: the playhead
    // A playhead below 0 lets a callback placed at exactly 0 count as crossed on the first move.
    double lastPos = -1;    // < 0: before the start
};

// ---- the service -----------------------------------------------------------------------------------------

Tweens::Tweens() {
    g_tweens.add(this);
}

Tweens::Tweens(InertTag) : inert_(true) {}

Tweens::~Tweens() {
    g_tweens.remove(this);
}

Tweens& tweens() {
    if (Tweens* t = g_tweens.newest()) return *t;
    static Tweens inert{Tweens::InertTag{}};
    return inert;
}

// Called before a node is made, so the inert service stays empty and its handles find nothing. The
// flag keeps a game that creates tweens every frame from flooding the log.
bool Tweens::refuseInert() {
    if (!inert_) return false;
    if (!warnedInert_) {
        warnedInert_ = true;
        logLine("error: no tween service is installed (engine.addSystem<Tweens>()); tweens do nothing");
    }
    return true;
}

// Also returns killed nodes that are still waiting for sweep(). Callers that must not touch those
// pass the result through live().
Tweens::Node* Tweens::find(HandleId id) const {
    const std::unique_ptr<Node>* n = nodes_.find(id);
    return n ? n->get() : nullptr;
}

// While onAnimate() walks order_, the new slot goes to pending_ instead, and the closing sweep()
// moves it over. The list being walked therefore never grows under the loop.
Tweens::Node& Tweens::create(std::unique_ptr<TweenChannel> channel, double duration, Ease ease) {
    const uint32_t slot = nodes_.add(std::make_unique<Node>()).index;
    Node& node = *nodes_[slot];
    node.slot = slot;
    node.channel = std::move(channel);
    node.duration = duration;
    node.ease = ease;
    node.playing = defaultAutoPlay_;
    if (Engine* e = currentEngine(); e && e->inFrame()) node.skipFrame = e->time().frameCount;
    (animating_ ? pending_ : order_).push_back(slot);
    return node;
}

Tween Tweens::add(std::unique_ptr<TweenChannel> channel, float duration, Ease ease) {
    if (refuseInert()) return {};
    // Written as a negated comparison so that NaN, for which every comparison is false, is caught
    // along with negative values.
    if (!(duration >= 0)) {
        logf("error: tween duration {} is not a length of time; it completes at once", duration);
        duration = 0;
    }
    Node& n = create(std::move(channel), duration, ease);
    return Tween(nodes_.id(n.slot));
}

Tween Tweens::add(std::unique_ptr<TweenChannel> channel, float duration) {
    return add(std::move(channel), duration, defaultEase_);
}

Tween Tweens::delay(float seconds) {
    return add(nullptr, seconds, Ease::Linear);
}

// The node's own duration stays 0, since cycleLength() works from the entries. A sequence left
// empty has length 0 and completes the first time it is evaluated.
TweenSequence Tweens::sequence() {
    if (refuseInert()) return {};
    Node& n = create(nullptr, 0, Ease::Linear);
    n.isSequence = true;
    return TweenSequence(nodes_.id(n.slot));
}

// Walks the whole table rather than order_, so tweens still in pending_ count too. A finished
// tween kept by setAutoKill(false) also counts until it is killed.
size_t Tweens::activeCount() const {
    size_t count = 0;
    for (uint32_t i = 1; i < nodes_.size(); ++i) {
        const Node* n = nodes_[i].get();
        if (n && !n->killed && !n->parent) ++count;
    }
    return count;
}

// Frees members before their sequence, while its entries can still be read. Members are in neither
// play list after a sweep, so nothing else would free them.
void Tweens::release(uint32_t slot) {
    Node* n = nodes_[slot].get();
    if (!n) return;
    for (const Entry& e : n->entries) {
        if (e.child) release(e.child - 1);
    }
    nodes_.remove(slot);
}

// Applies the changes that kills and appends only marked. It must not run during the walk in
// onAnimate(), because it shrinks order_ and destroys nodes that may still be in use further up
// the call stack.
void Tweens::sweep() {
    auto keep = [&](uint32_t slot) {
        Node* n = nodes_[slot].get();
        if (!n) return false;
        // Leaves the list but keeps its node, which release() frees together with the sequence.
        if (n->parent) return false;  // now played by its sequence
        if (n->killed) {
            release(slot);
            return false;
        }
        return true;
    };
    order_.erase(std::remove_if(order_.begin(), order_.end(), [&](uint32_t s) { return !keep(s); }),
                 order_.end());
    for (uint32_t s : pending_) {
        if (keep(s)) order_.push_back(s);
    }
    pending_.clear();
}

void Tweens::runAction(const std::function<void()>& action, const char* what) {
    if (!action) return;
    // A copy: the action may replace or destroy the one stored on its tween while it runs.
    const std::function<void()> run = action;
    // An exception escaping from here would leave animating_ set and skip the remaining tweens of
    // the step.
    try {
        run();
    } catch (const std::exception& e) {
        logf("error: tween {} threw: {}", what, e.what());
    } catch (...) {
        logf("error: tween {} threw", what);
    }
}

bool Tweens::linkAlive(const Node& n) const {
    switch (n.linkKind) {
        case 1:
            return EntityRef::fromId(n.link).get() != nullptr;
        case 2:
            return Ref<Component>::fromId(n.link).get() != nullptr;
        default:
            return true;
    }
}

// Advances the clock of every tween that plays on its own and hands the time to evaluate(), which
// reaches sequence members recursively. Kills made on the way only set flags, and the sweeps
// before and after the walk act on them.
void Tweens::onAnimate() {
    Engine* e = currentEngine();
    if (!e || inert_) return;
    const Time& time = e->time();
    sweep();
    animating_ = true;
    for (size_t i = 0; i < order_.size(); ++i) {
        Node* n = nodes_[order_[i]].get();
        if (!n || n->killed || n->parent || n->finished || !n->playing) continue;
        if (n->skipFrame == time.frameCount) continue;
        // Checked before the clock moves, so a tween whose owner is gone writes no further value
        // and runs no completion action.
        if (!linkAlive(*n)) {
            n->killed = true;
            continue;
        }
        n->elapsed += n->unscaled ? time.realDelta : time.deltaTime;
        evaluate(*n, n->elapsed);
        if (n->dropped) n->killed = true;
        // Everything is tested again because the completion action has already run inside
        // evaluate(). It may have killed this tween, put it in a sequence, or restarted it; a
        // restart sets the phase back to Before, so the tween plays on instead of being removed.
        if (!n->killed && n->phase == Phase::After && !n->parent) {
            if (n->autoKill) {
                n->killed = true;
            } else {
                n->finished = true;
            }
        }
    }
    animating_ = false;
    sweep();
}

bool Tweens::survivesLoad(const Node& n) const {
    // A link decides alone: when one is set, the targets of the channels are not asked.
    if (n.linkKind) {
        if (!linkAlive(n)) return false;
        if (n.linkKind == 1) return EntityRef::fromId(n.link)->survivesLoads();
        return tween_detail::survives(*Ref<Component>::fromId(n.link));
    }
    int targets = 0;
    bool all = true;
    // A std::function because the visitor calls itself for nested sequences. Silenced members are
    // passed over, so a sequence with no other targets counts none and does not survive.
    std::function<void(const Node&)> visit = [&](const Node& x) {
        if (x.muted) return;
        if (x.channel) {
            ++targets;
            all = all && x.channel->targetSurvivesLoads();
        }
        for (const Entry& en : x.entries) {
            if (en.child && nodes_[en.child - 1]) visit(*nodes_[en.child - 1]);
        }
    };
    visit(n);
    return targets > 0 && all;
}

void Tweens::onSceneUnloading() {
    for (auto* list : {&order_, &pending_}) {
        for (uint32_t s : *list) {
            Node* n = nodes_[s].get();
            // Only marks the tween; the next sweep() frees it. Members are judged through their
            // outermost sequence, which lives or goes as a whole.
            if (n && !n->parent && !n->killed && !survivesLoad(*n)) n->killed = true;
        }
    }
}

// ---- evaluation ------------------------------------------------------------------------------------------

double Tweens::cycleLength(const Node& n) const {
    if (!n.isSequence) return n.duration;
    // The end is the latest of the appended intervals and every entry's own end: a 2 s tween at 1
    // s with a callback at 5 s gives 5. It is worked out on each call, so a delay set later on a
    // member lengthens the cycle, though entries already placed keep their times.
    double end = n.extent;
    for (const Entry& e : n.entries) {
        double childLength = 0;
        if (e.child && nodes_[e.child - 1]) childLength = length(*nodes_[e.child - 1]);
        end = std::max(end, e.at + childLength);
    }
    return end;
}

int64_t Tweens::loopCount(const Node& n) const {
    if (n.loops >= 1) return n.loops;
    if (n.loops == 0) return 1;
    // For ever, except inside a sequence (which needs an end) or with nothing to repeat.
    if (n.parent || cycleLength(n) <= 0) return 1;
    return 0;
}

// Delay is counted once, not per loop: a delay of 0.5 s with three loops of 2 s gives 6.5. Members
// are always finite here, because loopCount() never returns 0 for them.
double Tweens::length(const Node& n) const {
    const int64_t loops = loopCount(n);
    if (loops == 0) return std::numeric_limits<double>::infinity();
    return n.delay + cycleLength(n) * double(loops);
}

// Reads the start value once in the tween's life. Later loops and restarts reuse it, so they
// return to the original start and not to wherever the target is by then.
bool Tweens::ensureStarted(Node& n) {
    if (!n.started) {
        n.started = true;
        if (n.channel && !n.channel->capture()) n.dropped = true;
    }
    return !n.dropped;
}

// Puts the start value back without going through the ease. A tween that never started has no
// captured value, so nothing is written for it.
void Tweens::toStart(Node& n) {
    if (n.isSequence) {
        rewindTimeline(n);
        n.lastCycle = 0;
    } else if (n.started && n.channel && !n.channel->apply(0.0f, 0)) {
        n.dropped = true;
    }
    n.phase = Phase::Before;
}

void Tweens::applyTween(Node& n, int64_t cycle, double frac) {
    if (!n.channel) return;
    int64_t base = 0;
    // Flipped before easing, which makes the way back a mirror of the way out: a quarter into
    // cycle 1 is eased as 0.75.
    if (n.loopType == LoopType::Yoyo && (cycle & 1)) frac = 1 - frac;
    // For a change from 0 to 10, cycle 2 runs from 20 to 30.
    if (n.loopType == LoopType::Incremental) base = cycle;
    if (!n.channel->apply(easeValue(n.ease, float(frac)), base)) n.dropped = true;
}

// A Yoyo with an even number of loops ends where it began, hence k = 0. An Incremental tween from
// 0 to 10 with three loops ends at 30, the end of cycle 2.
void Tweens::applyFinal(Node& n) {
    const int64_t loops = std::max<int64_t>(loopCount(n), 1);
    if (n.isSequence) {
        advanceSequence(n, loops - 1, 1.0);
        return;
    }
    if (!n.channel) return;
    // The exact end of the last cycle, whatever the ease does on the way.
    float k = 1.0f;
    int64_t base = 0;
    if (n.loopType == LoopType::Yoyo && loops % 2 == 0) k = 0.0f;
    if (n.loopType == LoopType::Incremental) base = loops - 1;
    if (!n.channel->apply(k, base)) n.dropped = true;
}

// Puts a node in the state that belongs to time t, counted from before its delay. The time may
// jump or run backwards, as it does for members of a Yoyo sequence, so each call compares the
// wanted state with phase instead of assuming a small step forward.
void Tweens::evaluate(Node& n, double t) {
    if (n.muted || n.dropped) return;
    const double u = t - n.delay;
    if (u < 0) {
        if (n.phase != Phase::Before) toStart(n);
        return;
    }
    const int64_t loops = loopCount(n);
    const double cycle = cycleLength(n);
    if (loops > 0 && u >= cycle * double(loops)) {
        if (n.phase == Phase::After) return;
        // Needed here as well, because one long frame or a zero duration can take a tween from
        // Before straight to its end.
        if (!ensureStarted(n)) return;
        applyFinal(n);
        // Actions of a sequence's members run inside applyFinal() and may kill or silence this
        // very node; it must then not complete.
        if (n.dropped || n.killed || n.muted) return;
        // Set before the action runs, so that a restart() inside the action is not overwritten
        // afterwards. Further calls past the end return early, so the action runs once for each
        // time the end is reached.
        n.phase = Phase::After;
        runAction(n.onComplete, "completion action");
        return;
    }
    if (!ensureStarted(n)) return;
    n.phase = Phase::During;
    int64_t c = 0;
    double frac = 0;
    if (cycle > 0) {
        // With cycles of 2 s, u = 5 gives c = 2 and frac = 0.5.
        c = int64_t(std::floor(u / cycle));
        frac = std::clamp((u - double(c) * cycle) / cycle, 0.0, 1.0);
        // The division can round up to the loop count although the test above found the end not
        // yet reached.
        if (loops > 0 && c >= loops) c = loops - 1, frac = 1;
    }
    if (n.isSequence) {
        advanceSequence(n, c, frac);
    } else {
        applyTween(n, c, frac);
    }
}

// Brings the timeline to a point of the given cycle, playing every cycle boundary in between so
// that members complete and callbacks fire even when a frame jumps over them. Only Yoyo is treated
// specially; an Incremental sequence plays like Restart.
void Tweens::advanceSequence(Node& seq, int64_t cycle, double frac) {
    const double length = cycleLength(seq);
    const bool yoyo = seq.loopType == LoopType::Yoyo;
    auto backwards = [&](int64_t c) { return yoyo && (c & 1); };
    // The playhead moved back to an earlier cycle, as in a sequence nested in a Yoyo one, so the
    // cycles are played again from 0.
    if (cycle < seq.lastCycle) {
        rewindTimeline(seq);
        seq.lastCycle = 0;
    }
    // Going from cycle 3 to cycle 100 spans 97, more than the limit, so lastCycle jumps to 100 and
    // the loop below has nothing to replay.
    if (cycle - seq.lastCycle > kMaxReplayedCycles) {
        if (!yoyo) rewindTimeline(seq);
        seq.lastCycle = cycle;
    }
    while (seq.lastCycle < cycle) {
        // Finish the cycle under way, then start the next one from the start (or turn round).
        moveTimeline(seq, backwards(seq.lastCycle) ? 0.0 : length);
        // Actions run by the move may have killed or silenced this sequence, and no further cycle
        // may play then.
        if (seq.killed || seq.muted) return;
        if (!yoyo) rewindTimeline(seq);
        ++seq.lastCycle;
    }
    const double p = backwards(cycle) ? 1 - frac : frac;
    moveTimeline(seq, easeTime(seq.ease, p) * length);
}

// Moves the playhead and gives each member its own local time, position minus its start. A member
// not yet reached gets a negative time, which evaluate() treats as before its start.
void Tweens::moveTimeline(Node& seq, double position) {
    const bool forward = position >= seq.lastPos;
    const double last = seq.lastPos;
    seq.lastPos = position;
    // A copy: members' actions may add to this sequence while it plays.
    const std::vector<Entry> entries = seq.entries;
    auto visit = [&](const Entry& e) {
        if (e.child) {
            // Looked up anew for each entry instead of being kept from before, since the table may
            // have grown in an earlier entry's action.
            Node* child = nodes_[e.child - 1].get();
            if (child) evaluate(*child, position - e.at);
        } else if (forward && last < e.at && e.at <= position) {
            // The crossed range leaves out the old position and includes the new one. A callback
            // at 1.0 fires on the move from 0.9 to 1.0 and not again from 1.0 to 1.1. Moves
            // backwards fire none.
            runAction(e.action, "sequence callback");
        }
        return !seq.killed && !seq.muted;
    };
    if (forward) {
        for (const Entry& e : entries) {
            if (!visit(e)) return;
        }
    } else {
        // Going back, later members are undone first, so of two that write the same value the
        // earlier one has the last word.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (!visit(*it)) return;
        }
    }
}

void Tweens::rewindTimeline(Node& seq) {
    // Latest first, so that of several members on one value the earliest one's start is what remains.
    for (auto it = seq.entries.rbegin(); it != seq.entries.rend(); ++it) {
        if (!it->child) continue;
        Node* child = nodes_[it->child - 1].get();
        // Silenced members are left alone so that their values stay where the kill left them.
        if (child && !child->muted && !child->dropped && child->phase != Phase::Before) toStart(*child);
    }
    seq.lastPos = -1;
}

// Jumps a tween to its end through evaluate(), so the end value and the completion action take the
// same path as in normal play.
void Tweens::complete(Node& n) {
    if (n.phase == Phase::After) return;
    if (loopCount(n) == 0) {
        // Looping for ever: end at the close of the cycle under way.
        const double cycle = cycleLength(n);
        const double u = std::max(0.0, n.elapsed - n.delay);
        // Turns the endless loop into a counted one. With a delay of 1 s, cycles of 2 s and 6 s
        // elapsed, u is 5 and loops becomes 3, so the end lies at 7 s.
        n.loops = int(std::min<double>(std::floor(u / cycle) + 1, std::numeric_limits<int>::max()));
    }
    n.elapsed = length(n);
    evaluate(n, n.elapsed);
}

// ---- kills -----------------------------------------------------------------------------------------------

int Tweens::killWhere(const std::function<bool(const TweenChannel&)>& match) {
    int count = 0;
    for (uint32_t i = 1; i < nodes_.size(); ++i) {
        Node* n = nodes_[i].get();
        if (!n || n->killed || n->muted || !n->channel || !match(*n->channel)) continue;
        (n->parent ? n->muted : n->killed) = true;
        ++count;
    }
    return count;
}

int Tweens::killTweensOf(const Entity& target) {
    const HandleId id = target.handleId();
    return killWhere([&](const TweenChannel& c) { return c.targetIsEntity() && c.targetId() == id; });
}

int Tweens::killTweensOf(const Component& target) {
    const HandleId id = target.handleId();
    return killWhere([&](const TweenChannel& c) { return !c.targetIsEntity() && c.targetId() == id; });
}

int Tweens::killAll() {
    int count = 0;
    for (uint32_t i = 1; i < nodes_.size(); ++i) {
        Node* n = nodes_[i].get();
        // Members are neither marked nor counted; they go when their sequence is released.
        if (n && !n->killed && !n->parent) {
            n->killed = true;
            ++count;
        }
    }
    return count;
}

// ---- sequences -------------------------------------------------------------------------------------------

void Tweens::addEntry(Node& seq, double at, Tween tween, std::function<void()> action, bool moveCursor) {
    if (!(at >= 0)) {
        logf("error: tween sequence: a time of {} s is before its start; taken as 0", at);
        at = 0;
    }
    Entry entry;
    entry.at = at;
    // A generation of 0 stands for an empty handle, which is how the callback functions pass no
    // tween.
    if (tween.id().gen) {
        Node* child = find(tween.id());
        if (!child || child->killed) {
            logLine("error: tween sequence: the tween to add is gone; nothing added");
            return;
        }
        if (child->parent) {
            logLine("error: tween sequence: that tween already belongs to a sequence; nothing added");
            return;
        }
        // Climbs from the sequence through its ancestors. Letting a sequence in below itself would
        // make cycleLength() and evaluate() recurse without end.
        for (const Node* up = &seq;; up = nodes_[up->parent - 1].get()) {
            if (up == child) {
                logLine("error: tween sequence: a sequence cannot contain itself; nothing added");
                return;
            }
            if (!up->parent) break;
        }
        if (child->loops < 0)
            logLine("tween sequence: a tween looping for ever plays once inside a sequence");
        // From here on onAnimate() skips the tween and the next sweep() takes it off the play
        // list.
        child->parent = seq.slot + 1;
        entry.child = tween.id().index + 1;
    } else if (!action) {
        return;
    } else {
        entry.action = std::move(action);
    }
    // upper_bound places an entry after those with the same time, so entries at equal times play
    // in the order they were added.
    auto pos = std::upper_bound(seq.entries.begin(), seq.entries.end(), at,
                                [](double t, const Entry& e) { return t < e.at; });
    seq.entries.insert(pos, std::move(entry));
    if (moveCursor) seq.cursor = at;
}

// ---- handles ---------------------------------------------------------------------------------------------

namespace {
// The live node of a handle, or nullptr: an empty, finished or foreign handle does nothing.
template <class N>
N* live(N* n) {
    return n && !n->killed ? n : nullptr;
}
}  // namespace

Tween& Tween::setEase(Ease ease) {
    if (auto* n = live(tweens().find(id_))) n->ease = ease;
    return *this;
}

Tween& Tween::setLoops(int count, LoopType type) {
    if (auto* n = live(tweens().find(id_))) {
        // Stored as given; loopCount() gives 0 and negative counts their meaning, since that also
        // depends on whether the tween sits in a sequence.
        n->loops = count;
        n->loopType = type;
    }
    return *this;
}

Tween& Tween::setDelay(float seconds) {
    if (auto* n = live(tweens().find(id_))) {
        if (!(seconds >= 0)) {
            logf("error: tween delay {} is not a length of time; taken as 0", seconds);
            seconds = 0;
        }
        n->delay = seconds;
    }
    return *this;
}

Tween& Tween::setUnscaled(bool unscaled) {
    if (auto* n = live(tweens().find(id_))) n->unscaled = unscaled;
    return *this;
}

Tween& Tween::onComplete(std::function<void()> action) {
    if (auto* n = live(tweens().find(id_))) n->onComplete = std::move(action);
    return *this;
}

Tween& Tween::setAutoKill(bool autoKill) {
    if (auto* n = live(tweens().find(id_))) n->autoKill = autoKill;
    return *this;
}

Tween& Tween::setAutoPlay(bool autoPlay) {
    // Ignored once the clock has moved or the start value has been read; pause() and play() work
    // at any time.
    if (auto* n = live(tweens().find(id_)); n && n->elapsed == 0 && !n->started) n->playing = autoPlay;
    return *this;
}

Tween& Tween::setLink(const Entity& owner) {
    if (auto* n = live(tweens().find(id_))) n->link = owner.handleId(), n->linkKind = 1;
    return *this;
}

Tween& Tween::setLink(const Component& owner) {
    if (auto* n = live(tweens().find(id_))) n->link = owner.handleId(), n->linkKind = 2;
    return *this;
}

Tween& Tween::play() {
    // Does not revive a tween that completed and was kept, because onAnimate() skips finished
    // ones; restart() does.
    if (auto* n = live(tweens().find(id_))) n->playing = true;
    return *this;
}

Tween& Tween::pause() {
    if (auto* n = live(tweens().find(id_))) n->playing = false;
    return *this;
}

// Refused for members, whose time comes from their sequence, and for tweens whose target is gone.
// The delay runs again, but the start value captured the first time is kept.
Tween& Tween::restart() {
    Tweens& s = tweens();
    if (auto* n = live(s.find(id_)); n && !n->parent && !n->dropped) {
        n->elapsed = 0;
        if (n->phase != Tweens::Phase::Before) s.toStart(*n);
        n->finished = false;
        n->playing = true;
    }
    return *this;
}

void Tween::kill(bool complete) {
    Tweens& s = tweens();
    auto* n = live(s.find(id_));
    if (!n) return;
    // Inside a sequence the tween is only silenced, and a request to complete is ignored.
    if (n->parent) {
        n->muted = true;
        return;
    }
    // Completing comes before the killed mark, so the handle still works inside the completion
    // action. One already finished is not completed twice.
    if (complete && !n->finished) s.complete(*n);
    n->killed = true;
}

bool Tween::isActive() const {
    return live(tweens().find(id_)) != nullptr;
}

bool Tween::isPlaying() const {
    auto* n = live(tweens().find(id_));
    return n && n->playing && !n->finished && !n->muted;
}

// Does not go through live(), so a tween that completed and was marked killed still answers true
// until the next sweep frees it.
bool Tween::isComplete() const {
    auto* n = tweens().find(id_);
    return n && n->phase == Tweens::Phase::After;
}

// A member's own clock is not advanced by its sequence, so this does not show its progress there.
float Tween::elapsed() const {
    auto* n = tweens().find(id_);
    return n ? float(n->elapsed) : 0.0f;
}

TweenSequence& TweenSequence::append(Tween tween) {
    Tweens& s = tweens();
    // After a 3 s tween and an interval of 0.5 s, the new one starts at 3.5 s.
    if (auto* n = live(s.find(id_)); n && n->isSequence) s.addEntry(*n, s.cycleLength(*n), tween, {}, true);
    return *this;
}

TweenSequence& TweenSequence::join(Tween tween) {
    Tweens& s = tweens();
    // The cursor is set to the same time again, so several joins in a row all start together.
    if (auto* n = live(s.find(id_)); n && n->isSequence) s.addEntry(*n, n->cursor, tween, {}, true);
    return *this;
}

TweenSequence& TweenSequence::insert(float atSeconds, Tween tween) {
    Tweens& s = tweens();
    if (auto* n = live(s.find(id_)); n && n->isSequence) s.addEntry(*n, atSeconds, tween, {}, true);
    return *this;
}

TweenSequence& TweenSequence::appendInterval(float seconds) {
    Tweens& s = tweens();
    if (auto* n = live(s.find(id_)); n && n->isSequence) {
        if (!(seconds >= 0)) {
            logf("error: tween sequence: an interval of {} s is not a length of time; nothing added",
                 seconds);
            return *this;
        }
        // Measured from the end of everything placed so far, inserted entries included, and not
        // from the previous extent.
        n->extent = s.cycleLength(*n) + seconds;
    }
    return *this;
}

// Leaves the cursor alone, so a join() after it still lines up with the last tween and not with
// the callback.
TweenSequence& TweenSequence::appendCallback(std::function<void()> action) {
    Tweens& s = tweens();
    if (auto* n = live(s.find(id_)); n && n->isSequence)
        s.addEntry(*n, s.cycleLength(*n), {}, std::move(action), false);
    return *this;
}

// A time past the current end lengthens the cycle, since cycleLength() counts callbacks as entries
// of no length.
TweenSequence& TweenSequence::insertCallback(float atSeconds, std::function<void()> action) {
    Tweens& s = tweens();
    if (auto* n = live(s.find(id_)); n && n->isSequence)
        s.addEntry(*n, atSeconds, {}, std::move(action), false);
    return *this;
}

// Leaves out the sequence's own delay and its loops, but includes those of its members.
float TweenSequence::duration() const {
    Tweens& s = tweens();
    auto* n = s.find(id_);
    return n && n->isSequence ? float(s.cycleLength(*n)) : 0.0f;
}

}  // namespace cf
