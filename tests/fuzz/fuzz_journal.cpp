// Recordings as files: read as a stream, each either refused with its line or handed out in frame order,
// no later than its end.
#include "app/bot/journal.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cf::fuzz::quietLog();
    const auto file = cf::fuzz::scratchDir() / "j.jnl";
    cf::fuzz::writeFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    cf::bot::JournalReader reader;
    std::string error;
    if (!reader.open(file, error)) {
        if (error.rfind(file.string(), 0) != 0) cf::fuzz::broken("a refusal does not name the file");
        if (error.size() > file.string().size() + 400) cf::fuzz::broken("a refusal is longer than a message");
        return 0;
    }
    cf::bot::JournalEvent e;
    uint64_t last = 0;
    while (reader.next(e, error)) {
        if (e.frame < last) cf::fuzz::broken("events out of frame order");
        if (e.frame > reader.endFrame()) cf::fuzz::broken("an event after the end");
        last = e.frame;
    }
    if (!error.empty()) cf::fuzz::broken("a file that was read whole failed on the second reading");
    return 0;
}
