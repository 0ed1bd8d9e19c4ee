/*
 * Holds a path-moved body at a marker: an entry starts markerStop(), which pauses the mover, sets
 * "newAnim" on Ally after one second, and after another resumes the mover and enables the next
 * marker's box volume. With isFirstCutscene set, it goes on to wait one real second and start a
 * weapon switch on PlayerWeapons.
 */
#include "scripting/NextAnimPlayer.h"

#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "scripting/scripting_common.h"
#include "weapons/PlayerWeapons.h"

CF_REGISTER_COMPONENT(NextAnimPlayer);

namespace {
constexpr int kDrawnSlot = 1;
}

void NextAnimPlayer::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("Ally", Ally);
    d("nextWaypoint", nextWaypoint);
    d("isFirstCutscene", isFirstCutscene);
    d.op("markerStop", &NextAnimPlayer::markerStop);
}

void NextAnimPlayer::onTriggerEnter(cf::Collider& other) {
    cf::PathMover* mover = scripting::pathMovedBody(other);
    if (!mover) return;
    cf::startSequence(*this, markerStop(mover));
}

cf::Seq NextAnimPlayer::markerStop(cf::Ref<cf::PathMover> body) {
    if (cf::PathMover* m = body.get()) m->pause();
    co_await cf::waitSeconds(1.0);
    scripting::setAnimBool(Ally.get(), "newAnim", true, entity().path());
    co_await cf::waitSeconds(1.0);
    // Resolved again through the reference, because the mover may have been destroyed during the
    // two waits and a kept raw pointer would dangle.
    if (cf::PathMover* m = body.get()) m->resume();
    if (cf::Entity* next = nextWaypoint.get()) {
        if (auto* volume = next->get<cf::BoxCollider>()) volume->setEnabled(true);
    }
    if (!isFirstCutscene) co_return;
    co_await cf::waitRealSeconds(1.0);
    PlayerWeapons* weapons = cf::engine().findComponent<PlayerWeapons>();
    if (!weapons) {
        cf::logf("{}: no PlayerWeapons in the scene; the cutscene draws no weapon", entity().path());
        co_return;
    }
    // The draw runs on the inventory itself: the marker is switched off with its cutscene, which would cut
    // a switch started on it halfway.
    cf::startSequence(*weapons, weapons->SelectWeapon(kDrawnSlot, false, false));
}
