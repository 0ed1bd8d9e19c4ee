#pragma once
// Sound on SDL2_mixer: every audio source plays its clips on mixer channels, at its volume times the
// listener volume, and, for sources in the world (spatial blend above 0), fainter with distance from the
// enabled AudioListener and panned left or right of it. Clips are content/sounds/NAME.ogg or NAME.wav; a
// clip that is missing or unreadable logs once and stays silent. Without a sound device the game plays
// on, silent, with one log line.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/handle.h"

struct Mix_Chunk;

namespace cf::desktop {

class Sound final : public System, public AudioOutput {
  public:
    explicit Sound(std::filesystem::path contentDir);
    ~Sound() override;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    bool open() const { return open_; }

    void play(AudioSource& source) override;
    void playOneShot(AudioSource& source, const Asset& clip, float volumeScale) override;
    void stop(AudioSource& source) override;
    void pause(AudioSource& source, bool paused) override;

    // A clip of the renderer's HUD (the hit and kill markers' ticks), at the listener's volume, unplaced.
    void playInterfaceClip(const std::string& name);

    void onRender() override;  // volumes and pans follow the listener, the sources and the listener volume
    void onApplicationPause(bool paused) override;

    // How loud a source at `distance` from the listener is heard (1 within the near distance).
    static float attenuation(float distance);

  private:
    struct Channel {
        Ref<AudioSource> source;
        float volumeScale = 1;
        bool main = false;  // the source's own clip (not a one-shot)
        bool used = false;
    };
    Mix_Chunk* chunk(const std::string& name);
    void place(int channel, const Channel& c);

    std::filesystem::path dir_;
    bool open_ = false;
    std::map<std::string, Mix_Chunk*> chunks_;
    std::set<std::string> missing_;
    std::vector<Channel> channels_;
};

}  // namespace cf::desktop
