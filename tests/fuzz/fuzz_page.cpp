// The page-address gate: whatever it lets through starts with an allowed scheme, names something after it,
// holds no space or control character and cannot pass for an option of the opener.
#include <cctype>

#include "fuzz_common.h"
#include "platform/device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cf::fuzz::quietLog();
    const std::string_view address(reinterpret_cast<const char*>(data), size);
    if (!cf::Device::refusalReason(address).empty()) return 0;
    if (address.size() > 2048 || address.front() == '-')
        cf::fuzz::broken("a long or option-like address passed");
    for (char ch : address) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f) cf::fuzz::broken("a space or control character passed");
    }
    std::string lower;
    for (char ch : address.substr(0, 12)) lower += char(std::tolower(static_cast<unsigned char>(ch)));
    bool allowed = false;
    for (std::string_view scheme : {"http://", "https://", "mailto:", "market://", "itms-apps://"}) {
        if (lower.rfind(scheme, 0) == 0 && address.size() > scheme.size() && address[scheme.size()] != '/')
            allowed = true;
    }
    if (!allowed) cf::fuzz::broken("an address of another scheme passed");
    return 0;
}
