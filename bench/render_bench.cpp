// The rendering benchmark: frames per second in a 1280x720 window for every shipped scene (the splash, the
// menu, each level and mission and survival, mid-fight with the playtest bot playing), then the fixture
// worlds and a field of 5,000 boxes; with the split of a frame by pass (world, shadows, effects, interface)
// and the time in the renderer's own code. Run it against a display (scripts/bench-render starts Xvfb with
// Mesa's software renderer on two cores).
//
//   cinder_render_bench              every case
//   cinder_render_bench level 8      the cases whose name contains "level 8" (so also "level 8" only)
#include <fmt/format.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "app/bot/bot.h"
#include "app/bot/session.h"
#include "core/Scenes.h"
#include "platform/camera.h"
#include "platform/desktop/desktop.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/mesh.h"
#include "platform/prefs_system.h"
#include "platform/scene_loader.h"
#include "platform/trace.h"

using namespace cf;
namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 240;      // measured for the frame rate
constexpr int kSplitFrames = 60;  // then measured again with each pass waiting for the GPU
constexpr double kDt = 1.0 / 60.0;

// CPU seconds the whole process has used (the software renderer's threads too): steadier than the wall
// clock on a busy machine.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// 100 x 50 boxes on a plane, a sun, and a camera above them looking across the field.
void buildBoxes(Engine& e, std::vector<Entity*>& roots) {
    Entity& cam = e.createEntity("Camera");
    cam.setLocalPosition({0, 18, -40});
    cam.setLocalEulerAngles({25, 0, 0});
    cam.add<Camera>();
    roots.push_back(&cam);
    Entity& sun = e.createEntity("Sun");
    sun.setLocalEulerAngles({50, 30, 0});
    sun.add<Light>().directional = true;
    roots.push_back(&sun);
    Entity& field = e.createEntity("Field");
    roots.push_back(&field);
    for (int i = 0; i < 5000; ++i) {
        Entity& box = e.createEntity("Box", &field);
        box.setLocalPosition({float(i % 100) - 50.0f, 0.5f, float(i / 100) * 1.5f});
        box.setLocalScale({0.8f, 0.8f + float(i % 7) * 0.2f, 0.8f});
        auto& m = box.add<MeshRenderer>();
        m.color = {0.3f + float(i % 5) * 0.1f, 0.4f, 0.6f - float(i % 3) * 0.1f, 1};
    }
}

struct Case {
    std::string name;
    fs::path content;
    int scene = 0;     // a scene to load as it is
    std::string mode;  // or an entry the bot plays: "level", "mission", "survival"
    int number = 0;
    bool boxes = false;
    int warmup = 30;  // frames before measuring (a bot's entry: into the fight)
};

bool runCase(const Case& c) {
    Engine engine;
    std::string error;
    const fs::path save = fs::temp_directory_path() / fmt::format("cinder-render-bench-{}", ::getpid());
    fs::remove_all(save);
    if (c.boxes) {
        engine.setScene(0, std::make_unique<CodeScene>("boxes", buildBoxes));
    } else if (!loadContent(engine, c.content, kSceneCount, error)) {
        std::printf("%-26s skipped: %s\n", c.name.c_str(), error.c_str());
        return true;
    }
    DesktopOptions d;
    d.contentDir = c.content;
    d.mute = true;
    ServiceOptions services;
    services.saveDir = save;
    DesktopFrontEnd* front = installDesktopServices(engine, services, d, error);
    if (!front) {
        std::printf("%-26s cannot open the window: %s\n", c.name.c_str(), error.c_str());
        return false;
    }
    std::ostringstream botReport;
    std::unique_ptr<bot::Bot> player;
    bool started = false;
    if (!c.mode.empty()) {
        player = std::make_unique<bot::Bot>(engine, std::vector<bot::PlanEntry>{{c.mode, c.number}}, 300.0,
                                            botReport);
    } else {
        started = engine.loadSceneNow(c.boxes ? 0 : c.scene);
    }
    device().vSyncCount = 0;  // as fast as the renderer goes
    auto step = [&] {
        if (player && !player->done()) {
            if (auto jump = player->step())
                started = bot::jumpTo(engine, jump->mode, jump->number) || started;
        }
        engine.frame(kDt);
    };
    for (int i = 0; i < c.warmup; ++i) step();
    if (!started) {
        std::printf("%-26s not started\n", c.name.c_str());
        engine.shutdown();
        fs::remove_all(save);
        return false;
    }
    double render = 0, walk = 0;
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = cpuSeconds();
    for (int i = 0; i < kFrames; ++i) {
        step();
        render += front->lastRenderSeconds();
        walk += front->lastSceneWalkSeconds();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuPerFrame = (cpuSeconds() - cpu0) / kFrames * 1000;
    front->setPassTiming(true);
    std::array<double, 4> split{};
    for (int i = 0; i < kSplitFrames; ++i) {
        step();
        const auto s = front->lastPassSeconds();
        for (size_t k = 0; k < split.size(); ++k) split[k] += s[k];
    }
    const double ms = 1000.0 / kSplitFrames;
    std::printf(
        "%-26s %5zu meshes %7.1f fps %6.2f ms drawing | world %5.2f shadows %5.2f effects %5.2f "
        "interface %5.2f ms | own code %5.3f ms | cpu %5.2f ms/frame\n",
        c.name.c_str(), front->lastMeshCount(), kFrames / seconds, render / kFrames * 1000, split[0] * ms,
        split[1] * ms, split[2] * ms, split[3] * ms, walk / kFrames * 1000, cpuPerFrame);
    std::fflush(stdout);
    engine.shutdown();
    fs::remove_all(save);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Trace trace("", false);
    const fs::path src = CINDER_SOURCE_DIR;
    const fs::path content = src / "content";
    std::string filter;
    for (int i = 1; i < argc; ++i) filter += (filter.empty() ? "" : " ") + std::string(argv[i]);
    std::vector<Case> cases;
    cases.push_back({"splash", content, 0, "", 0, false, 30});
    cases.push_back({"menu", content, 1, "", 0, false, 60});
    // Seven seconds in: past the objective, into the fight.
    for (int n = 1; n <= 25; ++n)
        cases.push_back({fmt::format("level {}", n), content, 0, "level", n, false, 420});
    for (int n = 1; n <= 25; ++n)
        cases.push_back({fmt::format("mission {}", n), content, 0, "mission", n, false, 420});
    cases.push_back({"survival", content, 0, "survival", 10, false, 600});
    cases.push_back({"desktop fixture world", src / "tests/fixtures/desktop", 0, "", 0, false, 30});
    cases.push_back({"gameplay fixture level", src / "tests/fixtures/gameplay", 2, "", 0, false, 30});
    cases.push_back({"5,000 boxes", src / "tests/fixtures/desktop", 0, "", 0, true, 30});
    std::printf(
        "1280x720, %d frames measured (then %d with each pass waiting for the GPU), vertical sync off\n",
        kFrames, kSplitFrames);
    bool ok = true;
    for (const Case& c : cases) {
        // "level 2" picks level 2 only, not 20 to 25.
        const size_t at = filter.empty() ? 0 : c.name.find(filter);
        if (at == std::string::npos) continue;
        const size_t after = at + filter.size();
        if (!filter.empty() && after < c.name.size() &&
            std::isdigit(static_cast<unsigned char>(c.name[after])))
            continue;
        ok = runCase(c) && ok;
    }
    return ok ? 0 : 1;
}
