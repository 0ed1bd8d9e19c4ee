/*
 * Builds event names and sends each one to the trace, the log and, while a file is open, a line of
 * JSON. The public senders differ only in how they form the name; all of them end in send(), which
 * does the output and returns the name. A null out_ means no file is kept, and a failed open or
 * write puts the object in that state for good. Instances built with a directory argument register
 * in g_installed, where analytics() looks for the newest.
 */
#include "platform/analytics.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "platform/installed.h"
#include "platform/log.h"
#include "platform/trace.h"

namespace cf {

namespace {
Installed<Analytics> g_installed;

std::string spacesToUnderscores(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == ' ') c = '_';
    }
    return out;
}
}  // namespace

// Leaves installed_ false and out_ null, so the destructor has nothing to unregister or close.
Analytics::Analytics(StandIn) {}

Analytics::Analytics(std::filesystem::path saveDir) : installed_(true) {
    // Registered before the file is tried, so an instance that cannot write still serves
    // analytics().
    g_installed.add(this);
    if (saveDir.empty()) return;
    file_ = saveDir / kFileName;
    // With an error code the call reports failure here instead of throwing; a directory that
    // already exists is no error.
    std::error_code ec;
    std::filesystem::create_directories(saveDir, ec);
    if (ec) {
        fileFailed(ec.message());
        return;
    }
    out_ = std::fopen(file_.c_str(), "a");
    if (!out_) fileFailed(std::strerror(errno));
}

Analytics::~Analytics() {
    if (out_) std::fclose(out_);
    if (installed_) g_installed.remove(this);
}

void Analytics::onQuit() {
    if (out_) std::fflush(out_);
}

std::string Analytics::designEventName(std::string_view name) {
    return spacesToUnderscores(name);
}

std::string Analytics::levelEventName(std::string_view prefix, std::string_view modeLabel,
                                      std::string_view levelText) {
    // Only the label is rewritten: "level_failed_", "My Mode" and "1 2" give
    // "level_failed_My_Mode_1 2".
    std::string out(prefix);
    out += spacesToUnderscores(modeLabel);
    out += '_';
    out += levelText;
    return out;
}

std::string Analytics::designEvent(std::string_view name) {
    return send(designEventName(name));
}

std::string Analytics::levelStarted(std::string_view modeLabel, std::string_view levelText) {
    return send(levelEventName("level_started_", modeLabel, levelText));
}

std::string Analytics::levelCompleted(std::string_view modeLabel, std::string_view levelText) {
    return send(levelEventName("level_completed_", modeLabel, levelText));
}

std::string Analytics::levelFailed(std::string_view modeLabel, std::string_view levelText) {
    return send(levelEventName("level_failed_", modeLabel, levelText));
}

std::string Analytics::send(std::string name) {
    traceEmit("analytics", name);
    logLine("Analytics: " + name);
    if (out_) {
        // Without an engine the event is still written, with frame 0 and time 0.
        const Engine* e = currentEngine();
        const nlohmann::json j = {
            {"frame", e ? e->time().frameCount : 0}, {"time", e ? e->time().time : 0.0}, {"event", name}};
        // Names come from scene data: bytes that are not UTF-8 are replaced, never thrown on.
        std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // Line breaks inside a name are escaped by dump(), so each event takes exactly one line.
        line += '\n';
        // Flushed per event: the file is for reading while the game runs, and must survive a crash.
        if (std::fwrite(line.data(), 1, line.size(), out_) != line.size() || std::fflush(out_) != 0) {
            fileFailed(std::strerror(errno));
        }
    }
    return name;
}

void Analytics::fileFailed(const std::string& why) {
    logf("analytics: cannot write events to {} ({}); events are still sent but not kept in the file",
         file_.string(), why);
    if (out_) std::fclose(out_);
    // Stops later sends from writing or reporting again, and the destructor from closing twice.
    out_ = nullptr;
}

Analytics& analytics() {
    static Analytics standIn{Analytics::StandIn{}};
    Analytics* a = g_installed.newest();
    return a ? *a : standIn;
}

}  // namespace cf
