/*
 * Plays the element's interface animation afresh at each enabling. onEnable ends the previous
 * round's tweens, looks up the UITransform again and then starts slide, pop and fade as their
 * switches ask. Each of these writes its starting value at once and hands its tweens to own_,
 * which the next enabling clears and runningTweens counts. The pop's completion leads into Shake,
 * guarded by the serial of own_ so that a completion left from an earlier round does nothing.
 */
#include "scripting/TweenManager.h"

#include <vector>

#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/tween.h"

CF_REGISTER_COMPONENT(TweenManager);

namespace {
constexpr int kShakeVibrato = 10;
constexpr float kShakeRandomness = 90;

// Components of type T on `e` and the descendants that are switched on below it. While a subtree is being
// activated its children are not marked active yet when the parent's enabled step runs, so the active
// state is read from each entity's own switch instead.
template <class T>
void collectActive(const cf::Entity& e, std::vector<T*>& out) {
    // The recursion relies on getAll appending to `out`. The switch of `e` itself is not tested; a
    // child that is off cuts away its whole subtree.
    e.getAll(out);
    for (const cf::Entity* child : e.children()) {
        if (child->activeSelf()) collectActive(*child, out);
    }
}
}  // namespace

void TweenManager::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("isPosition", isPosition);
    d("isX", isX);
    d("isY", isY);
    d("startX", startX);
    d("endX", endX);
    d("startY", startY);
    d("endY", endY);
    d("isLoopable", isLoopable);
    d("isScale", isScale);
    d("startScale", startScale);
    d("endScale", endScale);
    d("delayDuration", delayDuration);
    d("isScaleLoop", isScaleLoop);
    d("scaleLoopType", scaleLoopType);
    d("isShake", isShake);
    d("strength", strength);
    d("shakeDuration", shakeDuration);
    d("isFade", isFade);
    d("startFadeVal", startFadeVal);
    d("endFadeVal", endFadeVal);
    d("isChild", isChild);
    d("isLoop", isLoop);
    d("fadeLoopType", fadeLoopType);
    d("duration", duration);
    d("ease", ease);
    d("rect", rect);
    d.op("Shake", &TweenManager::Shake);
    d.op("runningTweens", &TweenManager::runningTweens);
}

int TweenManager::runningTweens() {
    return int(own_.running());
}

void TweenManager::onEnable() {
    // Everything of the last enabling goes, child fades included: a looping script enabled again and
    // again would otherwise pile up fades that fight each other.
    own_.killAll();
    cf::Tweens& tw = cf::tweens();
    rect = entity().get<cf::UITransform>();
    cf::UITransform* r = rect.get();
    // own_ knows only this script's tweens. Others on the same transform or entity are ended here
    // by target, since they would go on writing the position or scale.
    if (r) tw.killTweensOf(*r);
    tw.killTweensOf(entity());

    if (isPosition) {
        if (r) {
            slide(*r);
        } else {
            cf::logf("{}: TweenManager has no UITransform to slide", entity().path());
        }
    }
    if (isScale) pop();
    if (isFade) fade();
}

void TweenManager::slide(cf::UITransform& r) {
    // Read before the jump, because an axis that is switched off keeps this value at both ends.
    // With only isY on, startY -200, endY 0 and an element at (40, 7), it jumps to (40, -200) and
    // slides to (40, 0).
    const glm::vec2 now = r.anchoredPosition;
    r.anchoredPosition = {isX ? startX : now.x, isY ? startY : now.y};
    const glm::vec2 end{isX ? endX : now.x, isY ? endY : now.y};
    own_.add(cf::tweens()
                 .anchorPosTo(r, end, duration)
                 .setEase(ease)
                 .setUnscaled()
                 .setLoops(isLoopable ? -1 : 1, cf::LoopType::Restart));
}

void TweenManager::pop() {
    entity().setLocalScale(glm::vec3(startScale));
    const cf::Ref<TweenManager> self(this);
    // killAll raises the serial, so a completion that captured 4 finds 5 after the next enabling
    // and skips the shake. With isScaleLoop the loop count is -1, and a pop that repeats for ever
    // has no completion to shake after.
    const uint32_t serial = own_.serial();
    own_.add(cf::tweens()
                 .localScaleTo(entity(), glm::vec3(endScale), duration)
                 .setUnscaled()
                 .setDelay(delayDuration)
                 .setLoops(isScaleLoop ? -1 : 1, scaleLoopType)
                 .onComplete([self, serial] {
                     TweenManager* t = self.get();
                     if (t && t->own_.serial() == serial) t->Shake();
                 }));
}

void TweenManager::fade() {
    cf::Tweens& tw = cf::tweens();
    if (auto* own = entity().get<cf::Image>()) {
        own->color.a = startFadeVal;
        own_.add(tw.fadeImage(*own, endFadeVal, duration).setUnscaled());
    }
    if (!isChild) return;
    std::vector<cf::Image*> images;
    // A descendant that is off at this moment is left out with everything below it, and keeps its
    // alpha until an enabling finds it on.
    collectActive(entity(), images);
    for (cf::Image* img : images) {
        img->color.a = startFadeVal;
        own_.add(tw.fadeImage(*img, endFadeVal, duration)
                     .setEase(ease)
                     .setUnscaled()
                     .setLoops(isLoop ? -1 : 1, fadeLoopType));
    }
    std::vector<cf::Text*> texts;
    collectActive(entity(), texts);
    for (cf::Text* text : texts) {
        text->color.a = startFadeVal;
        own_.add(tw.fadeText(*text, endFadeVal, duration).setEase(ease).setUnscaled());
    }
}

void TweenManager::Shake() {
    if (!isShake) return;
    cf::UITransform* r = rect.get();
    if (!r) return;
    // Held in own_ like the rest, so enabling the element again during the shake ends it too.
    own_.add(cf::tweens().shakeAnchorPos(*r, shakeDuration, strength, kShakeVibrato, kShakeRandomness));
}
