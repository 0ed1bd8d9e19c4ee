#pragma once
// The path mover: carries its entity along an authored list of world points at a speed, in scaled time.
//
// Scene data: a PathMover with `points`, `speed` (units per second), `loopType` ("None", "Restart",
// "Yoyo"), `closed` (a last leg back to the first point), `orientToPath` (face the way it goes),
// `playOnStart` and `moveToPath` (start by travelling from where the entity stands to the first point
// instead of being put there). Waypoint events are WaypointEvent components on the same entity, one per
// event: `waypoint` (the point's index) and `onReached` (bindings). A binding with no argument of its own
// is given the moving entity, so an operation taking an entity learns who arrived.
//
// Movement happens in the frame's animation step through the PathMovers system
// (engine.addSystem<PathMovers>()). Rules:
// - startFromBeginning() puts the entity on the first point (unless moveToPath); that point counts as
//   reached, and its events fire at the next step. A move started during a frame first advances in the
//   next one.
// - Each waypoint's events fire once per arrival, in the order of arrival, also when one frame passes
//   several. An event may pause, stop, restart or re-speed the mover: what is left of the frame then goes
//   by the new state and speed.
// - Without a loop the mover finishes on its last point (isMoving() false from that frame). Restart on an
//   open path jumps back to the first point (which counts as reached); on a closed path it goes round.
//   Yoyo turns round at both ends.
// - pause() holds it where it is until resume(); stop() ends the move (resume() does not undo a stop;
//   startFromBeginning() begins again). A disabled mover or one on an inactive entity stands still and
//   carries on from the same place when enabled again.
// - Bad data never crashes: a path with no points is logged once and nothing moves; a loop over a path
//   with no length runs once; a negative or not-a-number speed is refused with a log line; a waypoint
//   event outside the path is reported when the mover starts.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace cf {

enum class PathLoop : uint8_t { None, Restart, Yoyo };
std::optional<PathLoop> pathLoopFromName(std::string_view name);  // any letter case
std::string_view pathLoopName(PathLoop loop);

// Written by name in scene data; whoever offered a refused name reports it with accepted().
inline std::string acceptedPathLoops() {
    return "a path loop type (None, Restart or Yoyo)";
}
template <>
struct ValueTraits<PathLoop>
    : NamedValueTraits<PathLoop, &pathLoopName, &pathLoopFromName, &acceptedPathLoops> {};

// One event of the path mover on the same entity.
class WaypointEvent : public Component {
  public:
    CF_COMPONENT(WaypointEvent);
    int waypoint = 0;
    Bindings onReached;

    void describe(Describer& d) override {
        d("waypoint", waypoint);
        d("onReached", onReached);
    }
};

class PathMover : public Behaviour {
  public:
    CF_COMPONENT(PathMover);
    std::vector<glm::vec3> points;  // world positions
    float speed = 5;
    PathLoop loopType = PathLoop::None;
    bool closed = false;
    bool orientToPath = false;
    bool playOnStart = true;
    bool moveToPath = false;

    void describe(Describer& d) override;
    void start() override;
    void onEnable() override;
    void onDisable() override;

    void startFromBeginning();
    void stop();
    void pause();
    void resume();
    void changeSpeed(float newSpeed);
    bool isMoving();
    bool isPaused() const { return state_ == State::Paused; }
    bool isFinished() const { return state_ == State::Finished; }
    // The point last reached (-1: none yet).
    int currentWaypoint() const;

    // One animation step (called by PathMovers).
    void advance(double dt);

  private:
    enum class State : uint8_t { Idle, Moving, Paused, Finished };
    void buildRoute();
    float routeLength() const;
    // Fires the events of the point at route position at_; false if the move was restarted meanwhile.
    bool arrive();
    // At an end of the route: finish, turn round or go round. False if the move is over.
    bool turnAtEnd();

    std::vector<int> route_;  // point indices in travel order (a closed path ends on its first point)
    int at_ = -1;             // route position last reached; -1: on the way to the path
    int dir_ = 1;
    PathLoop loop_ = PathLoop::None;
    State state_ = State::Idle;
    uint64_t skipFrame_ = 0;
    uint32_t runs_ = 0;  // counts starts, so that an event's restart is noticed
    bool arrivalPending_ = false;
    bool warnedEmpty_ = false;
    bool registered_ = false;
    friend class PathMovers;
};

class PathMovers : public System {
  public:
    PathMovers();
    ~PathMovers() override;
    PathMovers(const PathMovers&) = delete;
    PathMovers& operator=(const PathMovers&) = delete;
    void onAnimate() override;
    static PathMovers* current();
    void add(PathMover& mover);
    void remove(PathMover& mover);

  private:
    std::vector<Ref<PathMover>> movers_;  // in the order they were enabled
    bool holes_ = false;
};

}  // namespace cf
