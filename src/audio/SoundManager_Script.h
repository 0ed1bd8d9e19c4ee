#pragma once
// The sound manager: music, interface and reward sounds, outcome jingles, rain ambience, one-shot effects
// and the two saved volumes. Survives scene loads; the newest one replaces an older one. Its child entities
// are the channels, each with one audio source: 0 music, 2 interface, 3 outcome jingles, 4 wind, 5 thunder,
// 6 passed-in effects (1 is not used by code).
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <cstddef>
#include <cstdint>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/ui.h"
#include "platform/value.h"

namespace cf {
class AudioSource;
}

class SoundManager_Script : public cf::Behaviour {
  public:
    CF_COMPONENT(SoundManager_Script);

    static inline cf::Ref<SoundManager_Script> instance;  // the live sound manager

    cf::Ref<cf::Slider> volumeSilder;  // effects slider, assigned by the main menu
    cf::Ref<cf::Slider> musicSilder;   // music slider, assigned by the main menu
    cf::Asset mmSound{"clip", ""};
    cf::Asset gpSound{"clip", ""};
    cf::Asset buttonClick{"clip", ""};
    cf::Asset coinsSound{"clip", ""};
    cf::Asset bonusSound{"clip", ""};
    cf::Asset levelFail{"clip", ""};
    cf::Asset levelComplete{"clip", ""};
    cf::Asset WindEffect{"clip", ""};
    cf::Asset ThunderStorm{"clip", ""};

    void describe(cf::Describer& d) override;

    void awake() override;
    void playMusic_Sound(cf::Asset clip);
    void gp_Sound_Stop();
    void gp_Sound_Resume();
    void buttonClickSound();
    // The click every button handler starts with, skipped when no sound manager is registered.
    static void buttonClickIfPresent();
    void CoinsSound();
    void BonusGivenSound();
    void levelFail_Or_CompleteSound(cf::Asset clip);
    void Stop_levelFail_Or_CompleteSound();
    void RainEffectSounds();
    void StopRainEffectSounds();
    void PlayFX_Passed(cf::Asset clip);
    void set_AudioListinerVolume(float v);
    void set_AudioListinerMusic(float v);
    // Slider events; a missing slider leaves volumes and saved values alone.
    void changeVolume();
    void changeMusic_Vol();

  private:
    // The channel on child `index`, or nullptr (logged once per channel) when the scene left it out.
    cf::AudioSource* channel(size_t index);
    void playOn(size_t index, const cf::Asset& clip);
    void stopOn(size_t index);
    void volumeOn(size_t index, float v);
    void applyEffectsVolume(float v);
    void applyMusicVolume(float v);

    uint32_t missingChannelsLogged_ = 0;  // bit i: child i was reported missing
};
