/*
 * Starts a looping scale tween afresh on enable, in unscaled time so that slowing or pausing the
 * game clock does not hold it.
 */
#include "scripting/ScaleTween.h"

#include "platform/engine.h"
#include "platform/registry.h"
#include "platform/tween.h"

CF_REGISTER_COMPONENT(ScaleTween);

void ScaleTween::onEnable() {
    own_.killAll();
    cf::Entity& e = entity();
    // Read before the scale is overwritten, since both end points are worked out from it.
    const glm::vec2 now(e.localScale());
    // Depth goes to 0: an interface element is flat.
    e.setLocalScale(glm::vec3(startFrom(now), 0.0f));
    own_.add(cf::tweens()
                 .localScaleTo(e, glm::vec3(endFrom(now), 0.0f), duration)
                 .setUnscaled()
                 .setLoops(loops(), cf::LoopType::Restart));
}
