#include "app/program.h"

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "app/scenario.h"
#include "core/Scenes.h"
#include "platform/content_settings.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene_loader.h"
#include "platform/services.h"
#include "platform/trace.h"

#ifndef CINDER_CONTENT_DIR
#define CINDER_CONTENT_DIR "content"
#endif

namespace cf {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kDefaultSeed = 1;
constexpr double kDefaultDt = 1.0 / 60.0;

volatile std::sig_atomic_t g_stopRequested = 0;
extern "C" void onStopSignal(int) {
    g_stopRequested = 1;
}

// An interrupted run still ends through the engine, so the saved store gets its final sync.
class StopSignals {
  public:
    StopSignals() {
        g_stopRequested = 0;
        oldInt_ = std::signal(SIGINT, onStopSignal);
        oldTerm_ = std::signal(SIGTERM, onStopSignal);
    }
    ~StopSignals() {
        std::signal(SIGINT, oldInt_);
        std::signal(SIGTERM, oldTerm_);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    void (*oldInt_)(int);
    void (*oldTerm_)(int);
};

struct Options {
    bool headless = false;
    std::string scenario;
    std::string content;
    std::string saveDir;
    std::string trace;
    uint64_t seed = kDefaultSeed;
    double dt = kDefaultDt;
    uint64_t frames = 0;
};

// CLI11 would read "-1" into an unsigned option as a huge number, and a number too big for 64 bits as
// something else again: a frame count or seed is checked as written.
const CLI::Validator wholeNumber(
    [](std::string& s) -> std::string {
        uint64_t n = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        const bool ok = !s.empty() && s.front() != '-' && ec == std::errc() && end == s.data() + s.size();
        return ok ? std::string() : "expected a whole number from 0 to 18446744073709551615, found " + s;
    },
    "", "whole number");

fs::path contentDirFor(const Options& o) {
    if (!o.content.empty()) return o.content;
    std::error_code ec;
    if (fs::is_directory("content", ec)) return "content";
    return CINDER_CONTENT_DIR;  // run from elsewhere: the source tree's content
}

}  // namespace

int runProgram(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    Options o;
    CLI::App app{
        "Cinder Front, a first-person shooter. This build runs headless only: fixed-step frames as fast "
        "as the machine allows, with no window and no sound device.",
        "cinderfront"};
    app.add_flag("--headless", o.headless, "Run without a window or sound device (required in this build)");
    auto* scenarioOpt =
        app.add_option(
               "--scenario", o.scenario,
               "Play the scenario FILE (see docs/scenarios.md) instead of the game: no scene is loaded "
               "until the scenario loads one")
            ->type_name("FILE");
    app.add_option(
           "--content", o.content,
           "Content folder with scenes.json, assets.json and optionally settings.json and movies/ (default: "
           "./content, else the source tree's "
           "content folder)")
        ->type_name("DIR");
    app.add_option("--save-dir", o.saveDir,
                   fmt::format("Folder of the saved store ({}) and the analytics file (default: {})",
                               kPrefsFileName, defaultSaveDir().string()))
        ->type_name("DIR");
    app.add_option("--trace", o.trace,
                   "Write the trace, one JSON object per line for what the game sends outward, to FILE")
        ->type_name("FILE");
    app.add_option("--seed", o.seed,
                   fmt::format("Seed of the engine's random numbers (default: {}), so runs are reproducible",
                               kDefaultSeed))
        ->type_name("N")
        ->check(wholeNumber);
    app.add_option("--dt", o.dt, "Real time of one frame, in seconds (more than 0, at most 1; default: 1/60)")
        ->type_name("SECONDS");
    app.add_option("--frames", o.frames, "Run N frames and quit (default: 0, until the game quits)")
        ->type_name("N")
        ->check(wholeNumber)
        ->excludes(scenarioOpt);
    app.footer(
        "Exit status: 0 when the run ended normally or every expectation of the scenario held; 1 when an "
        "expectation failed (FILE:LINE: expected ..., found ...) or a scene could not be loaded; 2 for a bad "
        "command line, an unreadable or malformed scenario (FILE:LINE: ...), or an unusable content folder.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e, out, err);
        return code == 0 ? 0 : 2;
    }

    // An empty folder given on purpose is a mistake, not a request for the default folder.
    if (app.count("--save-dir") > 0 && o.saveDir.empty()) {
        err << "cinderfront: --save-dir needs a folder; an empty path names none\n";
        return 2;
    }
    if (!o.headless) {
        err << "cinderfront: this build has no desktop front end yet; run it with --headless\n";
        return 2;
    }
    if (!std::isfinite(o.dt) || o.dt <= 0 || o.dt > 1) {
        err << fmt::format("cinderfront: --dt must be more than 0 and at most 1 second, found {}\n", o.dt);
        return 2;
    }

    // The whole scenario is checked before anything is created: a malformed line runs nothing.
    std::optional<Scenario> scenario;
    if (!o.scenario.empty()) {
        scenario.emplace();
        std::string error;
        if (!parseScenarioFile(o.scenario, o.dt, *scenario, error)) {
            err << error << '\n';
            return 2;
        }
    }

    // The trace outlives the engine, so that what its systems log while shutting down is still traced.
    Trace trace(o.trace, scenario.has_value());
    if (!trace.ok()) {
        err << fmt::format("cinderfront: cannot write the trace to {}\n", o.trace);
        return 2;
    }

    Engine engine;
    engine.seedRandom(o.seed);
    const fs::path contentDir = contentDirFor(o);
    std::string error;
    if (!loadContent(engine, contentDir, kSceneCount, error)) {
        err << fmt::format("cinderfront: content {}: {}\n", contentDir.string(), error);
        return 2;
    }
    ServiceOptions services{.saveDir = o.saveDir.empty() ? defaultSaveDir() : fs::path(o.saveDir)};
    if (!readContentSettings(contentDir, services, error)) {
        err << fmt::format("cinderfront: content {}: {}\n", contentDir.string(), error);
        return 2;
    }
    installHeadlessServices(engine, services);

    int status = 0;
    if (scenario) {
        ScenarioRunner runner(engine, o.dt);
        const ScenarioResult result = runner.run(*scenario);
        if (result.ok) {
            out << fmt::format("{}: passed ({} commands, {} frames)\n", scenario->file,
                               scenario->commands.size(), result.framesRun);
        } else {
            out << result.message << '\n';
            status = 1;
        }
    } else if (!engine.loadSceneNow(0)) {
        err << "cinderfront: scene 0 could not be loaded (the log says why)\n";
        status = 1;
    } else {
        StopSignals signals;
        for (uint64_t n = 0; !engine.quitRequested() && (o.frames == 0 || n < o.frames); ++n) {
            if (g_stopRequested) {
                logLine("stop requested: quitting");
                engine.requestQuit();
                break;
            }
            engine.frame(o.dt);
        }
    }
    engine.shutdown();
    return status;
}

}  // namespace cf
