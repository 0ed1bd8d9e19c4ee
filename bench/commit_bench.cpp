// Saved-store commits frame by frame: 17 values written every frame for FRAMES frames (default 10,000),
// each frame's commit timed alone. Prints mean, percentiles, the slowest commit, how many passed 0.5 ms,
// and the largest the log grew.
//   cinder_commit_bench [FRAMES [GAP_MS [DIR]]]
// GAP_MS is the time between frames (default 2 ms: a game's frames are never back to back); 0 runs them
// back to back, as a headless run flat out does.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/prefs.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const int frames = argc > 1 ? std::atoi(argv[1]) : 10000;
    const double gapMs = argc > 2 ? std::atof(argv[2]) : 2.0;
    // The working folder by default, not /tmp: the figures mean something only on a real disk.
    const fs::path dir =
        argc > 3 ? fs::path(argv[3]) : fs::current_path() / ("commit-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    cf::setLogToStderr(true);
    std::vector<double> us;
    us.reserve(size_t(frames));
    uintmax_t largestLog = 0;
    {
        cf::PrefsStore store(dir / cf::kPrefsFileName);
        for (int f = 0; f < frames; ++f) {
            store.setInt("frame", f);
            store.setInt("coins", 1000 + f);
            store.setFloat("ratio", float(f) * 0.25f);
            store.setString("label", "frame-" + std::to_string(f));
            for (int k = 0; k < 13; ++k) store.setInt("slot" + std::to_string(k), f * 31 + k);
            const auto t0 = std::chrono::steady_clock::now();
            store.commit();
            const auto t1 = std::chrono::steady_clock::now();
            us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            std::error_code ec;
            largestLog =
                std::max(largestLog, fs::file_size(fs::path(dir / cf::kPrefsFileName) += "-wal", ec));
            if (gapMs > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(gapMs));
        }
        if (!store.persistent()) std::fprintf(stderr, "the store was not saving\n");
    }
    fs::remove_all(dir);
    std::vector<double> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double q) {
        return sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))];
    };
    double sum = 0;
    for (double u : us) sum += u;
    const auto over = std::count_if(us.begin(), us.end(), [](double u) { return u > 500.0; });
    std::printf(
        "RESULT frames=%d gap_ms=%.1f mean_us=%.1f p50_us=%.1f p99_us=%.1f p999_us=%.1f max_us=%.1f "
        "over_500us=%ld largest_log_kb=%ju\n",
        frames, gapMs, sum / double(us.size()), at(0.5), at(0.99), at(0.999), sorted.back(), long(over),
        largestLog / 1024);
    return over == 0 ? 0 : 1;
}
