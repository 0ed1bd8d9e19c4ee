/*
 * Restarts the strip's sweep at each enabling: the previous tween is killed, the strip jumps to
 * its start and one tween carries it to the end.
 */
#include "scripting/btnShine.h"

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/tween.h"
#include "platform/ui.h"

CF_REGISTER_COMPONENT(btnShine);

void btnShine::onEnable() {
    own_.killAll();
    auto* r = entity().get<cf::UITransform>();
    if (!r) {
        cf::logf("{}: btnShine has no UITransform to sweep", entity().path());
        return;
    }
    // Both ends derive from the position before the jump, so an unused axis stays put.
    const glm::vec2 now = r->anchoredPosition;
    r->anchoredPosition = startFrom(now);
    own_.add(cf::tweens()
                 .anchorPosTo(*r, endFrom(now), duration)
                 .setUnscaled()
                 .setLoops(loops(), cf::LoopType::Restart));
}
