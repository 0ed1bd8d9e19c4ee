/*
 * Keeps captions in one process-wide list in the order they were added: showing one prunes, then
 * extends or appends, and reading copies out those whose span covers the given time.
 */
#include "platform/captions.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/trace.h"

namespace cf {

namespace {

std::vector<Caption>& all() {
    static std::vector<Caption> captions;
    return captions;
}

}  // namespace

void showCaption(std::string_view text, double seconds) {
    if (text.empty()) return;
    const Engine* e = currentEngine();
    const double now = e ? e->time().realTime : 0.0;
    // A 1.2 s sound at real time 10 stays until 12.5; repeated at 11, it keeps its place and
    // `from`, and ends at 13.5.
    const double until = now + std::max(seconds, kCaptionMinSeconds);
    traceEmit("caption", text);
    std::vector<Caption>& captions = all();
    std::erase_if(captions, [&](const Caption& c) { return c.until < now; });
    for (Caption& c : captions) {
        if (c.text == text) {
            c.until = std::max(c.until, until);
            return;
        }
    }
    captions.push_back({std::string(text), now, until});
    // Each call adds at most one entry, so dropping the front one keeps the limit.
    if (captions.size() > kCaptionLines) captions.erase(captions.begin());
}

std::vector<Caption> captionsAt(double realTime) {
    std::vector<Caption> out;
    for (const Caption& c : all()) {
        if (c.from <= realTime && realTime < c.until) out.push_back(c);
    }
    return out;
}

void clearCaptions() {
    all().clear();
}

}  // namespace cf
