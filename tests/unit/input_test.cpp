// The touch-input layer: when writes take effect, how long down and up flags last, held buttons, raw and
// smoothed axes, the back key, and names nothing is bound to.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"

using namespace cf;

namespace {

constexpr double kDt = 1.0 / 60.0;

// Reads "Fire" in its per-frame step, as the game's input mapping does.
class FireReader : public Behaviour {
  public:
    CF_COMPONENT(FireReader);
    std::vector<std::string> seen;
    void update() override {
        const TouchInput& in = touchInput();
        seen.push_back(std::string(in.getButton("Fire") ? "H" : "-") +
                       (in.getButtonDown("Fire") ? "D" : "-") + (in.getButtonUp("Fire") ? "U" : "-"));
    }
};

struct TouchInputFixture : ::testing::Test {
    Engine engine;
    TouchInput& input = engine.addSystem<TouchInput>();

    void SetUp() override { setLogToStderr(false); }
    void TearDown() override { setLogToStderr(true); }

    // "HDU" flags of a button after one more frame: held, down this frame, up this frame.
    std::string frameFlags(const char* name) {
        engine.frame(kDt);
        return std::string(input.getButton(name) ? "H" : "-") + (input.getButtonDown(name) ? "D" : "-") +
               (input.getButtonUp(name) ? "U" : "-");
    }
};

using TouchInputButtons = TouchInputFixture;
using TouchInputAxes = TouchInputFixture;

TEST_F(TouchInputButtons, NamesNothingIsBoundToReadZeroAndNotPressed) {
    input.setButtonHeld("Fire", true);
    input.setAxis("Joystick Move X", 1);
    engine.frame(kDt);
    for (const char* name : {"Jump", "Xbox R Trigger", "", "fire"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(input.getButton(name));
        EXPECT_FALSE(input.getButtonDown(name));
        EXPECT_FALSE(input.getButtonUp(name));
        EXPECT_EQ(input.getAxis(name), 0.0f);
        EXPECT_EQ(input.getAxisRaw(name), 0.0f);
    }
}

TEST_F(TouchInputButtons, WritesTakeEffectAtTheInputStepOfTheNextFrame) {
    Entity& e = engine.createEntity("Player");
    FireReader& reader = e.add<FireReader>();
    engine.spawn(e);
    engine.frame(kDt);

    input.pressOnce("Fire");
    EXPECT_FALSE(input.getButtonDown("Fire"));  // not before the frame
    engine.frame(kDt);
    engine.frame(kDt);
    engine.frame(kDt);
    // Every per-frame step of a frame sees that frame's state: down once, up once.
    EXPECT_EQ(reader.seen, (std::vector<std::string>{"---", "HD-", "--U", "---"}));
}

TEST_F(TouchInputButtons, FlagsFrameByFrame) {
    struct Case {
        const char* what;
        std::vector<void (*)(TouchInput&)> writes;  // before frame i
        std::vector<std::string> flags;             // after frame i
    };
    auto hold = [](TouchInput& in) { in.setButtonHeld("Fire", true); };
    auto release = [](TouchInput& in) { in.setButtonHeld("Fire", false); };
    auto press = [](TouchInput& in) { in.pressOnce("Fire"); };
    auto none = [](TouchInput&) {};
    auto tap = [](TouchInput& in) {  // down and up between two frames
        in.setButtonHeld("Fire", true);
        in.setButtonHeld("Fire", false);
    };
    const Case cases[] = {
        {"press once: down one frame, up the next", {press, none, none}, {"HD-", "--U", "---"}},
        {"hold then release", {hold, none, none, release, none}, {"HD-", "H--", "H--", "--U", "---"}},
        {"press on a held button changes nothing", {hold, press, none, none}, {"HD-", "H--", "H--", "H--"}},
        {"holding a pressed button keeps it held", {press, hold, none}, {"HD-", "H--", "H--"}},
        {"releasing a pressed button in its frame", {press, release, none}, {"HD-", "--U", "---"}},
        {"pressed on two frames in a row", {press, press, none}, {"HD-", "HDU", "--U"}},
        {"a tap within one frame", {tap, none}, {"-DU", "---"}},
        {"release of a button never held", {release}, {"---"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        input.setButtonHeld("Fire", false);
        engine.frame(kDt);
        engine.frame(kDt);
        std::vector<std::string> got;
        for (auto write : c.writes) {
            write(input);
            got.push_back(frameFlags("Fire"));
        }
        EXPECT_EQ(got, c.flags);
    }
}

// A name numbered once (as the game's input component does for what it reads every frame) reads what its
// text reads, frame by frame: written or not, pressed, held, moved, behind a hidden control and shown again.
TEST_F(TouchInputButtons, ANumberedNameReadsWhatItsTextReads) {
    const char* texts[] = {"Fire", "Jump", "Joystick Move X", "Never Written"};
    std::vector<TouchInput::Name> names;
    for (const char* t : texts) names.emplace_back(t);  // numbered before anything is written
    Entity& control = engine.createEntity("JumpButton");
    engine.spawn(control);
    input.gateBy("Jump", control.ref(), this);
    auto same = [&](const char* when) {
        for (size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(std::string(when) + ": " + texts[i]);
            EXPECT_EQ(input.getButton(names[i]), input.getButton(texts[i]));
            EXPECT_EQ(input.getButtonDown(names[i]), input.getButtonDown(texts[i]));
            EXPECT_EQ(input.getButtonUp(names[i]), input.getButtonUp(texts[i]));
            EXPECT_EQ(input.getAxis(names[i]), input.getAxis(texts[i]));
            EXPECT_EQ(input.getAxisRaw(names[i]), input.getAxisRaw(texts[i]));
        }
    };
    same("before any write");
    input.pressOnce("Fire");
    input.setButtonHeld("Jump", true);
    input.setAxis("Joystick Move X", 0.5f);
    engine.frame(kDt);
    same("pressed and held");
    EXPECT_TRUE(input.getButtonDown(names[0]));
    EXPECT_TRUE(input.getButton(names[1]));
    EXPECT_GT(input.getAxis(names[2]), 0.0f);
    control.setActive(false);
    engine.frame(kDt);
    same("the jump control hidden");
    EXPECT_FALSE(input.getButton(names[1]));
    control.setActive(true);
    input.removeGates(this);
    engine.frame(kDt);
    same("shown again, gates gone");
    EXPECT_TRUE(input.getButton(names[1]));
}

TEST_F(TouchInputButtons, TheBackKeyIsDownForTheOneFrameAfterThePress) {
    input.pressBack();
    EXPECT_FALSE(input.backKeyDown());
    engine.frame(kDt);
    EXPECT_TRUE(input.backKeyDown());
    engine.frame(kDt);
    EXPECT_FALSE(input.backKeyDown());
}

TEST_F(TouchInputAxes, RawIsTheWrittenValueAndSmoothedFollowsAtTheDocumentedRate) {
    input.setAxis("Joystick Move Y", 0.6f);
    engine.frame(kDt);
    EXPECT_FLOAT_EQ(input.getAxisRaw("Joystick Move Y"), 0.6f);
    const float step = TouchInput::kAxisSmoothingRate * float(kDt);
    EXPECT_NEAR(input.getAxis("Joystick Move Y"), step, 1e-6);
    for (int i = 0; i < 10; ++i) engine.frame(kDt);
    EXPECT_FLOAT_EQ(input.getAxis("Joystick Move Y"), 0.6f);  // reached, never past

    // The other sign: the smoothed value drops to 0 and moves on from there.
    input.setAxis("Joystick Move Y", -1);
    engine.frame(kDt);
    EXPECT_NEAR(input.getAxis("Joystick Move Y"), -step, 1e-6);

    // Released: back to 0 at the same rate.
    input.setAxis("Joystick Move Y", 0);
    engine.frame(kDt);
    EXPECT_FLOAT_EQ(input.getAxis("Joystick Move Y"), 0.0f);
}

TEST_F(TouchInputAxes, SmoothingRunsOnRealTimeAndValuesThatAreNotNumbersAreRefused) {
    engine.setTimeScale(0.0000001);  // the revive offer's freeze
    input.setAxis("Mouse X", 2.5f);  // raw values are not clamped: a mouse can move further
    for (int i = 0; i < 30; ++i) engine.frame(kDt);
    EXPECT_FLOAT_EQ(input.getAxis("Mouse X"), 2.5f);

    input.setAxis("Mouse X", std::numeric_limits<float>::quiet_NaN());
    input.setAxis("Mouse X", std::numeric_limits<float>::infinity());
    engine.frame(kDt);
    EXPECT_FLOAT_EQ(input.getAxisRaw("Mouse X"), 2.5f);
}

TEST(TouchInputAccess, WithoutAnInstalledLayerReadsAreInertAndWritesIgnored) {
    setLogToStderr(false);
    {
        Engine engine;
        TouchInput& installed = engine.addSystem<TouchInput>();
        EXPECT_EQ(&touchInput(), &installed);
        EXPECT_FALSE(touchInput().inert());
    }
    // The engine and its layer are gone: game code still reads safely.
    TouchInput& inert = touchInput();
    EXPECT_TRUE(inert.inert());
    inert.setButtonHeld("Fire", true);
    inert.pressBack();
    inert.onInput();
    EXPECT_FALSE(inert.getButton("Fire"));
    EXPECT_FALSE(inert.backKeyDown());
    setLogToStderr(true);
}

}  // namespace

namespace {
TEST_F(TouchInputAxes, AHugeValueIsTakenAtTheEndOfTheAxissRange) {
    input.setAxis("Joystick Look X", 3e38f);
    input.setAxis("Xbox R Trigger", -2.5f);
    input.setAxis("Mouse X", -3e38f);
    input.setAxis("Mouse Scroll Wheel", 3.0f);
    engine.frame(1.0 / 60.0);
    EXPECT_EQ(input.getAxisRaw("Joystick Look X"), 1.0f);
    EXPECT_EQ(input.getAxisRaw("Xbox R Trigger"), -1.0f);
    EXPECT_EQ(input.getAxisRaw("Mouse X"), -TouchInput::kMaxAxisDelta);
    EXPECT_EQ(input.getAxisRaw("Mouse Scroll Wheel"), 3.0f);  // within its range: as written
}
}  // namespace
