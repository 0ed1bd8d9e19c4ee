#include "app/bot/tactics.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

namespace cf::bot {

namespace {

constexpr float kDeg = 180.0f / glm::pi<float>();
constexpr float kGravity = 9.81f;
constexpr float kShoulder = 0.35f;   // half a body's width
constexpr double kRethink = 0.25;    // seconds between two choices of place
constexpr float kStepOut = 3.5f;     // how far the places weighed lie from where the bot stands
constexpr int kDirections = 12;      // and in how many directions
constexpr float kBetterBy = 1.0f;    // a place must be this much safer to be worth the walk
constexpr float kKeepAway = 34.0f;   // foes nearer than this are given ground to
constexpr float kGiveGround = 3.0f;  // what a step straight away from them is worth, in danger points
constexpr float kPeekRange = 50.0f;  // a foe the bot sees out of its reach, within this, can be shot safely
constexpr float kArrived = 0.6f;
constexpr float kCoverRadius = 5.0f;  // cover further off than this takes longer to reach than a reload

constexpr float kMaxTurnPerFrame = 6.0f;  // degrees: 360 a second at 60 frames a second
constexpr float kSightRange = 150.0f;
constexpr float kFireCone = 2.5f;       // degrees of aim error within which the bot pulls the trigger
constexpr double kClickInterval = 0.3;  // real seconds between two clicks, as a hand would
constexpr float kBombClearance = 12;    // metres from a planted bomb: its blast reaches 5
constexpr float kThrowSpeed = 14.0f;    // metres a second a grenade leaves the hand with
constexpr float kBlastRadius = 6.0f;    // a grenade's
constexpr float kMaxThrow = 21.0f;      // as far as a throw carries (at 45 degrees, from the eyes)
constexpr float kHeadAim = 1.65f;       // a soldier's head above his feet
constexpr float kMarkAim = 0.8f;        // a turret's or an explosive's middle above its place
constexpr int kReserveWanted = 150;     // the shop's videos top the reserve up to this while it is safe
constexpr int kGrenadesWanted = 3;

float flatDistance(glm::vec3 a, glm::vec3 b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

// The straight walk from `a` to `b` stays on open ground.
bool walkOpen(Probe& probe, glm::vec3 a, glm::vec3 b) {
    const float len = flatDistance(a, b);
    const int steps = std::max(1, int(std::ceil(len / 0.5f)));
    for (int i = 1; i <= steps; ++i) {
        if (!probe.walkable(a + (b - a) * (float(i) / float(steps)))) return false;
    }
    return true;
}

bool seesMe(const View& v, const Entity* who) {
    return std::any_of(v.foes.begin(), v.foes.end(), [&](const Foe& f) { return f.body == who && f.seesMe; });
}

// An ally standing near the line from the eye to `aim`, if one does: the spread would find him.
const glm::vec3* allyInLine(const View& v, glm::vec3 aim) {
    const glm::vec3 line = aim - v.eye;
    const float len2 = glm::dot(line, line);
    for (const glm::vec3& a : v.allies) {
        const float t = len2 > 0 ? glm::dot(a - v.eye, line) / len2 : 0.0f;
        const bool between = t > 0 && t < 0.95f && t * t * len2 > 1.5f * 1.5f;
        if (between && glm::length(v.eye + t * line - a) < 1.0f) return &a;
    }
    return nullptr;
}

}  // namespace

// ---- places
// ----------------------------------------------------------------------------------------------------

bool hiddenFrom(Probe& probe, glm::vec3 eye, glm::vec3 spot, const Entity* past) {
    const glm::vec3 middle = spot + glm::vec3(0, kBodyAim, 0);
    glm::vec3 side(middle.z - eye.z, 0, eye.x - middle.x);
    side = glm::length(side) > 1e-4f ? glm::normalize(side) * kShoulder : glm::vec3(0);
    for (const glm::vec3 p : {middle, middle + side, middle - side}) {
        if (!probe.blocked(eye, p, past)) return false;
    }
    return true;
}

std::optional<glm::vec3> findCover(Probe& probe, glm::vec3 from, std::span<const glm::vec3> eyes,
                                   float radius) {
    // Cells in rings round the start, nearest first; each ring is sorted by true distance.
    const int rings = int(std::ceil(radius));
    for (int r = 0; r <= rings; ++r) {
        std::vector<glm::vec3> ring;
        for (int dz = -r; dz <= r; ++dz) {
            for (int dx = -r; dx <= r; ++dx) {
                if (std::max(std::abs(dx), std::abs(dz)) != r) continue;
                const glm::vec3 c = from + glm::vec3(float(dx), 0, float(dz));
                if (flatDistance(c, from) <= radius) ring.push_back(c);
            }
        }
        std::sort(ring.begin(), ring.end(),
                  [&](glm::vec3 a, glm::vec3 b) { return flatDistance(a, from) < flatDistance(b, from); });
        for (const glm::vec3 c : ring) {
            if (!probe.walkable(c)) continue;
            const bool hidden = std::all_of(eyes.begin(), eyes.end(),
                                            [&](glm::vec3 eye) { return hiddenFrom(probe, eye, c); });
            if (!hidden) continue;
            if (r == 0) return c;
            const std::vector<glm::vec3> way = probe.path(from, c);
            float walk = 0;
            glm::vec3 at = from;
            for (const glm::vec3& p : way) {
                walk += glm::length(glm::vec2(p.x - at.x, p.z - at.z));
                at = p;
            }
            if (way.empty() || walk > 2 * radius + 1) continue;
            return c;
        }
    }
    return std::nullopt;
}

float Placement::danger(Probe& probe, glm::vec3 spot, const Situation& s) const {
    float score = 0;
    bool safeShot = false;
    for (const Foe& f : s.foes) {
        const float d = flatDistance(spot, f.pos);
        if (d > kPeekRange) continue;
        const bool sees = !probe.blocked(f.eye(), spot + glm::vec3(0, kBodyAim, 0), f.body);
        if (d <= kFoeReach) {
            // In its reach and in its sight: it shoots. Its chance to hit is the same at any range, but
            // the deeper inside its reach, the longer a step away takes. Worse while the bot cannot
            // shoot back.
            if (sees) score += (s.canShoot && !s.hurt ? 10.0f : 20.0f) + (kFoeReach - d) * 0.15f;
        } else if (sees) {
            safeShot = true;  // out of its reach, in the bot's sight: a shot it cannot answer
        }
    }
    if (safeShot && s.canShoot) score -= 1.5f;
    return score;
}

std::optional<glm::vec3> Placement::position(Probe& probe, const Situation& s) {
    if (goal_ && flatDistance(*goal_, s.pos) < kArrived) goal_.reset();
    if (decided_ >= 0 && s.now - decided_ < kRethink) return goal_;
    decided_ = s.now;
    goal_.reset();
    // The pull away from the foes closing in, the nearer the stronger. Soldiers run a little slower than
    // the bot walks, backwards too, so a bot that keeps giving ground while it shoots stays out of their
    // reach; the arena's edges turn the retreat into a circle.
    glm::vec3 away(0);
    int closing = 0;
    for (const Foe& f : s.foes) {
        const float d = flatDistance(s.pos, f.pos);
        if (d >= kKeepAway || d < 1e-3f) continue;
        glm::vec3 from = s.pos - f.pos;
        from.y = 0;
        away += glm::normalize(from) * (kKeepAway - d) / kKeepAway;
        ++closing;
    }
    // A soldier that comes into reach and sees the bot shoots at once, and stands to shoot while it
    // does: ground is given before that, to every foe closing in. Only the last foe of all is met where
    // it comes, while the bot can shoot: giving ground to it would only make the fight last.
    if (closing == 0 || (s.foes.size() == 1 && s.canShoot && !s.hurt)) return goal_;
    // Reloading (or empty) with foes in reach that see it: behind the nearest cover from their eyes, if
    // there is any close by; the reload is finished there and the fight taken up again from it.
    if (!s.canShoot) {
        std::vector<glm::vec3> eyes;
        for (const Foe& f : s.foes) {
            if (f.seesMe && f.distance <= kFoeReach) eyes.push_back(f.eye());
        }
        // Only cover that gives ground as well: a step toward a foe puts the bot deeper in the reach of
        // the others.
        const auto cover = eyes.empty() ? std::nullopt : findCover(probe, s.pos, eyes, kCoverRadius);
        const bool back =
            cover && std::all_of(s.foes.begin(), s.foes.end(), [&](const Foe& f) {
                return f.distance > kKeepAway || flatDistance(*cover, f.pos) >= f.distance - 0.5f;
            });
        if (back) {
            goal_ = cover;
            return goal_;
        }
    }
    const glm::vec3 way = glm::length(away) > 1e-3f ? glm::normalize(away) : glm::vec3(0);
    const float here = danger(probe, s.pos, s);
    float best = here - kBetterBy;
    // Two rings: among crates the near one may be all blocked where the far one has a way out.
    for (int i = 0; i < 2 * kDirections; ++i) {
        const float a = 2 * glm::pi<float>() * float(i) / float(kDirections);
        const glm::vec3 dir(std::sin(a), 0, std::cos(a));
        const glm::vec3 spot = s.pos + (i < kDirections ? kStepOut : 2 * kStepOut) * dir;
        if (!probe.walkable(spot) || !walkOpen(probe, s.pos, spot)) continue;
        const float score = danger(probe, spot, s) - kGiveGround * glm::dot(dir, way);
        if (score < best) {
            best = score;
            goal_ = spot;
        }
    }
    return goal_;
}

std::optional<float> throwPitch(float distance, float height, float speed) {
    // The flight from the eye to the ground at each pitch; the lowest pitch that carries far enough.
    for (float deg = -10.0f; deg <= 45.0f; deg += 0.5f) {
        const float a = deg * glm::pi<float>() / 180.0f;
        const float vx = speed * std::cos(a), vy = speed * std::sin(a);
        const float t = (vy + std::sqrt(vy * vy + 2 * kGravity * height)) / kGravity;
        if (vx * t >= distance) return deg;
    }
    return std::nullopt;
}

std::optional<glm::vec3> grenadeTarget(std::span<const Foe> foes, std::span<const glm::vec3> allies,
                                       glm::vec3 pos, float blastRadius, float maxThrow) {
    std::optional<glm::vec3> best;
    int bestCount = 0;
    // Well beyond the blast: a throw that falls short or rolls back must not reach the thrower.
    const float minDistance = 2 * blastRadius + 2.0f;
    for (const Foe& f : foes) {
        if (f.distance < minDistance || f.distance > maxThrow) continue;
        glm::vec3 sum(0);
        int count = 0;
        for (const Foe& g : foes) {
            if (flatDistance(f.pos, g.pos) < blastRadius * 0.7f) {
                sum += g.pos;
                ++count;
            }
        }
        // One alone is worth a grenade only when it hides in reach: bullets cannot find it.
        const bool hiding = count == 1 && !f.seen && f.distance <= kFoeReach;
        if (count < 2 && !hiding) continue;
        const glm::vec3 at = sum / float(count);
        if (flatDistance(at, pos) < minDistance) continue;
        const bool spares = std::none_of(allies.begin(), allies.end(),
                                         [&](glm::vec3 a) { return flatDistance(at, a) < 2 * blastRadius; });
        if (!spares) continue;
        if (count > bestCount) {
            bestCount = count;
            best = at;
        }
    }
    return best;
}

// ---- the choice of a moment
// -----------------------------------------------------------------------------------------

Choice Tactics::choose(const View& v, Probe& probe) {
    Choice c;
    // An empty clip is reloaded; a reload that did not take (pressed while drawing) is pressed again.
    if (v.hand.gun && v.hand.clip == 0 && v.hand.reserve > 0 && v.now - lastReload_ > 1.5) {
        c.reload = true;
        lastReload_ = v.now;
    }
    pickTarget(v, probe, c);
    handleWeapon(v, c);
    pickObjective(v, c);
    waitForWave(v, probe, c);
    aimAndFire(v, c);
    useShop(v, c);
    // A half-empty clip is filled while no foe can shoot and none is in sight: a fight is better begun
    // with a full one than broken off for a reload.
    const bool unseen = std::none_of(v.foes.begin(), v.foes.end(), [](const Foe& f) { return f.seesMe; });
    if (v.hand.gun && !c.target && unseen && v.hand.clipSize > 0 && v.hand.clip < v.hand.clipSize / 2 &&
        v.hand.reserve > 0 && !v.hand.reloading && v.now - lastReload_ > 1.5) {
        c.topUp = true;
        lastReload_ = v.now;
    }
    throwGrenade(v, c);
    walk(v, probe, c);
    return c;
}

// Who is aimed at: the foes and marks ranked by distance from the eye, last moment's target at 0.4 of
// its distance (swapping between two at about the same distance would leave the aim halfway between
// them, and a crowd closing in is thinned one by one sooner than wounded all round) and one that can
// shoot the bot at half; the first in that order the bot sees is the target, and nobody ranked behind
// him is looked at. The walk's goal is the nearest of all, seen or not (as a minimap would show it).
void Tactics::pickTarget(const View& v, Probe& probe, Choice& c) {
    std::vector<Candidate>& ranked = ranked_;
    ranked.clear();
    float nearest = 1e30f;
    auto consider = [&](const Entity* who, glm::vec3 pos, glm::vec3 aim, float hp, bool person) {
        const float d = glm::length(aim - v.eye);
        if (d < nearest) {
            nearest = d;
            c.goal = pos;
        }
        float rank = who == v.held ? d * 0.4f : d;
        if (d <= kFoeReach) {
            for (const Foe& f : v.foes) {
                if (f.body == who && f.seesMe) rank *= 0.5f;
            }
        }
        if (rank < kSightRange) ranked.push_back(Candidate{who, pos, aim, hp, person, rank});
    };
    for (const Foe& f : v.foes) consider(f.body, f.pos, f.pos + glm::vec3(0, kBodyAim, 0), f.hp, true);
    for (const Mark& m : v.marks) consider(m.body, m.pos, m.pos + glm::vec3(0, kMarkAim, 0), m.hp, false);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
    c.targetRank = kSightRange;
    for (const Candidate& k : ranked) {
        glm::vec3 aim = k.aim;
        const float d = glm::length(aim - v.eye);
        // A foe near enough was looked at already, from the same eye at the same point.
        const auto looked = std::find_if(v.foes.begin(), v.foes.end(), [&](const Foe& f) {
            return f.body == k.who && f.looked && k.person;
        });
        if (!(looked != v.foes.end() ? looked->seen : probe.sees(aim, *k.who))) {
            // The body hidden, the head perhaps not: a soldier behind a crate sees over it (his eyes are
            // higher than the middle of a body), and shoots. His head is then the mark (a hit there
            // counts the same); close by it is for any foe, further off only for one shooting the bot,
            // as the time it takes to hit so small a mark is spent best on him.
            const glm::vec3 head = k.pos + glm::vec3(0, kHeadAim, 0);
            if (!k.person || (d > 8.0f && !seesMe(v, k.who)) || !probe.sees(head, *k.who)) continue;
            aim = head;
        }
        // A foe behind an ally is left for one the bot can shoot past nobody.
        if (const glm::vec3* a = allyInLine(v, aim)) {
            if (!c.steppingPast) c.steppingPast = *a;
            continue;
        }
        c.target = k.who;
        c.targetPos = k.pos;
        c.aim = aim;
        c.targetHp = k.hp;
        c.targetRank = k.rank;
        return;
    }
}

// Nothing left to shoot with: another weapon carried, else the weapons lying about. The switches are
// counted so a bot with nothing at all stops cycling through its empty slots.
void Tactics::handleWeapon(const View& v, Choice& c) {
    const bool empty = v.hand.empty();
    if (!empty) switches_ = 0;
    if (empty && v.now - lastSwitch_ > 0.8 && switches_ < 24) {
        c.switchWeapon = true;
        lastSwitch_ = v.now;
        ++switches_;
    }
    if (!empty) return;
    float nearest = 1e30f;
    for (const glm::vec3 p : v.pickups) {
        const float d = glm::length(p - v.pos);
        if (d < nearest) {
            nearest = d;
            c.goal = p;
        }
    }
    if (nearest < 1e30f) c.target = nullptr;
}

// Nobody left to fight, or nothing to fight with and nothing to pick up: the objective. A planted bomb
// first (back to where the level placed the bot, and off the blast when that lies close), then a
// planting site (walk in, hold the planting button while it shows), else an exit zone or a prisoner.
void Tactics::pickObjective(const View& v, Choice& c) {
    if (c.goal) return;
    if (v.bomb && v.spawn) {
        c.goal = *v.spawn;
        // A site where the level began (the fog levels'): back off the way the view did not face when the
        // bomb went down.
        const glm::vec3 at = *v.bomb;
        if (flatDistance(*c.goal, at) < kBombClearance) {
            if (!retreat_) {
                glm::vec3 away = -v.forward;
                away.y = 0;
                if (glm::length(away) < 0.01f) away = {0, 0, 1};
                retreat_ = at + glm::normalize(away) * kBombClearance;
            }
            c.goal = *retreat_;
        }
    } else if (v.site) {
        c.goal = *v.site;
        if (v.plantButton) {
            c.holdStill = true;
            c.plant = true;
        }
    } else if (v.exit) {
        c.goal = *v.exit;
    }
}

// Between survival waves: a place near where the arena put the bot and as far as it can be from where
// soldiers have shown up (a bot that gave ground to the last wave may stand where the next appears).
void Tactics::waitForWave(const View& v, Probe& probe, Choice& c) {
    if (c.goal || v.hand.empty() || !v.spawn || !v.survival) return;
    if (waitAtFor_ != v.arrivals.size()) {
        probe.layGround();
        waitAtFor_ = v.arrivals.size();
        waitAt_ = *v.spawn;
        float bestFar = -1;
        for (int ring = 0; ring <= 2; ++ring) {
            for (int k = 0; k < (ring ? 16 : 1); ++k) {
                const float a = 2 * glm::pi<float>() * float(k) / 16.0f;
                const glm::vec3 p = *v.spawn + 10.0f * float(ring) * glm::vec3(std::sin(a), 0, std::cos(a));
                if (!probe.walkable(p)) continue;
                float nearest = 1e30f;
                for (const glm::vec3& q : v.arrivals) nearest = std::min(nearest, glm::length(p - q));
                if (nearest > bestFar) {
                    bestFar = nearest;
                    waitAt_ = p;
                }
            }
        }
    }
    c.goal = waitAt_;
}

// The look toward the target, the trigger when the aim would find him (far off, the body is a small
// mark), a blow at arm's length with nothing in the clip, and one pull at a time of a semi-automatic.
void Tactics::aimAndFire(const View& v, Choice& c) {
    if (!c.target) return;
    c.look = lookToward(v.eye, c.aim);
    const Look turn = boundedTurn(v.look, *c.look, kMaxTurnPerFrame);
    const float distance = glm::length(c.aim - v.eye);
    const float cone = std::clamp(std::atan(0.45f / std::max(0.1f, distance)) * kDeg, 0.6f, kFireCone);
    c.fire = std::abs(turn.yaw) < cone && std::abs(turn.pitch) < cone && v.hand.clip > 0;
    if (v.hand.clip == 0 && distance < 2.5f && v.now - lastMelee_ > 0.3) {
        c.melee = true;
        lastMelee_ = v.now;
    }
    if (c.fire && v.hand.semiAuto) c.fire = v.frame % 8 < 4;
}

// Resupply while no foe is near: the shop (opened by the grenade button with none left, and open from
// then on) pays bullets for the gun in hand and grenades for watching its videos. While it is up the
// player takes no harm, so shopping there is safe, and it is closed again as soon as nothing more is
// wanted from it. Where the joystick is hidden the level's pickups are out of reach: the shop is the only
// supply, and an empty gun needs it now, foes near or not.
void Tactics::useShop(const View& v, Choice& c) {
    const Hand& h = v.hand;
    const bool safe = std::none_of(v.foes.begin(), v.foes.end(),
                                   [](const Foe& f) { return f.seesMe || f.distance < 25.0f; });
    const bool dry = h.gun && h.clip == 0 && h.reserve == 0;
    if ((safe || v.shop.shown || (!v.canWalk && dry)) && h.gun && v.now - lastShopClick_ > kClickInterval &&
        !c.plant) {
        // Whether the last video paid the gun in hand: the shop refills the weapon chosen in the menus.
        if (v.shop.videoAmmo && reserveBeforeVideo_ >= 0) {
            if (h.slot == videoWeapon_) ammoVideoPays_ = h.reserve > reserveBeforeVideo_;
            reserveBeforeVideo_ = -1;
        }
        const bool wantAmmo = ammoVideoPays_ && h.reserve < kReserveWanted && h.reserve < h.maxReserve;
        const bool wantGrenades = v.grenades >= 0 && v.grenades < kGrenadesWanted;
        // It is opened only in survival (where the level's ammunition runs out by the fifth wave) or where
        // the bot cannot walk to the level's ammunition, and only once the reserve is down to a clip; a
        // level opens it by itself on an empty gun.
        const bool running = (v.survival || !v.canWalk) && h.reserve < h.clipSize;
        if (!v.shop.shown && !v.canWalk && dry) {
            c.shop = ShopPress::OpenWithFire;  // the empty gun opens the shop
        } else if (!v.shop.shown && running && v.grenades == 0 && v.shop.grenadesShown == 0) {
            c.shop = ShopPress::OpenWithGrenade;
        } else if (wantAmmo && v.shop.videoAmmo) {
            reserveBeforeVideo_ = h.reserve;
            videoWeapon_ = h.slot;
            c.shop = ShopPress::VideoAmmo;
        } else if (wantGrenades && v.shop.videoGrenade) {
            c.shop = ShopPress::VideoGrenade;
        } else if (v.shop.close && !v.shop.videoPending) {
            c.shop = ShopPress::Close;
        }
        if (c.shop != ShopPress::None) lastShopClick_ = v.now;
    }
    if (h.slot != videoWeapon_) ammoVideoPays_ = true;
}

// A grenade at a group, or at one that hides in reach: the look turns to the throw's pitch, the press
// comes once it is there, and the aim is held until the grenade has left the hand (the offhand draw and
// release take a moment after the press).
void Tactics::throwGrenade(const View& v, Choice& c) {
    if (throwAt_ && thrown_ && v.grenadeInHand && v.now < lastThrow_ + 3.0) throwUntil_ = v.now + 0.1;
    if (throwAt_ && v.now > throwUntil_) throwAt_.reset();
    if (!throwAt_ && v.grenades > 0 && v.hand.gun && !c.holdStill && v.now - lastThrow_ > 4.0) {
        if (auto at = grenadeTarget(v.foes, v.allies, v.pos, kBlastRadius, kMaxThrow)) {
            throwAt_ = at;
            throwUntil_ = v.now + 2.5;
            thrown_ = false;
        }
    }
    if (!throwAt_) return;
    const glm::vec3 at = *throwAt_;
    const float flat = glm::length(glm::vec2(at.x - v.eye.x, at.z - v.eye.z));
    const std::optional<float> up = throwPitch(flat, v.eye.y - at.y, kThrowSpeed);
    if (!up) {
        throwAt_.reset();
        return;
    }
    c.look = Look{lookToward(v.eye, at).yaw, -*up};
    c.fire = false;
    const Look turn = boundedTurn(v.look, *c.look, kMaxTurnPerFrame);
    if (!thrown_ && std::abs(turn.yaw) < 1.5f && std::abs(turn.pitch) < 1.5f) {
        c.throwGrenade = true;
        thrown_ = true;
        lastThrow_ = v.now;
        throwUntil_ = v.now + 0.5;
    }
}

// The next point of the way to `goal`: planned again every two seconds or when the goal moves, and not
// asked again every frame when no way is found (the walk goes straight at the goal meanwhile).
glm::vec3 Tactics::route(const View& v, Probe& probe, glm::vec3 goal) {
    if (routePlanned_ < 0 || v.now - routePlanned_ > 2.0 || glm::length(goal - routeGoal_) > 3.0f) {
        route_ = probe.path(v.pos, goal);
        routeAt_ = 0;
        routePlanned_ = v.now;
        routeGoal_ = goal;
    }
    while (routeAt_ < route_.size() && flatDistance(route_[routeAt_], v.pos) < 0.8f) ++routeAt_;
    return routeAt_ < route_.size() ? route_[routeAt_] : goal;
}

// Where to walk; of the reasons below, the last that asks wins: back from a foe too close to shoot well,
// on toward the goal, aside from an ally in the line of fire, and in survival to the safest place near.
void Tactics::walk(const View& v, Probe& probe, Choice& c) {
    // A walk toward `d` counts only when it leads somewhere in the body's frame.
    auto toward = [&](glm::vec3 d, float least) {
        if (bodyStick(d, v.bodyYaw).len > least) c.walk = Walk{d, false};
    };
    const bool empty = v.hand.empty();
    // Too close to shoot well (shots start inside his body): a step back while aiming at him.
    if (c.target && glm::length(c.aim - v.eye) < 4.0f && !c.holdStill) toward(v.pos - c.targetPos, 0.01f);
    // In survival the waves come to the bot: a foe in sight is shot from where it stands, at any range,
    // and every metre it has to walk is time for more shots.
    const bool advance = c.goal && !c.holdStill &&
                         (!c.target || (c.targetRank > 35.0f && !v.survival) || empty) &&
                         glm::length(*c.goal - v.pos) > 0.3f;
    if (advance) {
        probe.layGround();
        const glm::vec3 to = route(v, probe, *c.goal);
        if (!c.target) c.look = Look{lookToward(v.pos, to).yaw, 0};  // nobody to aim at: face the way
        toward(to - v.pos, 0.05f);
    }
    // Every foe in sight stands behind an ally close in front: a step aside opens a line past him. The
    // side changes every two seconds, so a wall on one side does not hold the bot.
    if (!c.target && c.steppingPast && !c.holdStill && glm::length(*c.steppingPast - v.eye) < 8.0f) {
        const glm::vec3 side = glm::cross(*c.steppingPast - v.eye, glm::vec3(0, 1, 0));
        const float sign = int(v.now / 2.0) % 2 == 0 ? 1.0f : -1.0f;
        c.walk = Walk{glm::length(side) > 1e-3f ? sign * glm::normalize(side) : glm::vec3(0), true};
    }
    // Where to stand while foes are near: out of the sight of those whose shots reach, and out of their
    // reach where it can. In survival, where the foes come to the bot and nothing else is to be done; a
    // level's objectives (allies to protect, places to reach, timers) are served by going at its foes.
    if (v.survival && !c.holdStill && !(empty && c.goal && !c.target) && v.allies.empty()) {
        probe.layGround();
        Placement::Situation s;
        s.pos = v.pos;
        s.foes = v.foes;
        s.canShoot = v.hand.gun && v.hand.clip > 0 && !v.hand.reloading;
        s.hurt = v.now - v.hurtAt < 1.5;
        s.now = v.now;
        if (const auto to = placement_.position(probe, s)) toward(*to - v.pos, 0.05f);
    }
}

}  // namespace cf::bot
