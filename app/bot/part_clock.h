#pragma once
// Where the bot's share of a frame goes, for scripts/bench-bot: wall time summed per part, only in the
// frames the session times (reading the clock at every call would cost a share of its own).
#include <chrono>

namespace cf::bot {

struct BotTimes {
    double census = 0;  // walking the scene for what is on screen and who is about
    double paths = 0;   // the bot's walking grid: built per level, and the paths planned on it
};

inline bool g_timeParts = false;  // set by the session for the frames it times
inline BotTimes g_botTimes;

// Adds its scope's wall time to a part while the session is timing; inside a scope timing the same part
// (a grid cell tested while a path is planned) it adds nothing.
class PartClock {
  public:
    explicit PartClock(double& into) : into_(g_timeParts && active() != &into ? &into : nullptr) {
        if (!into_) return;
        outer_ = active();
        active() = into_;
        t0_ = std::chrono::steady_clock::now();
    }
    ~PartClock() {
        if (!into_) return;
        *into_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
        active() = outer_;
    }
    PartClock(const PartClock&) = delete;
    PartClock& operator=(const PartClock&) = delete;

  private:
    static double*& active() {
        static double* part = nullptr;
        return part;
    }
    double* into_;
    double* outer_ = nullptr;
    std::chrono::steady_clock::time_point t0_;
};

}  // namespace cf::bot
