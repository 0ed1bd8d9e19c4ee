#include "scripting/DialougEnabled_Disabled.h"

#include "framework/FPSPlayer.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(DialougEnabled_Disabled);

void DialougEnabled_Disabled::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("fpsPlayer", fpsPlayer);
    d.op("crossed", &DialougEnabled_Disabled::crossed);
}

void DialougEnabled_Disabled::onEnable() {
    guarding_ = true;
    if (FPSPlayer* p = fpsPlayer.get()) p->invulnerable = true;
}

void DialougEnabled_Disabled::start() {
    // Crossed before its first frame: the guard is over and must not mute the game after the fact.
    if (!guarding_) return;
    cf::engine().listenerVolume = 0.0f;
}

void DialougEnabled_Disabled::crossed() {
    endGuard();
}

void DialougEnabled_Disabled::onDisable() {
    // A dialog taken away before it was crossed (the cutscene skip switches its group off) ends the guard
    // as crossing it would: never a level played on muted and invulnerable.
    if (guarding_) endGuard();
}

void DialougEnabled_Disabled::endGuard() {
    guarding_ = false;
    cf::engine().listenerVolume = 1.0f;
    if (FPSPlayer* p = fpsPlayer.get()) p->invulnerable = false;
}
