/*
 * Activates explosion and fire when a path-moved body enters, enables the path mover on the
 * currentCamera rig one second later, and switches that rig off after another second. A rig
 * without a path mover skips the enabling step but is still switched off at the same time.
 */
#include "scripting/SpawnExplosionsAndEvents.h"

#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "scripting/scripting_common.h"

CF_REGISTER_COMPONENT(SpawnExplosionsAndEvents);

void SpawnExplosionsAndEvents::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("explosion", explosion);
    d("fire", fire);
    d("currentCamera", currentCamera);
    d.op("handOver", &SpawnExplosionsAndEvents::handOver);
}

void SpawnExplosionsAndEvents::onTriggerEnter(cf::Collider& other) {
    if (!scripting::pathMovedBody(other)) return;
    cf::startSequence(*this, handOver());
}

cf::Seq SpawnExplosionsAndEvents::handOver() {
    scripting::setActive(explosion, true);
    scripting::setActive(fire, true);
    co_await cf::waitSeconds(1.0);
    if (cf::Entity* rig = currentCamera.get()) {
        if (auto* mover = rig->get<cf::PathMover>()) mover->setEnabled(true);
    }
    co_await cf::waitSeconds(1.0);
    scripting::setActive(currentCamera, false);
}
