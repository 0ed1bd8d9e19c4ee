/*
 * Answers the small questions combat code keeps asking: whose body was hit, what a ray meets, how
 * full a bar is, which way lies a target on the ground. Missing pieces such as a null image, an
 * empty clip or an absent physics world end in a no-op or an empty result, so callers need not
 * check first.
 */
#include "framework/combat.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "framework/FPSPlayer.h"
#include "platform/audio.h"
#include "platform/entity.h"
#include "platform/ui.h"

namespace framework {

FPSPlayer* playerOf(cf::Entity& e) {
    if (auto* p = e.getInParent<FPSPlayer>()) return p;
    if (e.tag() == "Player") return FPSPlayer::fps_script.get();
    return nullptr;
}

std::optional<cf::RaycastHit> castRay(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                      std::initializer_list<const cf::Entity*> ignore) {
    cf::PhysicsWorld* world = cf::physicsWorld();
    if (!world || glm::length(direction) <= 0.0f) return std::nullopt;
    return world->raycast(origin, direction, maxDistance,
                          std::span<const cf::Entity* const>(ignore.begin(), ignore.size()));
}

void playClip(cf::Entity& e, const cf::Asset& clip) {
    if (clip.empty()) return;
    auto* source = e.get<cf::AudioSource>();
    if (source && source->isActiveAndEnabled()) source->playOneShot(clip);
}

void setFill(cf::Image* fill, float fraction) {
    if (!fill) return;
    // std::clamp would let NaN through, since its comparisons with NaN are false. Infinity also
    // becomes 0 here, not a full bar.
    if (!std::isfinite(fraction)) fraction = 0;
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    cf::Entity& e = fill->entity();
    glm::vec3 s = e.localScale();
    s.x = fraction;
    e.setLocalScale(s);
}

std::string roundedText(float value) {
    // nearbyint rounds in the current mode, which is to nearest with ties to even.
    const double r = std::nearbyint(double(value));
    if (!std::isfinite(r)) return "0";
    return std::to_string(static_cast<long long>(r));
}

void setText(cf::Text* text, const std::string& value) {
    if (text) text->text = value;
}

glm::vec3 flatDirection(glm::vec3 from, glm::vec3 to) {
    glm::vec3 d = to - from;
    d.y = 0;
    const float len = glm::length(d);
    // Points within 0.00001 of each other on the ground plane count as one place, which avoids
    // dividing by nearly zero.
    return len > 1e-5f ? d / len : glm::vec3(0.0f);
}

}  // namespace framework
