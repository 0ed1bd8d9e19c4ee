#include "audio/SoundManager_Script.h"

#include <cmath>
#include <vector>

#include "core/MyGameConstants.h"
#include "core/PersistentInstance.h"
#include "platform/audio.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(SoundManager_Script);

namespace {

// Child indices of the channels.
constexpr size_t kMusic = 0;
constexpr size_t kInterface = 2;
constexpr size_t kOutcome = 3;
constexpr size_t kWind = 4;
constexpr size_t kThunder = 5;
constexpr size_t kEffects = 6;
constexpr size_t kChannelCount = 7;
constexpr float kAmbienceShare = 0.5f;  // the rain ambience plays at half the music volume

// Saved volumes come back from disk: a value that is not a number falls back to full volume rather than
// leaving every channel silent, and anything else is kept to what a slider can hold.
float sanitizedVolume(float v) {
    if (std::isnan(v)) return 1.0f;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

}  // namespace

void SoundManager_Script::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("volumeSilder", volumeSilder);
    d("musicSilder", musicSilder);
    d.asset("mmSound", mmSound, "clip");
    d.asset("gpSound", gpSound, "clip");
    d.asset("buttonClick", buttonClick, "clip");
    d.asset("coinsSound", coinsSound, "clip");
    d.asset("bonusSound", bonusSound, "clip");
    d.asset("levelFail", levelFail, "clip");
    d.asset("levelComplete", levelComplete, "clip");
    d.asset("WindEffect", WindEffect, "clip");
    d.asset("ThunderStorm", ThunderStorm, "clip");
    d.op("playMusic_Sound", &SoundManager_Script::playMusic_Sound);
    d.op("gp_Sound_Stop", &SoundManager_Script::gp_Sound_Stop);
    d.op("gp_Sound_Resume", &SoundManager_Script::gp_Sound_Resume);
    d.op("buttonClickSound", &SoundManager_Script::buttonClickSound);
    d.op("CoinsSound", &SoundManager_Script::CoinsSound);
    d.op("BonusGivenSound", &SoundManager_Script::BonusGivenSound);
    d.op("levelFail_Or_CompleteSound", &SoundManager_Script::levelFail_Or_CompleteSound);
    d.op("Stop_levelFail_Or_CompleteSound", &SoundManager_Script::Stop_levelFail_Or_CompleteSound);
    d.op("RainEffectSounds", &SoundManager_Script::RainEffectSounds);
    d.op("StopRainEffectSounds", &SoundManager_Script::StopRainEffectSounds);
    d.op("PlayFX_Passed", &SoundManager_Script::PlayFX_Passed);
    d.op("set_AudioListinerVolume", &SoundManager_Script::set_AudioListinerVolume);
    d.op("set_AudioListinerMusic", &SoundManager_Script::set_AudioListinerMusic);
    d.op("changeVolume", &SoundManager_Script::changeVolume);
    d.op("changeMusic_Vol", &SoundManager_Script::changeMusic_Vol);
}

// ---- channels -------------------------------------------------------------------------------------------

cf::AudioSource* SoundManager_Script::channel(size_t index) {
    cf::Entity* child = entity().child(index);
    cf::AudioSource* source = child ? child->get<cf::AudioSource>() : nullptr;
    // A scene without a channel plays nothing on it; saying so once is enough for the designer.
    if (!source && index < kChannelCount && !(missingChannelsLogged_ & (1u << index))) {
        missingChannelsLogged_ |= 1u << index;
        cf::logf("{}#SoundManager_Script: no AudioSource on child {}; what plays there is skipped",
                 entity().path(true), index);
    }
    return source;
}

void SoundManager_Script::playOn(size_t index, const cf::Asset& clip) {
    if (cf::AudioSource* source = channel(index)) {
        source->clip = clip;
        source->play();  // restarts the channel: what it was playing is cut off
    }
}

void SoundManager_Script::stopOn(size_t index) {
    if (cf::AudioSource* source = channel(index)) source->stop();
}

void SoundManager_Script::volumeOn(size_t index, float v) {
    if (cf::AudioSource* source = channel(index)) source->volume = v;
}

void SoundManager_Script::applyEffectsVolume(float v) {
    // The combat's sounds do not pass through the sound manager: the effects volume reaches them on the
    // world bus.
    cf::setBusVolume(cf::AudioBus::World, v);
    volumeOn(kInterface, v);
    volumeOn(kOutcome, v);
    volumeOn(kEffects, v);
}

void SoundManager_Script::applyMusicVolume(float v) {
    volumeOn(kMusic, v);
    volumeOn(kWind, v * kAmbienceShare);
    volumeOn(kThunder, v * kAmbienceShare);
}

// ---- creation -------------------------------------------------------------------------------------------

void SoundManager_Script::awake() {
    if (SoundManager_Script* older = instance.get(); older && older != this) {
        // The older one's entity goes only at the end of the frame; its music must not play on over ours
        // until then.
        std::vector<cf::AudioSource*> sources;
        older->entity().getAllInChildren<cf::AudioSource>(sources, true);
        for (cf::AudioSource* s : sources) s->stop();
    }
    takeOverAsInstance(instance, *this);
    // The desktop's mix: music and ambience on the music bus, the rest of the channels on the interface's.
    for (size_t i = 0; i < entity().childCount() && i < kChannelCount; ++i) {
        if (auto* source = entity().child(i)->get<cf::AudioSource>()) {
            source->bus =
                i == kMusic || i == kWind || i == kThunder ? cf::AudioBus::Music : cf::AudioBus::Interface;
        }
    }
}

// ---- music, interface, outcome, ambience, effects -------------------------------------------------------

void SoundManager_Script::playMusic_Sound(cf::Asset clip) {
    playOn(kMusic, clip);
}

void SoundManager_Script::gp_Sound_Stop() {
    stopOn(kMusic);
}

void SoundManager_Script::gp_Sound_Resume() {
    if (cf::AudioSource* source = channel(kMusic)) source->play();
}

void SoundManager_Script::buttonClickSound() {
    playOn(kInterface, buttonClick);
}

void SoundManager_Script::buttonClickIfPresent() {
    if (SoundManager_Script* sm = instance.get()) sm->buttonClickSound();
}

void SoundManager_Script::CoinsSound() {
    playOn(kInterface, coinsSound);
}

void SoundManager_Script::BonusGivenSound() {
    playOn(kInterface, bonusSound);
}

void SoundManager_Script::levelFail_Or_CompleteSound(cf::Asset clip) {
    playOn(kOutcome, clip);
}

void SoundManager_Script::Stop_levelFail_Or_CompleteSound() {
    stopOn(kOutcome);
}

void SoundManager_Script::RainEffectSounds() {
    playOn(kWind, WindEffect);
    playOn(kThunder, ThunderStorm);
}

void SoundManager_Script::StopRainEffectSounds() {
    stopOn(kWind);
    stopOn(kThunder);
}

void SoundManager_Script::PlayFX_Passed(cf::Asset clip) {
    playOn(kEffects, clip);
}

// ---- volumes --------------------------------------------------------------------------------------------

void SoundManager_Script::set_AudioListinerVolume(float v) {
    v = sanitizedVolume(v);
    applyEffectsVolume(v);
    // The slider only mirrors what was applied: its event would save the value straight back.
    if (cf::Slider* slider = volumeSilder.get()) slider->setValueWithoutNotify(v);
}

void SoundManager_Script::set_AudioListinerMusic(float v) {
    v = sanitizedVolume(v);
    applyMusicVolume(v);
    if (cf::Slider* slider = musicSilder.get()) slider->setValueWithoutNotify(v);
}

void SoundManager_Script::changeVolume() {
    // The sliders belong to the menu scene: after a scene change the reference may be gone.
    cf::Slider* slider = volumeSilder.get();
    if (!slider) {
        cf::logf("{}#SoundManager_Script.changeVolume: no effects slider; volumes and saved values unchanged",
                 entity().path(true));
        return;
    }
    applyEffectsVolume(slider->value);
    cf::prefs().setFloat(MyGameConstants::fxVolume, slider->value);
}

void SoundManager_Script::changeMusic_Vol() {
    cf::Slider* slider = musicSilder.get();
    if (!slider) {
        cf::logf(
            "{}#SoundManager_Script.changeMusic_Vol: no music slider; volumes and saved values unchanged",
            entity().path(true));
        return;
    }
    applyMusicVolume(slider->value);
    cf::prefs().setFloat(MyGameConstants::musicVolume, slider->value);
}
