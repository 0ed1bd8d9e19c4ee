// The bindings file a player edits: any text gives bindings or the defaults with a located, short reason.
#include "fuzz_common.h"
#include "platform/desktop/bindings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cf::fuzz::quietLog();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const cf::desktop::Bindings b = cf::desktop::parseBindings(text, "bindings.json", error);
    if (!error.empty()) {
        if (error.rfind("bindings.json:", 0) != 0) cf::fuzz::broken("a refusal does not name the file");
        if (error.size() > 1000) cf::fuzz::broken("a refusal is longer than a message");
        if (b.keys != cf::desktop::Bindings::defaults().keys)
            cf::fuzz::broken("a refused file was half used");
    }
    if (!(b.mouseSensitivity > 0 && b.mouseSensitivity <= 100))
        cf::fuzz::broken("a sensitivity out of range");
    return 0;
}
