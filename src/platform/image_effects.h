#pragma once
// The image-effect kit: full-screen camera effects that the game enables, disables and parameterises. The
// enabled flag is the Behaviour's; the desktop renderer draws the enabled ones from these values, headless
// runs keep the values only.
#include <array>

#include "platform/component.h"
#include "platform/describe.h"

namespace cf {

class RainEffect : public Behaviour {
  public:
    CF_COMPONENT(RainEffect);
    float intensity = 1;  // 0: dry, 1: the authored downpour

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("intensity", intensity);
    }
};

class CrackedGlassEffect : public Behaviour {
  public:
    CF_COMPONENT(CrackedGlassEffect);
    float strength = 1;

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("strength", strength);
    }
};

// The blood-hit overlay: `lightReflect` is the light-reflect strength the game flashes to 1 on a hit and
// fades; `strength` is the opacity of the overlay as a whole.
class BloodHitEffect : public Behaviour {
  public:
    CF_COMPONENT(BloodHitEffect);
    float lightReflect = 0;
    float strength = 1;

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("lightReflect", lightReflect);
        d("strength", strength);
    }
};

class BloodOverlayEffect : public Behaviour {
  public:
    CF_COMPONENT(BloodOverlayEffect);
    float strength = 1;

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("strength", strength);
    }
};

// Glass with twelve bullet holes, numbered 1 to 12, each with its own strength (0: not shown). A hole
// number outside 1..12 is logged and ignored; reading one gives 0.
class BulletHoleGlassEffect : public Behaviour {
  public:
    CF_COMPONENT(BulletHoleGlassEffect);
    static constexpr int kHoles = 12;

    void setHoleStrength(int hole, float strength);
    float holeStrength(int hole) const;

    // Scene data and scenarios see the holes as the fields "hole1" to "hole12".
    void describe(Describer& d) override;

  private:
    float holeStrengthOp(int hole) { return holeStrength(hole); }  // described through a non-const member
    std::array<float, kHoles> holes_{};
};

}  // namespace cf
