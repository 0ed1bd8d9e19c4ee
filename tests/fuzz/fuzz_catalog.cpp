// The content tables: the input up to its first zero byte is assets.json, the rest scenes.json, beside one
// small valid scene they may name ("s.json"). Loading must succeed or say why; every listed scene loads or
// says why.
#include "core/Scenes.h"
#include "fuzz_common.h"
#include "platform/scene_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cf::fuzz::quietLog();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    const auto dir = cf::fuzz::scratchDir() / "content";
    std::filesystem::create_directories(dir);
    cf::fuzz::writeFile(dir / "assets.json", input.substr(0, zero));
    cf::fuzz::writeFile(dir / "scenes.json", zero == std::string_view::npos ? "{}" : input.substr(zero + 1));
    cf::fuzz::writeFile(dir / "s.json", R"({"entities": [{"name": "A", "children": [{"name": "B"}]}]})");

    cf::Engine engine;
    std::string error;
    if (!cf::loadContent(engine, dir, kSceneCount, error)) {
        if (error.empty()) cf::fuzz::broken("a refused table gave no reason");
        return 0;
    }
    for (int i = 0; i < kSceneCount; ++i) engine.loadSceneNow(i);
    return 0;
}
