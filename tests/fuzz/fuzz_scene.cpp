// Scene files: any bytes as a scene of the gameplay fixture's content (its templates and assets), loaded and
// run for two frames. A bad file must be refused with a message, and nothing non-finite may reach a
// transform.
#include <cmath>

#include "core/Scenes.h"
#include "fuzz_common.h"
#include "platform/scene_loader.h"
#include "platform/services.h"

namespace {

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void checkTree(const cf::Entity& e) {
    const glm::quat& q = e.localRotation();
    if (!finite(e.localPosition()) || !finite(e.localScale()) || !std::isfinite(q.w) || !std::isfinite(q.x) ||
        !std::isfinite(q.y) || !std::isfinite(q.z)) {
        cf::fuzz::broken("a non-finite transform was loaded");
    }
    for (const cf::Entity* c : e.children()) checkTree(*c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cf::fuzz::quietLog();
    static std::shared_ptr<cf::ContentCatalog> content = [] {
        std::string error;
        auto c = cf::ContentCatalog::open(
            std::filesystem::path(CINDER_FUZZ_SOURCE_DIR) / "tests/fixtures/gameplay", error);
        if (!c) cf::fuzz::broken("the gameplay fixture does not load");
        return c;
    }();
    const auto file = cf::fuzz::scratchDir() / "scene.json";
    cf::fuzz::writeFile(file, std::string_view(reinterpret_cast<const char*>(data), size));

    cf::Engine engine;
    cf::installHeadlessServices(engine, {});
    engine.setScene(1, cf::jsonScene(file, content));
    if (engine.loadSceneNow(1)) {
        for (const cf::Entity* r : engine.roots()) checkTree(*r);
        engine.frame(1.0 / 60.0);
        engine.frame(1.0 / 60.0);
    }
    return 0;
}
