/*
 * Sends each line to standard error unless that is switched off, then to the single installed
 * sink, when there is one.
 */
#include "platform/log.h"

#include <cstdio>

namespace cf {
namespace {
LogSink g_sink;
bool g_toStderr = true;
}  // namespace

void logLine(std::string_view line) {
    if (g_toStderr) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (g_sink) g_sink(line);
}

void setLogSink(LogSink sink) {
    g_sink = std::move(sink);
}
void setLogToStderr(bool on) {
    g_toStderr = on;
}

}  // namespace cf
