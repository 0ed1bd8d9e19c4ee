#pragma once
// Sound on OpenAL Soft, the one mixer of the desktop: every audio source plays its clips on voices (OpenAL
// sources) of three buses (world, music, interface) under one master with OpenAL's output limiter. World
// sources (spatial blend above 0) are placed around the enabled AudioListener, fainter with distance by
// our own rule (attenuation()), panned (or through HRTF on headphones) by their direction, and muffled
// when a wall stands between them and the listener; flat sources (blend 0) play unplaced. Clips are
// content/sounds/NAME.wav; NAME_2.wav, NAME_3.wav ... are variants picked at random, each start with a
// small pitch and gain spread. A clip that is missing or unreadable logs once and stays silent. Without a
// sound device the game plays on, silent, with one log line.
//
//   Sound sound(contentDir, {.device = Sound::Device::Loopback});   // tests: no sound card
//   sound.update();                                                  // what onRender does
//   sound.render(samples, frames);                                   // the mix, stereo float
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/handle.h"

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace cf::desktop {

class Sound final : public System, public AudioOutput {
  public:
    enum class Device {
        Card,      // the system's sound device
        Loopback,  // mixed only when render() asks (tests, benchmarks, writing the mix to a file)
    };
    enum class Hrtf { Auto, On, Off };  // Auto: OpenAL's own choice (on when it detects headphones)
    struct Options {
        Device device = Device::Card;
        Hrtf hrtf = Hrtf::Auto;
        int rate = 44100;
        // With Loopback: each frame's real time of mix appended to this file (16-bit stereo WAV).
        std::filesystem::path recordFile;
        uint32_t seed = 1;  // variants and spreads
    };
    struct Stats {
        int voices = 0;         // playing now
        int pausedVoices = 0;   // of those, paused (by the game, or all while silenced)
        int occlusionRays = 0;  // cast by the last update
        bool hrtf = false;      // the device mixes through HRTF
        bool limiter = false;   // the device's output limiter is on
    };

    Sound(std::filesystem::path contentDir, Options options);
    explicit Sound(std::filesystem::path contentDir) : Sound(std::move(contentDir), Options{}) {}
    ~Sound() override;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    bool open() const { return open_; }
    const Stats& stats() const { return stats_; }

    void play(AudioSource& source) override;
    void playOneShot(AudioSource& source, const Asset& clip, float volumeScale) override;
    void stop(AudioSource& source) override;
    void pause(AudioSource& source, bool paused) override;
    void playCue(const std::string& clip) override;

    // The audio update: voices follow their sources, the listener and the volumes; occlusion rays.
    void update();
    void onRender() override;  // update(), then with a record file the frame's mix is written
    void onApplicationPause(bool paused) override;

    // Loopback only: mixes `frames` stereo frames into `out` (interleaved left, right; full scale 1).
    void render(float* out, int frames);

    // How loud a source at `distance` from the listener is heard (1 within the near distance).
    static float attenuation(float distance);
    // The mix's fixed gains: each bus's share of the master (headroom, so a full fight stays under full
    // scale before the limiter has to act).
    static float busGain(AudioBus bus);

  private:
    struct Clip {
        std::vector<unsigned> buffers;  // the clip and its variants
        bool spread = false;            // has variants: each start gets a pitch and gain spread
    };
    struct Voice {
        unsigned source = 0;  // OpenAL source name
        Ref<AudioSource> owner;
        std::string clip;  // the clip's name (not the variant's)
        float volumeScale = 1;
        float spreadGain = 1;
        float stack = 1;               // the same clip started again in the same frame at the same place
        const Clip* varied = nullptr;  // a looping clip with variants: played as a queue of them
        bool main = false;             // the source's own clip (not a one-shot)
        bool used = false;
        bool cue = false;  // an interface cue: no owner
        bool paused = false;
        uint64_t startFrame = 0;
        glm::vec3 startPlace{0.0f};
        float occlusion = 0;  // 0 clear, 1 behind a wall; eased toward occludedTarget
        bool occludedTarget = false;
        unsigned rayPhase = 0;
    };
    Clip* clip(const std::string& name);
    unsigned loadBuffer(const std::filesystem::path& file, double& seconds);
    Voice* start(AudioSource* owner, const std::string& clipName, float volumeScale, bool main, bool loop);
    const AudioListener* currentListener();
    unsigned pickBuffer(const Clip& c);
    float spreadPitch();
    void place(Voice& v, const AudioListener* listener, float dt, bool castRay);
    void release(Voice& v);
    void writeRecord(double seconds);
    void writeRecordHeader();
    void finishRecord();

    std::filesystem::path dir_;
    Options options_;
    bool open_ = false;
    ALCdevice_struct* device_ = nullptr;
    ALCcontext_struct* context_ = nullptr;
    bool efx_ = false;
    unsigned filter_ = 0;
    std::map<std::string, Clip> clips_;
    std::set<std::string> missing_;
    std::vector<Voice> voices_;
    std::vector<std::string> cues_;  // asked for this frame
    std::vector<AudioListener*> listeners_;
    std::mt19937 rng_;
    Stats stats_;
    // Silenced: every voice paused, while the window is away or an ad card holds the level's clock.
    void silence(bool windowAway, bool clockHeld);
    bool appPaused_ = false;  // silenced, for either reason
    bool windowAway_ = false;
    bool clockHeld_ = false;
    unsigned frameRays_ = 0;
    // Recording
    std::FILE* record_ = nullptr;
    uint64_t recordFrames_ = 0;
    double recordDebt_ = 0;  // samples owed to the file, fraction of one
    std::vector<float> mixBuf_;
};

}  // namespace cf::desktop
