#include "app/program.h"

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "app/bot/journal.h"
#include "app/bot/road.h"
#include "app/bot/session.h"
#include "app/check.h"
#include "app/scenario.h"
#include "core/MyGameConstants.h"
#include "core/Scenes.h"
#include "platform/content_settings.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/prefs_system.h"
#include "platform/scene_loader.h"
#include "platform/services.h"
#include "platform/trace.h"
#ifdef CINDER_HAS_DESKTOP
#include "platform/desktop/desktop.h"
#endif

#ifndef CINDER_CONTENT_DIR
#define CINDER_CONTENT_DIR "content"
#endif
#ifndef CINDER_INSTALLED_CONTENT
#define CINDER_INSTALLED_CONTENT "../share/cinderfront/content"
#endif

namespace cf {

namespace {

namespace fs = std::filesystem;

// A fixed number and not the clock, so two runs without --seed draw the same random numbers.
constexpr uint64_t kDefaultSeed = 1;
constexpr double kDefaultDt = 1.0 / 60.0;

// The type a signal handler may write to. The handler sets it, and the play loop looks at it
// before each frame.
volatile std::sig_atomic_t g_stopRequested = 0;
// Only sets the flag: logging or shutting down inside a signal handler is not allowed, so the loop
// does both.
extern "C" void onStopSignal(int) {
    g_stopRequested = 1;
}

// An interrupted run still ends through the engine, so the saved store gets its final sync.
class StopSignals {
  public:
    StopSignals() {
        // Cleared before the handlers go in, so a stop left over from an earlier run does not end
        // this one.
        g_stopRequested = 0;
        oldInt_ = std::signal(SIGINT, onStopSignal);
        oldTerm_ = std::signal(SIGTERM, onStopSignal);
    }
    ~StopSignals() {
        // Gives the signals back to whoever handled them before, once the play loop is over.
        std::signal(SIGINT, oldInt_);
        std::signal(SIGTERM, oldTerm_);
    }
    // A copy would put the old handlers back when it is destroyed, while the first object still
    // counts on its own.
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    void (*oldInt_)(int);
    void (*oldTerm_)(int);
};

struct Options {
    bool headless = false;
    bool check = false;
    std::string scenario;
    std::string content;
    std::string saveDir;
    std::string trace;
    uint64_t seed = kDefaultSeed;
    double dt = kDefaultDt;
    uint64_t frames = 0;
    bool dtGiven = false;
    std::string window;   // empty: the size the options screen saved, else 1280x720
    std::string quality;  // --quality low|medium|high: the settings' preset to draw at
    bool fullscreen = false;
    bool touchControls = false;
    std::string ads = "off";  // --ads simulated: banners and interstitials on screen
    std::string screenshot;
    std::string soundFile;
    std::string hrtf = "auto";
    // 0 is the splash and also stands for "not given". For level and mission 0 can only mean that,
    // since their options start at 1.
    int scene = 0;
    int level = 0;    // --level N: straight into level N of levels mode
    int mission = 0;  // --mission N
    // Set from the option's count after parsing, because --survival itself writes to waves.
    bool survival = false;
    int waves = 10;  // --survival WAVES: how many waves the bot must survive
    bool campaign = false;
    bool bot = false;
    bool road = false;  // --road: the bot walks the menus from the splash
    std::string plan;   // --plan LIST
    std::string record;
    std::string replay;
    int hashEvery = 60;
    // 0 means that no last number was asked for.
    int to = 0;
    double budget = 300;
};

// "WxH" with both from 320 to 16384.
bool parseWindowSize(const std::string& s, int& w, int& h) {
    // Splits at the first x: "1280x720" gives 1280 and 720. In "1280x720x2" the second part is
    // "720x2", which is no whole number, so the size is refused.
    const size_t x = s.find('x');
    if (x == std::string::npos) return false;
    auto num = [](std::string_view t, int& out) {
        // from_chars takes no leading spaces or plus sign and stops at the first character that
        // does not fit, so the end is compared too. On failure one of the two sizes may already be
        // written; the caller then uses neither.
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        return !t.empty() && ec == std::errc() && end == t.data() + t.size() && out >= 320 && out <= 16384;
    };
    return num(std::string_view(s).substr(0, x), w) && num(std::string_view(s).substr(x + 1), h);
}

// A jump goes the way the menu would send the player, minus the screens: the menu scene first (it leaves
// the wallet and the sound manager behind), then the number saved where the gameplay scene reads it.
int jumpScene(const Options& o) {
    // Besides choosing the scene, this changes the stored current level and the mode, so it must
    // run before the gameplay scene is loaded. Mode 1 goes with scene 2 and mode 2 with scene 5.
    if (o.level > 0) {
        prefs().setInt(MyGameConstants::currentLevel, o.level);
        MyGameConstants::mode = 1;
        return 2;
    }
    if (o.mission > 0) {
        prefs().setInt(MyGameConstants::currentLevel, o.mission);
        MyGameConstants::mode = 2;
        return 5;
    }
    // Survival needs no number stored. Without any jump the game starts at the splash.
    return o.survival ? 3 : 0;
}

// CLI11 would read "-1" into an unsigned option as a huge number, and a number too big for 64 bits as
// something else again: a frame count or seed is checked as written.
const CLI::Validator wholeNumber(
    [](std::string& s) -> std::string {
        // "12x" fails because reading stops before the x, an empty text fails by its own test, and
        // 18446744073709551616 is out of range by one. An empty string as the result tells CLI11
        // that the value is good.
        uint64_t n = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        const bool ok = !s.empty() && s.front() != '-' && ec == std::errc() && end == s.data() + s.size();
        return ok ? std::string() : "expected a whole number from 0 to 18446744073709551615, found " + s;
    },
    "", "whole number");

// The content of an installed game, found from the program's own place so that the package can live
// under any prefix: BINDIR/../DATADIR/cinderfront/content.
fs::path installedContentDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    const fs::path dir = (exe.parent_path() / CINDER_INSTALLED_CONTENT).lexically_normal();
    return fs::is_directory(dir, ec) ? dir : fs::path();
}

fs::path contentDirFor(const Options& o) {
    if (!o.content.empty()) return o.content;
    // An installed game takes its own content first: started from the desktop's menu, its working folder
    // is the player's home, where a folder called "content" may be anything.
    if (fs::path installed = installedContentDir(); !installed.empty()) return installed;
    std::error_code ec;
    if (fs::is_directory("content", ec)) return "content";
    return CINDER_CONTENT_DIR;  // run from elsewhere: the source tree's content
}

// The options that other options exclude, shared between the groups that set them up.
struct Choices {
    CLI::Option* check = nullptr;
    CLI::Option* scenario = nullptr;
    CLI::Option* dt = nullptr;
    CLI::Option* level = nullptr;
    CLI::Option* mission = nullptr;
    CLI::Option* survival = nullptr;
    CLI::Option* campaign = nullptr;
    CLI::Option* bot = nullptr;
    CLI::Option* road = nullptr;
    CLI::Option* plan = nullptr;
    CLI::Option* record = nullptr;
};

// The window, its input and its output.
void addWindowOptions(CLI::App& app, Options& o) {
    app.add_flag("--headless", o.headless,
                 "Run without a window or sound device; scenarios always run headless");
    app.add_option("--window", o.window,
                   "Window size in pixels (default: the size chosen in the options screen, else 1280x720)")
        ->type_name("WxH");
    app.add_option("--quality", o.quality,
                   "In the window: draw at the settings' quality preset low (no shadows, fewer particles), "
                   "medium (the default: the sun's shadows) or high (softer shadows, finer surface detail)")
        ->check(CLI::IsMember({"low", "medium", "high"}));
    app.add_flag("--fullscreen", o.fullscreen,
                 "Start full screen (F11 toggles; F3 draws the navigation mesh, the NPCs' ways and the "
                 "crowd's velocities, off at the start)");
    app.add_flag("--touch-controls", o.touchControls,
                 "Play the level's own on-screen joystick and buttons by touch and with the mouse (a touch "
                 "screen turns this on by itself)");
    app.add_option("--ads", o.ads,
                   "In the window: \"simulated\" draws the simulated network's banners, icon ads and "
                   "interstitial cards; \"off\" (the default) draws none (their requests are still traced). "
                   "Rewarded videos show as a card either way")
        ->check(CLI::IsMember({"off", "simulated"}))
        ->type_name("MODE");
    app.add_option("--screenshot", o.screenshot,
                   "Write the frame on screen to FILE as a PNG: the last frame with --frames N, otherwise "
                   "when F12 is pressed (F12 alone writes into the save folder)")
        ->type_name("FILE");
    app.add_option("--sound-file", o.soundFile,
                   "Write the mix to FILE (16-bit stereo WAV, each frame's real time of it; with --dt, the "
                   "same on every run) instead of playing it on the sound device; needs a window")
        ->type_name("FILE");
    app.add_option("--hrtf", o.hrtf,
                   "Positional sound through HRTF, for headphones: auto (on when OpenAL detects headphones), "
                   "on or off (stereo panning); default auto")
        ->type_name("MODE")
        ->check(CLI::IsMember({"auto", "on", "off"}));
}

// What is played and checked, from where, and how the run is stepped and traced.
void addContentOptions(CLI::App& app, Options& o, Choices& c) {
    c.check = app.add_flag(
        "--check", o.check,
        "Check the content folder instead of playing: load every scene and template and verify what the "
        "game relies on (a level entity, objective and reward per number, the price table, the weapon list, "
        "allies' routes, a way to complete each level, every set's props inside its navigation mesh, each "
        "level on that mesh (starts, wave spawns, waypoints, ally starts and cover places on it, targets, "
        "exits, planting sites and rescues reached from the player's start), the "
        "files of named clips and pictures, every component type of the game used by a scene or template, "
        "every screen laid out at 800x480, 1280x720 and 2560x1440: texts "
        "that do not fit, texts or buttons over each other, icons over their buttons' texts, elements off "
        "the screen, lines starting with a closing mark, icons out of their shape); prints "
        "\"file: entity path: what\" per fault");
    c.scenario =
        app.add_option(
               "--scenario", o.scenario,
               "Play the scenario FILE (see docs/scenarios.md) instead of the game: no scene is loaded "
               "until the scenario loads one")
            ->type_name("FILE")
            ->excludes(c.check);
    app.add_option(
           "--content", o.content,
           fmt::format(
               "Content folder with scenes.json, assets.json and optionally settings.json and movies/ "
               "(default: the installed game's, else ./content, else the source tree's; here: {})",
               contentDirFor(Options{}).string()))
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
    c.dt = app.add_option("--dt", o.dt,
                          "Real time of one frame, in seconds (more than 0, at most 1; default: 1/60 "
                          "headless; in a window the real time between frames unless given)")
               ->type_name("SECONDS");
    app.add_option("--frames", o.frames, "Run N frames and quit (default: 0, until the game quits)")
        ->type_name("N")
        ->check(wholeNumber)
        ->excludes(c.scenario);
}

// Where a run starts: a level, a mission, survival, the campaign or a scene.
void addStartOptions(CLI::App& app, Options& o, Choices& c) {
    c.level = app.add_option("--level", o.level, "Start in level N of levels mode (scene 2), past the menus")
                  ->type_name("N")
                  ->check(CLI::Range(1, 1000))
                  ->excludes(c.scenario)
                  ->excludes(c.check);
    c.mission = app.add_option("--mission", o.mission, "Start in mission N (scene 5), past the menus")
                    ->type_name("N")
                    ->check(CLI::Range(1, 1000))
                    ->excludes(c.scenario)
                    ->excludes(c.check)
                    ->excludes(c.level);
    c.survival = app.add_option("--survival", o.waves,
                                "Start in survival mode (scene 3), past the menus; with --bot, WAVES is how "
                                "many waves it must survive (default 10)")
                     ->type_name("[WAVES]")
                     ->expected(0, 1)
                     ->default_str("10")
                     ->check(CLI::Range(1, 100000));
    c.survival->excludes(c.scenario)->excludes(c.check)->excludes(c.level)->excludes(c.mission);
    c.campaign =
        app.add_flag("--campaign", o.campaign,
                     "With --bot: play levels 1 to 25, then missions 1 to 25 (with --road, then ten survival "
                     "waves)")
            ->excludes(c.scenario)
            ->excludes(c.check)
            ->excludes(c.level)
            ->excludes(c.mission)
            ->excludes(c.survival);
    app.add_option("--scene", o.scene, "Start at the scene of build index N instead of 0 (0 to 5), as it is")
        ->type_name("N")
        ->check(CLI::Range(0, kSceneCount - 1))
        ->excludes(c.scenario)
        ->excludes(c.check)
        ->excludes(c.level)
        ->excludes(c.mission)
        ->excludes(c.survival);
}

// The bot, recordings and replays.
void addSessionOptions(CLI::App& app, Options& o, Choices& c) {
    c.bot =
        app.add_flag("--bot", o.bot,
                     "The playtest bot plays the start given (--level, --mission, --survival, --campaign "
                     "or --plan) through the touch controls and the buttons on screen; prints one JSON "
                     "line per level and a summary table; exit 1 when a level is not cleared. In a window "
                     "(without --headless) it plays in real time unless --dt is given")
            ->excludes(c.scenario)
            ->excludes(c.check);
    c.road = app.add_flag("--road", o.road,
                          "With --bot: start at the splash (scene 0) as a player's run does and reach every "
                          "entry through the menus' buttons (selection, weapon selection, boost store), "
                          "buying weapons and boosts with the coins earned; an entry still locked is "
                          "reported \"locked\"; --campaign then ends with ten survival waves");
    c.plan =
        app.add_option(
               "--plan", o.plan,
               "With --bot: play the entries LIST in order, e.g. \"level 1-2, mission 1, survival 3\" (at "
               "most 4,096 characters and 1,000 entries)")
            ->type_name("LIST")
            ->excludes(c.level)
            ->excludes(c.mission)
            ->excludes(c.survival)
            ->excludes(c.campaign);
    c.record =
        app.add_option("--record", o.record,
                       "Record everything that reaches the game from outside (seed, step, content "
                       "hash, per frame the input changes, clicks, ad outcomes, exit answers, pauses, "
                       "real delta) and a state hash every --hash-every frames and at every scene load, "
                       "to FILE; headless or in a window (what the keyboard, mouse, gamepad and touches "
                       "do there, as the game hears it)")
            ->type_name("FILE")
            ->excludes(c.scenario)
            ->excludes(c.check);
    app.add_option(
           "--replay", o.replay,
           "Replay a recording, headless or in a window (either way, whichever way it was recorded): "
           "its seed, step, deltas and inputs, from a fresh save folder; stops at the first frame whose "
           "state hash differs and names what differs (exit 1); in a window the recording drives the "
           "game and the window's own input is ignored; --frames N stops it early, e.g. for --screenshot; "
           "a recording cut off (no end line) replays to its last whole frame and says where that is")
        ->type_name("FILE")
        ->excludes(c.scenario)
        ->excludes(c.check)
        ->excludes(c.bot)
        ->excludes(c.record)
        ->excludes(c.level)
        ->excludes(c.mission)
        ->excludes(c.survival)
        ->excludes(c.campaign)
        ->excludes(c.road)
        ->excludes(c.plan);
    app.add_option("--to", o.to,
                   "With --bot and --level N or --mission N: play on to number TO, through the next buttons")
        ->type_name("TO")
        ->check(CLI::Range(1, 1000));
    app.add_option("--hash-every", o.hashEvery, "Frames between two state hashes of a recording (default 60)")
        ->type_name("N")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--budget", o.budget, "Game seconds the bot may take per level (default 300)")
        ->type_name("SECONDS")
        ->check(CLI::Range(1.0, 1e6));
}

// What the command line leaves to work out before a run: the window's size, which kind of run it is, and
// what its files hold (the bot's plan, the recording to replay, the scenario).
struct Run {
    int windowW = 0, windowH = 0;
    bool windowed = false;
    bool session = false;  // the bot, a recording or a replay
    std::vector<bot::PlanEntry> plan;
    bot::JournalReader journal;
    std::optional<Scenario> scenario;
};

// Reads the command line into `o`: an exit status when the program is done already (help, a bad line).
std::optional<int> parseCommandLine(int argc, const char* const* argv, Options& o, std::ostream& out,
                                    std::ostream& err) {
    CLI::App app{
        "Cinder Front, a first-person shooter. With a display it plays in a window, with sound; with "
        "--headless (or without a display) it runs fixed-step frames as fast as the machine allows, with no "
        "window and no sound device.",
        "cinderfront"};
    Choices c;
    addWindowOptions(app, o);
    addContentOptions(app, o, c);
    addStartOptions(app, o, c);
    addSessionOptions(app, o, c);
    app.footer(
        "Exit status: 0 when the run ended normally or every expectation of the scenario held; 1 when an "
        "expectation failed (FILE:LINE: expected ..., found ...), a scene could not be loaded, the bot did "
        "not "
        "clear a level or a replay differs from its recording; 2 for a bad command line, an unreadable or "
        "malformed scenario or recording (FILE:LINE: ...), or an unusable content folder.");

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
    o.dtGiven = c.dt->count() > 0;
    o.survival = app.count("--survival") > 0;
    return std::nullopt;
}

// Checks what the options ask for together and reads the files they name, before anything is created:
// an exit status when the run cannot go ahead.
std::optional<int> prepareRun(Options& o, Run& r, std::ostream& err) {
    if (!parseWindowSize(o.window.empty() ? "1280x720" : o.window, r.windowW, r.windowH)) {
        err << fmt::format("cinderfront: --window expects WIDTHxHEIGHT, each from 320 to 16384, found {}\n",
                           o.window);
        return 2;
    }
    // A bot run, a recording and a replay: headless at the fixed step, or in a window.
    r.session = o.bot || !o.record.empty() || !o.replay.empty();
    if ((o.campaign || o.road || !o.plan.empty()) && !o.bot) {
        err << "cinderfront: --campaign, --road and --plan are for the bot: give --bot too\n";
        return 2;
    }
    if (!o.plan.empty()) {
        std::string planError;
        if (!bot::parsePlan(o.plan, r.plan, planError)) {
            err << "cinderfront: --plan: " << planError << '\n';
            return 2;
        }
    }
    // A replay plays as it was recorded: its seed and step override the command line's.
    if (!o.replay.empty()) {
        std::string journalError;
        if (!r.journal.open(o.replay, journalError)) {
            err << "cinderfront: " << journalError << '\n';
            return 2;
        }
        o.seed = r.journal.header().seed;
        o.dt = r.journal.header().dt;
    }
    // A scenario is a headless run by definition; so is a machine without a display.
    r.windowed = !o.headless && o.scenario.empty();
#ifdef CINDER_HAS_DESKTOP
    if (r.windowed && !desktopDisplayAvailable()) {
        err << "cinderfront: no display (DISPLAY and WAYLAND_DISPLAY are unset): playing headless\n";
        r.windowed = false;
    }
#else
    if (r.windowed) {
        err << "cinderfront: this build has no desktop front end (configured with CINDER_DESKTOP=OFF): "
               "playing headless\n";
        r.windowed = false;
    }
#endif
    if (!o.screenshot.empty() && !r.windowed) {
        err << "cinderfront: --screenshot needs a window (there is nothing rendered headless)\n";
        return 2;
    }
    if (!o.soundFile.empty() && !r.windowed) {
        err << "cinderfront: --sound-file needs a window (there is no mix headless)\n";
        return 2;
    }
    if (!std::isfinite(o.dt) || o.dt <= 0 || o.dt > 1) {
        err << fmt::format("cinderfront: --dt must be more than 0 and at most 1 second, found {}\n", o.dt);
        return 2;
    }

    // The whole scenario is checked before anything is created: a malformed line runs nothing.
    if (!o.scenario.empty()) {
        r.scenario.emplace();
        std::string error;
        if (!parseScenarioFile(o.scenario, o.dt, *r.scenario, error)) {
            err << error << '\n';
            return 2;
        }
    }

    return std::nullopt;
}

#ifdef CINDER_HAS_DESKTOP
using FrontEnd = DesktopFrontEnd;
#else
struct FrontEnd {};
#endif

// The engine's services: the window's (with its sound) or the headless set. Null and `status` 2 when the
// window cannot be opened; null and 0 headless.
FrontEnd* installServices(Engine& engine, const Options& o, const Run& r, const ServiceOptions& services,
                          const fs::path& contentDir, int& status, std::ostream& err) {
    status = 0;
    std::string error;
#ifdef CINDER_HAS_DESKTOP
    if (r.windowed) {
        DesktopOptions d;
        d.width = r.windowW;
        d.height = r.windowH;
        d.fullscreen = o.fullscreen;
        d.sizeGiven = !o.window.empty();
        d.fullscreenGiven = o.fullscreen;
        d.touchControls = o.touchControls;
        d.displayAds = o.ads == "simulated";
        d.contentDir = contentDir;
        d.screenshotDir = services.saveDir;
        d.screenshotFile = o.frames == 0 ? fs::path(o.screenshot) : fs::path();
        d.replaying = !o.replay.empty();
        d.soundFile = o.soundFile;
        d.hrtf = o.hrtf == "on"    ? DesktopOptions::Hrtf::On
                 : o.hrtf == "off" ? DesktopOptions::Hrtf::Off
                                   : DesktopOptions::Hrtf::Auto;
        DesktopFrontEnd* front = installDesktopServices(engine, services, d, error);
        if (!front) {
            err << fmt::format("cinderfront: the window cannot be opened: {}\n", error);
            status = 2;
        } else if (!o.quality.empty()) {
            // The levels the menu's three quality buttons set.
            device().setQualityLevel(o.quality == "low" ? 1 : o.quality == "high" ? 5 : 3);
        }
        return front;
    }
#else
    (void)o;
    (void)r;
    (void)contentDir;
    (void)err;
#endif
    installHeadlessServices(engine, services);
    return nullptr;
}

// The bot, a recording or a replay, headless or in the window.
int runSessionMode(Engine& engine, const Options& o, Run& r, [[maybe_unused]] FrontEnd* front,
                   const fs::path& contentDir, std::ostream& out, std::ostream& err) {
    int status = 0;
    bot::SessionOptions s;
    s.bot = o.bot;
    s.record = o.record;
    s.frames = o.frames;
    s.levelBudget = o.budget;
    s.road = o.road;
    s.plan = r.plan;
    s.header.seed = o.seed;
    s.header.dt = o.dt;
    s.header.hashEvery = o.hashEvery;
    s.header.start = {"scene", o.scene, 0};
    if (o.level > 0) s.header.start = {"level", o.level, o.to};
    if (o.mission > 0) s.header.start = {"mission", o.mission, o.to};
    if (o.survival) s.header.start = {"survival", o.waves, 0};
    if (o.campaign) s.header.start = {"campaign", 0, 0};
    if (!r.plan.empty()) s.header.start = {"plan", 0, 0};
#ifdef CINDER_HAS_DESKTOP
    if (front) {
        // In a window the frames take the real time between them, which the journal keeps.
        s.header.window = true;
        s.header.displayAds = o.ads == "simulated";
        if (!o.dtGiven) s.realDelta = [front] { return front->realDelta(); };
        if (!o.screenshot.empty() && o.frames != 0) {
            s.beforeFrame = [&o, front](uint64_t n) {
                if (n + 1 == o.frames) front->requestScreenshot(o.screenshot);
            };
        }
    }
#endif
    std::string hashError;
    s.header.contentHash = bot::hashFolder(contentDir, hashError);
    if (!hashError.empty()) {
        err << "cinderfront: " << hashError << '\n';
        status = 2;
    } else if (!o.replay.empty()) {
        s.header = r.journal.header();
        s.replay = &r.journal;
        if (bot::hashFolder(contentDir, hashError) != r.journal.header().contentHash) {
            err << fmt::format(
                "cinderfront: the recording was made on other content than {} (its hash "
                "differs); it cannot replay\n",
                contentDir.string());
            status = 2;
        }
    } else if (o.bot && s.header.start.mode == "scene") {
        err << "cinderfront: --bot needs --level N, --mission N, --survival [WAVES], --campaign or "
               "--plan "
               "LIST\n";
        status = 2;
    }
    if (status == 0) status = bot::runSession(engine, s, out, err);
#ifdef CINDER_HAS_DESKTOP
    if (front && status == 0 && !front->screenshotError().empty()) status = 1;
#endif
    return status;
}

// A scenario, headless.
int runScenarioMode(Engine& engine, const Options& o, const Scenario& scenario, std::ostream& out) {
    ScenarioRunner runner(engine, o.dt);
    const ScenarioResult result = runner.run(scenario);
    if (result.ok) {
        out << fmt::format("{}: passed ({} commands, {} frames)\n", scenario.file, scenario.commands.size(),
                           result.framesRun);
    } else {
        out << result.message << '\n';
        return 1;
    }
    return 0;
}

// The game itself: the start scene, then frames until it quits, the frame count is reached or a stop
// signal arrives.
int runGame(Engine& engine, const Options& o, [[maybe_unused]] FrontEnd* front, std::ostream& err) {
    const int first = o.scene != 0 ? o.scene : jumpScene(o);
    if ((o.scene == 0 && first != 0 && !engine.loadSceneNow(1)) || !engine.loadSceneNow(first)) {
        err << fmt::format("cinderfront: scene {} could not be loaded (the log says why)\n", first);
        return 1;
    }
    int status = 0;
    StopSignals signals;
    for (uint64_t n = 0; !engine.quitRequested() && (o.frames == 0 || n < o.frames); ++n) {
        if (g_stopRequested) {
            logLine("stop requested: quitting");
            engine.requestQuit();
            break;
        }
#ifdef CINDER_HAS_DESKTOP
        if (front) {
            if (!o.screenshot.empty() && o.frames != 0 && n + 1 == o.frames)
                front->requestScreenshot(o.screenshot);
            const double realDt = front->realDelta();
            engine.frame(o.dtGiven ? o.dt : realDt);
            continue;
        }
#endif
        engine.frame(o.dt);
    }
#ifdef CINDER_HAS_DESKTOP
    if (front && !front->screenshotError().empty()) status = 1;
#endif
    return status;
}

}  // namespace

int runProgram(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    Options o;
    if (auto done = parseCommandLine(argc, argv, o, out, err)) return *done;
    if (o.check) return runContentCheck(contentDirFor(o), out);
    Run r;
    if (auto done = prepareRun(o, r, err)) return *done;

    // The trace outlives the engine, so that what its systems log while shutting down is still traced.
    Trace trace(o.trace, r.scenario.has_value());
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
    int status = 0;
    FrontEnd* front = installServices(engine, o, r, services, contentDir, status, err);
    if (status != 0) return status;

    if (r.session)
        status = runSessionMode(engine, o, r, front, contentDir, out, err);
    else if (r.scenario)
        status = runScenarioMode(engine, o, *r.scenario, out);
    else
        status = runGame(engine, o, front, err);
    engine.shutdown();
    return status;
}

}  // namespace cf
