// Loading a scene of 10,000 entities (each with a transform and one described component, every tenth a
// parent of nine children): warm, from the tree kept since the file was last read, and cold, the file
// touched before each load so that it is read and checked again. Prints the medians and the fastest of each.
//   cinder_scene_load_bench [LOADS]
// --colliders: a battlefield's scene instead, into a physics world: 9,000 static box colliders laid out in
// rows (as level files list them) and 1,000 soldiers built from a template (a kinematic body with a capsule
// torso and a sphere head); warm as above, cold with the file touched and the templates read afresh too.
// Loaded at 10,000 and at 20,000 (to show the cost grows in line with the scene), and the warm load split in
// its halves (the old scene leaving, the new one built); the last line is
//   RESULT {"warm_ms": ..., "cold_ms": ..., ...}   (medians at 10,000)
//   cinder_scene_load_bench --colliders [LOADS]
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
#include "platform/physics.h"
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

// Nine tenths boxes in rows of 100 (the order a level file lists a wall or a yard), one tenth template
// soldiers standing among them.
void writeBattlefield(const std::filesystem::path& dir, int entities) {
    std::filesystem::create_directories(dir / "templates");
    std::ofstream(dir / "templates" / "Soldier.json") << R"({"name": "Soldier", "components": [
        {"type": "RigidBody", "fields": {"isKinematic": true}},
        {"type": "DemoTicker", "fields": {"interval": 2}}],
      "children": [
        {"name": "Torso", "components": [
            {"type": "CapsuleCollider", "fields": {"radius": 0.35, "height": 1.6, "center": [0, 0.9, 0]}}]},
        {"name": "Head", "position": [0, 1.7, 0], "components": [
            {"type": "SphereCollider", "fields": {"radius": 0.15}}]}]})";
    std::ofstream out(dir / "field.json");
    out << R"({"entities": [)";
    for (int i = 0; i < entities; ++i) {
        const int row = i / 100, col = i % 100;
        out << (i ? "," : "");
        if (i % 10 == 9) {
            out << R"({"template": "templates/Soldier", "name": "S)" << i << R"(", "position": [)"
                << col * 2 + 1 << ", 0, " << row * 2 + 1 << "]}";
        } else {
            out << R"({"name": "B)" << i << R"(", "position": [)" << col * 2 << ", 0.5, " << row * 2
                << R"(], "components": [{"type": "BoxCollider", "fields": {"size": [1.5, 1, 1.5]}}]})";
        }
    }
    out << "]}";
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Timed {
    double warm = 0, cold = 0, firstFrames = 0;
    double teardown = 0, build = 0;  // a warm load in two: the scene leaving (for an empty one), then coming
    size_t entities = 0;
};

Timed loadBattlefield(const std::filesystem::path& dir, int entities, int loads) {
    writeBattlefield(dir, entities);
    cf::Engine engine;
    engine.addSystem<cf::PhysicsWorld>();
    std::vector<double> warm, cold, firstFrames;
    Timed t;
    for (int i = 0; i < loads; ++i) {
        for (bool fresh : {true, false}) {
            if (fresh) {
                // A new modification time and a new catalog: the scene and its template are read again.
                const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
                ::utimensat(AT_FDCWD, (dir / "field.json").c_str(), times, 0);
                engine.setScene(1, cf::jsonScene(dir / "field.json", cf::ContentCatalog::make(dir)));
            }
            const auto t0 = std::chrono::steady_clock::now();
            if (!engine.loadSceneNow(1)) {
                std::fprintf(stderr, "the scene did not load\n");
                std::exit(1);
            }
            (fresh ? cold : warm)
                .push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            // The first frame after a load, one physics step: Bullet moves the resting scenery into its
            // tree of what stays put there.
            const auto f0 = std::chrono::steady_clock::now();
            engine.frame(0.02);
            engine.frame(0.02);
            firstFrames.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count());
        }
    }
    // The same warm load in its two halves: the scene leaves for an empty one, then is loaded into it.
    std::ofstream(dir / "empty.json") << R"({"entities": []})";
    engine.setScene(2, cf::jsonScene(dir / "empty.json", cf::ContentCatalog::make(dir)));
    std::vector<double> teardown, build;
    for (int i = 0; i < loads; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        engine.loadSceneNow(2);
        const auto t1 = std::chrono::steady_clock::now();
        engine.loadSceneNow(1);
        const auto t2 = std::chrono::steady_clock::now();
        teardown.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        build.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        engine.frame(0.02);
        engine.frame(0.02);
    }
    t.teardown = median(teardown);
    t.build = median(build);
    t.entities = engine.entityCount();
    t.warm = median(warm);
    t.cold = median(cold);
    t.firstFrames = median(firstFrames);
    return t;
}

int colliders(int loads, const std::filesystem::path& dir) {
    const Timed a = loadBattlefield(dir / "a", 10000, loads);
    const Timed b = loadBattlefield(dir / "b", 20000, loads);
    std::printf(
        "scene of 10,000 colliders and templates (%zu entities): warm %.2f ms, cold %.2f ms; the two frames "
        "after it %.2f ms\n",
        a.entities, a.warm, a.cold, a.firstFrames);
    std::printf("scene of 20,000 (%zu entities): warm %.2f ms (%.2fx), cold %.2f ms (%.2fx)\n", b.entities,
                b.warm, b.warm / a.warm, b.cold, b.cold / a.cold);
    std::printf(
        "a warm load in two halves: the old scene leaving %.2f ms at 10,000, %.2f ms at 20,000 (%.2fx); the "
        "new "
        "one built %.2f ms, %.2f ms (%.2fx)\n",
        a.teardown, b.teardown, b.teardown / a.teardown, a.build, b.build, b.build / a.build);
    std::printf(
        "RESULT {\"scene\": \"colliders\", \"entities\": %zu, \"loads\": %d, \"warm_ms\": %.2f, "
        "\"cold_ms\": %.2f, \"warm_ms_20000\": %.2f, \"cold_ms_20000\": %.2f}\n",
        a.entities, loads, a.warm, a.cold, b.warm, b.cold);
    std::filesystem::remove_all(dir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool withColliders = false;
    int loads = 20;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--colliders") {
            withColliders = true;
        } else {
            loads = std::max(1, std::atoi(argv[i]));
        }
    }
    const auto dir =
        std::filesystem::temp_directory_path() / ("cinder-scene-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    if (withColliders) return colliders(loads, dir);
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
