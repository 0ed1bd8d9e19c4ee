/*
 * Reporters and viewers meet here through two process-wide statics: a fixed ring of recent events
 * and one replaceable probe.
 */
#include "platform/world_view.h"

#include <algorithm>
#include <array>

namespace cf {

namespace {

struct EventRing {
    std::array<WorldEvent, kWorldEventCapacity> events{};
    uint64_t next = 1;
};

EventRing& ring() {
    static EventRing r;
    return r;
}

PlayerViewProbe& probe() {
    static PlayerViewProbe p;
    return p;
}

}  // namespace

void reportWorldEvent(const WorldEvent& e) {
    EventRing& r = ring();
    r.events[r.next % kWorldEventCapacity] = e;
    ++r.next;
}

uint64_t nextWorldEventNumber() {
    return ring().next;
}

uint64_t forEachWorldEvent(uint64_t from, const std::function<void(const WorldEvent&)>& f) {
    const EventRing& r = ring();
    // With next at 514, events 2 to 513 remain: 513 took the slot of event 1.
    const uint64_t oldest = r.next > kWorldEventCapacity ? r.next - kWorldEventCapacity : 1;
    // Rereads r.next each turn, so events that f reports are visited too.
    for (uint64_t n = std::max(from, oldest); n < r.next; ++n) f(r.events[n % kWorldEventCapacity]);
    return r.next;
}

void setPlayerViewProbe(PlayerViewProbe p) {
    probe() = std::move(p);
}

bool probePlayerView(PlayerView& v) {
    const PlayerViewProbe& p = probe();
    // Tests p first because calling an empty std::function throws.
    return p && p(v);
}

}  // namespace cf
