#include "platform/desktop/sound.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/camera.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/physics.h"

namespace cf::desktop {

namespace {
constexpr int kVoices = 64;
constexpr float kNearDistance = 2.0f;  // gunfire carries: full loudness up to 2 m
constexpr float kFarDistance = 500.0f;
constexpr float kMaster = 0.7f;           // the listener's gain, before the limiter
constexpr unsigned kRayEvery = 4;         // frames between two occlusion rays of one voice
constexpr float kOcclusionRate = 8.0f;    // of the muffle's full range per second
constexpr float kOccludedGain = 0.6f;     // behind a wall: the whole sound ...
constexpr float kOccludedGainHF = 0.15f;  // ... and its highs, on top
constexpr float kMergeDistance = 0.5f;    // metres: two starts of one clip closer than this are one
constexpr float kMaxStack = 2.0f;         // how much louder merged starts may make a voice
constexpr float kPitchSpread = 0.04f;     // variants: pitch 1 +- this
constexpr float kGainSpread = 0.12f;      // variants: gain 1 - up to this
constexpr float kRayMargin = 0.3f;
constexpr int kQueued = 3;  // variants queued ahead on a varied loop
// The player's own sounds (flat world sources, at the ear) sit under the placed ones, so the fight around
// is heard over one's own gun.
constexpr float kFlatWorldShare = 0.5f;  // metres short of the source: its own surroundings do not count

// The entity a ray must look past at one end: the highest of the entity and its parents that still has a
// collider or body of its own (a character's capsule, the player's rig), else the entity itself.
const Entity* bodyOf(const Entity& e) {
    const Entity* body = &e;
    for (const Entity* p = &e; p; p = p->parent()) {
        if (p->get<Collider>() || p->get<RigidBody>()) body = p;
    }
    return body;
}

bool enabledCamera(const Entity& e) {
    const Camera* c = e.get<Camera>();
    return c && c->enabled();
}

const char* alcErrorText(ALCdevice* device) {
    const ALCenum err = alcGetError(device);
    return err == ALC_NO_ERROR ? "no error" : alcGetString(device, err);
}
}  // namespace

// Distance 10 gives 0.1 for the rolloff times about 0.98 for the fade, so about 0.098. The negated
// test also sends a NaN distance to full volume.
float Sound::attenuation(float distance) {
    if (!(distance > kNearDistance)) return 1.0f;
    if (distance >= kFarDistance) return 0.0f;
    // The usual inverse rolloff, brought to 0 at the far distance so nothing far is heard at all.
    const float inv = kNearDistance / distance;
    const float fade = 1.0f - (distance - kNearDistance) / (kFarDistance - kNearDistance);
    return inv * fade;
}

float Sound::busGain(AudioBus bus) {
    switch (bus) {
        case AudioBus::World:
            return 0.6f;
        case AudioBus::Music:
            return 0.2f;
        case AudioBus::Interface:
            return 0.5f;
    }
    return 1.0f;
}

Sound::Sound(std::filesystem::path contentDir, Options options)
    : dir_(std::move(contentDir)), options_(std::move(options)), rng_(options_.seed) {
    const ALCint hrtf = options_.hrtf == Hrtf::On    ? ALC_TRUE
                        : options_.hrtf == Hrtf::Off ? ALC_FALSE
                                                     : ALC_DONT_CARE_SOFT;
    if (options_.device == Device::Loopback) {
        device_ = alcLoopbackOpenDeviceSOFT(nullptr);
        if (!device_) {
            logf("desktop: no OpenAL loopback device; the game plays silent");
            return;
        }
        const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                                ALC_STEREO_SOFT,
                                ALC_FORMAT_TYPE_SOFT,
                                ALC_FLOAT_SOFT,
                                ALC_FREQUENCY,
                                options_.rate,
                                ALC_HRTF_SOFT,
                                hrtf,
                                ALC_OUTPUT_LIMITER_SOFT,
                                ALC_TRUE,
                                0};
        context_ = alcCreateContext(device_, attrs);
    } else {
        device_ = alcOpenDevice(nullptr);
        if (!device_) {
            logf("desktop: no sound device (OpenAL found none); the game plays silent");
            return;
        }
        const ALCint attrs[] = {ALC_HRTF_SOFT, hrtf, ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
        context_ = alcCreateContext(device_, attrs);
    }
    if (!context_ || !alcMakeContextCurrent(context_)) {
        logf("desktop: the sound device refused a mix ({}); the game plays silent", alcErrorText(device_));
        if (context_) alcDestroyContext(context_);
        alcCloseDevice(device_);
        context_ = nullptr;
        device_ = nullptr;
        return;
    }
    open_ = true;
    ALCint on = 0;
    alcGetIntegerv(device_, ALC_HRTF_SOFT, 1, &on);
    stats_.hrtf = on == ALC_TRUE;
    on = 0;
    alcGetIntegerv(device_, ALC_OUTPUT_LIMITER_SOFT, 1, &on);
    stats_.limiter = on == ALC_TRUE;
    if (options_.device == Device::Card)
        logf("desktop: sound on {} ({})", alcGetString(device_, ALC_DEVICE_SPECIFIER),
             stats_.hrtf ? "HRTF" : "stereo panning");
    // Distances are ours (attenuation()): OpenAL only places by direction.
    alDistanceModel(AL_NONE);
    alDopplerFactor(0.0f);
    alListenerf(AL_GAIN, kMaster);
    efx_ = alcIsExtensionPresent(device_, "ALC_EXT_EFX") == ALC_TRUE;
    if (efx_) {
        alGenFilters(1, &filter_);
        alFilteri(filter_, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        if (alGetError() != AL_NO_ERROR) efx_ = false;
    }
    voices_.resize(kVoices);
    for (Voice& v : voices_) {
        alGenSources(1, &v.source);
        alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(v.source, AL_MAX_GAIN, 4.0f);
    }
    if (alGetError() != AL_NO_ERROR) logf("desktop: OpenAL gave fewer than {} voices", kVoices);
    // Known lengths keep a source's "playing" true exactly as long as its clip is heard.
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(dir_ / "sounds", ec)) {
        if (f.path().extension() == ".wav") names.push_back(f.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) clip(n);
    if (!options_.recordFile.empty() && options_.device == Device::Loopback) {
        record_ = std::fopen(options_.recordFile.c_str(), "wb");
        if (!record_) {
            logf("desktop: the mix cannot be written to {}: {}", options_.recordFile.string(),
                 std::strerror(errno));
        } else {
            writeRecordHeader();
        }
    }
    setAudioOutput(this);
}

Sound::~Sound() {
    if (audioOutput() == this) setAudioOutput(nullptr);
    if (!open_) return;
    finishRecord();
    for (Voice& v : voices_) {
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        alDeleteSources(1, &v.source);
    }
    for (auto& [name, c] : clips_) {
        if (!c.buffers.empty()) alDeleteBuffers(ALsizei(c.buffers.size()), c.buffers.data());
    }
    if (efx_) alDeleteFilters(1, &filter_);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
}

unsigned Sound::loadBuffer(const std::filesystem::path& file, double& seconds) {
    SDL_AudioSpec wav;
    Uint8* data = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV(file.c_str(), &wav, &data, &len)) {
        logf("desktop: clip {} cannot be read: {}", file.string(), SDL_GetError());
        return 0;
    }
    if (wav.channels < 1 || wav.channels > 2) {
        logf("desktop: clip {} has {} channels; only mono and stereo play", file.string(), int(wav.channels));
        SDL_FreeWAV(data);
        return 0;
    }
    // OpenAL takes 8-bit unsigned or 16-bit signed samples: anything else is converted to the latter.
    std::vector<Uint8> converted;
    const Uint8* samples = data;
    size_t bytes = len;
    int bits = SDL_AUDIO_BITSIZE(wav.format);
    if (wav.format != AUDIO_U8 && wav.format != AUDIO_S16SYS) {
        SDL_AudioCVT cvt;
        if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_S16SYS, wav.channels,
                              wav.freq) < 0) {
            logf("desktop: clip {} cannot be converted: {}", file.string(), SDL_GetError());
            SDL_FreeWAV(data);
            return 0;
        }
        converted.resize(size_t(len) * size_t(std::max(1, cvt.len_mult)));
        std::memcpy(converted.data(), data, len);
        cvt.buf = converted.data();
        cvt.len = int(len);
        SDL_ConvertAudio(&cvt);
        converted.resize(size_t(cvt.len_cvt));
        samples = converted.data();
        bytes = converted.size();
        bits = 16;
    }
    const ALenum format = wav.channels == 1 ? (bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                            : (bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, format, samples, ALsizei(bytes), wav.freq);
    SDL_FreeWAV(data);
    if (alGetError() != AL_NO_ERROR) {
        logf("desktop: clip {} was refused by OpenAL", file.string());
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    seconds = double(bytes) / (double(wav.freq) * wav.channels * (bits / 8));
    return buffer;
}

Sound::Clip* Sound::clip(const std::string& name) {
    auto it = clips_.find(name);
    if (it != clips_.end()) return it->second.buffers.empty() ? nullptr : &it->second;
    Clip c;
    const std::filesystem::path folder = dir_ / "sounds";
    std::error_code ec;
    const std::filesystem::path file = folder / (name + ".wav");
    if (std::filesystem::is_regular_file(file, ec)) {
        double seconds = 0;
        if (unsigned b = loadBuffer(file, seconds)) {
            c.buffers.push_back(b);
            setClipLength(name, seconds);
            // Variants NAME_2, NAME_3, ... up to the first missing one.
            for (int k = 2; k < 10; ++k) {
                const std::filesystem::path variant = folder / (name + "_" + std::to_string(k) + ".wav");
                if (!std::filesystem::is_regular_file(variant, ec)) break;
                double s = 0;
                if (unsigned vb = loadBuffer(variant, s)) c.buffers.push_back(vb);
            }
            c.spread = c.buffers.size() > 1;
        }
    } else if (missing_.insert(name).second) {
        logf("desktop: clip {} not found in {}; silent", name, folder.string());
    }
    auto& slot = clips_[name] = std::move(c);
    return slot.buffers.empty() ? nullptr : &slot;
}

unsigned Sound::pickBuffer(const Clip& c) {
    return c.buffers[std::uniform_int_distribution<size_t>(0, c.buffers.size() - 1)(rng_)];
}

float Sound::spreadPitch() {
    return std::uniform_real_distribution<float>(1.0f - kPitchSpread, 1.0f + kPitchSpread)(rng_);
}

// The world is heard at the enabled listener the player looks through (on an enabled camera), else at the
// first enabled one; with none enabled it is silent.
const AudioListener* Sound::currentListener() {
    AudioListener::live(listeners_);
    const AudioListener* listener = nullptr;
    for (const AudioListener* l : listeners_) {
        if (!l->isActiveAndEnabled()) continue;
        if (!listener || (enabledCamera(l->entity()) && !enabledCamera(listener->entity()))) listener = l;
    }
    return listener;
}

Sound::Voice* Sound::start(AudioSource* owner, const std::string& clipName, float volumeScale, bool main,
                           bool loop) {
    Clip* c = clip(clipName);
    if (!c) return nullptr;
    const Engine* e = currentEngine();
    const uint64_t frame = e ? e->time().frameCount : 0;
    const glm::vec3 where = owner ? owner->entity().position() : glm::vec3(0.0f);
    const bool flat = !owner || !(owner->spatialBlend > 0);
    // One clip started again in the same frame at the same place (a volley, pellets, two cues) is one
    // sound, louder, not two copies of one waveform adding up to twice its peak.
    if (!loop) {
        for (Voice& v : voices_) {
            if (!v.used || v.main || v.clip != clipName || v.startFrame != frame) continue;
            const AudioSource* o = v.owner.get();
            const bool vflat = !o || !(o->spatialBlend > 0);
            if (vflat != flat || v.cue != !owner) continue;
            if (!flat && glm::length(v.startPlace - where) > kMergeDistance) continue;
            if (v.cue) return &v;  // a cue plays once per frame
            v.stack = std::min(kMaxStack, std::sqrt(v.stack * v.stack + 1.0f));
            return &v;
        }
    }
    Voice* free = nullptr;
    for (Voice& v : voices_) {
        if (!v.used) {
            free = &v;
            break;
        }
    }
    if (!free) {
        // Every voice is taken: the oldest one-shot makes room.
        for (Voice& v : voices_) {
            if (!v.main && (!free || v.startFrame < free->startFrame)) free = &v;
        }
        if (!free) return nullptr;
        release(*free);
    }
    Voice& v = *free;
    const unsigned source = v.source;
    v = {};
    v.source = source;
    v.owner = Ref<AudioSource>(owner);
    v.clip = clipName;
    v.volumeScale = volumeScale;
    v.main = main;
    v.cue = !owner;
    v.used = true;
    v.startFrame = frame;
    v.startPlace = where;
    v.rayPhase = frameRays_++;
    size_t pick = 0;
    float pitch = 1.0f;
    if (c->spread) {
        pick = std::uniform_int_distribution<size_t>(0, c->buffers.size() - 1)(rng_);
        pitch = spreadPitch();
        v.spreadGain = std::uniform_real_distribution<float>(1.0f - kGainSpread, 1.0f)(rng_);
    }
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    if (loop && c->spread) {
        // A loop of a varied clip (footsteps) is a queue of variants, topped up as they are played, so
        // the steps do not repeat one waveform either.
        v.varied = c;
        for (int k = 0; k < kQueued; ++k) {
            const ALuint b = k == 0 ? c->buffers[pick] : pickBuffer(*c);
            alSourceQueueBuffers(source, 1, &b);
        }
        alSourcei(source, AL_LOOPING, AL_FALSE);
    } else {
        alSourcei(source, AL_BUFFER, ALint(c->buffers[pick]));
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
    alSourcef(source, AL_PITCH, pitch);
    alSourcei(source, AL_DIRECT_FILTER, AL_FILTER_NULL);
    // Placed before it is heard, and behind a wall from its first sample.
    const AudioListener* listener = currentListener();
    place(v, listener, 0.0f, true);
    v.occlusion = v.occludedTarget ? 1.0f : 0.0f;
    place(v, listener, 0.0f, false);
    if (!appPaused_) alSourcePlay(source);
    return &v;
}

void Sound::release(Voice& v) {
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);
    const unsigned source = v.source;
    v = {};
    v.source = source;
}

void Sound::place(Voice& v, const AudioListener* listener, float dt, bool castRay) {
    const AudioSource* s = v.owner.get();
    const Engine* e = currentEngine();
    const float master =
        e ? std::clamp(std::isnan(e->listenerVolume) ? 0.0f : e->listenerVolume, 0.0f, 1.0f) : 1.0f;
    float gain = 0;
    float blend = 0;
    AudioBus bus = AudioBus::Interface;
    if (s) {
        gain = (std::isnan(s->volume) ? 0.0f : std::clamp(s->volume, 0.0f, 1.0f)) * v.volumeScale;
        blend = std::isnan(s->spatialBlend) ? 0.0f : std::clamp(s->spatialBlend, 0.0f, 1.0f);
        bus = s->bus;
    } else {
        gain = v.volumeScale;
    }
    gain *= master * v.spreadGain * v.stack * busGain(bus) * busVolume(bus);
    if (bus == AudioBus::World && !(blend > 0)) gain *= kFlatWorldShare;
    glm::vec3 at(0.0f);
    if (blend > 0) {
        if (!listener) {
            gain = 0;  // no enabled listener: the world is silent
        } else {
            const Entity& le = listener->entity();
            const glm::vec3 from = le.position();
            const glm::vec3 d = s->entity().position() - from;
            const float dist = glm::length(d);
            gain *= 1.0f - blend + blend * attenuation(dist);
            glm::vec3 dir(0, 0, 1);
            if (dist > 1e-3f) {
                dir = glm::vec3(glm::dot(d, le.right()), glm::dot(d, le.up()), glm::dot(d, le.forward())) /
                      dist;
            }
            // A partly placed source leans from straight ahead toward its direction.
            glm::vec3 lean = glm::vec3(0, 0, 1) * (1.0f - blend) + dir * blend;
            lean = glm::length(lean) > 1e-4f ? glm::normalize(lean) : glm::vec3(0, 0, 1);
            at = glm::vec3(lean.x, lean.y, -lean.z);  // OpenAL looks down -z
            if (castRay && gain > 0 && dist > kRayMargin * 2) {
                ++stats_.occlusionRays;
                bool blocked = false;
                if (PhysicsWorld* world = physicsWorld()) {
                    const Entity* ignore[] = {bodyOf(le), bodyOf(s->entity())};
                    blocked = world->observeRay(from, d, dist - kRayMargin, ignore).has_value();
                }
                v.occludedTarget = blocked;
            }
        }
    } else {
        v.occludedTarget = false;
    }
    const float target = v.occludedTarget ? 1.0f : 0.0f;
    const float before = v.occlusion;
    if (v.occlusion < target) v.occlusion = std::min(target, v.occlusion + kOcclusionRate * dt);
    if (v.occlusion > target) v.occlusion = std::max(target, v.occlusion - kOcclusionRate * dt);
    if (efx_) {
        if (v.occlusion != before || v.occlusion > 0 || dt == 0) {
            if (v.occlusion > 0) {
                alFilterf(filter_, AL_LOWPASS_GAIN, 1.0f - (1.0f - kOccludedGain) * v.occlusion);
                alFilterf(filter_, AL_LOWPASS_GAINHF, 1.0f - (1.0f - kOccludedGainHF) * v.occlusion);
                alSourcei(v.source, AL_DIRECT_FILTER, ALint(filter_));
            } else {
                alSourcei(v.source, AL_DIRECT_FILTER, AL_FILTER_NULL);
            }
        }
    } else {
        gain *= 1.0f - (1.0f - kOccludedGain) * v.occlusion;
    }
    alSourcei(v.source, AL_SOURCE_SPATIALIZE_SOFT, blend > 0 ? AL_TRUE : AL_FALSE);
    alSource3f(v.source, AL_POSITION, at.x, at.y, at.z);
    alSourcef(v.source, AL_GAIN, gain);
}

void Sound::play(AudioSource& source) {
    if (!open_) return;
    stop(source);
    start(&source, source.clip.name, 1.0f, true, source.loop);
}

void Sound::playOneShot(AudioSource& source, const Asset& clip, float volumeScale) {
    if (!open_) return;
    start(&source, clip.name, volumeScale, false, false);
}

void Sound::playCue(const std::string& clip) {
    if (!open_) return;
    if (std::find(cues_.begin(), cues_.end(), clip) == cues_.end()) cues_.push_back(clip);
}

void Sound::stop(AudioSource& source) {
    if (!open_) return;
    for (Voice& v : voices_) {
        if (v.used && v.owner.get() == &source) release(v);
    }
}

void Sound::pause(AudioSource& source, bool paused) {
    if (!open_) return;
    for (Voice& v : voices_) {
        if (!v.used || v.owner.get() != &source) continue;
        v.paused = paused;
        if (paused)
            alSourcePause(v.source);
        else if (!appPaused_)
            alSourcePlay(v.source);
    }
}

void Sound::update() {
    if (!open_) return;
    stats_.occlusionRays = 0;
    const Engine* e = currentEngine();
    const float dt = e ? float(e->time().realDelta) : 0.0f;
    const uint64_t frame = e ? e->time().frameCount : 0;
    const AudioListener* listener = currentListener();
    for (const std::string& c : cues_) start(nullptr, c, 1.0f, false, false);
    cues_.clear();
    alDeferUpdatesSOFT();
    int playing = 0, paused = 0;
    for (size_t i = 0; i < voices_.size(); ++i) {
        Voice& v = voices_[i];
        if (!v.used) continue;
        if (!v.cue && !v.owner) {
            release(v);  // its source is gone: what it was playing goes with it
            continue;
        }
        ALint state = AL_STOPPED;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        if (v.varied) {
            ALint done = 0;
            alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &done);
            for (ALint k = 0; k < done; ++k) {
                ALuint old = 0;
                alSourceUnqueueBuffers(v.source, 1, &old);
                const ALuint next = pickBuffer(*v.varied);
                alSourceQueueBuffers(v.source, 1, &next);
            }
            if (done > 0) alSourcef(v.source, AL_PITCH, spreadPitch());
            // A frame long enough to play the whole queue leaves it stopped: it goes on.
            if (state == AL_STOPPED && !v.paused && !appPaused_) alSourcePlay(v.source);
            state = AL_PLAYING;
        }
        if (state == AL_STOPPED && v.startFrame != frame) {
            release(v);
            continue;
        }
        ++playing;
        if (state == AL_PAUSED) ++paused;
        place(v, listener, dt, (frame + v.rayPhase) % kRayEvery == 0);
    }
    alProcessUpdatesSOFT();
    stats_.voices = playing;
    stats_.pausedVoices = paused;
}

void Sound::onRender() {
    if (!open_) return;
    // An ad card holds the level's clock: its sound stands still with it.
    const Engine* held = currentEngine();
    silence(windowAway_, held && held->timeHeld());
    update();
    if (record_) {
        const Engine* e = currentEngine();
        writeRecord(e ? e->time().realDelta : 0.0);
    }
}

void Sound::render(float* out, int frames) {
    if (!open_ || options_.device != Device::Loopback || frames <= 0) return;
    alcRenderSamplesSOFT(device_, out, frames);
}

void Sound::writeRecord(double seconds) {
    recordDebt_ += seconds * options_.rate;
    const auto frames = int(recordDebt_);
    if (frames <= 0) return;
    recordDebt_ -= frames;
    mixBuf_.resize(size_t(frames) * 2);
    render(mixBuf_.data(), frames);
    std::vector<int16_t> pcm(mixBuf_.size());
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = int16_t(std::lround(std::clamp(mixBuf_[i], -1.0f, 1.0f) * 32767.0f));
    }
    std::fwrite(pcm.data(), sizeof(int16_t), pcm.size(), record_);
    const uint64_t before = recordFrames_;
    recordFrames_ += uint64_t(frames);
    if (recordFrames_ / uint64_t(options_.rate) != before / uint64_t(options_.rate)) writeRecordHeader();
}

// The header says how much is in the file; written again about every second, so a run that is killed
// leaves a file that plays to near its end.
void Sound::writeRecordHeader() {
    auto put32 = [](unsigned char* p, uint32_t v) {
        for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
    };
    auto put16 = [](unsigned char* p, uint16_t v) {
        p[0] = static_cast<unsigned char>(v);
        p[1] = static_cast<unsigned char>(v >> 8);
    };
    const auto dataBytes = uint32_t(std::min<uint64_t>(recordFrames_ * 4, 0xFFFFFFFFu - 36));
    unsigned char h[44];
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 2);
    put32(h + 24, uint32_t(options_.rate));
    put32(h + 28, uint32_t(options_.rate) * 4);
    put16(h + 32, 4);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
    std::fseek(record_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, record_);
    std::fseek(record_, 0, SEEK_END);
    std::fflush(record_);
}

void Sound::finishRecord() {
    if (!record_) return;
    writeRecordHeader();
    if (std::fclose(record_) != 0)
        logf("desktop: the mix file {} was not written whole", options_.recordFile.string());
    record_ = nullptr;
}

void Sound::onApplicationPause(bool paused) {
    if (!open_) return;
    silence(paused, clockHeld_);
}

void Sound::silence(bool windowAway, bool clockHeld) {
    windowAway_ = windowAway;
    clockHeld_ = clockHeld;
    const bool paused = windowAway || clockHeld;
    if (paused == appPaused_) return;
    appPaused_ = paused;
    for (Voice& v : voices_) {
        if (!v.used) continue;
        if (paused) {
            alSourcePause(v.source);
        } else if (!v.paused) {
            // What the game itself paused stays paused.
            alSourcePlay(v.source);
        }
    }
}

}  // namespace cf::desktop
