#include "audio/SoundManager_Script.h"

#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(SoundManager_Script);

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

void SoundManager_Script::awake() {
    // BODY: SoundManager_Script::awake
}

void SoundManager_Script::playMusic_Sound(cf::Asset /*clip*/) {
    // BODY: SoundManager_Script::playMusic_Sound
}

void SoundManager_Script::gp_Sound_Stop() {
    // BODY: SoundManager_Script::gp_Sound_Stop
}

void SoundManager_Script::gp_Sound_Resume() {
    // BODY: SoundManager_Script::gp_Sound_Resume
}

void SoundManager_Script::buttonClickSound() {
    // BODY: SoundManager_Script::buttonClickSound
}

void SoundManager_Script::CoinsSound() {
    // BODY: SoundManager_Script::CoinsSound
}

void SoundManager_Script::BonusGivenSound() {
    // BODY: SoundManager_Script::BonusGivenSound
}

void SoundManager_Script::levelFail_Or_CompleteSound(cf::Asset /*clip*/) {
    // BODY: SoundManager_Script::levelFail_Or_CompleteSound
}

void SoundManager_Script::Stop_levelFail_Or_CompleteSound() {
    // BODY: SoundManager_Script::Stop_levelFail_Or_CompleteSound
}

void SoundManager_Script::RainEffectSounds() {
    // BODY: SoundManager_Script::RainEffectSounds
}

void SoundManager_Script::StopRainEffectSounds() {
    // BODY: SoundManager_Script::StopRainEffectSounds
}

void SoundManager_Script::PlayFX_Passed(cf::Asset /*clip*/) {
    // BODY: SoundManager_Script::PlayFX_Passed
}

void SoundManager_Script::set_AudioListinerVolume(float /*v*/) {
    // BODY: SoundManager_Script::set_AudioListinerVolume
}

void SoundManager_Script::set_AudioListinerMusic(float /*v*/) {
    // BODY: SoundManager_Script::set_AudioListinerMusic
}

void SoundManager_Script::changeVolume() {
    // BODY: SoundManager_Script::changeVolume
}

void SoundManager_Script::changeMusic_Vol() {
    // BODY: SoundManager_Script::changeMusic_Vol
}
