#pragma once
// An enemy vehicle that brings soldiers into a level along an authored path: once its enemy group's
// grandparent is active it drives; at its destination the wheels stop, the soldiers get out and walk their
// own paths and the enemy group comes on. Destroyed on the way it counts as one kill; once every enemy of it
// is dead it goes, and the last vehicle of a level can start a closing cutscene.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/sequence.h"

class VehicleController : public cf::Behaviour {
  public:
    CF_COMPONENT(VehicleController);

    bool _reached = false;
    cf::EntityRef _vehicleEnemy;  // switched on at arrival; its grandparent's activation starts the drive
    std::vector<cf::EntityRef> _soldiers;
    int _enemiesInside = 0;
    bool isLast = false;
    cf::EntityRef VehicleCutScene;
    // Whether a destruction on the way counts as a kill of the level. A vehicle that is not among the
    // level's targets sets it false: counted, it would end the level with one enemy still standing.
    bool countsTowardTargets = true;

    void describe(cf::Describer& d) override;
    void start() override;

    cf::Seq StartPatroling();
    cf::Seq StopPatrolling();
    // Bound in scene data: the vehicle's and the soldiers' path-mover waypoints, deaths and destruction.
    void ReachedOnDestination();
    void ReachedOnEdge(cf::Entity* obj);
    void ReachedOnGround(cf::Entity* obj);
    void ReachedOnLastPoint(cf::Entity* obj);
    void JeepDestroyed();
    void EnemyInVehicleKilled();
    void ActivateVehicleEnemy();

    cf::Seq endOfCutScene();
    cf::Seq removal();
};
