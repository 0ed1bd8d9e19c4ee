#pragma once
// The sound manager: music, interface and reward sounds, outcome jingles, rain ambience, one-shot effects
// and the two saved volumes. Survives scene loads; the newest one replaces an older one. Its child entities
// are the channels, each with one audio source: 0 music, 2 interface, 3 outcome jingles, 4 wind, 5 thunder,
// 6 passed-in effects (1 is not used by code).
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/ui.h"
#include "platform/value.h"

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
};
