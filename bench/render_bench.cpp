// The rendering benchmark: frames per second in a 1280x720 window for the shipped start, the fixture levels
// and a scene of 5,000 boxes, with the time per frame in the renderer's own code. Run it against a display
// (scripts/bench-render starts Xvfb with Mesa's software renderer on two cores).
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/Scenes.h"
#include "platform/camera.h"
#include "platform/desktop/desktop.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/mesh.h"
#include "platform/scene_loader.h"
#include "platform/trace.h"

using namespace cf;
namespace fs = std::filesystem;

namespace {

constexpr int kWarmup = 30;
constexpr int kFrames = 300;
constexpr double kDt = 1.0 / 60.0;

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

bool runCase(const char* name, const fs::path& content, int scene, bool boxes) {
    Engine engine;
    std::string error;
    if (boxes) {
        engine.setScene(0, std::make_unique<CodeScene>("boxes", buildBoxes));
    } else if (!loadContent(engine, content, kSceneCount, error)) {
        std::printf("%-28s skipped: %s\n", name, error.c_str());
        return true;
    }
    DesktopOptions d;
    d.contentDir = content;
    d.mute = true;
    DesktopFrontEnd* front = installDesktopServices(engine, {}, d, error);
    if (!front) {
        std::printf("%-28s cannot open the window: %s\n", name, error.c_str());
        return false;
    }
    if (!engine.loadSceneNow(boxes ? 0 : scene)) {
        std::printf("%-28s scene %d not loaded\n", name, scene);
        engine.shutdown();
        return false;
    }
    device().vSyncCount = 0;  // as fast as the renderer goes
    for (int i = 0; i < kWarmup; ++i) engine.frame(kDt);
    double render = 0, walk = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        engine.frame(kDt);
        render += front->lastRenderSeconds();
        walk += front->lastSceneWalkSeconds();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "%-28s %6zu meshes  %7.1f fps  %6.3f ms/frame drawing  %6.3f ms/frame in the renderer's own code\n",
        name, front->lastMeshCount(), kFrames / seconds, render / kFrames * 1000, walk / kFrames * 1000);
    engine.shutdown();
    return true;
}

}  // namespace

int main() {
    Trace trace("", false);
    const fs::path src = CINDER_SOURCE_DIR;
    std::printf("1280x720, %d frames after %d of warm-up, vertical sync off\n", kFrames, kWarmup);
    bool ok = runCase("shipped start (splash, menu)", src / "content", 0, false);
    ok = runCase("shipped level (scene 2)", src / "content", 2, false) && ok;
    ok = runCase("desktop fixture world", src / "tests/fixtures/desktop", 0, false) && ok;
    ok = runCase("gameplay fixture level", src / "tests/fixtures/gameplay", 2, false) && ok;
    ok = runCase("5,000 boxes", src / "tests/fixtures/desktop", 0, true) && ok;
    return ok ? 0 : 1;
}
