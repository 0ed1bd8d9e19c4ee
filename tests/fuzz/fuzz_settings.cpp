// The build's settings.json: read, or refused with a located, short reason.
#include "fuzz_common.h"
#include "platform/content_settings.h"

// Writes the input as settings.json in a scratch folder and reads that folder with
// readContentSettings; only a refusal is checked, for a reason that starts with the file's name
// and is at most 1000 bytes long.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cf::fuzz::quietLog();
    const auto dir = cf::fuzz::scratchDir() / "settings";
    std::filesystem::create_directories(dir);
    cf::fuzz::writeFile(dir / "settings.json", std::string_view(reinterpret_cast<const char*>(data), size));
    cf::ServiceOptions options;
    std::string error;
    if (!cf::readContentSettings(dir, options, error)) {
        if (error.rfind("settings.json", 0) != 0) cf::fuzz::broken("a refusal does not name the file");
        if (error.size() > 1000) cf::fuzz::broken("a refusal is longer than a message");
    }
    return 0;
}
