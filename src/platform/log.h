#pragma once
// Diagnostic log: developer-facing lines on standard error, mirrored into the trace when one is open.
#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace cf {

// Receives every log line after it went to standard error (the trace installs one).
using LogSink = std::function<void(std::string_view line)>;

void logLine(std::string_view line);
void setLogSink(LogSink sink);
// Tests that provoke errors on purpose keep standard error readable.
void setLogToStderr(bool on);

template <class... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
    logLine(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace cf
