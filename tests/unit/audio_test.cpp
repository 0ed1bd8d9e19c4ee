// Audio sources: what a play traces, how long a source counts as playing (real time, loops, pauses), when
// a source refuses to play, and play on load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/trace.h"

using namespace cf;

namespace {

constexpr double kDt = 0.1;  // long frames keep the clip arithmetic readable

struct AudioFixture : ::testing::Test {
    Trace trace{"", true};
    Engine engine;
    Entity& manager = engine.createEntity("SoundManager");

    void SetUp() override {
        setLogToStderr(false);
        setClipLength("jingle", 0.5);
    }
    void TearDown() override {
        clearClipLengths();
        setLogToStderr(true);
    }

    // A channel: a child entity with one source, as the sound manager's are.
    AudioSource& channel(const std::string& name, bool playOnAwake = false) {
        Entity& e = engine.createEntity(name, &manager);
        auto& s = e.add<AudioSource>();
        s.playOnAwake = playOnAwake;
        return s;
    }
    static Asset clip(std::string name) { return Asset{"clip", std::move(name)}; }

    std::vector<std::string> records(const std::string& kind) const {
        std::vector<std::string> out;
        for (const auto& r : trace.records()) {
            if (r.kind == kind) out.push_back(r.name);
        }
        return out;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(kDt);
    }
};

using AudioSourcePlayback = AudioFixture;

TEST_F(AudioSourcePlayback, PlayTracesTheClipWithItsChannelAndVolume) {
    AudioSource& music = channel("Music");
    AudioSource& fx = channel("Music");  // a second child of the same name: told apart by its index
    engine.spawn(manager);
    music.clip = clip("mmSound");
    music.volume = 0.6f;
    music.play();
    fx.clip = clip("click");
    fx.volume = 3;  // clamped where it is used
    fx.play();

    const auto& r = trace.records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, "sound");
    EXPECT_EQ(r[0].name, "mmSound");
    EXPECT_EQ(r[0].extra["channel"], "/SoundManager/Music[0]");
    EXPECT_FLOAT_EQ(r[0].extra["volume"].get<float>(), 0.6f);
    EXPECT_EQ(r[1].extra["channel"], "/SoundManager/Music[1]");
    EXPECT_FLOAT_EQ(r[1].extra["volume"].get<float>(), 1.0f);
}

TEST_F(AudioSourcePlayback, ASourcePlaysForItsClipLengthInRealTimeOrForeverWhenLooping) {
    AudioSource& jingle = channel("Outcome");
    AudioSource& unknown = channel("Fx");
    AudioSource& music = channel("Music");
    engine.spawn(manager);
    jingle.clip = clip("jingle");  // 0.5 s
    unknown.clip = clip("unregistered");
    music.clip = clip("gpSound");
    music.loop = true;
    // Audio ignores the time scale: a frozen game still hears its clips end.
    engine.setTimeScale(0.0000001);
    for (AudioSource* s : {&jingle, &unknown, &music}) s->play();

    frames(4);  // 0.4 s
    EXPECT_TRUE(jingle.isPlaying());
    frames(2);  // 0.6 s
    EXPECT_FALSE(jingle.isPlaying());
    EXPECT_TRUE(unknown.isPlaying());
    frames(5);  // 1.1 s: past the default length
    EXPECT_FALSE(unknown.isPlaying());
    frames(100);
    EXPECT_TRUE(music.isPlaying());
    music.stop();
    EXPECT_FALSE(music.isPlaying());
}

TEST_F(AudioSourcePlayback, PlayRestartsAndPauseKeepsWhatIsLeft) {
    AudioSource& s = channel("Outcome");
    engine.spawn(manager);
    s.clip = clip("jingle");
    s.play();
    frames(4);
    s.play();  // from the start again: 0.5 s more
    frames(4);
    EXPECT_TRUE(s.isPlaying());

    s.pause();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(s.isPaused());
    frames(20);
    s.unPause();
    EXPECT_TRUE(s.isPlaying());  // 0.1 s was left
    frames(2);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(records("sound").size(), 2u);  // unpausing is not a new sound
}

TEST_F(AudioSourcePlayback, AOneShotPlaysOverTheClipWithoutReplacingIt) {
    AudioSource& s = channel("Fx");
    engine.spawn(manager);
    s.clip = clip("music");
    s.playOneShot(clip("jingle"), 0.5f);
    EXPECT_EQ(s.clip.name, "music");
    EXPECT_TRUE(s.isPlaying());
    ASSERT_EQ(records("sound"), std::vector<std::string>{"jingle"});
    EXPECT_FLOAT_EQ(trace.records().back().extra["volume"].get<float>(), 0.5f);
    s.stop();  // ends one-shots too
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioSourcePlayback, ADisabledOrInactiveSourceOrAMissingClipPlaysNothing) {
    AudioSource& off = channel("Off");
    AudioSource& hidden = channel("Hidden");
    AudioSource& empty = channel("Empty");
    off.setEnabled(false);
    hidden.entity().setActive(false);
    engine.spawn(manager);
    for (AudioSource* s : {&off, &hidden}) {
        s->clip = clip("click");
        s->play();
        s->playOneShot(clip("click"));
        EXPECT_FALSE(s->isPlaying());
    }
    empty.play();
    EXPECT_FALSE(empty.isPlaying());
    EXPECT_TRUE(records("sound").empty());
    EXPECT_EQ(records("log").size(), 4u);  // each refusal says why; a missing clip is just silence
}

TEST_F(AudioSourcePlayback, PlayOnLoadPlaysWhenEnabledAndDisablingSilences) {
    AudioSource& ambience = channel("Wind", true);
    ambience.clip = clip("WindEffect");
    ambience.loop = true;
    AudioSource& quiet = channel("Quiet", true);  // no clip: nothing to play on load
    engine.spawn(manager);
    EXPECT_TRUE(ambience.isPlaying());
    EXPECT_FALSE(quiet.isPlaying());

    ambience.setEnabled(false);
    EXPECT_FALSE(ambience.isPlaying());
    ambience.setEnabled(true);
    EXPECT_TRUE(ambience.isPlaying());
    EXPECT_EQ(records("sound"), (std::vector<std::string>{"WindEffect", "WindEffect"}));
}

TEST_F(AudioSourcePlayback, OperationsByNameAndTheListenerVolume) {
    AudioSource& s = channel("Fx");
    engine.spawn(manager);
    EXPECT_EQ(callOperation(s, "playOneShot", {Value(clip("jingle"))}), "");
    Value playing;
    EXPECT_EQ(callOperation(s, "isPlaying", {}, &playing), "");
    EXPECT_EQ(playing, Value(true));

    s.volume = 0.5f;
    engine.listenerVolume = 0;  // paused game
    EXPECT_FLOAT_EQ(s.effectiveVolume(), 0.0f);
    engine.listenerVolume = 1;
    EXPECT_FLOAT_EQ(s.effectiveVolume(), 0.5f);
}

}  // namespace
