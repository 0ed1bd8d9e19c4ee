// Recording a run in the window: a person's (synthetic window events) on the shipped first level, then
// replayed headless and in the window with equal hashes, and stopped by a changed event at its frame.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/bot/journal.h"
#include "app/bot/session.h"
#include "app/program.h"
#include "core/Scenes.h"
#include "platform/ads.h"
#include "platform/desktop/desktop.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/scene_loader.h"
#include "platform/trace.h"
#include "tests/support/program_run.h"

using namespace cf;
namespace fs = std::filesystem;

namespace {

const fs::path kContent = fs::path(CINDER_SOURCE_DIR) / "content";
constexpr int kW = 640, kH = 360;

using test_support::ProgramRun;

ProgramRun program(std::vector<std::string> words) {
    words.insert(words.begin(), {"--content", kContent.string()});
    return test_support::runCinderfront(std::move(words));
}

void push(SDL_Event ev) {
    SDL_PushEvent(&ev);
}
void mouseButton(bool down, int x, int y) {
    SDL_Event ev{};
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.button.x = x;
    ev.button.y = y;
    push(ev);
}
void key(SDL_Keycode k, bool down) {
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.keysym.sym = k;
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    push(ev);
}
void windowEvent(Uint8 what) {
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = what;
    push(ev);
}

struct DesktopRecording : test_support::ScratchFolder {
    std::string path(const std::string& name) const { return file(name); }

    // A person plays level 2 in the window, as the program's recording session runs it: the objective's OK
    // clicked where it is drawn, W held, a click on the world takes the mouse, the mouse looks and fires, G
    // with no grenade left opens the shop (level 1 hides the grenade button, and a hidden control's key does
    // nothing), a video for ammunition is asked for in the shop and its card closed early,
    // the window loses its focus (the level pauses) and gets it back, and the window is closed.
    // With `ads` (--ads simulated) the pause's interstitial card comes too, and Escape closes it.
    int recordAPersonsRun(const std::string& journal, int hashEvery, bool ads = false) {
        Trace trace{"", true};
        Engine engine;
        engine.seedRandom(1);
        std::string error;
        EXPECT_TRUE(loadContent(engine, kContent, kSceneCount, error)) << error;
        DesktopOptions d;
        d.width = kW;
        d.height = kH;
        d.contentDir = kContent;
        d.mute = true;
        d.displayAds = ads;
        DesktopFrontEnd* front = installDesktopServices(engine, {.saveDir = dir / "recorded"}, d, error);
        EXPECT_NE(front, nullptr) << error;
        if (!front) return -1;

        bot::SessionOptions s;
        s.header.start = {"level", 2, 0};
        s.header.hashEvery = hashEvery;
        s.header.window = true;
        s.header.displayAds = ads;
        s.header.contentHash = bot::hashFolder(kContent, error);
        s.record = journal;
        s.frames = 3000;  // a bound; the script closes the window long before
        // A window's frame times vary; these vary the same way on every machine, so what the script
        // sees when does not depend on how fast the test runs.
        s.realDelta = [n = 0]() mutable {
            static constexpr double kTimes[] = {0.0166, 0.0171, 0.0158, 0.0332, 0.0169};
            return kTimes[n++ % 5];
        };
        int phase = 0;
        uint64_t since = 0;
        auto clickOn = [&](const char* p) {
            Entity* e = engine.find(p);
            const auto r = e && e->activeInHierarchy() ? front->screenRectOf(*e) : std::nullopt;
            if (!r) return false;
            const int x = int((*r)[0] + (*r)[2] / 2), y = int((*r)[1] + (*r)[3] / 2);
            mouseButton(true, x, y);
            mouseButton(false, x, y);
            return true;
        };
        s.beforeFrame = [&](uint64_t n) {
            const uint64_t waited = n - since;
            auto next = [&] {
                ++phase;
                since = n;
            };
            switch (phase) {
                case 0:
                    if (clickOn("/Gameplay/Canvas/Objective/Panel/Ok")) next();
                    break;
                case 1:
                    if (waited < 2) break;
                    key(SDLK_w, true);
                    next();
                    break;
                case 2:
                    if (waited < 45) break;
                    key(SDLK_w, false);
                    mouseButton(true, kW / 2, kH / 3);  // on the world: the look takes the mouse
                    mouseButton(false, kW / 2, kH / 3);
                    next();
                    break;
                case 3:
                    if (waited < 2) break;
                    for (int i = 0; i < 3; ++i) {
                        SDL_Event ev{};
                        ev.type = SDL_MOUSEMOTION;
                        ev.motion.xrel = 25 + i;
                        ev.motion.yrel = -4;
                        push(ev);
                    }
                    mouseButton(true, 0, 0);  // captured: the left button fires
                    next();
                    break;
                case 4:
                    if (waited < 3) break;
                    mouseButton(false, 0, 0);
                    key(SDLK_g, true);  // a grenade, of which there are none: the shop opens
                    next();
                    break;
                case 5:
                    if (waited < 2) break;
                    key(SDLK_g, false);
                    next();
                    break;
                case 6:
                    if (clickOn("/Gameplay/Canvas/BuyAmmo/VideoAmmo")) next();
                    break;
                case 7:
                    if (waited < 3) break;
                    mouseButton(true, kW / 2, kH - 91);  // the card's "Close", during its countdown
                    mouseButton(false, kW / 2, kH - 91);
                    next();
                    break;
                case 8:
                    if (waited < 3) break;
                    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
                    next();
                    break;
                case 9:
                    if (waited < 5) break;
                    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
                    next();
                    break;
                case 10:
                    if (ads) {
                        const AdNetwork* net = engine.system<AdNetwork>();
                        if (waited < 200 && !(net && net->interstitialsOnScreen() > 0)) break;
                        key(SDLK_ESCAPE, true);
                        key(SDLK_ESCAPE, false);
                    }
                    next();
                    break;
                case 11:
                    if (waited < 20) break;
                    push(SDL_Event{.type = SDL_QUIT});
                    next();
                    break;
                default:
                    break;
            }
        };
        std::ostringstream out, err;
        const int status = bot::runSession(engine, s, out, err);
        EXPECT_EQ(phase, 12) << "the script stopped in phase " << phase << "\n" << out.str() << err.str();
        engine.shutdown();
        return status;
    }
};

TEST_F(DesktopRecording, APersonsWindowedRunReplaysHeadlessAndInTheWindowWithEqualHashes) {
    const std::string journal = path("person.jnl");
    ASSERT_EQ(recordAPersonsRun(journal, 60), 0);

    bot::Journal j;
    std::string error;
    ASSERT_TRUE(bot::readJournal(journal, j, error)) << error;
    EXPECT_TRUE(j.header.window);
    // What the window delivered is in the journal as the game heard it, inside the frames.
    auto has = [&](char op, const std::string& name, bool inFrame) {
        for (const bot::JournalEvent& e : j.events)
            if (e.op == op && e.name == name && e.inFrame == inFrame) return true;
        return false;
    };
    EXPECT_TRUE(has('c', "/Gameplay/Canvas/Objective/Panel/Ok", true));
    EXPECT_TRUE(has('c', "/Gameplay/Canvas/BuyAmmo/VideoAmmo", true));
    EXPECT_TRUE(has('A', "closed early", true));
    EXPECT_TRUE(has('a', "Joystick Move Y", true));
    EXPECT_TRUE(has('a', "Mouse X", true));
    EXPECT_TRUE(has('h', "Fire", true));
    EXPECT_TRUE(has('r', "Fire", true));
    EXPECT_TRUE(has('P', "", true));
    EXPECT_TRUE(has('j', "level 2", false));
    size_t deltas = 0;
    for (const bot::JournalEvent& e : j.events) deltas += e.op == 'd';
    EXPECT_GT(deltas, j.endFrame / 2) << "the window's real frame times are not in the journal";

    const ProgramRun headless = program({"--headless", "--replay", journal, "--save-dir", path("b")});
    EXPECT_EQ(headless.status, 0) << headless.out << headless.err;
    EXPECT_NE(headless.out.find("replay matched"), std::string::npos) << headless.out;

    // In the window the recording drives the game and rendering changes nothing of its state.
    const ProgramRun windowed =
        program({"--window", "640x360", "--replay", journal, "--save-dir", path("c")});
    EXPECT_EQ(windowed.status, 0) << windowed.out << windowed.err;
    EXPECT_NE(windowed.out.find("replay matched"), std::string::npos) << windowed.out;

    // Part of it, to look at: cut short where the recording has no hash, with the last frame's picture.
    const std::string shot = path("replay.png");
    const ProgramRun part = program({"--window", "640x360", "--replay", journal, "--save-dir", path("d"),
                                     "--frames", "130", "--screenshot", shot});
    EXPECT_EQ(part.status, 0) << part.out << part.err;
    EXPECT_NE(part.out.find("replay matched: 130 frames, every state hash equal (of "), std::string::npos)
        << part.out;
    EXPECT_TRUE(fs::is_regular_file(shot));
}

// With --ads simulated the pause's interstitial card held the level's clock in the window; the journal says
// so, and the headless replay holds it exactly as long.
TEST_F(DesktopRecording, ARunWithSimulatedAdsReplaysItsCardsHeadlessWithEqualHashes) {
    const std::string journal = path("ads.jnl");
    ASSERT_EQ(recordAPersonsRun(journal, 30, /*ads=*/true), 0);
    bot::Journal j;
    std::string error;
    ASSERT_TRUE(bot::readJournal(journal, j, error)) << error;
    EXPECT_TRUE(j.header.displayAds);
    bool closed = false;
    for (const bot::JournalEvent& e : j.events)
        closed = closed || (e.op == 'A' && e.name == "interstitial closed");
    EXPECT_TRUE(closed) << "no interstitial card was closed";
    const ProgramRun headless = program({"--headless", "--replay", journal, "--save-dir", path("b")});
    EXPECT_EQ(headless.status, 0) << headless.out << headless.err;
    EXPECT_NE(headless.out.find("replay matched"), std::string::npos) << headless.out;
}

TEST_F(DesktopRecording, AChangedWindowEventStopsTheHeadlessReplayAtItsFrame) {
    const std::string journal = path("person.jnl");
    ASSERT_EQ(recordAPersonsRun(journal, 1), 0);
    // The first look of the mouse turns the other way.
    std::ifstream in(journal);
    std::stringstream changed;
    uint64_t frame = 0;
    const std::regex look(R"(^(\d+)\+ a "Mouse X" (\S+)$)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!frame && std::regex_match(line, m, look) && std::stod(m[2]) != 0) {
            frame = std::stoull(m[1]);
            line = m[1].str() + "+ a \"Mouse X\" " + std::to_string(-std::stod(m[2]));
        }
        changed << line << '\n';
    }
    ASSERT_GT(frame, 0u);
    std::ofstream(path("changed.jnl")) << changed.str();
    const ProgramRun r = program({"--headless", "--replay", path("changed.jnl"), "--save-dir", path("b")});
    EXPECT_EQ(r.status, 1) << r.out;
    // The look is fed in that frame's input step; the hash at the start of the next one differs.
    EXPECT_NE(r.out.find("replay differs at frame " + std::to_string(frame + 1) + ": transforms"),
              std::string::npos)
        << r.out;
}

// The 16-bit stereo samples of a WAV file the program wrote (its data chunk only).
std::vector<int16_t> wavSamples(const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44 || std::string(bytes.data() + 36, 4) != "data") return {};
    std::vector<int16_t> out((bytes.size() - 44) / 2);
    std::memcpy(out.data(), bytes.data() + 44, out.size() * 2);
    return out;
}

// The bot in the window (a person watching it play), recorded, its mix written to a file; the headless
// replay agrees, so what the window drew and heard (the sound's occlusion rays too) while the bot played
// changed nothing the game keeps.
TEST_F(DesktopRecording, TheBotPlaysInTheWindowAndItsRecordingReplaysHeadless) {
    const std::string journal = path("bot.jnl");
    const std::string mix = path("fight.wav");
    const ProgramRun rec = program({"--window", "640x360", "--bot", "--level", "2", "--dt", "0.0166",
                                    "--record", journal, "--save-dir", path("a"), "--sound-file", mix});
    ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
    EXPECT_NE(rec.out.find("\"number\": 2, \"outcome\": \"complete\""), std::string::npos) << rec.out;
    // The fight was heard, and never at full scale.
    const std::vector<int16_t> samples = wavSamples(mix);
    ASSERT_GT(samples.size(), size_t(44100 * 2 * 3)) << "seconds of mix";
    int peak = 0;
    double energy = 0;
    for (int16_t x : samples) {
        peak = std::max(peak, std::abs(int(x)));
        energy += double(x) * x;
    }
    EXPECT_LT(peak, 32767) << "a clipped sample";
    EXPECT_GT(std::sqrt(energy / double(samples.size())), 100.0) << "near silence";
    bot::Journal j;
    std::string error;
    ASSERT_TRUE(bot::readJournal(journal, j, error)) << error;
    EXPECT_TRUE(j.header.window);
    EXPECT_EQ(j.header.dt, 0.0166);

    const ProgramRun rep = program({"--headless", "--replay", journal, "--save-dir", path("b")});
    EXPECT_EQ(rep.status, 0) << rep.out << rep.err;
    EXPECT_NE(rep.out.find("replay matched"), std::string::npos) << rep.out;
}

}  // namespace
