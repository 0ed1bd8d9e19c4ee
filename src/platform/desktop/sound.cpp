#include "platform/desktop/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "platform/entity.h"
#include "platform/log.h"

namespace cf::desktop {

namespace {
constexpr int kChannels = 48;
constexpr float kNearDistance = 1.0f;
constexpr float kFarDistance = 500.0f;

AudioListener* findListener(const Engine& engine) {
    for (Entity* root : engine.roots()) {
        if (!root->activeSelf()) continue;
        if (auto* l = root->getInChildren<AudioListener>(); l && l->isActiveAndEnabled()) return l;
    }
    return nullptr;
}
}  // namespace

float Sound::attenuation(float distance) {
    if (!(distance > kNearDistance)) return 1.0f;
    if (distance >= kFarDistance) return 0.0f;
    // The usual inverse rolloff, brought to 0 at the far distance so nothing far is heard at all.
    const float inv = kNearDistance / distance;
    const float fade = 1.0f - (distance - kNearDistance) / (kFarDistance - kNearDistance);
    return inv * fade;
}

Sound::Sound(std::filesystem::path contentDir) : dir_(std::move(contentDir)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logf("desktop: no sound ({}); the game plays silent", SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        logf("desktop: no sound device ({}); the game plays silent", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    open_ = true;
    Mix_AllocateChannels(kChannels);
    channels_.resize(kChannels);
    // Known lengths keep a source's "playing" true exactly as long as its clip is heard.
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(dir_ / "sounds", ec)) {
        const auto ext = f.path().extension();
        if (ext == ".ogg" || ext == ".wav") chunk(f.path().stem().string());
    }
    setAudioOutput(this);
}

Sound::~Sound() {
    if (audioOutput() == this) setAudioOutput(nullptr);
    if (!open_) return;
    Mix_HaltChannel(-1);
    for (auto& [name, c] : chunks_) {
        if (c) Mix_FreeChunk(c);
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* Sound::chunk(const std::string& name) {
    auto it = chunks_.find(name);
    if (it != chunks_.end()) return it->second;
    Mix_Chunk* c = nullptr;
    for (const char* ext : {".ogg", ".wav"}) {
        const std::filesystem::path f = dir_ / "sounds" / (name + ext);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(f, ec)) continue;
        c = Mix_LoadWAV(f.c_str());
        if (!c) logf("desktop: clip {} cannot be read from {}: {}", name, f.string(), Mix_GetError());
        break;
    }
    if (!c && missing_.insert(name).second)
        logf("desktop: clip {} not found in {}; silent", name, (dir_ / "sounds").string());
    if (c) {
        int freq = 44100, channels = 2;
        Uint16 format = AUDIO_S16;
        Mix_QuerySpec(&freq, &format, &channels);
        const double bytesPerSecond = double(freq) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
        setClipLength(name, double(c->alen) / bytesPerSecond);
    }
    chunks_[name] = c;
    return c;
}

void Sound::place(int channel, const Channel& c) {
    const AudioSource* s = c.source.get();
    if (!s) return;
    float gain = s->effectiveVolume() * c.volumeScale;
    float pan = 0;  // -1 left, +1 right
    const float blend = std::clamp(s->spatialBlend, 0.0f, 1.0f);
    if (blend > 0) {
        if (const Engine* e = currentEngine()) {
            if (AudioListener* l = findListener(*e)) {
                const glm::vec3 d = s->entity().position() - l->entity().position();
                const float dist = glm::length(d);
                gain *= 1.0f - blend + blend * attenuation(dist);
                if (dist > 1e-3f) pan = blend * glm::dot(d / dist, l->entity().right());
            }
        }
    }
    Mix_Volume(channel, std::clamp(int(std::lround(gain * MIX_MAX_VOLUME)), 0, MIX_MAX_VOLUME));
    const auto left = Uint8(std::clamp(int(std::lround(255 * std::min(1.0f, 1.0f - pan))), 0, 255));
    const auto right = Uint8(std::clamp(int(std::lround(255 * std::min(1.0f, 1.0f + pan))), 0, 255));
    Mix_SetPanning(channel, left, right);
}

void Sound::play(AudioSource& source) {
    if (!open_) return;
    stop(source);
    Mix_Chunk* c = chunk(source.clip.name);
    if (!c) return;
    const int ch = Mix_PlayChannel(-1, c, source.loop ? -1 : 0);
    if (ch < 0 || ch >= int(channels_.size())) return;
    channels_[size_t(ch)] = {Ref<AudioSource>(&source), 1, true, true};
    place(ch, channels_[size_t(ch)]);
}

void Sound::playOneShot(AudioSource& source, const Asset& clip, float volumeScale) {
    if (!open_) return;
    Mix_Chunk* c = chunk(clip.name);
    if (!c) return;
    const int ch = Mix_PlayChannel(-1, c, 0);
    if (ch < 0 || ch >= int(channels_.size())) return;
    channels_[size_t(ch)] = {Ref<AudioSource>(&source), volumeScale, false, true};
    place(ch, channels_[size_t(ch)]);
}

void Sound::playInterfaceClip(const std::string& name) {
    if (!open_) return;
    Mix_Chunk* c = chunk(name);
    if (!c) return;
    const int ch = Mix_PlayChannel(-1, c, 0);
    if (ch < 0 || ch >= int(channels_.size())) return;
    channels_[size_t(ch)] = {};
    const Engine* e = currentEngine();
    const float gain = 0.6f * (e ? std::clamp(e->listenerVolume, 0.0f, 1.0f) : 1.0f);
    Mix_Volume(ch, std::clamp(int(std::lround(gain * MIX_MAX_VOLUME)), 0, MIX_MAX_VOLUME));
    Mix_SetPanning(ch, 255, 255);
}

void Sound::stop(AudioSource& source) {
    if (!open_) return;
    for (size_t i = 0; i < channels_.size(); ++i) {
        if (channels_[i].source.get() == &source) {
            Mix_HaltChannel(int(i));
            channels_[i] = {};
        }
    }
}

void Sound::pause(AudioSource& source, bool paused) {
    if (!open_) return;
    for (size_t i = 0; i < channels_.size(); ++i) {
        if (channels_[i].source.get() != &source) continue;
        if (paused)
            Mix_Pause(int(i));
        else
            Mix_Resume(int(i));
    }
}

void Sound::onRender() {
    if (!open_) return;
    for (size_t i = 0; i < channels_.size(); ++i) {
        Channel& c = channels_[i];
        if (!c.used) continue;
        if (!c.source) {
            // Its source is gone: what it was playing goes with it.
            Mix_HaltChannel(int(i));
            c = {};
            continue;
        }
        if (!Mix_Playing(int(i))) {
            c = {};
            continue;
        }
        place(int(i), c);
    }
}

void Sound::onApplicationPause(bool paused) {
    if (!open_) return;
    if (paused) {
        Mix_Pause(-1);
        return;
    }
    // What the game itself paused stays paused.
    for (size_t i = 0; i < channels_.size(); ++i) {
        const AudioSource* s = channels_[i].source.get();
        if (!s || !s->isPaused()) Mix_Resume(int(i));
    }
}

}  // namespace cf::desktop
