/*
 * Keeps a source's playing state apart from the device that sounds it. Playing a clip passes
 * canPlay, fixes an end time from the clip length table, emits a trace and only then reaches the
 * output, if one is set. isPlaying later compares that end time with the engine's real time, so it
 * never asks the output. The output pointer, bus volumes, listener list and clip lengths are
 * shared by the whole process; a length registered after a play does not move the end already
 * fixed.
 */
#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/captions.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/trace.h"

namespace cf {

CF_REGISTER_COMPONENT(AudioSource);
CF_REGISTER_COMPONENT(AudioListener);

namespace {

std::map<std::string, double, std::less<>>& clipLengths() {
    static std::map<std::string, double, std::less<>> lengths;
    return lengths;
}

AudioOutput* g_output = nullptr;
float g_busVolumes[kAudioBusCount] = {1, 1, 1};

// Handles, not pointers: an engine torn down without lifecycle calls leaves them dead, not dangling.
std::vector<Ref<AudioListener>>& listeners() {
    static std::vector<Ref<AudioListener>> all;
    return all;
}

// Without an engine the clock stands at 0, so a started clip of nonzero length counts as playing
// until it is stopped.
double now() {
    const Engine* e = currentEngine();
    return e ? e->time().realTime : 0.0;
}

float clamp01(float v) {
    // std::clamp would let NaN through, because its comparisons with NaN are false; here NaN
    // becomes silence.
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

void setAudioOutput(AudioOutput* output) {
    g_output = output;
}
AudioOutput* audioOutput() {
    return g_output;
}

void setBusVolume(AudioBus bus, float volume) {
    if (size_t(bus) < kAudioBusCount) g_busVolumes[size_t(bus)] = clamp01(volume);
}

float busVolume(AudioBus bus) {
    return size_t(bus) < kAudioBusCount ? g_busVolumes[size_t(bus)] : 1.0f;
}

void playCue(std::string_view clip) {
    if (g_output && !clip.empty()) g_output->playCue(std::string(clip));
}

void AudioListener::awake() {
    listeners().emplace_back(this);
}

void AudioListener::onDestroy() {
    auto& all = listeners();
    // Dead handles go too, since nothing else may have removed them.
    std::erase_if(all, [this](const Ref<AudioListener>& l) { return !l || l.get() == this; });
}

void AudioListener::live(std::vector<AudioListener*>& out) {
    out.clear();
    auto& all = listeners();
    // Pruning first keeps null pointers out of the result.
    std::erase_if(all, [](const Ref<AudioListener>& l) { return !l; });
    for (const auto& l : all) out.push_back(l.get());
}

void setClipLength(std::string_view clip, double seconds) {
    // The negated comparison also catches NaN. Zero is accepted: such a clip, unless looping, has
    // ended as soon as it starts.
    if (!(seconds >= 0) || !std::isfinite(seconds)) {
        logf("error: clip {}: length {} s is not a length of time; ignored", clip, seconds);
        return;
    }
    clipLengths().insert_or_assign(std::string(clip), seconds);
}

double clipLength(std::string_view clip) {
    auto& lengths = clipLengths();
    auto it = lengths.find(clip);
    return it == lengths.end() ? AudioSource::kDefaultClipLength : it->second;
}

void clearClipLengths() {
    clipLengths().clear();
}

bool AudioSource::canPlay(const char* what) const {
    if (!attached()) return false;
    if (enabled() && entity().activeInHierarchy()) return true;
    logf("{}#AudioSource.{}: the source is {}; nothing played", entity().path(true), what,
         enabled() ? "on an inactive entity" : "disabled");
    return false;
}

void AudioSource::trace(const Asset& sound, float vol) const {
    traceEmit("sound", sound.name, {{"channel", entity().path(true)}, {"volume", vol}});
}

void AudioSource::play() {
    if (!canPlay("play")) return;
    paused_ = false;
    if (clip.empty()) {
        playing_ = false;
        if (g_output) g_output->stop(*this);
        return;
    }
    playing_ = true;
    endsAt_ = now() + clipLength(clip.name);
    trace(clip, clamp01(volume));
    if (!caption.empty()) showCaption(caption, clipLength(clip.name));
    if (g_output) g_output->play(*this);
}

void AudioSource::stop() {
    playing_ = false;
    paused_ = false;
    // No clock reading is below 0 in isPlaying's test, so one-shots stop counting at once.
    oneShotEndsAt_ = 0;
    if (g_output) g_output->stop(*this);
}

void AudioSource::pause() {
    if (paused_ || !isPlaying()) return;
    paused_ = true;
    pausedAt_ = now();
    if (g_output) g_output->pause(*this, true);
}

void AudioSource::unPause() {
    if (!paused_) return;
    paused_ = false;
    if (g_output) g_output->pause(*this, false);
    // The clock stood still while paused: what was left of each sound is left still.
    const double pausedFor = now() - pausedAt_;
    endsAt_ += pausedFor;
    // Paused at 5 with a one-shot ending at 5.4 and resumed at 8, it ends at 8.4. endsAt_ needs no
    // test: a clip already over at the pause is still over after the same shift.
    if (oneShotEndsAt_ > pausedAt_) oneShotEndsAt_ += pausedFor;
}

bool AudioSource::isPlaying() const {
    if (paused_) return false;
    const double t = now();
    // playing_ stays true after a clip runs out, so the end time decides unless the source loops.
    if (playing_ && (loop || t < endsAt_)) return true;
    return t < oneShotEndsAt_;
}

void AudioSource::playOneShot(Asset oneShot, float volumeScale) {
    if (oneShot.empty() || !canPlay("playOneShot")) return;
    // A short one-shot must not cut a longer one's time: with 12 stored, one second started at
    // 10.5 leaves 12.
    oneShotEndsAt_ = std::max(oneShotEndsAt_, now() + clipLength(oneShot.name));
    trace(oneShot, clamp01(volume) * clamp01(volumeScale));
    if (g_output) g_output->playOneShot(*this, oneShot, clamp01(volumeScale));
}

float AudioSource::effectiveVolume() const {
    const Engine* e = currentEngine();
    return clamp01(volume) * (e ? clamp01(e->listenerVolume) : 1.0f);
}

void AudioSource::onEnable() {
    if (playOnAwake && !clip.empty()) play();
}

// A disabled source falls silent; enabling it again plays from the start if it plays on load.
void AudioSource::onDisable() {
    stop();
}

}  // namespace cf
