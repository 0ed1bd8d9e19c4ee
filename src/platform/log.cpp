#include "platform/log.h"

#include <cstdio>
#include <string>

namespace cf {
namespace {
LogSink g_sink;
bool g_toStderr = true;
}  // namespace

void logLine(std::string_view line) {
    if (g_toStderr) {
        // One write for the line and its end, so that another writer to the same file cannot land between.
        std::string whole;
        whole.reserve(line.size() + 1);
        whole.append(line).push_back('\n');
        std::fwrite(whole.data(), 1, whole.size(), stderr);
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
