/*
 * Moves entities along lists of points, one animation step at a time. PathMovers walks its
 * registered movers and calls advance(), which spends the step's time leg by leg; at a reached
 * point arrive() fires the events, then turnAtEnd() finishes, reverses or goes round. Movers
 * register in onEnable and leave in onDisable, so the system has to be installed before they are
 * enabled. Events can change the mover while it is being advanced, so its state is checked again
 * after they fire.
 */
#include "platform/path.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/ease.h"
#include "platform/entity.h"
#include "platform/installed.h"
#include "platform/log.h"
#include "platform/registry.h"

namespace cf {

CF_REGISTER_COMPONENT(PathMover);
CF_REGISTER_COMPONENT(WaypointEvent);

namespace {
Installed<PathMovers> g_movers;
bool g_warnedNoSystem = false;
constexpr std::array<std::string_view, 3> kLoopNames = {"None", "Restart", "Yoyo"};
// Far more legs than any authored path has in one frame; only a degenerate one gets here.
constexpr int kMaxLegsPerStep = 100000;
}  // namespace

std::optional<PathLoop> pathLoopFromName(std::string_view name) {
    for (size_t i = 0; i < kLoopNames.size(); ++i) {
        if (sameLetters(name, kLoopNames[i])) return PathLoop(i);
    }
    return std::nullopt;
}

std::string_view pathLoopName(PathLoop loop) {
    const auto i = size_t(loop);
    return i < kLoopNames.size() ? kLoopNames[i] : "None";
}

// ---- the mover -------------------------------------------------------------------------------------------

void PathMover::describe(Describer& d) {
    Behaviour::describe(d);
    d("points", points);
    d("speed", speed);
    d("loopType", loopType);
    d("closed", closed);
    d("orientToPath", orientToPath);
    d("playOnStart", playOnStart);
    d("moveToPath", moveToPath);
    d.op("startFromBeginning", &PathMover::startFromBeginning);
    d.op("stop", &PathMover::stop);
    d.op("pause", &PathMover::pause);
    d.op("resume", &PathMover::resume);
    d.op("changeSpeed", &PathMover::changeSpeed);
    d.op("isMoving", &PathMover::isMoving);
}

void PathMover::start() {
    std::vector<WaypointEvent*> events;
    entity().getAll(events);
    for (const WaypointEvent* e : events) {
        // Such an event is only reported: arrive() compares indices for equality, so it simply
        // never matches.
        if (e->waypoint < 0 || size_t(e->waypoint) >= points.size()) {
            logf("error: {}: WaypointEvent for waypoint {} is outside the path's {} point(s); it never fires",
                 entity().path(), e->waypoint, points.size());
        }
    }
    if (playOnStart) startFromBeginning();
}

void PathMover::onEnable() {
    if (PathMovers* s = PathMovers::current()) {
        s->add(*this);
    } else if (!g_warnedNoSystem) {
        g_warnedNoSystem = true;
        logLine(
            "error: no path-mover system is installed (engine.addSystem<PathMovers>()); paths do not move");
    }
}

void PathMover::onDisable() {
    if (PathMovers* s = PathMovers::current()) s->remove(*this);
}

// Three points give 0, 1, 2, and a closed path gives 0, 1, 2, 0. The route holds indices, so a
// point edited during a move is followed at its new position, while an added one waits for the
// next start.
void PathMover::buildRoute() {
    route_.clear();
    for (int i = 0; i < int(points.size()); ++i) route_.push_back(i);
    if (closed && points.size() > 1) route_.push_back(0);
}

float PathMover::routeLength() const {
    float total = 0;
    for (size_t i = 1; i < route_.size(); ++i) {
        total += glm::length(points[size_t(route_[i])] - points[size_t(route_[i - 1])]);
    }
    return total;
}

void PathMover::startFromBeginning() {
    // Counted before anything can fail, so arrive() notices every restart made by an event, even
    // one that finds no points.
    ++runs_;
    if (points.empty()) {
        if (!warnedEmpty_) {
            warnedEmpty_ = true;
            logf("error: {}: PathMover has no points; nothing moves", attached() ? entity().path() : "?");
        }
        state_ = State::Idle;
        return;
    }
    buildRoute();
    loop_ = loopType;
    // Legs without length use up no time, so a loop of them would never end its step. The negated
    // test also catches a length that is not a number.
    if (loop_ != PathLoop::None && !(routeLength() > 1e-5f)) {
        logf("error: {}: PathMover cannot loop over a path with no length; it runs once", entity().path());
        loop_ = PathLoop::None;
    }
    dir_ = 1;
    if (moveToPath) {
        // With at_ at -1 the next route position is 0, so advance() treats the trip to the first
        // point as an ordinary leg.
        at_ = -1;
        arrivalPending_ = false;
    } else {
        at_ = 0;
        entity().setPosition(points[0]);
        arrivalPending_ = true;
    }
    state_ = State::Moving;
    Engine* e = currentEngine();
    // Zero means nothing to skip: a move started outside a frame advances in the next step.
    skipFrame_ = e && e->inFrame() ? e->time().frameCount : 0;
}

void PathMover::stop() {
    state_ = State::Idle;
    arrivalPending_ = false;
}

void PathMover::pause() {
    if (state_ == State::Moving) state_ = State::Paused;
}

void PathMover::resume() {
    if (state_ == State::Paused) state_ = State::Moving;
}

void PathMover::changeSpeed(float newSpeed) {
    // Not-a-number fails the first test and infinity the second. Zero is accepted: the mover then
    // stands still but keeps its Moving state.
    if (!(newSpeed >= 0) || !std::isfinite(newSpeed)) {
        logf("error: {}: PathMover speed {} refused", attached() ? entity().path() : "?", newSpeed);
        return;
    }
    speed = newSpeed;
}

bool PathMover::isMoving() {
    return state_ == State::Moving;
}

int PathMover::currentWaypoint() const {
    return at_ >= 0 && size_t(at_) < route_.size() ? route_[size_t(at_)] : -1;
}

bool PathMover::arrive() {
    const uint32_t run = runs_;
    const int waypoint = currentWaypoint();
    std::vector<WaypointEvent*> all;
    entity().getAll(all);
    // The matching events are gathered before the first one fires, because a callback may add or
    // destroy components. The refs let the loop below pass over those that have gone.
    std::vector<Ref<WaypointEvent>> due;
    for (WaypointEvent* e : all) {
        if (e->waypoint == waypoint) due.emplace_back(e);
    }
    const Value who{EntityRef(&entity())};
    for (const auto& r : due) {
        if (WaypointEvent* e = r.get()) e->onReached.invoke(&who);
    }
    // A pause or stop leaves the count alone and still returns true, so callers test state_ as
    // well.
    return runs_ == run;
}

// Leaves at_ and dir_ so that at_ + dir_ is the next leg's target. With Yoyo on three points,
// position 2 going forward would lead to 3, so dir_ becomes -1 and the next target is position 1.
bool PathMover::turnAtEnd() {
    if (at_ + dir_ >= 0 && size_t(at_ + dir_) < route_.size()) return true;
    switch (loop_) {
        case PathLoop::None:
            state_ = State::Finished;
            return false;
        case PathLoop::Yoyo:
            dir_ = -dir_;
            return true;
        case PathLoop::Restart:
            // A closed route such as 0, 1, 2, 0 ends where it began, so going from position 3 to 0
            // needs no jump and fires no second arrival.
            at_ = 0;
            if (!closed || route_.size() < 2) {
                // The jump back lands on the first point: that is an arrival too.
                entity().setPosition(points[size_t(route_[0])]);
                if (!arrive()) return false;
            }
            return state_ == State::Moving;
    }
    return false;
}

void PathMover::advance(double dt) {
    if (state_ != State::Moving) return;
    if (skipFrame_ && skipFrame_ == time().frameCount) return;
    if (arrivalPending_) {
        arrivalPending_ = false;
        if (!arrive() || state_ != State::Moving) return;
        // A path of one point without a loop finishes here, before any leg is tried.
        if (!turnAtEnd()) return;
    }
    // Seconds left in this step. At speed 5 with 0.5 s, a leg of 1 unit takes 0.2 s and leaves 0.3
    // s, enough for 1.5 units of the next leg.
    double budget = dt;
    for (int legs = 0; state_ == State::Moving && isActiveAndEnabled(); ++legs) {
        if (legs == kMaxLegsPerStep) {
            logf("error: {}: PathMover passed {} waypoints in one step; held where it is", entity().path(),
                 legs);
            return;
        }
        const int next = at_ + dir_;
        if (next < 0 || size_t(next) >= route_.size() || size_t(route_[size_t(next)]) >= points.size()) {
            // The points were changed under a running move.
            logf("error: {}: PathMover's path changed while it moved; stopped", entity().path());
            state_ = State::Idle;
            return;
        }
        // Tested on every leg because an event may have set the speed to zero.
        if (!(speed > 0)) return;
        const glm::vec3 position = entity().position();
        const glm::vec3 target = points[size_t(route_[size_t(next)])];
        const float distance = glm::length(target - position);
        // A target this close gives no usable direction to face.
        if (orientToPath && distance > 1e-5f) entity().lookAt(target);
        const double needed = double(distance) / double(speed);
        // A leg that uses the budget up exactly still arrives in this step.
        if (needed > budget) {
            entity().setPosition(position + (target - position) * float(budget / needed));
            return;
        }
        entity().setPosition(target);
        budget -= needed;
        // Set before arrive(), which looks up the reached point through at_.
        at_ = next;
        if (!arrive() || state_ != State::Moving) return;
        if (!turnAtEnd()) return;
    }
}

// ---- the system ------------------------------------------------------------------------------------------

PathMovers::PathMovers() {
    g_movers.add(this);
}

PathMovers::~PathMovers() {
    g_movers.remove(this);
}

PathMovers* PathMovers::current() {
    return g_movers.newest();
}

void PathMovers::add(PathMover& mover) {
    if (mover.registered_) return;
    mover.registered_ = true;
    movers_.emplace_back(&mover);
}

// The slot is emptied rather than erased, because an event may disable a mover while onAnimate()
// walks the list by index. The gaps are closed after that walk.
void PathMovers::remove(PathMover& mover) {
    if (!mover.registered_) return;
    mover.registered_ = false;
    for (auto& r : movers_) {
        if (r.get() == &mover) {
            r.reset();
            holes_ = true;
        }
    }
}

void PathMovers::onAnimate() {
    Engine* e = currentEngine();
    if (!e) return;
    const double dt = e->time().deltaTime;
    // Movers enabled by an event during this walk join at the end and move in this step too.
    for (size_t i = 0; i < movers_.size(); ++i) {
        // Copied out of the list, since a mover enabled during advance() can make the vector
        // reallocate.
        PathMover* m = movers_[i].get();
        if (!m) {
            holes_ = true;
            continue;
        }
        if (!m->isActiveAndEnabled()) continue;
        e->guarded(*m, "path mover", [&] { m->advance(dt); });
    }
    if (holes_) {
        movers_.erase(
            std::remove_if(movers_.begin(), movers_.end(), [](const Ref<PathMover>& r) { return !r; }),
            movers_.end());
        holes_ = false;
    }
}

}  // namespace cf
