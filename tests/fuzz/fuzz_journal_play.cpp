// Recordings played on the gameplay fixture: any recording that reads plays its events to its end or stops
// where one finds no target, saying which; none crashes the game. Long ones are skipped, so one input stays
// quick.
#include <sstream>

#include "app/bot/journal.h"
#include "app/bot/session.h"
#include "core/Scenes.h"
#include "fuzz_common.h"
#include "platform/scene_loader.h"
#include "platform/services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cf::fuzz::quietLog();
    constexpr uint64_t kMostFrames = 600;
    const auto file = cf::fuzz::scratchDir() / "play.jnl";
    cf::fuzz::writeFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    cf::bot::JournalReader reader;
    std::string error;
    if (!reader.open(file, error) || reader.endFrame() > kMostFrames) return 0;

    cf::Engine engine;
    if (!cf::loadContent(engine, std::filesystem::path(CINDER_FUZZ_SOURCE_DIR) / "tests/fixtures/gameplay",
                         kSceneCount, error)) {
        cf::fuzz::broken("the gameplay fixture does not load");
    }
    cf::installHeadlessServices(engine, {});
    cf::bot::SessionOptions s;
    s.header = reader.header();
    s.replay = &reader;
    s.compareHashes = false;  // a made-up recording's hashes never match; what it does to the game counts
    std::ostringstream out, err;
    const int status = cf::bot::runSession(engine, s, out, err);
    if (status != 0 && out.str().empty() && err.str().empty())
        cf::fuzz::broken("a failed replay says nothing");
    engine.shutdown();
    return 0;
}
