/*
 * Turns events into JSON lines for a file, into records kept in memory, or both. The latest Trace
 * constructed becomes the one traceEmit reaches, and it also takes the log sink, so log lines pass
 * through emit like other events.
 */
#include "platform/trace.h"

#include "platform/engine.h"
#include "platform/log.h"

namespace cf {

namespace {
Trace* g_trace = nullptr;
}

std::string TraceRecord::line() const {
    nlohmann::json j = {{"frame", frame}, {"time", time}, {"kind", kind}, {"name", name}};
    if (extra.is_object()) {
        // A key in extra that matches a base field, such as name, replaces it.
        for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    }
    // Text from the game (log lines, notices) need not be valid UTF-8; replace rather than throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Trace::Trace(const std::filesystem::path& file, bool keepInMemory) : keep_(keepInMemory) {
    if (!file.empty()) {
        file_ = std::fopen(file.c_str(), "w");
        if (!file_) {
            fileOk_ = false;
            // Logged before this trace installs its sink, so the message does not become one of
            // its records.
            logf("error: cannot write the trace to {}", file.string());
        }
    }
    g_trace = this;
    setLogSink([this](std::string_view line) {
        if (inLog_) return;  // a failure while tracing a log line must not recurse
        inLog_ = true;
        emit("log", line);
        inLog_ = false;
    });
}

Trace::~Trace() {
    // The sink captures this, so it is removed before the members go away.
    setLogSink(nullptr);
    if (g_trace == this) g_trace = nullptr;
    if (file_) std::fclose(file_);
}

void Trace::emit(std::string_view kind, std::string_view name, nlohmann::json extra) {
    TraceRecord r;
    if (Engine* e = currentEngine()) {
        r.frame = e->time().frameCount;
        r.time = e->time().time;
    }
    r.kind = kind;
    r.name = name;
    r.extra = std::move(extra);
    if (file_) {
        const std::string line = r.line();
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);  // a crash must not eat the lines that explain it
    }
    if (keep_) records_.push_back(std::move(r));
}

void Trace::dropBefore(uint64_t index) {
    if (index <= dropped_) return;
    // With records 10 to 14 kept, index 12 drops two and dropped_ becomes 12; index 20 is clamped
    // to the five there are, giving 15.
    const size_t n = size_t(std::min<uint64_t>(index - dropped_, records_.size()));
    records_.erase(records_.begin(), records_.begin() + std::ptrdiff_t(n));
    dropped_ += n;
}

Trace* currentTrace() {
    return g_trace;
}

void traceEmit(std::string_view kind, std::string_view name, nlohmann::json extra) {
    if (g_trace) g_trace->emit(kind, name, std::move(extra));
}

}  // namespace cf
