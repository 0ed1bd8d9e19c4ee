#pragma once
// A run that a bot plays, that is recorded, or that replays a recording, headless or in a window.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "app/bot/bot.h"
#include "app/bot/journal.h"

namespace cf {
class Engine;
}

namespace cf::bot {

struct SessionOptions {
    JournalHeader header;  // seed, dt, start, hash interval, content hash
    bool bot = false;
    std::string record;               // journal to write, or empty
    JournalReader* replay = nullptr;  // read frame by frame as the replay goes
    bool compareHashes = true;        // false: a replay plays its events without checking (fuzzing)
    uint64_t frames = 0;              // 0: until the bot is done, the replay ends or the game quits
    double levelBudget = 300;         // game seconds a level may take the bot
    bool road = false;                // the bot walks the menus from the splash into every entry
    std::vector<PlanEntry> plan;      // the bot's plan when given as a list; else the start's plan
    // A window's run: the real time each frame takes (recorded as the frame's delta); empty: the fixed
    // step of the header. A replay always takes the recorded deltas.
    std::function<double()> realDelta;
    // Called before each frame, before anything else of it: what drives the window from outside (a test
    // pushes window events here). Empty: nothing.
    std::function<void(uint64_t frame)> beforeFrame;
};

// Starts a plan entry the way the program's jumps do: the menu scene first (for the wallet and the sound
// manager that survive it), the number saved where the gameplay scene reads it, then the gameplay scene.
bool jumpTo(Engine& engine, const std::string& mode, int number);

// More events than this in one frame is no recording of a game (a person or a bot writes a handful).
inline constexpr size_t kMaxEventsPerFrame = 100000;

// Exit status as the program's: 0 done (every level cleared, the replay matched), 1 a level not cleared or
// a replay that differs (named on `out`), 2 an unusable journal.
int runSession(Engine& engine, const SessionOptions& o, std::ostream& out, std::ostream& err);

}  // namespace cf::bot
