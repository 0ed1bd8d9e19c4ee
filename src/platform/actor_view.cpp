/*
 * Keeps one process-wide probe in a function-local static, built on first use; queries answer
 * false until one is installed.
 */
#include "platform/actor_view.h"

namespace cf {

namespace {

ActorViewProbe& probe() {
    static ActorViewProbe p;
    return p;
}

}  // namespace

void setActorViewProbe(ActorViewProbe p) {
    probe() = std::move(p);
}

bool probeActorView(const Entity& e, ActorView& v) {
    const ActorViewProbe& p = probe();
    return p && p(e, v);
}

}  // namespace cf
