// Tweens of the interface canvas: alphas, anchored positions and their shakes.
#include "platform/tween.h"
#include "platform/ui.h"

namespace cf {

namespace tween_detail {
// Defined in tween_props.cpp. The parameter lists must stay identical, or this declares another
// overload and the link fails.
float checkedDuration(float duration, const char* op, const Entity& target);
}
using tween_detail::checkedDuration;

namespace {
// Lets the component tweens below share the entity check: an attached component is checked under
// its entity's path, and a detached one, having no entity to name, keeps its duration as given.
template <class C>
float checkedFor(float duration, const char* op, const C& c) {
    return c.attached() ? checkedDuration(duration, op, c.entity()) : duration;
}
}  // namespace

// Only alpha is read and written, so a tint changed during the fade survives.
Tween Tweens::fadeImage(Image& image, float alpha, float duration) {
    return to<Image, float>(
        image, alpha, checkedFor(duration, "fadeImage", image), [](const Image& i) { return i.color.a; },
        [](Image& i, const float& a) { i.color.a = a; });
}

Tween Tweens::fadeText(Text& text, float alpha, float duration) {
    return to<Text, float>(
        text, alpha, checkedFor(duration, "fadeText", text), [](const Text& t) { return t.color.a; },
        [](Text& t, const float& a) { t.color.a = a; });
}

Tween Tweens::anchorPosTo(UITransform& rect, const glm::vec2& position, float duration) {
    return to<UITransform, glm::vec2>(
        rect, position, checkedFor(duration, "anchorPosTo", rect),
        [](const UITransform& r) { return r.anchoredPosition; },
        [](UITransform& r, const glm::vec2& p) { r.anchoredPosition = p; });
}

// Reads and writes the same field as anchorPosTo, so the two running on one rect would both write
// anchoredPosition.
Tween Tweens::shakeAnchorPos(UITransform& rect, float duration, float strength, int vibrato,
                             float randomness) {
    return shake<UITransform>(
        rect, checkedFor(duration, "shakeAnchorPos", rect), strength, vibrato, randomness,
        [](const UITransform& r) { return r.anchoredPosition; },
        [](UITransform& r, const glm::vec2& p) { r.anchoredPosition = p; });
}

}  // namespace cf
