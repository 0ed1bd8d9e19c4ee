// The content check on a small folder made of the input: assets.json, scenes.json, settings.json and one
// scene, in that order, separated by zero bytes. The check reports faults or passes; it never throws past
// itself or aborts.
#include <sstream>

#include "app/check.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cf::fuzz::quietLog();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto dir = cf::fuzz::scratchDir() / "check";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const char* files[] = {"assets.json", "scenes.json", "settings.json", "s.json"};
    for (const char* f : files) {
        const size_t zero = input.find('\0');
        cf::fuzz::writeFile(dir / f, input.substr(0, zero));
        input = zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);
    }
    std::ostringstream out;
    const int status = cf::runContentCheck(dir, out);
    if (status != 0 && status != 1) cf::fuzz::broken("the check's status is neither 0 nor 1");
    if (out.str().empty()) cf::fuzz::broken("the check said nothing");
    return 0;
}
