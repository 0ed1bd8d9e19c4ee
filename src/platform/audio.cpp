/*
 * Tracks what each source counts as playing by comparing stored end times with the engine's real
 * time. play() and playOneShot() first ask canPlay(), then set an end time, trace the sound and
 * tell the output, if there is one. isPlaying() reads only the source's own state and the clock,
 * never the output. The clip lengths and the output pointer are shared by the whole process.
 */
#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/trace.h"

namespace cf {

CF_REGISTER_COMPONENT(AudioSource);
CF_REGISTER_COMPONENT(AudioListener);

namespace {

// Built on first use, so lengths can be registered even during static initialization.
std::map<std::string, double, std::less<>>& clipLengths() {
    static std::map<std::string, double, std::less<>> lengths;
    return lengths;
}

// Not owned: whoever sets it must reset it to null before destroying the output.
AudioOutput* g_output = nullptr;

double now() {
    const Engine* e = currentEngine();
    return e ? e->time().realTime : 0.0;
}

float clamp01(float v) {
    // std::clamp would let a NaN through, since every comparison with it is false.
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

void setAudioOutput(AudioOutput* output) {
    g_output = output;
}
AudioOutput* audioOutput() {
    return g_output;
}

void setClipLength(std::string_view clip, double seconds) {
    // The negated comparison catches NaN as well as negative values; zero is accepted.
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
    // A detached source has no entity path to log, so it is refused silently.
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
    // Set for looping sources too, so isPlaying() has an end time to use if loop is switched off
    // later.
    endsAt_ = now() + clipLength(clip.name);
    trace(clip, clamp01(volume));
    if (g_output) g_output->play(*this);
}

void AudioSource::stop() {
    playing_ = false;
    paused_ = false;
    oneShotEndsAt_ = 0;
    if (g_output) g_output->stop(*this);
}

void AudioSource::pause() {
    // Only a source that counts as playing can be paused, and a second pause must not move
    // pausedAt_.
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
    // A 3 s clip started at 10 ends at 13. Paused at 11 and resumed at 16, it moves to 18, with 2
    // s still left.
    endsAt_ += pausedFor;
    if (oneShotEndsAt_ > pausedAt_) oneShotEndsAt_ += pausedFor;
}

bool AudioSource::isPlaying() const {
    if (paused_) return false;
    const double t = now();
    // playing_ stays true after a clip runs out; the end time is what decides.
    if (playing_ && (loop || t < endsAt_)) return true;
    return t < oneShotEndsAt_;
}

void AudioSource::playOneShot(Asset oneShot, float volumeScale) {
    if (oneShot.empty() || !canPlay("playOneShot")) return;
    // A short one-shot must not cut a longer one: with an end at 8, a new one ending at 6 leaves
    // 8.
    oneShotEndsAt_ = std::max(oneShotEndsAt_, now() + clipLength(oneShot.name));
    // The trace gets the product, 0.5 and 0.5 giving 0.25, while the output gets the scale alone
    // along with the source.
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
    // This clears a pause as well, so a later unPause() does nothing.
    stop();
}

}  // namespace cf
