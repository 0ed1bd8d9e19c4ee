// Loading a scene of 10,000 entities (each with a transform and one described component, every tenth a
// parent of nine children): warm, from the tree kept since the file was last read, and cold, the file
// touched before each load so that it is read and checked again. Prints the medians and the fastest of each.
//   cinder_scene_load_bench [LOADS]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_loader.h"

namespace {

void writeScene(const std::filesystem::path& file, int entities) {
    std::ofstream out(file);
    out << R"({"entities": [)";
    for (int i = 0; i < entities; i += 10) {
        out << (i ? "," : "") << R"({"name": "P)" << i << R"(", "position": [)" << i << R"(, 0, 1],)"
            << R"("components": [{"type": "DemoTicker", "fields": {"interval": 2}}], "children": [)";
        for (int k = 1; k < 10; ++k) {
            out << (k > 1 ? "," : "") << R"({"name": "C)" << k << R"(", "rotation": [0, )" << k * 10
                << R"(, 0], "components": [{"type": "Announcer", "fields": {"message": "m"}}]})";
        }
        out << "]}";
    }
    out << "]}";
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int loads = argc > 1 ? std::atoi(argv[1]) : 20;
    const auto dir =
        std::filesystem::temp_directory_path() / ("cinder-scene-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "big.json";
    writeScene(file, 10000);
    cf::setLogToStderr(false);
    cf::Engine engine;
    engine.setScene(1, cf::jsonScene(file, nullptr));
    std::vector<double> warm, cold;
    for (int i = 0; i < loads; ++i) {
        for (bool touched : {true, false}) {
            if (touched) {
                // A new modification time: the next load reads and checks the file again.
                const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
                ::utimensat(AT_FDCWD, file.c_str(), times, 0);
            }
            const auto t0 = std::chrono::steady_clock::now();
            if (!engine.loadSceneNow(1)) {
                std::fprintf(stderr, "the scene did not load\n");
                return 1;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            (touched ? cold : warm).push_back(ms);
        }
    }
    std::printf(
        "RESULT entities=%zu loads=%d warm_median_ms=%.2f warm_best_ms=%.2f read_median_ms=%.2f "
        "read_best_ms=%.2f\n",
        engine.entityCount(), loads, median(warm), *std::min_element(warm.begin(), warm.end()), median(cold),
        *std::min_element(cold.begin(), cold.end()));
    std::filesystem::remove_all(dir);
    return 0;
}
