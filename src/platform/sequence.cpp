/*
 * Runs coroutines as timed sequences. start takes over a coroutine's frame, gives it a slot linked
 * into its owner's list and runs it to its first wait, where an awaiter parks it in a timed,
 * next-frame or condition list, or as the waiter of another sequence. resumeDue walks those lists
 * and hands what is due to run, which resumes the coroutine and passes it to finish once it has
 * ended. The slot holds the links, ticket and waiter, the promise its current wait. Resumed code
 * can start or stop other sequences, so slots and lists may change during a run call.
 */
#include "platform/sequence.h"

#include <array>
#include <cstdlib>
#include <new>

#include "platform/entity.h"
#include "platform/log.h"
#include "platform/pool.h"

namespace cf {

// ---- frame pool ------------------------------------------------------------------------------------------

void* SeqPromise::operator new(std::size_t size) {
    return poolAllocate(size);
}
void SeqPromise::operator delete(void* p, std::size_t size) noexcept {
    poolFree(p, size);
}

// ---- awaiters --------------------------------------------------------------------------------------------

void WaitRealSeconds::await_suspend(SeqHandle h) const noexcept {
    currentScheduler().parkReal(h.promise(), seconds);
}
void NextFrame::await_suspend(SeqHandle h) const noexcept {
    currentScheduler().parkFrame(h.promise());
}
// Returning false resumes the caller at once, without suspending it.
bool WaitSequence::await_suspend(SeqHandle h) const noexcept {
    return currentScheduler().parkOnSequence(h.promise(), target);
}
bool Seq::ChildAwaiter::await_suspend(SeqHandle parent) {
    return currentScheduler().parkOnChild(parent.promise(), std::move(child));
}

bool SeqRef::running() const {
    // The zero test comes first, so an empty reference is answered without needing a scheduler.
    return id_.gen != 0 && currentScheduler().running(*this);
}

// ---- scheduler -------------------------------------------------------------------------------------------

namespace {
// Slack for rounding in the clocks: a wake computed as 0.1 + 0.2 is 0.30000000000000004, which a
// clock at 0.3 would otherwise miss by a frame.
constexpr double kEpsilon = 1e-9;
constexpr double kNever = std::numeric_limits<double>::infinity();
}  // namespace

Scheduler::Scheduler(const Time& time) : time_(time) {}

Scheduler::~Scheduler() {
    clear();
}

// Destroys the frames directly rather than through finish, so no waiter is resumed and no stored
// error is logged.
void Scheduler::clear() {
    for (uint32_t s = 1; s < slots_.size(); ++s) {
        if (slots_[s].handle) {
            slots_[s].handle.destroy();
            slots_[s].handle = {};
        }
    }
    slots_.clear();
    scaled_ = {};
    real_ = {};
    frameWaits_.clear();
    conditions_.clear();
    live_ = 0;
}

uint32_t Scheduler::allocate(Behaviour& owner, SeqHandle h) {
    Slot fresh;
    fresh.handle = h;
    fresh.owner = &owner;
    // Adding may grow the table and move its slots, so no Slot reference may be held across this
    // call.
    const uint32_t s = slots_.add(fresh).index;
    Slot& sl = slots_[s];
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
    // Taken before run, since the sequence may end inside it and free the slot; the reference then
    // simply reports not running.
    const SeqRef ref(slots_.id(s));
    run(h);
    return ref;
}

bool Scheduler::running(SeqRef ref) const {
    const Slot* sl = slots_.find(ref.id_);
    return sl && sl->handle;
}

// A running frame is never destroyed (stopping it only marks it), so the promise outlives resume().
void Scheduler::run(SeqHandle h) {
    SeqPromise& p = h.promise();
    p.running = true;
    p.parked = false;
    h.resume();
    p.running = false;
    // A body that threw is done as well, so unless it was cancelled it counts as completed and its
    // waiter goes on normally; finish logs the error.
    if (h.done()) {
        finish(p.slot, !p.cancelled);
    } else if (p.cancelled) {
        finish(p.slot, false);
    } else if (!p.parked) {
        const Slot& sl = slots_[p.slot];
        logf("{}: {} sequence suspended on something that is not an engine wait; ended",
             sl.owner->entity().path(), sl.owner->typeName());
        finish(p.slot, false);
    }
}

// Withdraws a promise from its current wait without moving other entries, because a scan may be
// walking the list. A timed entry gets an infinite wake, so it is never due; a frame or condition
// entry is orphaned by ticket 0, which newTicket never hands out. The slot must still be taken
// when this is called.
void Scheduler::vacate(SeqPromise& p) {
    switch (p.wait) {
        case SeqWait::Scaled:
            scaled_.wake[p.listPos] = kNever;
            ++scaled_.dead;
            break;
        case SeqWait::Real:
            real_.wake[p.listPos] = kNever;
            ++real_.dead;
            break;
        case SeqWait::Frame:
        case SeqWait::Condition:
            slots_[p.slot].ticket = 0;
            break;
        default:
            break;
    }
    p.wait = SeqWait::None;
}

// Ends a sequence that is not executing, then deals with its waiter. A completed chain unwinds by
// recursion: if A waits for B and B for C, the end of C runs B from here, and if B then returns,
// its own finish runs A.
void Scheduler::finish(uint32_t s, bool completed) {
    Slot& sl = slots_[s];
    SeqHandle h = sl.handle;
    SeqPromise& p = h.promise();
    Behaviour* owner = sl.owner;
    vacate(p);
    if (sl.prevInOwner) {
        slots_[sl.prevInOwner].nextInOwner = sl.nextInOwner;
    } else {
        owner->firstSeq_ = sl.nextInOwner;
    }
    if (sl.nextInOwner) slots_[sl.nextInOwner].prevInOwner = sl.prevInOwner;
    // Copied out now, because remove resets the slot and destroy ends the promise.
    const uint32_t waiter = sl.waiter, waiterGen = sl.waiterGen;
    std::exception_ptr error = p.error;
    slots_.remove(s);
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
    // A waiter can be stopped while the sequence it waited for goes on; its slot is then free or
    // reused, and the generation differs.
    if (!waiter || slots_.gen(waiter) != waiterGen) return;
    SeqHandle wh = slots_[waiter].handle;
    SeqPromise& wp = wh.promise();
    // A waiter that is itself running is mid-suspend in parkOnChild, which sees the child gone and goes on.
    if (wp.wait != SeqWait::Child || wp.running) return;
    if (completed && !wp.cancelled) {
        wp.wait = SeqWait::None;
        run(wh);  // a finished child hands control straight back to its parent
    } else {
        parkFrame(wp);  // stopped child: the parent goes on in the next resume phase
    }
}

void Scheduler::stop(SeqRef ref) {
    if (!running(ref)) return;
    const uint32_t s = ref.id_.index;
    SeqPromise& p = slots_[s].handle.promise();
    if (p.running) {
        p.cancelled = true;  // ends at its next wait; its frame is executing now
    } else {
        finish(s, false);
    }
}

void Scheduler::stopAll(Behaviour& owner) {
    if (!owner.firstSeq_) return;
    // References are collected first because stop unlinks slots from the list being walked. Any
    // sequence that ends in the meantime fails the generation check in stop and is skipped.
    std::vector<SeqRef> refs;
    for (uint32_t s = owner.firstSeq_; s; s = slots_[s].nextInOwner) refs.push_back(SeqRef(slots_.id(s)));
    for (const SeqRef& r : refs) stop(r);
}

void Scheduler::parkTimed(TimedList& list, SeqWait kind, SeqPromise& p, double wake) {
    p.parked = true;
    p.parkFrame = time_.frameCount;
    // scanTimed leaves wait set while it resumes a sequence, so a loop on the same kind of wait
    // lands here and keeps its entry: waiting 1 second at time 5 just rewrites the wake to 6.
    if (p.wait == kind) {
        list.wake[p.listPos] = wake;
        return;
    }
    vacate(p);
    p.wait = kind;
    p.listPos = uint32_t(list.wake.size());
    list.wake.push_back(wake);
    list.handle.push_back(SeqHandle::from_promise(p));
}

void Scheduler::parkReal(SeqPromise& p, double seconds) {
    parkTimed(real_, SeqWait::Real, p, time_.realTime + seconds);
}

// Parks in a list whose entries are matched by ticket. The old wait is vacated first, as that may
// zero the slot's ticket, and the new ticket then makes this entry the only valid one for the
// slot.
void Scheduler::parkEntry(std::vector<Entry>& list, SeqWait kind, SeqPromise& p, ConditionFn fn,
                          void* context) {
    vacate(p);
    p.parked = true;
    p.parkFrame = time_.frameCount;
    p.wait = kind;
    const uint32_t ticket = newTicket();
    slots_[p.slot].ticket = ticket;
    list.push_back({p.slot, ticket, fn, context});
}

void Scheduler::parkFrame(SeqPromise& p) {
    parkEntry(frameWaits_, SeqWait::Frame, p, nullptr, nullptr);
}

void Scheduler::parkCondition(SeqPromise& p, ConditionFn fn, void* context) {
    parkEntry(conditions_, SeqWait::Condition, p, fn, context);
}

// Starts the child on the parent's owner and returns whether the parent must stay suspended.
bool Scheduler::parkOnChild(SeqPromise& p, Seq child) {
    Behaviour& owner = *slots_[p.slot].owner;
    SeqHandle h = child.release();
    const uint32_t c = allocate(owner, h);
    const uint32_t childGen = slots_.gen(c);
    vacate(p);
    p.parked = true;
    p.wait = SeqWait::Child;
    // Linked before the child runs, so that a child ending in a later frame finds its parent.
    slots_[c].waiter = p.slot;
    slots_[c].waiterGen = slots_.gen(p.slot);
    run(h);
    // Still waiting unless the child ended synchronously (which resumed nobody: we are mid-suspend).
    if (slots_.gen(c) == childGen) return true;
    p.wait = SeqWait::None;
    return false;
}

// Returns false, so the caller goes on at once, when the target has ended or is the caller itself,
// which could never be woken. A slot has room for one waiter; a stale one, whose generation no
// longer matches, is replaced.
bool Scheduler::parkOnSequence(SeqPromise& p, SeqRef target) {
    if (!running(target) || target.id_.index == p.slot) return false;
    Slot& t = slots_[target.id_.index];
    if (t.waiter && slots_.gen(t.waiter) == t.waiterGen) {
        logf("{}: a sequence is already waiting for that one; waiting a frame instead",
             slots_[p.slot].owner->entity().path());
        parkFrame(p);
        return true;
    }
    vacate(p);
    p.parked = true;
    p.wait = SeqWait::Child;
    t.waiter = p.slot;
    t.waiterGen = slots_.gen(p.slot);
    return true;
}

void Scheduler::scanTimed(TimedList& list, double now) {
    const double due = now + kEpsilon;
    const uint64_t frame = time_.frameCount;
    const size_t n = list.wake.size();  // entries added while scanning wait for the next frame
    for (size_t i = 0; i < n; ++i) {
        if (list.wake[i] > due) continue;  // dead entries are infinitely far away
        SeqHandle h = list.handle[i];
        // Parked during this same frame, so even a wait of 0 seconds holds until the next one.
        if (h.promise().parkFrame == frame) continue;
        // The entry stays in the list during the resume: the sequence either rewrites it by
        // waiting the same way again, or vacate marks it dead.
        run(h);
    }
    // Compacting only after the loop keeps the indices and every listPos valid while sequences
    // run.
    if (list.dead > 0) compact(list);
}

// Closes the gaps in place, keeping the order. A dead entry's handle may name a destroyed frame,
// so it is skipped untouched; each survivor learns its new position, which vacate and parkTimed
// index by.
void Scheduler::compact(TimedList& list) {
    size_t out = 0;
    for (size_t i = 0; i < list.wake.size(); ++i) {
        if (list.wake[i] == kNever) continue;
        list.wake[out] = list.wake[i];
        list.handle[out] = list.handle[i];
        list.handle[out].promise().listPos = uint32_t(out);
        ++out;
    }
    list.wake.resize(out);
    list.handle.resize(out);
    list.dead = 0;
}

void Scheduler::resumeDue() {
    const uint64_t frame = time_.frameCount;

    frameScratch_.clear();
    // Swapping leaves an empty list for waits parked during this pass, so the loop never walks a
    // vector that is growing.
    std::swap(frameScratch_, frameWaits_);
    for (const Entry& e : frameScratch_) {
        const Slot& sl = slots_[e.slot];
        if (sl.ticket != e.ticket) continue;
        SeqHandle h = sl.handle;
        SeqPromise& p = h.promise();
        if (p.parkFrame == frame) {
            frameWaits_.push_back(e);
            continue;
        }
        p.wait = SeqWait::None;
        run(h);
    }

    scanTimed(scaled_, time_.time);
    scanTimed(real_, time_.realTime);

    conditionScratch_.clear();
    std::swap(conditionScratch_, conditions_);
    for (size_t i = 0; i < conditionScratch_.size(); ++i) {
        const Entry e = conditionScratch_[i];
        const Slot& sl = slots_[e.slot];
        // This must precede the call to e.fn: the context of a stale entry can point into a frame
        // already destroyed.
        if (sl.ticket != e.ticket) continue;
        SeqHandle h = sl.handle;
        SeqPromise& p = h.promise();
        bool holds = false;
        // A predicate is not evaluated in the frame in which it was parked.
        if (p.parkFrame != frame) {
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
        p.wait = SeqWait::None;
        run(h);
    }
}

}  // namespace cf
