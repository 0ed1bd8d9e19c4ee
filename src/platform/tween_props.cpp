// What the tween service animates: one getter and one setter per property.
#include <algorithm>
#include <cmath>

#include "platform/camera.h"
#include "platform/log.h"
#include "platform/tween.h"

namespace cf {

namespace tween_detail {

// Returns the duration to use: zero and above pass unchanged, while a negative one is logged with
// the operation and the target's path and becomes 0. A NaN fails the comparison too, so it takes
// the same route.
float checkedDuration(float duration, const char* op, const Entity& target) {
    if (duration >= 0) return duration;
    logf("error: {} on {}: a duration of {} s is not a length of time; it completes at once", op,
         target.path(), duration);
    return 0;
}

// Builds the displacements of a shake, starting and ending at zero. With duration 0.5, vibrato 10
// and strength 10 there are 5 extremes and 7 entries, whose lengths run 0, 10, 8, 6, 4, 2, 0.
std::vector<glm::vec2> shakeOffsets(float duration, float strength, int vibrato, float randomness) {
    // Written as a negation so that NaN also becomes 0; the count below then clamps to 1, which
    // still gives one swing.
    if (!(duration > 0)) duration = 0;
    strength = std::isfinite(strength) ? std::abs(strength) : 0.0f;
    randomness = std::isfinite(randomness) ? std::clamp(randomness, 0.0f, 180.0f) : 0.0f;
    vibrato = std::max(vibrato, 1);
    // Extremes the shake swings through; each one a little closer than the last.
    const int extremes = int(std::clamp(std::lround(double(vibrato) * duration), 1L, 10000L));
    // The two extra entries are the zero offsets at either end; the loop fills indices 1 to
    // extremes and must leave both alone, or the shake would not return to rest.
    std::vector<glm::vec2> offsets(size_t(extremes) + 2, glm::vec2(0.0f));
    Engine* engine = currentEngine();
    // Without an engine each draw is 0.5: the first angle is 180 degrees and the jitter is 0, so
    // the shake runs along the x axis and is repeatable.
    auto random01 = [&] { return engine ? engine->randomValue() : 0.5f; };
    float angle = random01() * 360.0f;
    for (int i = 1; i <= extremes; ++i) {
        // Half a turn plus jitter. With randomness 0 the swings alternate along one line; with 90,
        // a draw of 0 turns by 90 degrees and a draw of 1 by 270.
        if (i > 1) angle += 180.0f + (random01() * 2.0f - 1.0f) * randomness;
        const float magnitude = strength * float(extremes - i + 1) / float(extremes);
        const float radians = glm::radians(angle);
        offsets[size_t(i)] = magnitude * glm::vec2(std::cos(radians), std::sin(radians));
    }
    return offsets;
}

}  // namespace tween_detail

using tween_detail::checkedDuration;

Tween Tweens::moveTo(Entity& target, const glm::vec3& position, float duration) {
    return to<Entity, glm::vec3>(
        target, position, checkedDuration(duration, "moveTo", target),
        [](const Entity& e) { return e.position(); },
        [](Entity& e, const glm::vec3& v) { e.setPosition(v); });
}

Tween Tweens::moveY(Entity& target, float height, float duration) {
    return to<Entity, float>(
        target, height, checkedDuration(duration, "moveY", target),
        [](const Entity& e) { return e.position().y; },
        [](Entity& e, const float& y) {
            // Reads the position afresh on each write and replaces y alone, so x and z set by
            // other code while the tween runs are kept.
            glm::vec3 p = e.position();
            p.y = y;
            e.setPosition(p);
        });
}

Tween Tweens::localMoveTo(Entity& target, const glm::vec3& localPosition, float duration) {
    return to<Entity, glm::vec3>(
        target, localPosition, checkedDuration(duration, "localMoveTo", target),
        [](const Entity& e) { return e.localPosition(); },
        [](Entity& e, const glm::vec3& v) { e.setLocalPosition(v); });
}

Tween Tweens::rotateTo(Entity& target, const glm::vec3& eulerDegrees, float duration) {
    // Quaternions interpolate along the shortest arc, whatever the Euler angles say.
    return to<Entity, glm::quat>(
        target, quatFromEuler(eulerDegrees), checkedDuration(duration, "rotateTo", target),
        [](const Entity& e) { return e.rotation(); },
        [](Entity& e, const glm::quat& q) { e.setRotation(q); });
}

Tween Tweens::localScaleTo(Entity& target, const glm::vec3& scale, float duration) {
    return to<Entity, glm::vec3>(
        target, scale, checkedDuration(duration, "localScaleTo", target),
        [](const Entity& e) { return e.localScale(); },
        [](Entity& e, const glm::vec3& v) { e.setLocalScale(v); });
}

Tween Tweens::fieldOfViewTo(Camera& camera, float fieldOfView, float duration) {
    // The check needs an entity to name in its message, so a camera that is not attached passes
    // its duration on as given.
    if (camera.attached()) duration = checkedDuration(duration, "fieldOfViewTo", camera.entity());
    return to<Camera, float>(
        camera, fieldOfView, duration, [](const Camera& c) { return c.fieldOfView; },
        [](Camera& c, const float& v) { c.fieldOfView = v; });
}

}  // namespace cf
