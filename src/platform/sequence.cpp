#include "platform/sequence.h"

#include <array>
#include <cstdlib>
#include <new>

#include "platform/engine.h"
#include "platform/log.h"

namespace cf {

// ---- frame pool ------------------------------------------------------------------------------------------

namespace {
constexpr std::size_t kPoolGrain = 64;
constexpr std::size_t kPoolClasses = 32;  // frames up to 2 KiB are pooled

struct FreeNode {
    FreeNode* next;
};
std::array<FreeNode*, kPoolClasses> g_pool{};

#if defined(CINDER_SANITIZE)
constexpr bool kPooling = false;  // let the sanitizer see every frame's lifetime
#else
constexpr bool kPooling = true;
#endif
}  // namespace

void* SeqPromise::operator new(std::size_t size) {
    const std::size_t cls = (size + kPoolGrain - 1) / kPoolGrain;
    if (kPooling && cls < kPoolClasses) {
        if (FreeNode* n = g_pool[cls]) {
            g_pool[cls] = n->next;
            return n;
        }
        return ::operator new(cls * kPoolGrain);
    }
    return ::operator new(size);
}

void SeqPromise::operator delete(void* p, std::size_t size) noexcept {
    const std::size_t cls = (size + kPoolGrain - 1) / kPoolGrain;
    if (kPooling && cls < kPoolClasses) {
        auto* n = static_cast<FreeNode*>(p);
        n->next = g_pool[cls];
        g_pool[cls] = n;
        return;
    }
    ::operator delete(p);
}

// ---- awaiters --------------------------------------------------------------------------------------------

void WaitSeconds::await_suspend(SeqHandle h) const noexcept {
    currentScheduler().parkScaled(h.promise().slot, seconds);
}
void WaitRealSeconds::await_suspend(SeqHandle h) const noexcept {
    currentScheduler().parkReal(h.promise().slot, seconds);
}
void NextFrame::await_suspend(SeqHandle h) const noexcept { currentScheduler().parkFrame(h.promise().slot); }
bool WaitSequence::await_suspend(SeqHandle h) const noexcept {
    return currentScheduler().parkOnSequence(h.promise().slot, target);
}
bool Seq::ChildAwaiter::await_suspend(SeqHandle parent) {
    return currentScheduler().parkOnChild(parent.promise().slot, std::move(child));
}

bool SeqRef::running() const { return id_.gen != 0 && currentScheduler().running(*this); }

// ---- scheduler -------------------------------------------------------------------------------------------

namespace {
constexpr double kEpsilon = 1e-9;
constexpr double kNever = std::numeric_limits<double>::infinity();
}  // namespace

Scheduler::Scheduler(const Time& time) : time_(time) { slots_.emplace_back(); }

Scheduler::~Scheduler() { clear(); }

void Scheduler::clear() {
    for (uint32_t s = 1; s < slots_.size(); ++s) {
        if (slots_[s].handle) {
            slots_[s].handle.destroy();
            slots_[s].handle = {};
        }
    }
    slots_.resize(1);
    free_.clear();
    scaled_ = {};
    real_ = {};
    frameWaits_.clear();
    conditions_.clear();
    live_ = 0;
}

uint32_t Scheduler::allocate(Behaviour& owner, SeqHandle h) {
    uint32_t s;
    if (!free_.empty()) {
        s = free_.back();
        free_.pop_back();
    } else {
        s = uint32_t(slots_.size());
        slots_.emplace_back();
    }
    Slot& sl = slots_[s];
    sl = Slot{};
    sl.handle = h;
    sl.owner = &owner;
    sl.gen = detail::nextGeneration();
    // Link at the head of the owner's list.
    sl.nextInOwner = owner.firstSeq_;
    if (owner.firstSeq_) slots_[owner.firstSeq_].prevInOwner = s;
    owner.firstSeq_ = s;
    h.promise().slot = s;
    ++live_;
    return s;
}

SeqRef Scheduler::start(Behaviour& owner, Seq seq) {
    SeqHandle h = seq.release();
    if (!h) return {};
    if (!owner.entity().activeInHierarchy() || owner.destroyed_) {
        logf("{}: {} cannot start a sequence while its entity is inactive", owner.entity().path(),
             owner.typeName());
        h.destroy();
        return {};
    }
    const uint32_t s = allocate(owner, h);
    const SeqRef ref(HandleId{s, slots_[s].gen});
    run(s);
    return ref;
}

bool Scheduler::running(SeqRef ref) const {
    const HandleId id = ref.id_;
    return id.index < slots_.size() && slots_[id.index].gen == id.gen && slots_[id.index].handle;
}

void Scheduler::run(uint32_t s) {
    const uint32_t gen = slots_[s].gen;
    SeqHandle h = slots_[s].handle;
    slots_[s].running = true;
    slots_[s].parked = false;
    h.resume();
    Slot& sl = slots_[s];  // slots_ may have grown while it ran
    sl.running = false;
    if (sl.gen != gen) return;
    if (h.done()) {
        finish(s, !sl.cancelled);
    } else if (sl.cancelled) {
        finish(s, false);
    } else if (!sl.parked) {
        logf("{}: {} sequence suspended on something that is not an engine wait; ended",
             sl.owner->entity().path(), sl.owner->typeName());
        finish(s, false);
    }
}

void Scheduler::vacate(Slot& sl) {
    switch (sl.wait) {
        case Wait::Scaled:
            scaled_.wake[sl.listPos] = kNever;
            ++scaled_.dead;
            break;
        case Wait::Real:
            real_.wake[sl.listPos] = kNever;
            ++real_.dead;
            break;
        default:
            break;
    }
    sl.wait = Wait::None;
    sl.ticket = 0;
}

void Scheduler::finish(uint32_t s, bool completed) {
    Slot& sl = slots_[s];
    Behaviour* owner = sl.owner;
    vacate(sl);
    if (sl.prevInOwner) {
        slots_[sl.prevInOwner].nextInOwner = sl.nextInOwner;
    } else {
        owner->firstSeq_ = sl.nextInOwner;
    }
    if (sl.nextInOwner) slots_[sl.nextInOwner].prevInOwner = sl.prevInOwner;
    const uint32_t waiter = sl.waiter, waiterGen = sl.waiterGen;
    SeqHandle h = sl.handle;
    std::exception_ptr error = h.promise().error;
    sl.handle = {};
    sl.gen = 0;
    sl.owner = nullptr;
    free_.push_back(s);
    --live_;
    h.destroy();  // locals' destructors run here, after the slot is gone, so they cannot re-enter it
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            logf("error: {}: {} sequence threw: {}", owner->entity().path(), owner->typeName(), e.what());
        } catch (...) {
            logf("error: {}: {} sequence threw", owner->entity().path(), owner->typeName());
        }
    }
    // A waiter that is itself running is mid-suspend in parkOnChild, which sees the child gone and goes on.
    if (waiter && slots_[waiter].gen == waiterGen && slots_[waiter].wait == Wait::Child &&
        !slots_[waiter].running) {
        if (completed && !slots_[waiter].cancelled) {
            slots_[waiter].wait = Wait::None;
            run(waiter);  // a finished child hands control straight back to its parent
        } else {
            parkFrame(waiter);  // stopped child: the parent goes on in the next resume phase
        }
    }
}

void Scheduler::stop(SeqRef ref) {
    if (!running(ref)) return;
    const uint32_t s = ref.id_.index;
    if (slots_[s].running) {
        slots_[s].cancelled = true;  // ends at its next wait; its frame is executing now
    } else {
        finish(s, false);
    }
}

void Scheduler::stopAll(Behaviour& owner) {
    if (!owner.firstSeq_) return;
    std::vector<SeqRef> refs;
    for (uint32_t s = owner.firstSeq_; s; s = slots_[s].nextInOwner) refs.push_back(SeqRef({s, slots_[s].gen}));
    for (const SeqRef& r : refs) stop(r);
}

void Scheduler::parkTimed(TimedList& list, Wait kind, uint32_t s, double wake) {
    Slot& sl = slots_[s];
    sl.parked = true;
    sl.parkFrame = time_.frameCount;
    if (sl.wait == kind) {
        // Re-parked from the list it was resumed from: reuse the entry in place.
        list.wake[sl.listPos] = wake;
        return;
    }
    vacate(sl);
    sl.wait = kind;
    sl.ticket = newTicket();
    sl.listPos = uint32_t(list.wake.size());
    list.wake.push_back(wake);
    list.slot.push_back(s);
    list.ticket.push_back(sl.ticket);
}

void Scheduler::parkScaled(uint32_t s, double seconds) { parkTimed(scaled_, Wait::Scaled, s, time_.time + seconds); }

void Scheduler::parkReal(uint32_t s, double seconds) {
    parkTimed(real_, Wait::Real, s, time_.realTime + seconds);
}

void Scheduler::parkFrame(uint32_t s) {
    Slot& sl = slots_[s];
    vacate(sl);
    sl.parked = true;
    sl.parkFrame = time_.frameCount;
    sl.wait = Wait::Frame;
    sl.ticket = newTicket();
    frameWaits_.push_back({s, sl.ticket});
}

void Scheduler::parkCondition(uint32_t s, ConditionFn fn, void* context) {
    Slot& sl = slots_[s];
    vacate(sl);
    sl.parked = true;
    sl.parkFrame = time_.frameCount;
    sl.wait = Wait::Condition;
    sl.ticket = newTicket();
    conditions_.push_back({s, sl.ticket, fn, context});
}

bool Scheduler::parkOnChild(uint32_t s, Seq child) {
    Behaviour& owner = *slots_[s].owner;
    SeqHandle h = child.release();
    const uint32_t c = allocate(owner, h);
    const uint32_t childGen = slots_[c].gen;
    Slot& parent = slots_[s];
    vacate(parent);
    parent.parked = true;
    parent.wait = Wait::Child;
    slots_[c].waiter = s;
    slots_[c].waiterGen = parent.gen;
    run(c);
    // Still waiting unless the child ended synchronously (which resumed nobody: we are mid-suspend).
    if (slots_[c].gen == childGen) return true;
    slots_[s].wait = Wait::None;
    return false;
}

bool Scheduler::parkOnSequence(uint32_t s, SeqRef target) {
    if (!running(target) || target.id_.index == s) return false;
    Slot& t = slots_[target.id_.index];
    if (t.waiter && slots_[t.waiter].gen == t.waiterGen) {
        logf("{}: a sequence is already waiting for that one; waiting a frame instead",
             slots_[s].owner->entity().path());
        parkFrame(s);
        return true;
    }
    Slot& sl = slots_[s];
    vacate(sl);
    sl.parked = true;
    sl.wait = Wait::Child;
    t.waiter = s;
    t.waiterGen = sl.gen;
    return true;
}

void Scheduler::scanTimed(TimedList& list, Wait kind, double now) {
    const double due = now + kEpsilon;
    const size_t n = list.wake.size();  // entries added while scanning wait for the next frame
    for (size_t i = 0; i < n; ++i) {
        if (list.wake[i] > due) continue;
        const uint32_t s = list.slot[i];
        Slot& sl = slots_[s];
        if (sl.ticket != list.ticket[i] || sl.wait != kind) continue;
        if (sl.parkFrame == time_.frameCount) continue;
        run(s);
    }
    if (list.dead > 0) compact(list);
}

void Scheduler::compact(TimedList& list) {
    size_t out = 0;
    for (size_t i = 0; i < list.wake.size(); ++i) {
        const uint32_t s = list.slot[i];
        Slot& sl = slots_[s];
        if (list.wake[i] == kNever || sl.ticket != list.ticket[i]) continue;
        list.wake[out] = list.wake[i];
        list.slot[out] = s;
        list.ticket[out] = list.ticket[i];
        sl.listPos = uint32_t(out);
        ++out;
    }
    list.wake.resize(out);
    list.slot.resize(out);
    list.ticket.resize(out);
    list.dead = 0;
}

void Scheduler::resumeDue() {
    const uint64_t frame = time_.frameCount;

    frameScratch_.clear();
    std::swap(frameScratch_, frameWaits_);
    for (const Entry& e : frameScratch_) {
        Slot& sl = slots_[e.slot];
        if (sl.ticket != e.ticket || sl.wait != Wait::Frame) continue;
        if (sl.parkFrame == frame) {
            frameWaits_.push_back(e);
            continue;
        }
        sl.wait = Wait::None;
        run(e.slot);
    }

    scanTimed(scaled_, Wait::Scaled, time_.time);
    scanTimed(real_, Wait::Real, time_.realTime);

    conditionScratch_.clear();
    std::swap(conditionScratch_, conditions_);
    for (size_t i = 0; i < conditionScratch_.size(); ++i) {
        const Entry e = conditionScratch_[i];
        Slot& sl = slots_[e.slot];
        if (sl.ticket != e.ticket || sl.wait != Wait::Condition) continue;
        bool holds = false;
        if (sl.parkFrame != frame) {
            try {
                holds = e.fn(e.context);
            } catch (const std::exception& ex) {
                logf("error: {}: {} sequence condition threw: {}", sl.owner->entity().path(),
                     sl.owner->typeName(), ex.what());
                finish(e.slot, false);
                continue;
            }
        }
        if (!holds) {
            conditions_.push_back(e);
            continue;
        }
        sl.wait = Wait::None;
        run(e.slot);
    }
}

}  // namespace cf
