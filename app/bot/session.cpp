#include "app/bot/session.h"

#include "app/bot/part_clock.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>

#include "app/bot/bot.h"
#include "core/MyGameConstants.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs_system.h"

namespace cf::bot {

bool jumpTo(Engine& engine, const std::string& mode, int number) {
    if (mode == "scene") return engine.loadSceneNow(number);
    if (!engine.loadSceneNow(1)) return false;
    if (mode == "level" || mode == "mission") {
        prefs().setInt(MyGameConstants::currentLevel, number);
        MyGameConstants::mode = mode == "level" ? 1 : 2;
        return engine.loadSceneNow(mode == "level" ? 2 : 5);
    }
    if (mode == "survival") return engine.loadSceneNow(3);
    return false;
}

namespace {

std::vector<PlanEntry> planFor(const JournalStart& s, bool road) {
    std::vector<PlanEntry> plan;
    if (s.mode == "campaign") {
        for (int i = 1; i <= 25; ++i) plan.push_back({"level", i});
        for (int i = 1; i <= 25; ++i) plan.push_back({"mission", i});
        // From the splash the whole game is played on one save, survival last, once the levels open it.
        if (road) plan.push_back({"survival", 10});
    } else if (s.mode == "level" || s.mode == "mission") {
        for (int i = s.number; i <= std::max(s.number, s.to); ++i) plan.push_back({s.mode, i});
    } else if (s.mode == "survival") {
        plan.push_back({s.mode, s.number});
    }
    return plan;
}

}  // namespace

int runSession(Engine& engine, const SessionOptions& o, std::ostream& out, std::ostream& err) {
    const JournalHeader& h = o.header;
    std::unique_ptr<Recorder> recorder;
    if (!o.record.empty()) {
        recorder = std::make_unique<Recorder>(o.record, h);
        if (!recorder->ok()) {
            err << fmt::format("cinderfront: cannot write the recording to {}\n", o.record);
            return 2;
        }
    }
    std::unique_ptr<Bot> bot;
    if (o.bot)
        bot = std::make_unique<Bot>(engine, o.plan.empty() ? planFor(h.start, o.road) : o.plan, o.levelBudget,
                                    out, o.road);

    // A start that is not the bot's own goes in at once; a bot asks for its jumps between frames, and a
    // replay makes them from the recorded 'j' events.
    auto jump = [&](const std::string& mode, int number) {
        if (recorder) recorder->inputWrite('j', fmt::format("{} {}", mode, number), 0);
        if (!jumpTo(engine, mode, number)) {
            err << fmt::format("cinderfront: {} {} could not be started (the log says why)\n", mode, number);
            return false;
        }
        return true;
    };

    // A window's run had its ad network on screen: the cards wait for the person, whose answers are
    // events of the journal, so a replay's network waits the same way, headless too; a headless
    // recording replayed in a window keeps it off screen, as it was.
    if (o.replay) {
        if (AdNetwork* net = engine.system<AdNetwork>()) {
            // Interstitial cards hold the level's clock: the replay has them exactly when the run did.
            net->setOnScreen(o.replay->header().window);
            net->setDisplayAds(o.replay->header().displayAds);
        }
        if (o.replay->cutOff()) out << "replay: " << o.replay->cutNote() << '\n';
    }
    // What a window delivered inside a frame is fed at the same place: the start of its input step.
    std::vector<JournalEvent> inFrame;  // copies: the frame's events are read over next frame
    std::string inFrameError;
    if (o.replay) {
        engine.setInputStepHook([&] {
            for (const JournalEvent& e : inFrame) {
                if (!inFrameError.empty()) break;
                applyEvent(engine, e, inFrameError);
            }
            inFrame.clear();
        });
    }
    struct HookReset {
        Engine& engine;
        bool on;
        ~HookReset() {
            if (on) engine.setInputStepHook({});
        }
    } hookReset{engine, o.replay != nullptr};

    if (bot) engine.timePhases(true);  // the summary splits the game's share by phase
    // The bot's share and the frame's physics by part, summed over the frames timed.
    struct Split {
        double botSeconds = 0, botRays = 0, botOverlaps = 0;
        double sync = 0, bullet = 0, events = 0, rays = 0, overlaps = 0;
        uint64_t rayCount = 0;
    } parts;
    g_botTimes = {};
    const auto wall0 = std::chrono::steady_clock::now();
    const std::clock_t cpu0 = std::clock();
    double dt = h.dt;
    // The recording's events of the frame being played, read from the stream one frame at a time.
    std::vector<JournalEvent> frameEvents;
    std::optional<JournalEvent> ahead;  // the first event of a later frame, read already
    std::string readError;
    auto readFrame = [&](uint64_t frame) {
        frameEvents.clear();
        if (ahead && ahead->frame == frame) frameEvents.push_back(std::move(*ahead)), ahead.reset();
        if (ahead) return true;
        JournalEvent e;
        while (o.replay->next(e, readError)) {
            if (e.frame != frame) {
                ahead = std::move(e);
                return true;
            }
            if (frameEvents.size() >= kMaxEventsPerFrame) {
                readError = fmt::format("frame {} of the recording holds more than {} events", frame,
                                        kMaxEventsPerFrame);
                return false;
            }
            frameEvents.push_back(std::move(e));
        }
        return readError.empty();
    };
    const uint64_t endFrame = o.replay ? o.replay->endFrame() : 0;
    uint64_t loads = engine.sceneLoadCount();
    bool hashDue = true;
    int status = 0;
    uint64_t n = 0;
    for (;; ++n) {
        if (o.replay && n > endFrame) break;
        if (o.replay && !readFrame(n)) {
            out << "replay: " << readError << '\n';
            return 2;
        }
        const bool last = (o.frames && n >= o.frames) || engine.quitRequested() || (bot && bot->done()) ||
                          (o.replay && n == endFrame);
        // A replay cut short by --frames (to watch or photograph part of it) compares only where the
        // recording has a hash.
        const bool cutShort = o.replay && o.frames && n >= o.frames && n < endFrame;
        const bool hashing =
            recorder || (o.replay && !(cutShort && !hashDue && n % uint64_t(h.hashEvery) != 0));
        if (o.replay && engine.quitRequested() && n < endFrame) {
            out << fmt::format(
                "replay stopped at frame {}: the game quit before the recording's end (frame {})\n", n,
                endFrame);
            status = 1;
            break;
        }
        if (hashing && (hashDue || n % uint64_t(h.hashEvery) == 0 || last)) {
            const StateHash now = hashState(engine);
            if (recorder) recorder->hash(n, now);
            if (o.replay && o.compareHashes) {
                // The recording hashed at the same frames if it went the same way.
                const JournalEvent* recorded = nullptr;
                for (const JournalEvent& e : frameEvents)
                    if (e.op == '=') recorded = recorded ? recorded : &e;
                // A cut-off recording's last whole frame may have lost its hash with the rest of the file.
                const bool lostWithTheCut = last && o.replay->cutOff() && n == endFrame;
                if (!recorded && lostWithTheCut) {
                    // Nothing to compare: what was recorded up to here has replayed.
                } else if (!recorded) {
                    out << fmt::format(
                        "replay differs at frame {}: the recording has no state hash here (a "
                        "scene load happened at another frame)\n",
                        n);
                    status = 1;
                    break;
                }
                const std::string diff = recorded ? describeDifference(n, recorded->hash, now) : "";
                if (!diff.empty()) {
                    out << "replay differs at " << diff << '\n';
                    status = 1;
                    break;
                }
            }
            hashDue = false;
        }
        if (last) break;
        if (o.beforeFrame) o.beforeFrame(n);
        if (o.realDelta && !o.replay) dt = o.realDelta();
        if (recorder) recorder->beginFrame(n, dt);
        // The bot's queries would otherwise make Bullet learn of the frame's moves at another time in a
        // recording than in its replay (which has no bot), and the simulation would part by rounding.
        if (PhysicsWorld* world = physicsWorld()) world->sync();
        if (o.replay) {
            for (const JournalEvent& e : frameEvents) {
                if (e.op == '=') continue;
                if (e.inFrame) {
                    inFrame.push_back(e);
                    continue;
                }
                if (e.op == 'd') {
                    dt = e.value;
                    continue;
                }
                if (e.op == 'j') {
                    const size_t space = e.name.find(' ');
                    if (!jumpTo(engine, e.name.substr(0, space), std::atoi(e.name.c_str() + space + 1))) {
                        out << fmt::format("replay differs at frame {}: {} could not be started\n", n,
                                           e.name);
                        return 1;
                    }
                    continue;
                }
                std::string error;
                if (!applyEvent(engine, e, error)) {
                    out << "replay differs at " << error << '\n';
                    return 1;
                }
            }
        } else if (bot) {
            // One frame in eight is split by part (as the engine's phases are): the bot's step here, the
            // physics of the frame below.
            const bool timed = n % uint64_t(Engine::kPhaseSample) == 0;
            PhysicsWorld* world = physicsWorld();
            g_timeParts = timed;
            if (world) world->timeParts(timed);
            const PhysicsTimes before = world ? world->partTimes() : PhysicsTimes{};
            const auto t0 = std::chrono::steady_clock::now();
            const auto entry = bot->step();
            if (timed) {
                parts.botSeconds +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                if (world && physicsWorld() == world) {
                    parts.botRays += world->partTimes().rays - before.rays;
                    parts.botOverlaps += world->partTimes().overlaps - before.overlaps;
                }
            }
            if (entry && !jump(entry->mode, entry->number)) return 1;
        } else if (n == 0) {
            if (!jump(h.start.mode, h.start.number)) return 1;
        }
        if (engine.sceneLoadCount() != loads) {
            // A jump between frames loaded scenes: the next frame's start hashes what it made.
            loads = engine.sceneLoadCount();
            hashDue = true;
        }
        {
            PhysicsWorld* world = bot ? physicsWorld() : nullptr;
            const PhysicsTimes before = world ? world->partTimes() : PhysicsTimes{};
            engine.frame(dt);
            if (world && physicsWorld() == world && n % uint64_t(Engine::kPhaseSample) == 0) {
                const PhysicsTimes& after = world->partTimes();
                parts.sync += after.sync - before.sync;
                parts.bullet += after.bullet - before.bullet;
                parts.events += after.events - before.events;
                parts.rays += after.rays - before.rays;
                parts.overlaps += after.overlaps - before.overlaps;
                parts.rayCount += after.rayCount - before.rayCount;
            }
            if (world && physicsWorld() == world) world->timeParts(false);
            g_timeParts = false;
        }
        if (!inFrameError.empty()) {
            out << "replay differs at " << inFrameError << '\n';
            return 1;
        }
        if (engine.sceneLoadCount() != loads) {
            loads = engine.sceneLoadCount();
            hashDue = true;
        }
    }
    if (recorder) recorder->end(n);

    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    // On a machine shared with other work the wall time counts theirs too; the CPU time is the run's own.
    const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    if (o.replay && status == 0) {
        out << fmt::format("replay matched: {} frames, every state hash equal{}\n", n,
                           n < endFrame ? fmt::format(" (of {}: cut short by --frames)", endFrame)
                           : o.replay->cutOff()
                               ? std::string(" (to its last whole frame: the recording was cut off)")
                               : std::string());
    }
    if (bot) {
        const auto& reports = bot->reports();
        out << fmt::format("{:<10} {:>6} {:<10} {:>9} {:>6} {:>5} {:>7} {:>7}\n", "mode", "number", "outcome",
                           "game s", "shots", "hits", "damage", "coins");
        int cleared = 0;
        double game = 0;
        for (const LevelReport& r : reports) {
            out << fmt::format("{:<10} {:>6} {:<10} {:>9.1f} {:>6} {:>5} {:>7.0f} {:>+7}\n", r.entry.mode,
                               r.entry.number, r.outcome, r.gameSeconds, r.shots, r.hits, r.damageTaken,
                               r.coinsAfter - r.coinsBefore);
            if (r.outcome == "complete" || r.outcome == "survived") ++cleared;
            game += r.gameSeconds;
        }
        const auto& phases = engine.phaseSeconds();
        double inFrames = 0;
        for (double p : phases) inFrames += p;
        std::string split;
        for (int p = 0; p < Engine::kPhaseCount; ++p) {
            if (inFrames <= 0 || phases[size_t(p)] < 0.0005 * inFrames) continue;
            split += fmt::format("{}{} {:.1f}%", split.empty() ? "" : ", ",
                                 Engine::phaseName(Engine::Phase(p)), 100.0 * phases[size_t(p)] / inFrames);
        }
        out << fmt::format("the game's frames (about {:.2f} wall s; one in {} timed) by phase: {}\n",
                           inFrames, Engine::kPhaseSample, split);
        auto share = [](double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0.0; };
        const double botRest =
            parts.botSeconds - parts.botRays - parts.botOverlaps - g_botTimes.census - g_botTimes.paths;
        out << fmt::format(
            "the bot's share by part (about {:.2f} wall s; one frame in {} timed): its rays {:.1f}%, sphere "
            "overlaps {:.1f}%, census {:.1f}%, walking grid and paths {:.1f}%, deciding and pressing "
            "{:.1f}%\n",
            parts.botSeconds, Engine::kPhaseSample, share(parts.botRays, parts.botSeconds),
            share(parts.botOverlaps, parts.botSeconds), share(g_botTimes.census, parts.botSeconds),
            share(g_botTimes.paths, parts.botSeconds), share(std::max(0.0, botRest), parts.botSeconds));
        const double physics = parts.sync + parts.bullet + parts.events + parts.rays + parts.overlaps;
        out << fmt::format(
            "the game's physics by part (about {:.2f} wall s; one frame in {} timed): Bullet's step {:.1f}%, "
            "rays {:.1f}% ({} rays), sphere overlaps {:.1f}%, sync {:.1f}%, events {:.1f}%\n",
            physics, Engine::kPhaseSample, share(parts.bullet, physics), share(parts.rays, physics),
            parts.rayCount, share(parts.overlaps, physics), share(parts.sync, physics),
            share(parts.events, physics));
        out << fmt::format(
            "cleared {} of {}; {:.1f} game s in {:.2f} wall s ({:.0f}x real time); the bot's share "
            "of a frame {:.1f}%; {:.2f} CPU s ({:.0f}x real time per CPU second)\n",
            cleared, reports.size(), game, wall, wall > 0 ? game / wall : 0.0,
            wall > 0 ? 100.0 * bot->secondsSpent() / wall : 0.0, cpu, cpu > 0 ? game / cpu : 0.0);
        if (status == 0 && (cleared != int(reports.size()) || !bot->done())) status = 1;
    }
    return status;
}

}  // namespace cf::bot
