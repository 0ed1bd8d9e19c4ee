#pragma once
// Timed sequences: C++20 coroutines owned by one behaviour.
//
//   Seq blink(Ref<Image> img) {            // parameters by value: references dangle after a wait
//       for (;;) {
//           co_await waitSeconds(0.5);     // scaled time
//           co_await waitRealSeconds(1);   // real time, ignores the time scale
//           co_await nextFrame();
//           co_await waitUntil([img] { return !img; });
//           co_await otherSequence();      // runs it on the same owner and waits for it to end
//       }
//   }
//   startSequence(blink(img));             // from a member of the owning behaviour
//
// A started sequence runs synchronously up to its first wait. Every wait lasts at least until the resume
// phase of the next frame. A sequence ends when its body returns, when it is stopped, or when its owner is
// deactivated or destroyed: its frame is destroyed then (locals destructed) and it is never resumed again.
// A sequence that stops itself, or deactivates its own owner, runs on to its next wait and ends there.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "platform/handle.h"
#include "platform/slot_table.h"
#include "platform/time.h"

namespace cf {

class Behaviour;
class Seq;
class Scheduler;
struct Time;

enum class SeqWait : uint8_t { None, Scaled, Real, Frame, Condition, Child };

struct SeqPromise {
    // Scheduling state lives in the frame itself, so resuming a due sequence touches only its own memory.
    uint32_t slot = 0;     // scheduler slot; valid once started
    uint32_t listPos = 0;  // entry in the timed list it waits in
    uint64_t parkFrame = 0;
    SeqWait wait = SeqWait::None;
    bool running = false;
    bool parked = false;  // set by each park while running
    bool cancelled = false;
    std::exception_ptr error;

    Seq get_return_object() noexcept;
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    // Frames come from the small-object pool: a sequence costs no heap traffic once warm.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
};

using SeqHandle = std::coroutine_handle<SeqPromise>;

// Weak handle to a running sequence.
class SeqRef {
  public:
    SeqRef() = default;
    bool running() const;
    explicit operator bool() const { return running(); }
    HandleId id() const { return id_; }
    friend bool operator==(const SeqRef&, const SeqRef&) = default;

  private:
    friend class Scheduler;
    explicit SeqRef(HandleId id) : id_(id) {}
    HandleId id_;
};

namespace detail {
extern Scheduler* g_scheduler;  // the engine's; awaiters reach it on every wait
Scheduler& schedulerOrAbort();
}  // namespace detail
inline Scheduler& currentScheduler() {
    return detail::g_scheduler ? *detail::g_scheduler : detail::schedulerOrAbort();
}

// What a sequence function returns: a not-yet-started coroutine. Start it on a behaviour, or co_await it
// from another sequence.
class [[nodiscard]] Seq {
  public:
    using promise_type = SeqPromise;
    Seq() = default;
    Seq(Seq&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Seq& operator=(Seq&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Seq() {
        if (h_) h_.destroy();
    }
    SeqHandle release() { return std::exchange(h_, {}); }
    explicit operator bool() const { return bool(h_); }

    struct ChildAwaiter;
    ChildAwaiter operator co_await() &&;

  private:
    friend struct SeqPromise;
    explicit Seq(SeqHandle h) : h_(h) {}
    SeqHandle h_;
};

struct Seq::ChildAwaiter {
    Seq child;
    bool await_ready() const noexcept { return !child; }
    bool await_suspend(SeqHandle parent);
    void await_resume() const noexcept {}
};
inline Seq::ChildAwaiter Seq::operator co_await() && {
    return ChildAwaiter{std::move(*this)};
}

inline Seq SeqPromise::get_return_object() noexcept {
    return Seq(SeqHandle::from_promise(*this));
}

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    inline void await_suspend(SeqHandle h) const noexcept;
    void await_resume() const noexcept {}
};
struct WaitRealSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(SeqHandle h) const noexcept;
    void await_resume() const noexcept {}
};
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(SeqHandle h) const noexcept;
    void await_resume() const noexcept {}
};
struct WaitSequence {
    SeqRef target;
    bool await_ready() const noexcept { return !target.running(); }
    bool await_suspend(SeqHandle h) const noexcept;
    void await_resume() const noexcept {}
};

using ConditionFn = bool (*)(void* context);

template <class F>
struct WaitUntil {
    F predicate;  // lives in the waiting coroutine's frame, so parking allocates nothing
    static bool call(void* self) { return bool(static_cast<WaitUntil*>(self)->predicate()); }
    bool await_ready() const noexcept { return false; }
    void await_suspend(SeqHandle h) noexcept;
    void await_resume() const noexcept {}
};

inline WaitSeconds waitSeconds(double seconds) {
    return {seconds};
}
inline WaitRealSeconds waitRealSeconds(double seconds) {
    return {seconds};
}
inline NextFrame nextFrame() {
    return {};
}
inline WaitSequence waitFor(SeqRef running) {
    return {running};
}
template <class F>
WaitUntil<std::decay_t<F>> waitUntil(F&& predicate) {
    return {std::forward<F>(predicate)};
}

// The engine's resume queues. One per engine; reached by awaiters through currentScheduler().
class Scheduler {
  public:
    explicit Scheduler(const Time& time);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    SeqRef start(Behaviour& owner, Seq seq);
    void stop(SeqRef ref);
    void stopAll(Behaviour& owner);
    bool running(SeqRef ref) const;
    size_t liveCount() const { return live_; }
    // Resume phase of the frame: next-frame waits, then scaled-time waits, real-time waits, conditions.
    void resumeDue();
    // Destroys every sequence (engine shutdown).
    void clear();

    // Used by the awaiters.
    void parkScaled(SeqPromise& p, double seconds) {
        const double wake = time_.time + seconds;
        if (p.wait == SeqWait::Scaled) {
            // Re-parked from the list it was resumed from (the common loop): reuse the entry in place.
            p.parked = true;
            p.parkFrame = time_.frameCount;
            scaled_.wake[p.listPos] = wake;
            return;
        }
        parkTimed(scaled_, SeqWait::Scaled, p, wake);
    }
    void parkReal(SeqPromise& p, double seconds);
    void parkFrame(SeqPromise& p);
    void parkCondition(SeqPromise& p, ConditionFn fn, void* context);
    bool parkOnChild(SeqPromise& p, Seq child);
    bool parkOnSequence(SeqPromise& p, SeqRef target);

  private:
    struct Slot {
        SeqHandle handle;
        Behaviour* owner = nullptr;
        uint32_t ticket = 0;                        // frame and condition entries carry it; stale = dead
        uint32_t prevInOwner = 0, nextInOwner = 0;  // slot indices; 0 ends the list (slot 0 is never used)
        uint32_t waiter = 0, waiterGen = 0;         // sequence waiting for this one to end
    };
    struct TimedList {
        // Split so that the scan walks one dense array; a dead entry's wake is infinite.
        std::vector<double> wake;
        std::vector<SeqHandle> handle;
        size_t dead = 0;
    };
    struct Entry {
        uint32_t slot, ticket;
        ConditionFn fn = nullptr;
        void* context = nullptr;
    };

    uint32_t allocate(Behaviour& owner, SeqHandle h);
    void run(SeqHandle h);
    void finish(uint32_t s, bool completed);
    void vacate(SeqPromise& p);
    void parkTimed(TimedList& list, SeqWait kind, SeqPromise& p, double wake);
    void parkEntry(std::vector<Entry>& list, SeqWait kind, SeqPromise& p, ConditionFn fn, void* context);
    void scanTimed(TimedList& list, double now);
    void compact(TimedList& list);
    uint32_t newTicket() { return ++ticketCounter_ ? ticketCounter_ : ++ticketCounter_; }

    const Time& time_;
    SlotTable<Slot> slots_;  // backs SeqRef and each owner's list
    TimedList scaled_, real_;
    std::vector<Entry> frameWaits_, frameScratch_;
    std::vector<Entry> conditions_, conditionScratch_;
    uint32_t ticketCounter_ = 0;
    size_t live_ = 0;
};

inline void WaitSeconds::await_suspend(SeqHandle h) const noexcept {
    currentScheduler().parkScaled(h.promise(), seconds);
}

template <class F>
void WaitUntil<F>::await_suspend(SeqHandle h) noexcept {
    currentScheduler().parkCondition(h.promise(), &WaitUntil::call, this);
}

}  // namespace cf
