/*
 * Performs what the game asks of the device: it checks each request, traces what goes out, and in
 * Desktop mode hands it to the system or the window's callbacks. Callers reach it through
 * device(), which gives the newest installed instance or an inert one whose actions do nothing.
 * Opened pages leave child processes that are collected at the end of later frames. A movie is a
 * flag that playFullScreenMovie raises and that onInput or endMovie lowers.
 */
#include "platform/device.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/input.h"
#include "platform/installed.h"
#include "platform/log.h"
#include "platform/movie.h"
#include "platform/registry.h"
#include "platform/trace.h"

// POSIX leaves this declaration to the program; it lets the page opener inherit our environment.
extern char** environ;

namespace cf {

CF_REGISTER_COMPONENT(Light);
CF_REGISTER_COMPONENT(OptionsButton);

namespace {

// Constructors add to this and the destructor removes, so device() follows the lifetime of the
// installed instances.
Installed<Device> g_installed;

constexpr size_t kMaxAddressLength = 2048;
constexpr std::string_view kAllowedSchemes[] = {"http://", "https://", "mailto:", "market://",
                                                "itms-apps://"};

// The prefix must be in lower case, as only the text is converted. The cast matters because
// tolower is undefined for negative char values.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

Device::Device(Mode mode) : mode_(mode) {
    g_installed.add(this);
}
// Does not register itself, so it is handed out only as the fallback in device().
Device::Device(InertTag) : inert_(true) {}

Device::~Device() {
    g_installed.remove(this);
    // Collects only openers that have already finished; one still running is not waited for.
    reapOpeners();
}

Device& device() {
    static Device inert{Device::InertTag{}};
    Device* d = g_installed.newest();
    return d ? *d : inert;
}

void Device::vibrate() {
    if (!inert_) traceEmit("vibrate", "");
}

// ---- pages -----------------------------------------------------------------------------------------------

std::string Device::refusalReason(std::string_view address) {
    if (address.empty()) return "the address is empty";
    if (address.size() > kMaxAddressLength)
        return "the address is longer than " + std::to_string(kMaxAddressLength);
    // Works on bytes: 0x20 and below are refused along with 0x7f, while the bytes of non-ASCII
    // UTF-8 characters pass.
    for (char ch : address) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f) return "the address contains a space or a control character";
    }
    for (std::string_view scheme : kAllowedSchemes) {
        if (!startsWithNoCase(address, scheme)) continue;
        const std::string_view rest = address.substr(scheme.size());
        if (rest.empty() || rest.front() == '/')
            return "the address names nothing after " + std::string(scheme);
        return {};
    }
    return "only http, https, mailto and app-store addresses are opened";
}

// A refused address is logged but not traced. An accepted one is traced before the opener starts,
// so the trace has it even when starting fails and this returns false. Headless, the trace is all
// that happens and the result is true.
bool Device::openUrl(std::string_view address) {
    if (inert_) return false;
    const std::string reason = refusalReason(address);
    if (!reason.empty()) {
        // The address may be anything; the log shows it escaped so that it cannot forge lines.
        logf("error: page not opened: {}: {:?}", reason, address);
        return false;
    }
    const std::string page(address);
    traceEmit("url", page);
    if (mode_ == Mode::Desktop) {
        reapOpeners();
        const int pid = spawnSystemOpener(page);
        if (pid < 0) return false;
        openers_.push_back(pid);
    }
    return true;
}

int spawnSystemOpener(const std::string& address) {
    // argv[1] is the address and nothing else: no shell ever reads it, and the checked scheme means it
    // cannot start with '-' and pass for an option.
    std::string program = "xdg-open";
    // The argument array needs writable character pointers, hence the local copy; it only has to
    // last until the spawn call returns.
    std::string arg = address;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = -1;
    // Returns the error number itself instead of setting errno, so the message is made from rc.
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        logf("error: cannot start {} to open a page: {}", program, std::strerror(rc));
        return -1;
    }
    return int(pid);
}

void Device::reapOpeners() {
    std::erase_if(openers_, [](int pid) {
        int status = 0;
        // WNOHANG keeps this from blocking a frame: 0 means the child is still running and stays
        // in the list. Finished children would remain as zombies if never waited for.
        const pid_t r = waitpid(pid_t(pid), &status, WNOHANG);
        return r != 0;  // done, or not ours to wait for any more
    });
}

void Device::onEndOfFrame() {
    if (!openers_.empty()) reapOpeners();
}

// ---- render settings -------------------------------------------------------------------------------------

void Device::setQualityLevel(int level, bool applyExpensiveChanges) {
    if (inert_) return;
    if (level < 0 || level >= kQualityLevels) {
        // Level 7 becomes 5 and level -1 becomes 0.
        const int clamped = std::clamp(level, 0, kQualityLevels - 1);
        logf("quality level {} is outside 0 to {}; using {}", level, kQualityLevels - 1, clamped);
        level = clamped;
    }
    quality_ = level;
    expensiveApplied_ = applyExpensiveChanges;
}

void Device::onSceneLoaded(int) {
    fogDensity = defaultFogDensity;
}

// ---- movies ----------------------------------------------------------------------------------------------

void OptionsButton::open() {
    device().openOptions();
}

bool Device::openOptions() {
    if (inert_) return false;
    if (!optionsScreen_) {
        logLine("options: there is no options screen without a window");
        return false;
    }
    // The screen may decline to open; then nothing is traced.
    if (!optionsScreen_()) return false;
    traceEmit("options", "");
    return true;
}

void Device::playFullScreenMovie(std::string file) {
    if (inert_) return;
    // Cleared first, so every early return below leaves no movie playing, even if an earlier one
    // was.
    moviePlaying_ = false;
    // The name is joined to the movie folder below, so separators and ".." are refused: they could
    // lead out of that folder.
    const bool plainName =
        !file.empty() && file != "." && file != ".." && file.find_first_of("/\\") == std::string::npos &&
        std::none_of(file.begin(), file.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (!plainName) {
        logf("error: movie {:?} cannot be played: not a file name", file);
        return;
    }
    std::string path = file;
    if (!movieFolder_.empty()) {
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::path(movieFolder_) / file;
        // The error-code form reports a missing file as false instead of throwing.
        if (!std::filesystem::is_regular_file(p, ec)) {
            logf("error: movie {} cannot be played: no such file in {}", file, movieFolder_);
            return;
        }
        path = p.string();
    }
    if (mode_ == Mode::Desktop) {
        if (!moviePlayer_) {
            logf("error: movie {} cannot be played: no movie player", file);
            return;
        }
        // The flag is raised only after the player returns, so an endMovie call made from within
        // it would be overridden.
        if (!moviePlayer_(path)) {
            logf("error: movie {} cannot be played", file);
            return;
        }
        traceEmit("movie", file);
        moviePlaying_ = true;
        return;
    }
    if (movieFolder_.empty()) {
        traceEmit("movie", file);  // headless with no files to read: played and over at once
        return;
    }
    // Headless, a movie lasts its file's length, in real time, as it does on screen.
    std::string why;
    // A negative length means the file could not be read as a movie. A length of 0 is traced but
    // over at once.
    const double length = movieLength(path, &why);
    if (length < 0) {
        logf("error: movie {} cannot be played: {}", file, why);
        return;
    }
    traceEmit("movie", file);
    moviePlaying_ = length > 0;
    // Started at real time 12.0, a movie of 3.5 seconds ends at 15.5.
    movieEnd_ = time().realTime + length;
}

void Device::onInput() {
    if (!moviePlaying_) return;
    // A tap on the screen (the window's, or a scenario's press) ends the movie early, in a recording too.
    if (touchInput().getButtonDown(kSkipMovie)) {
        logf("movie skipped");
        moviePlaying_ = false;
        return;
    }
    // Only a headless movie ends by the clock; on the desktop the flag stays up until a skip,
    // endMovie or another play request.
    if (mode_ == Mode::Headless && time().realTime >= movieEnd_) moviePlaying_ = false;
}

void Device::endMovie() {
    moviePlaying_ = false;
}

}  // namespace cf
