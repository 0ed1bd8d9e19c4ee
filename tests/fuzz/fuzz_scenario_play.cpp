// Scenarios played on the gameplay fixture: any scenario that parses runs to its end or to a failed
// expectation. Runs longer than a few thousand frames are skipped, so that one input stays quick.
#include "app/scenario.h"
#include "core/Scenes.h"
#include "fuzz_common.h"
#include "platform/scene_loader.h"
#include "platform/services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cf::fuzz::quietLog();
    constexpr double kDt = 1.0 / 60.0;
    constexpr int64_t kMostFrames = 3000;
    cf::Scenario s;
    std::string error;
    if (!cf::parseScenario(std::string_view(reinterpret_cast<const char*>(data), size), "f.scn", kDt, s,
                           error))
        return 0;
    int64_t frames = 0;
    for (const auto& c : s.commands) frames += c.frames + 1;
    if (frames > kMostFrames) return 0;

    cf::Engine engine;
    if (!cf::loadContent(engine, std::filesystem::path(CINDER_FUZZ_SOURCE_DIR) / "tests/fixtures/gameplay",
                         kSceneCount, error)) {
        cf::fuzz::broken("the gameplay fixture does not load");
    }
    cf::installHeadlessServices(engine, {});
    cf::ScenarioRunner runner(engine, kDt);
    const cf::ScenarioResult r = runner.run(s);
    if (!r.ok && r.message.empty()) cf::fuzz::broken("a failed run says nothing");
    engine.shutdown();
    return 0;
}
