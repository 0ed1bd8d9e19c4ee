// The scenario parser: any text parses into commands or is refused with "FILE:LINE: ...", never both.
#include "app/scenario.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cf::fuzz::quietLog();
    cf::Scenario s;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (double dt : {1.0 / 60.0, 1e-9}) {
        if (cf::parseScenario(text, "f.scn", dt, s, error)) {
            if (!error.empty()) cf::fuzz::broken("a parsed scenario came with an error");
        } else {
            if (error.rfind("f.scn:", 0) != 0) cf::fuzz::broken("a refusal does not name its line");
            if (!s.commands.empty()) cf::fuzz::broken("a refused scenario kept commands");
        }
        error.clear();
    }
    return 0;
}
