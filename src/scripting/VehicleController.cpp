/*
 * Runs an enemy vehicle from departure to removal as a few waiting sequences joined by the
 * `_reached` flag and a countdown of living enemies. Two sequences begin at start: one waits for
 * the moment to drive, the other for `_reached`, which the arrival operation sets. Path waypoints
 * and deaths call the remaining operations from scene data, and those on soldiers act on the
 * entity passed in, so one vehicle directs many walkers. Destruction before arrival takes a
 * separate route that leaves `_reached` unset.
 */
#include "scripting/VehicleController.h"

#include "core/MyGameConstants.h"
#include "level/Gameplay_Script_Handler.h"
#include "level/Level_EventHandler.h"
#include "level/controller_lookup.h"
#include "platform/animation.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "scripting/Rotate.h"
#include "scripting/scripting_common.h"

CF_REGISTER_COMPONENT(VehicleController);

namespace {

constexpr float kEdgeSpeed = 3;    // jumping down from the vehicle
constexpr float kGroundSpeed = 1;  // walking once landed
constexpr double kCutSceneEndDelay = 0.5;
constexpr double kRemovalDelay = 2.0;

// Gives null both for a null entity and for one without a mover, so callers need a single test.
cf::PathMover* moverOf(cf::Entity* e) {
    return e ? e->get<cf::PathMover>() : nullptr;
}

}  // namespace

void VehicleController::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("_reached", _reached);
    d("_vehicleEnemy", _vehicleEnemy);
    d("_soldiers", _soldiers);
    d("_enemiesInside", _enemiesInside);
    d("isLast", isLast);
    d("VehicleCutScene", VehicleCutScene);
    d("countsTowardTargets", countsTowardTargets);
    d.op("StartPatroling", &VehicleController::StartPatroling);
    d.op("StopPatrolling", &VehicleController::StopPatrolling);
    d.op("ReachedOnDestination", &VehicleController::ReachedOnDestination);
    d.op("ReachedOnEdge", &VehicleController::ReachedOnEdge);
    d.op("ReachedOnGround", &VehicleController::ReachedOnGround);
    d.op("ReachedOnLastPoint", &VehicleController::ReachedOnLastPoint);
    d.op("JeepDestroyed", &VehicleController::JeepDestroyed);
    d.op("EnemyInVehicleKilled", &VehicleController::EnemyInVehicleKilled);
    d.op("ActivateVehicleEnemy", &VehicleController::ActivateVehicleEnemy);
}

void VehicleController::start() {
    cf::startSequence(*this, StartPatroling());
    cf::startSequence(*this, StopPatrolling());
}

cf::Seq VehicleController::StartPatroling() {
    cf::Entity* group = _vehicleEnemy.get();
    cf::Entity* parent = group ? group->parent() : nullptr;
    // Kept as a reference, not a pointer, because the wait below spans frames: if the grandparent
    // is destroyed meanwhile, the reference reads null, the wait ends and the vehicle drives.
    const cf::EntityRef grandparent = parent ? parent->parent() : nullptr;
    if (!grandparent) {
        // Nothing to wait for would mean waiting for ever: the vehicle drives at once instead.
        cf::logf("{}: _vehicleEnemy has no grandparent to wait for; the vehicle starts now", entity().path());
    } else {
        co_await cf::waitUntil([grandparent] {
            cf::Entity* g = grandparent.get();
            return !g || g->activeInHierarchy();
        });
    }
    if (cf::PathMover* mover = entity().get<cf::PathMover>()) mover->startFromBeginning();
}

cf::Seq VehicleController::StopPatrolling() {
    // Polls the flag instead of being called by the arrival, so setting `_reached` is enough to
    // stop the mover and bring on the enemy group.
    co_await cf::waitUntil([this] { return _reached; });
    if (cf::PathMover* mover = entity().get<cf::PathMover>()) mover->stop();
    ActivateVehicleEnemy();
}

void VehicleController::ActivateVehicleEnemy() {
    scripting::setActive(_vehicleEnemy, true);
}

void VehicleController::ReachedOnDestination() {
    _reached = true;
    std::vector<Rotate*> wheels;
    entity().getAllInChildren(wheels, true);
    for (Rotate* w : wheels) {
        // The search also returns a Rotate on the vehicle itself, which is left turning; only
        // those below it are stopped.
        if (&w->entity() != &entity()) w->StopRotation();
    }
    // Relies on child order: the animated body must be the first child, otherwise its animation
    // plays on.
    if (cf::Entity* body = entity().child(0)) {
        if (auto* anim = body->get<cf::KeyframeAnimation>()) anim->stop();
    }
    for (const cf::EntityRef& s : _soldiers) {
        cf::Entity* soldier = s.get();
        if (!soldier) continue;
        scripting::setAnimBool(soldier, MyGameConstants::walkAnim, true, entity().path());
        if (cf::PathMover* mover = moverOf(soldier)) mover->startFromBeginning();
    }
    cf::Entity* parent = entity().parent();
    // The ending runs only for a vehicle whose parent is active at the moment of arrival.
    if (parent && parent->activeInHierarchy()) cf::startSequence(*this, endOfCutScene());
}

cf::Seq VehicleController::endOfCutScene() {
    co_await cf::waitSeconds(kCutSceneEndDelay);
    Gameplay_Script_Handler* gsh = level::controllerFor(entity(), "the vehicle's cutscene is not ended");
    // Without a controller the cutscene stays on and the objective text is not set up.
    if (!gsh) co_return;
    cf::Entity* parent = entity().parent();
    auto* handler = parent ? parent->getInParent<Level_EventHandler>() : nullptr;
    if (handler) scripting::setActive(handler->cutScene, false);
    gsh->initializeObjective_Text();
}

void VehicleController::ReachedOnEdge(cf::Entity* obj) {
    if (!obj) return;
    scripting::setAnimBool(obj, MyGameConstants::jumpAnim, true, entity().path());
    if (cf::PathMover* mover = moverOf(obj)) mover->changeSpeed(kEdgeSpeed);
}

void VehicleController::ReachedOnGround(cf::Entity* obj) {
    if (!obj) return;
    scripting::setAnimBool(obj, MyGameConstants::jumpAnim, false, entity().path());
    // Undoes what the edge did: the jump flag goes from true to false and the speed from 3 to 1.
    if (cf::PathMover* mover = moverOf(obj)) mover->changeSpeed(kGroundSpeed);
}

void VehicleController::ReachedOnLastPoint(cf::Entity* obj) {
    if (!obj) return;
    scripting::setAnimBool(obj, MyGameConstants::idleAnim, true, entity().path());
    if (cf::PathMover* mover = moverOf(obj)) mover->pause();
}

void VehicleController::JeepDestroyed() {
    // A destroyed jeep that was still driving counts as a kill: that needs the controller first.
    const bool counted = !_reached && countsTowardTargets;
    Gameplay_Script_Handler* gsh =
        counted ? level::controllerFor(entity(), "the jeep is not destroyed") : nullptr;
    // Leaves before anything is changed, so a kill that cannot be reported does not leave a
    // half-destroyed jeep. After arrival `counted` is false, and the wheels go without a kill.
    if (counted && !gsh) return;
    if (cf::PathMover* mover = entity().get<cf::PathMover>()) mover->stop();
    std::vector<Rotate*> wheels;
    entity().getAllInChildren(wheels, true);
    for (Rotate* w : wheels) {
        // Switching off the vehicle's own entity here would take the whole vehicle away, not just
        // a wheel.
        if (&w->entity() == &entity()) continue;
        w->StopRotation();
        w->entity().setActive(false);  // the wheel's mesh is its entity
    }
    if (gsh) gsh->callEnemyDeath_Handler();
}

void VehicleController::EnemyInVehicleKilled() {
    // Scene data must set the count to the number of deaths that will be reported: from 3, the
    // calls leave 2, then 1, and the third reaches 0 and goes on to the removal.
    _enemiesInside -= 1;
    if (_enemiesInside > 0) return;
    if (isLast) scripting::setActive(VehicleCutScene, true);
    cf::startSequence(*this, removal());
}

cf::Seq VehicleController::removal() {
    co_await cf::waitSeconds(kRemovalDelay);
    entity().setActive(false);
}
