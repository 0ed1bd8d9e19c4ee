/*
 * Registers the image-effect components and implements the numbered holes of the glass effect.
 * Callers count holes from 1 while holes_ counts from 0, so both accessors check the range before
 * they subtract 1.
 */
#include "platform/image_effects.h"

#include <cmath>

#include "platform/entity.h"
#include "platform/log.h"
#include "platform/registry.h"

namespace cf {

CF_REGISTER_COMPONENT(RainEffect);
CF_REGISTER_COMPONENT(CrackedGlassEffect);
CF_REGISTER_COMPONENT(BloodHitEffect);
CF_REGISTER_COMPONENT(BloodOverlayEffect);
CF_REGISTER_COMPONENT(BulletHoleGlassEffect);

void BulletHoleGlassEffect::setHoleStrength(int hole, float strength) {
    const char* where = "BulletHoleGlassEffect.setHoleStrength";
    // Only an attached component is asked for its entity; a detached one is logged as "?".
    const std::string path = attached() ? entity().path(true) : std::string("?");
    if (hole < 1 || hole > kHoles) {
        logf("{}#{}: there is no hole {} (holes are 1 to {}); ignored", path, where, hole, kHoles);
        return;
    }
    // Only NaN is refused here: negative, large and infinite strengths are stored as given.
    if (std::isnan(strength)) {
        logf("{}#{}: strength of hole {} is not a number; ignored", path, where, hole);
        return;
    }
    holes_[size_t(hole - 1)] = strength;
}

float BulletHoleGlassEffect::holeStrength(int hole) const {
    if (hole < 1 || hole > kHoles) {
        logf("{}#BulletHoleGlassEffect.holeStrength: there is no hole {} (holes are 1 to {})",
             attached() ? entity().path(true) : std::string("?"), hole, kHoles);
        return 0;
    }
    return holes_[size_t(hole - 1)];
}

void BulletHoleGlassEffect::describe(Describer& d) {
    // Entry i names hole i + 1. Raising kHoles needs a new name here as well, because array
    // entries without an initializer are null pointers.
    static constexpr const char* kNames[kHoles] = {"hole1", "hole2", "hole3", "hole4",  "hole5",  "hole6",
                                                   "hole7", "hole8", "hole9", "hole10", "hole11", "hole12"};
    Behaviour::describe(d);
    for (int i = 0; i < kHoles; ++i) d(kNames[i], holes_[size_t(i)]);
    d.op("setHoleStrength", &BulletHoleGlassEffect::setHoleStrength);
    d.op("holeStrength", &BulletHoleGlassEffect::holeStrengthOp);
}

}  // namespace cf
