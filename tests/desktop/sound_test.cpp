// The desktop's mix, heard through OpenAL's loopback device (no sound card): where a source is placed,
// how distance and walls change it, that the loudest moment of the shipped clips stays under full scale,
// that variants differ and merged starts play once, and that the listener rules hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/audio.h"
#include "platform/desktop/sound.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/physics.h"

using namespace cf;
using cf::desktop::Sound;
namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;

void writeWav(const fs::path& file, const std::vector<float>& samples, int rate) {
    std::vector<int16_t> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) pcm[i] = int16_t(std::lround(samples[i] * 32000.0f));
    const auto bytes = uint32_t(pcm.size() * 2);
    std::ofstream f(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(rate));
    u32(uint32_t(rate) * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    f.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(bytes));
}

// A content folder of test clips: white noise (all frequencies alike) and a click.
fs::path testContent() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("cf-sound-test-" + std::to_string(::getpid()));
        fs::create_directories(d / "sounds");
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        std::vector<float> noise(size_t(kRate) * 2);
        for (float& s : noise) s = u(rng);
        writeWav(d / "sounds" / "noise.wav", noise, kRate);
        std::vector<float> click(kRate / 10, 0.0f);
        for (size_t i = 0; i < click.size(); ++i) click[i] = u(rng) * std::exp(-float(i) / 400.0f);
        writeWav(d / "sounds" / "hitConfirm.wav", click, kRate);
        return d;
    }();
    return dir;
}

struct Level {
    double left = 0, right = 0;
    double rms() const { return std::sqrt((left * left + right * right) / 2); }
};

struct Mix : ::testing::Test {
    Engine engine;
    std::unique_ptr<Sound> sound;
    Entity* ears = nullptr;
    AudioListener* listener = nullptr;
    std::vector<float> buf;

    void SetUp() override {
        setLogToStderr(false);
        for (AudioBus b : {AudioBus::World, AudioBus::Music, AudioBus::Interface}) setBusVolume(b, 1);
        engine.addSystem<PhysicsWorld>();
        ears = &engine.createEntity("Ears");  // at the origin, looking down +z, +x to its right
        listener = &ears->add<AudioListener>();
        engine.spawn(*ears);
    }
    void TearDown() override {
        sound.reset();
        clearClipLengths();
        setLogToStderr(true);
    }
    void openSound(const fs::path& content = testContent(), Sound::Hrtf hrtf = Sound::Hrtf::Off) {
        Sound::Options o;
        o.device = Sound::Device::Loopback;
        o.hrtf = hrtf;
        o.rate = kRate;
        sound = std::make_unique<Sound>(content, o);
        ASSERT_TRUE(sound->open());
    }
    AudioSource& source(glm::vec3 at, float blend = 1, const char* clip = "noise", bool loop = true) {
        Entity& e = engine.createEntity("Source");
        e.setPosition(at);
        auto& s = e.add<AudioSource>();
        s.clip = Asset{"clip", clip};
        s.loop = loop;
        s.spatialBlend = blend;
        s.playOnAwake = false;
        engine.spawn(e);
        return s;
    }
    // One frame of game and of mix (buf holds the frame's mix).
    void frame() {
        engine.frame(1.0 / 60);
        sound->update();
        render(1.0 / 60);
    }
    // Renders `seconds` of mix after letting gain changes settle; the RMS of each channel.
    Level listen(double seconds = 0.25) {
        frame();
        render(0.05);  // OpenAL ramps a new gain over its first mix
        render(seconds);
        Level l;
        for (size_t i = 0; i + 1 < buf.size(); i += 2) {
            l.left += double(buf[i]) * buf[i];
            l.right += double(buf[i + 1]) * buf[i + 1];
        }
        const double n = double(buf.size() / 2);
        l.left = std::sqrt(l.left / n);
        l.right = std::sqrt(l.right / n);
        return l;
    }
    void render(double seconds) {
        const int frames = int(seconds * kRate);
        buf.assign(size_t(frames) * 2, 0.0f);
        sound->render(buf.data(), frames);
    }
    // RMS of the left channel averaged over 64 samples: what is below some 300 Hz.
    double lows() const {
        double sum = 0, window = 0;
        size_t n = 0;
        for (size_t i = 0; i < buf.size(); i += 2) {
            window += buf[i];
            if (i >= 128) window -= buf[i - 128];
            if (i >= 128) {
                sum += (window / 64) * (window / 64);
                ++n;
            }
        }
        return std::sqrt(sum / double(n));
    }
    // RMS of the sample-to-sample difference of the left channel: the high frequencies' share.
    double highs() const {
        double sum = 0;
        for (size_t i = 2; i < buf.size(); i += 2) sum += double(buf[i] - buf[i - 2]) * (buf[i] - buf[i - 2]);
        return std::sqrt(sum / double(buf.size() / 2));
    }
};

TEST_F(Mix, ASourceIsLouderOnTheSideItIsOnAndAFlatOneIsCentred) {
    openSound();
    struct Case {
        glm::vec3 at;
        float blend;
        int side;  // +1 right louder, -1 left, 0 equal
    };
    for (const Case& c :
         {Case{{3, 0, 0}, 1, +1}, Case{{-3, 0, 0}, 1, -1}, Case{{3, 0, 0}, 0, 0}, Case{{0, 0, 3}, 1, 0}}) {
        AudioSource& s = source(c.at, c.blend);
        s.play();
        const Level l = listen();
        s.stop();
        SCOPED_TRACE(testing::Message() << "at x " << c.at.x << " z " << c.at.z << ", blend " << c.blend);
        ASSERT_GT(l.rms(), 0.01);
        if (c.side > 0) {
            EXPECT_GT(l.right, 2 * l.left);
        } else if (c.side < 0) {
            EXPECT_GT(l.left, 2 * l.right);
        } else {
            EXPECT_NEAR(l.left / l.right, 1.0, 0.05);
        }
    }
}

TEST_F(Mix, ThroughHrtfASourceOnTheRightIsStillHeardOnTheRight) {
    openSound(testContent(), Sound::Hrtf::On);
    ASSERT_TRUE(sound->stats().hrtf) << "OpenAL's HRTF data (libopenal-data) is missing";
    AudioSource& s = source({3, 0, 0});
    s.play();
    const Level l = listen();
    EXPECT_GT(l.right, 1.5 * l.left);
}

TEST_F(Mix, TwiceAsFarIsQuieterByTheAttenuationRule) {
    openSound();
    AudioSource& s = source({0, 0, 4});
    s.play();
    const Level near = listen();
    s.entity().setPosition({0, 0, 8});
    const Level far = listen();
    EXPECT_NEAR(far.rms() / near.rms(), Sound::attenuation(8) / Sound::attenuation(4), 0.03);
    EXPECT_LT(far.rms(), 0.6 * near.rms());
    s.entity().setPosition({0, 0, 600});  // past the far distance nothing is heard
    EXPECT_LT(listen().rms(), 1e-6);
}

TEST_F(Mix, TheListenerRulesHold) {
    openSound();
    AudioSource& world = source({0, 0, 2});
    AudioSource& flat = source({0, 0, 2}, 0);
    world.play();
    ASSERT_GT(listen().rms(), 0.01);
    engine.listenerVolume = 0;  // paused, or a dialogue on screen
    EXPECT_LT(listen().rms(), 1e-6);
    engine.listenerVolume = 1;
    listener->setEnabled(false);  // the game silences the world
    EXPECT_LT(listen().rms(), 1e-6);
    flat.play();  // what is not placed is still heard
    EXPECT_GT(listen().rms(), 0.01);
    listener->setEnabled(true);
}

TEST_F(Mix, ASourceBehindAWallLosesMoreOfItsHighsThanOfItsLows) {
    openSound();
    AudioSource& s = source({0, 0, 10});
    s.play();
    for (int i = 0; i < 8; ++i) frame();
    listen();
    const double clearHighs = highs(), clearLows = lows();
    Entity& wall = engine.createEntity("Wall");
    wall.setPosition({0, 0, 5});
    wall.add<BoxCollider>().size = glm::vec3(10, 10, 0.5f);
    engine.spawn(wall);
    int rays = 0;
    for (int i = 0; i < 20; ++i) {  // a ray within a few frames, then the muffle eases in
        frame();
        rays += sound->stats().occlusionRays;
    }
    listen();
    const double walledHighs = highs(), walledLows = lows();
    EXPECT_GT(rays, 0);
    EXPECT_LT(walledHighs, 0.3 * clearHighs);
    EXPECT_GT(walledLows, 0.4 * clearLows) << "muffled, not gone";
    EXPECT_LT(walledHighs / clearHighs, 0.5 * walledLows / clearLows) << "the highs go first";
}

TEST_F(Mix, TheLoudestShippedMomentStaysUnderFullScale) {
    // A grenade going off beside the player while three rifles fire beside it, music playing.
    openSound(CINDER_SOURCE_DIR "/content");
    EXPECT_TRUE(sound->stats().limiter);
    AudioSource& music = source({0, 0, 0}, 0, "gameplayMusic");
    music.bus = AudioBus::Music;
    music.play();
    AudioSource& grenade = source({0.8f, 0, 0.8f}, 1, "explosion", false);
    std::vector<AudioSource*> rifles;
    for (glm::vec3 at : {glm::vec3(-1, 0, 1), glm::vec3(1, 0, -1), glm::vec3(0, 0, 0)}) {
        rifles.push_back(&source(at, at == glm::vec3(0.0f) ? 0.0f : 1.0f, "shotRifle", false));
    }
    float peak = 0;
    for (int f = 0; f < 90; ++f) {
        if (f == 2) grenade.play();
        if (f % 6 == 2) {
            for (AudioSource* r : rifles) r->playOneShot(Asset{"clip", "shotRifle"});
        }
        frame();
        for (float x : buf) peak = std::max(peak, std::abs(x));
    }
    RecordProperty("peak", std::to_string(peak));
    EXPECT_GT(peak, 0.3f) << "loud";
    EXPECT_LT(peak, 0.99f) << "and never at full scale";
}

TEST_F(Mix, StartsOfAVariedClipDifferAndTwoInOneFrameAtOnePlacePlayOnceLouder) {
    openSound(CINDER_SOURCE_DIR "/content");
    AudioSource& gun = source({0, 0, 2}, 1, "shotRifle", false);
    auto shot = [&](int count) {
        for (int i = 0; i < count; ++i) gun.playOneShot(Asset{"clip", "shotRifle"});
        const int voices = [&] {
            frame();
            return sound->stats().voices;
        }();
        render(0.25);
        std::vector<float> left;
        for (size_t i = 0; i < buf.size(); i += 2) left.push_back(buf[i]);
        for (int i = 0; i < 30; ++i) frame();  // let it end
        return std::pair{left, voices};
    };
    auto rms = [](const std::vector<float>& v) {
        double s = 0;
        for (float x : v) s += double(x) * x;
        return std::sqrt(s / double(v.size()));
    };
    std::vector<std::vector<float>> takes;
    for (int i = 0; i < 4; ++i) takes.push_back(shot(1).first);
    for (size_t i = 1; i < takes.size(); ++i) {
        double dot = 0, a = 0, b = 0;
        for (size_t k = 0; k < takes[0].size(); ++k) {
            dot += double(takes[0][k]) * takes[i][k];
            a += double(takes[0][k]) * takes[0][k];
            b += double(takes[i][k]) * takes[i][k];
        }
        EXPECT_LT(dot / std::sqrt(a * b), 0.9) << "take " << i << " sounds like the first";
    }
    const auto [single, oneVoice] = shot(1);
    const auto [doubled, mergedVoices] = shot(2);
    EXPECT_EQ(oneVoice, 1);
    EXPECT_EQ(mergedVoices, 1) << "two starts in one frame at one place are one voice";
    EXPECT_GT(rms(doubled) / rms(single), 1.15);
    EXPECT_LT(rms(doubled) / rms(single), 1.9);
}

TEST_F(Mix, ALoopOfAVariedClipDoesNotRepeatOneWaveform) {
    // The footsteps clip is two steps; its variants place the second step a little earlier or later. One
    // waveform looped (at any pitch) repeats the same two gaps between steps for ever.
    openSound(CINDER_SOURCE_DIR "/content");
    AudioSource& steps = source({0, 0, 0}, 0, "footsteps");
    steps.play();
    std::vector<float> left;
    for (int f = 0; f < 60 * 5; ++f) {  // five seconds of walking, a frame at a time
        frame();
        for (size_t i = 0; i < buf.size(); i += 2) left.push_back(std::abs(buf[i]));
    }
    EXPECT_EQ(sound->stats().voices, 1) << "still walking";
    const float peak = *std::max_element(left.begin(), left.end());
    std::vector<size_t> onsets;
    size_t quietSince = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        if (left[i] < 0.05f * peak) continue;
        if (i - quietSince > size_t(kRate / 10)) onsets.push_back(i);  // loud after a tenth of silence
        quietSince = i;
    }
    ASSERT_GE(onsets.size(), 8u);
    int changed = 0;  // a step's gap unlike the gap one pass of the loop before
    for (size_t k = 3; k < onsets.size(); ++k) {
        const double now = double(onsets[k] - onsets[k - 1]), before = double(onsets[k - 2] - onsets[k - 3]);
        changed += std::abs(now / before - 1.0) > 0.01;
    }
    EXPECT_GT(changed, 0) << "every pass of the loop alike: one waveform looped";
}

TEST_F(Mix, ACueAskedSeveralTimesInOneFramePlaysOnce) {
    openSound();
    for (int i = 0; i < 3; ++i) playCue("hitConfirm");  // three pellets of one shot hit
    sound->update();
    EXPECT_EQ(sound->stats().voices, 1);
    render(0.1);
    double once = 0;
    for (float x : buf) once = std::max(once, double(std::abs(x)));
    EXPECT_GT(once, 0.01);
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(sound->stats().voices, 0) << "and is over";
}

}  // namespace
