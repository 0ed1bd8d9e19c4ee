/*
 * Restarts a body's move and scale tweens each time it is enabled. onEnable kills what own_ still
 * holds, puts the body at its starting values and tweens it from there; both tweens share one
 * duration, but only the move takes the ease.
 */
#include "scripting/TweenManager3D.h"

#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "platform/tween.h"

CF_REGISTER_COMPONENT(TweenManager3D);

void TweenManager3D::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("isPosition", isPosition);
    d("isX", isX);
    d("isY", isY);
    d("isZ", isZ);
    d("startX", startX);
    d("endX", endX);
    d("startY", startY);
    d("endY", endY);
    d("startZ", startZ);
    d("endZ", endZ);
    d("isScale", isScale);
    d("startScale", startScale);
    d("duration", duration);
    d("ease", ease);
    d("rect", rect);
}

void TweenManager3D::onEnable() {
    // The move of an earlier enabling would fight this one.
    own_.killAll();
    cf::Entity& body = entity();
    rect = &body;
    cf::Tweens& tw = cf::tweens();
    if (isPosition) {
        // Read before the body is placed, since an axis that is off keeps this value at both ends.
        // With the default switches x stays while y and z run from start to end.
        const glm::vec3 now = body.localPosition();
        body.setLocalPosition({isX ? startX : now.x, isY ? startY : now.y, isZ ? startZ : now.z});
        const glm::vec3 end{isX ? endX : now.x, isY ? endY : now.y, isZ ? endZ : now.z};
        own_.add(tw.localMoveTo(body, end, duration).setEase(ease));
    }
    if (isScale) {
        body.setLocalScale(glm::vec3(startScale));
        own_.add(tw.localScaleTo(body, glm::vec3(1.0f), duration));
    }
}
