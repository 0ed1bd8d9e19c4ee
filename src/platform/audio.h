#pragma once
// Audio: sources that play named clips, and the listener. The global listener volume is
// Engine::listenerVolume.
//
//   source->clip = musicClip;
//   source->play();                         // restarts the source with its clip
//   if (source->isPlaying()) ...
//
// Headless runs play nothing: a play or one-shot is traced as kind "sound", name = the clip's name, with
// {"channel": the source's entity path, "volume": the source's volume}. A source then counts as playing
// while it loops, or until its clip's length of real time has passed (audio ignores the time scale). A
// clip's length is known when it was registered (setClipLength); otherwise it is kDefaultClipLength.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/describe.h"
#include "platform/handle.h"
#include "platform/value.h"

namespace cf {

// The three buses of the desktop's mix. A source plays on the world bus unless its owner says otherwise
// (the sound manager puts its music and ambience on the music bus, its interface sounds on the interface
// bus); the bus is routing only, not scene data, and headless runs ignore it.
enum class AudioBus : uint8_t { World, Music, Interface };
inline constexpr size_t kAudioBusCount = 3;

class AudioSource : public Behaviour {
  public:
    CF_COMPONENT(AudioSource);
    static constexpr double kDefaultClipLength = 1.0;  // seconds of real time

    Asset clip{"clip", ""};
    float volume = 1;  // [0, 1]; values outside are clamped where they are used
    bool loop = false;
    float spatialBlend = 0;   // 0: flat, 1: fully positional
    bool playOnAwake = true;  // plays its clip each time it becomes enabled
    AudioBus bus = AudioBus::World;
    // What the sound says for a player who cannot hear it ("（爆炸声）"), shown while it plays
    // (platform/captions.h); empty for none.
    std::string caption;

    // Plays `clip` from the start, cutting off what this source was playing. A source that is disabled or
    // on an inactive entity does not play (a log line says so); without a clip there is nothing to play and
    // the source falls silent.
    void play();
    void stop();  // also ends one-shots
    void pause();
    void unPause();
    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    // Plays a clip once over what is playing, without changing `clip`.
    void playOneShot(Asset oneShot) { playOneShot(std::move(oneShot), 1.0f); }
    void playOneShot(Asset oneShot, float volumeScale);
    // What the listener hears: the clamped volume times the global listener volume.
    float effectiveVolume() const;

    void onEnable() override;
    void onDisable() override;

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d.asset("clip", clip, "clip");
        d("volume", volume);
        d("loop", loop);
        d("spatialBlend", spatialBlend);
        d("playOnAwake", playOnAwake);
        d("caption", caption);
        d.op("play", &AudioSource::play);
        d.op("stop", &AudioSource::stop);
        d.op("pause", &AudioSource::pause);
        d.op("unPause", &AudioSource::unPause);
        d.op("isPlaying", &AudioSource::isPlayingOp);
        d.op("playOneShot", static_cast<void (AudioSource::*)(Asset)>(&AudioSource::playOneShot));
    }

  private:
    bool isPlayingOp() { return isPlaying(); }  // operations are described through non-const members
    bool canPlay(const char* what) const;
    void trace(const Asset& sound, float vol) const;

    bool playing_ = false;  // the main clip was started and not stopped
    bool paused_ = false;
    double endsAt_ = 0;         // real time the main clip ends (unless it loops)
    double oneShotEndsAt_ = 0;  // real time the last one-shot ends
    double pausedAt_ = 0;
};

// The ears of the scene, usually on the camera. Disabling it is how the game silences the world (its
// enabled flag is the Behaviour's); headless runs keep only the flag.
class AudioListener : public Behaviour {
  public:
    CF_COMPONENT(AudioListener);
    void awake() override;
    void onDestroy() override;
    // Every listener not yet destroyed, enabled or not, in the order they woke (the desktop places the
    // world at one and silences it when one is disabled, without walking the tree every frame).
    static void live(std::vector<AudioListener*>& out);
};

// Where sources are heard: the desktop's sound device (platform/desktop). Headless runs have none, and a
// source behaves the same with or without one: what it traces and how long it counts as playing.
class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    virtual void play(AudioSource& source) = 0;  // its clip from the start, looping if it loops
    virtual void playOneShot(AudioSource& source, const Asset& clip, float volumeScale) = 0;
    virtual void stop(AudioSource& source) = 0;
    virtual void pause(AudioSource& source, bool paused) = 0;
    virtual void playCue(const std::string& /*clip*/) {}
};
void setAudioOutput(AudioOutput* output);  // null: none
AudioOutput* audioOutput();

// The settings' volume of a bus, [0, 1] (1 until set): the sound manager puts the effects volume on the
// world bus, whose sources (the combat's) do not pass through it. Its own channels carry their volumes.
void setBusVolume(AudioBus bus, float volume);
float busVolume(AudioBus bus);

// Interface cues: what the interface says by sound alone (the player's shot hit, or killed). They belong
// to no source of the scene: the desktop plays them once per frame each on the interface bus, and headless
// runs keep no record of them, as of the hit marker they go with.
void playCue(std::string_view clip);

// Clip lengths by name, seconds of real time. One table for the process: clips are content.
void setClipLength(std::string_view clip, double seconds);
double clipLength(std::string_view clip);  // kDefaultClipLength when unknown
void clearClipLengths();

}  // namespace cf
