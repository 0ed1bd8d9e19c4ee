// The journal's events of a window's run: where the recorder says they happened (before a frame, inside
// its input step, in the scene load that ends it), and how the reader takes version 2 journals and old
// ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/bot/journal.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/input_tap.h"
#include "platform/log.h"
#include "tests/support/program_run.h"

using namespace cf;
using namespace cf::bot;
namespace fs = std::filesystem;

namespace {

struct JournalFiles : test_support::ScratchFolder {
    fs::path write(const std::string& text) {
        const fs::path f = dir / "j.jnl";
        std::ofstream(f) << text;
        return f;
    }
};

// Stands where a window stands: the first system, writing in the input step as a person's doing, and
// letting go of what it holds when the scene unloads.
class FakeWindow : public System {
  public:
    float look = 0;
    bool holding = false;
    void onInput() override {
        const OutsideInputScope outside;
        if (look != 0) touchInput().setAxis("Mouse X", look);
    }
    void onRender() override {
        // The game's own write inside the frame: it replays by itself and is not recorded.
        touchInput().setButtonHeld("Aim", true);
    }
    void onSceneUnloading() override {
        const OutsideInputScope outside;
        if (holding) touchInput().setButtonHeld("Forward", false);
        holding = false;
    }
};

TEST_F(JournalFiles, TheRecorderPlacesEachWriteWhereItHappened) {
    const fs::path file = dir / "rec.jnl";
    {
        Engine engine;
        FakeWindow& window = engine.addSystem<FakeWindow>();
        engine.addSystem<TouchInput>();
        engine.setScene(0, std::make_unique<CodeScene>("a", [](Engine&, std::vector<Entity*>&) {}));
        ASSERT_TRUE(engine.loadSceneNow(0));
        JournalHeader h;
        h.window = true;
        Recorder rec(file, h);
        ASSERT_TRUE(rec.ok());
        for (uint64_t n = 0; n < 4; ++n) {
            rec.beginFrame(n, n == 2 ? 0.02 : h.dt);
            if (n == 1) touchInput().pressOnce("Reload");  // between frames: before frame 1
            window.look = n == 1 ? 2.5f : 0.0f;
            if (n == 2) {
                window.holding = true;
                engine.loadScene(0);  // at the end of frame 2: the release precedes frame 3
            }
            engine.frame(n == 2 ? 0.02 : h.dt);
        }
        rec.end(4);
    }
    std::ifstream in(file);
    std::stringstream body;
    body << in.rdbuf();
    const std::string text = body.str();
    EXPECT_EQ(text.substr(0, text.find('\n')), "cinderfront-journal 2");
    EXPECT_NE(text.find("front window\n"), std::string::npos);
    EXPECT_NE(text.find("\n1 p Reload\n1+ a \"Mouse X\" 2.5\n2 d 0.02\n3 r Forward\n3 d "), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Aim"), std::string::npos) << "a write of the game's own was recorded";

    Journal j;
    std::string error;
    ASSERT_TRUE(readJournal(file, j, error)) << error;
    EXPECT_TRUE(j.header.window);
    ASSERT_EQ(j.events.size(), 5u);
    EXPECT_FALSE(j.events[0].inFrame);
    EXPECT_TRUE(j.events[1].inFrame);
    EXPECT_EQ(j.events[1].frame, 1u);
    EXPECT_EQ(j.events[2].value, 0.02);
}

TEST_F(JournalFiles, VersionTwoEventsAreReadAndTheirMisusesRefused) {
    const fs::path good = write(
        "cinderfront-journal 2\nfront window\n0 d 0x1p-5\n5+ c /Canvas/Ok\n6+ ad \"closed early\"\n"
        "7+ P yes\n7+ ad \"interstitial closed\"\n8 P no\n9 end\n");
    Journal j;
    std::string error;
    ASSERT_TRUE(readJournal(good, j, error)) << error;
    ASSERT_EQ(j.events.size(), 6u);
    EXPECT_EQ(j.events[0].value, 1.0 / 32);  // an old journal's exact delta still reads
    EXPECT_EQ(j.events[2].op, 'A');
    EXPECT_EQ(j.events[2].name, "closed early");
    EXPECT_TRUE(j.events[3].inFrame);
    EXPECT_EQ(j.events[3].op, 'P');
    EXPECT_EQ(j.events[3].value, 1);
    EXPECT_FALSE(j.events[5].inFrame);

    struct Case {
        std::string text, message;
    };
    for (const Case& c : {
             Case{"cinderfront-journal 1\n5+ p Fire\n9 end\n", ":2: events inside a frame are for version 2"},
             Case{"cinderfront-journal 1\nfront window\n9 end\n", ":2: a window's recording is a version 2"},
             Case{"cinderfront-journal 2\nfront wall\n9 end\n", ":2: unknown front wall"},
             Case{"cinderfront-journal 2\n5+ d 0.1\n9 end\n", ":2: a start, delta or hash is never inside"},
             Case{"cinderfront-journal 2\n5 P maybe\n9 end\n", ":2: unknown or malformed event"},
             Case{"cinderfront-journal 3\n9 end\n", ":1: expected \"cinderfront-journal 1\" or"},
         }) {
        Journal bad;
        EXPECT_FALSE(readJournal(write(c.text), bad, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
