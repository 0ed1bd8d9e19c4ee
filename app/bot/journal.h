#pragma once
// Record and replay: everything that reaches the game from outside, frame by frame, and the state hashes
// that prove a replay went the same way.
//
// The file is text, one line per event, only for frames where something happened:
//
//   cinderfront-journal 2              1 for a headless run (no front line, no "+" events)
//   seed 1
//   dt 0x1.1111111111111p-6            real delta of a frame (hex floats are exact)
//   content 5f0c...                    hash of the content folder
//   start level 3 [5]                  scene K | level N [TO] | mission N [TO] | survival N | campaign | plan
//   hash-every 60
//   front window                       recorded in a window: the ad network was on screen
//   ads simulated                      and drew banners and interstitial cards (--ads simulated)
//   120 a "Joystick Move Y" 1          before frame 120: axis (h hold, r release, p press, b back key)
//   340 c /Gameplay/Canvas/Objective/Panel/Ok       a click (s PATH VALUE: a slider drag)
//   341 ad close                       the ad network's outcome; x yes|no: the exit dialog's answer
//   342+ c /Gameplay/Canvas/Pause      "+": in frame 342's input step, where the window delivers
//   343+ P yes                         the application paused (no: it came back)
//   400 d 0.016712                     the real delta changes from this frame on (shortest exact text)
//   420 = 1a2b... (8 parts)            state hash at the start of frame 420
//   9000 end
//
// Hashes are taken at the start of frame 0, every N frames and after every frame that loaded a scene.
// What the window delivers inside a frame replays at the same place (the engine's input-step hook), so
// rewarded-video events, clicks and pauses land in the same frame as they did, headless or not.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/bot/state_hash.h"
#include "platform/input_tap.h"

namespace cf {
class Engine;
}

namespace cf::bot {

struct JournalStart {
    std::string mode = "scene";  // scene (a build index, as --scene), level, mission, survival, campaign,
                                 // plan
    int number = 0;              // level or mission number, survival waves
    int to = 0;                  // the bot plays levels or missions number to `to` (0: number only)
};

struct JournalHeader {
    uint64_t seed = 1;
    double dt = 1.0 / 60.0;
    uint64_t contentHash = 0;
    JournalStart start;
    int hashEvery = 60;
    bool window = false;      // recorded in a window (journal version 2)
    bool displayAds = false;  // the window drew banners and interstitial cards (--ads simulated)
};

struct JournalEvent {
    uint64_t frame = 0;
    // h r p a b (input), c (click), s (slider), A (ad word), x (exit answer), P (application pause),
    // d (delta), = (hash)
    char op = 0;
    bool inFrame = false;  // delivered in the frame's input step (by a window), not before the frame
    std::string name;      // input name, path, ad word
    double value = 0;
    StateHash hash;
};

// Writes a journal while the run goes on; installs itself as the outside-input tap.
class Recorder : public InputTap {
  public:
    Recorder(const std::filesystem::path& file, const JournalHeader& header);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    bool ok() const { return bool(out_); }

    // Called by the run loop before each frame runs (frame numbers count from 0).
    void beginFrame(uint64_t frame, double dt);
    void hash(uint64_t frame, const StateHash& h);
    void end(uint64_t frame);

    void inputWrite(char op, std::string_view name, float value) override;
    void click(const Button& button) override;
    void slide(const Slider& slider, float value) override;
    void adCommand(std::string_view word) override;
    void exitAnswer(bool quit) override;
    void applicationPause(bool paused) override;

  private:
    void line(char op, std::string_view name, std::optional<double> value);
    // Writes where an event happened: "N" before frame N, "N+" inside frame N (its input step), "N+1" in
    // the scene load that ends frame N.
    void at();
    std::ofstream out_;
    uint64_t frame_ = 0;
    uint64_t engineFrame_ = 0;  // the engine's frame count when frame_ began
    double dt_;
};

// The longest line a recording may hold (a click's path, an ad word); no recorder writes one near it.
inline constexpr size_t kMaxJournalLine = 64 * 1024;

// A recording read as a stream: open() checks every line in one pass (memory stays flat whatever the
// file's length) and learns the header and the end; next() then hands out the events in order. A
// recording without its end line (the game crashed or was killed) replays up to its last whole frame.
class JournalReader {
  public:
    JournalReader() = default;
    ~JournalReader();
    JournalReader(const JournalReader&) = delete;
    JournalReader& operator=(const JournalReader&) = delete;

    // False with "FILE:LINE: what" for a file that cannot be read or is malformed. Regular files only: a
    // pipe or a device is refused without waiting on it.
    bool open(const std::filesystem::path& file, std::string& error);
    const JournalHeader& header() const { return header_; }
    uint64_t endFrame() const { return endFrame_; }
    bool cutOff() const { return cut_; }
    // For a cut-off recording, where it ends and why; else empty.
    std::string cutNote() const;
    // The next event; false at the end (error empty) or on a read error (error set).
    bool next(JournalEvent& e, std::string& error);

  private:
    bool pass(bool first, std::string& error);
    bool step(bool first, JournalEvent& out, bool& got, std::string& error);
    bool parseLine(const std::string& text, bool first, JournalEvent& e, std::string& error);
    int readLine(std::string& line, bool& partial, std::string& error);
    void rewind();

    std::string label_;
    int fd_ = -1;
    std::string buffered_;
    size_t begin_ = 0;
    bool eof_ = false;
    size_t lineNo_ = 0;
    uint64_t lastFrame_ = 0;
    bool ended_ = false;
    bool version2_ = false;
    JournalHeader header_;
    uint64_t endFrame_ = 0;
    bool cut_ = false;
    bool sawEvent_ = false;
    uint64_t lastWhole_ = 0;
    size_t lastWholeLine_ = 0;
    size_t cutLine_ = 0;
};

// A whole recording in memory (tests, small files).
struct Journal {
    JournalHeader header;
    std::vector<JournalEvent> events;  // in frame order
    uint64_t endFrame = 0;
    bool cutOff = false;
};

// False with "FILE:LINE: what" in error for a file that cannot be read or is malformed.
bool readJournal(const std::filesystem::path& file, Journal& journal, std::string& error);

// Applies one recorded input event between frames. False with a message when its target is gone (a
// click on a path that names no button): the run has already drifted.
bool applyEvent(Engine& engine, const JournalEvent& e, std::string& error);

// "frame 420: hit points, ammunition differ" or empty when equal.
std::string describeDifference(uint64_t frame, const StateHash& recorded, const StateHash& now);

std::string hex(uint64_t v);

}  // namespace cf::bot
