#include "app/bot/bot.h"

#include <fmt/format.h>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>

#include "app/bot/census.h"
#include "app/bot/road.h"
#include "app/bot/tactics.h"
#include "core/SavedKeys.h"
#include "framework/AI.h"
#include "framework/AmmoPickup.h"
#include "framework/CameraControl.h"
#include "framework/CharacterDamage.h"
#include "framework/ExplosiveObject.h"
#include "framework/FPSPlayer.h"
#include "framework/WeaponBehavior.h"
#include "framework/WeaponPickup.h"
#include "level/Gameplay_Script_Handler.h"
#include "level/Survival_Script_Handler.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs_system.h"
#include "platform/ui.h"
#include "scripting/BombPlantedScript.h"
#include "scripting/LevelCompleteTriggerHandler.h"
#include "scripting/PlantingTrigger.h"
#include "scripting/PlayCutScene.h"
#include "scripting/VehicleController.h"
#include "weapons/PlayerWeapons.h"
#include "weapons/VideoForAmmoAndGrenade.h"

namespace cf::bot {

namespace {

constexpr float kDeg = 180.0f / glm::pi<float>();
constexpr float kMaxTurnPerFrame = 6.0f;  // degrees: 360 a second at 60 frames a second
constexpr float kSightRange = 150.0f;
constexpr float kFireCone = 2.5f;       // degrees of aim error within which the bot pulls the trigger
constexpr double kClickInterval = 0.3;  // real seconds between two clicks, as a hand would
constexpr float kBombClearance = 12;    // metres from a planted bomb: its blast reaches 5
constexpr float kThrowSpeed = 14.0f;    // metres a second a grenade leaves the hand with
constexpr float kBlastRadius = 6.0f;    // a grenade's
constexpr float kMaxThrow = 21.0f;      // as far as a throw carries (at 45 degrees, from the eyes)
constexpr float kHeadAim = 1.65f;       // a soldier's head above his feet
constexpr int kReserveWanted = 150;     // the shop's videos top the reserve up to this while it is safe
constexpr int kGrenadesWanted = 3;

}  // namespace

// ---- the hands
// --------------------------------------------------------------------------------------------------

void TouchHands::hold(std::string_view button, bool held) {
    touchInput().setButtonHeld(button, held);
}
void TouchHands::press(std::string_view button) {
    touchInput().pressOnce(button);
}
void TouchHands::axis(std::string_view name, float value) {
    touchInput().setAxis(name, value);
}
void TouchHands::click(Button& button) {
    button.click();
}

// ---- the report
// -------------------------------------------------------------------------------------------------

std::string LevelReport::json() const {
    std::string stuck = "null";
    if (stuckAt) stuck = fmt::format("[{:.1f}, {:.1f}, {:.1f}]", stuckAt->x, stuckAt->y, stuckAt->z);
    auto quoted = [](const std::string& text) {
        std::string q = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\') q += '\\';
            q += c;
        }
        return q + '"';
    };
    std::string roadJson;
    if (road) {
        std::string list;
        for (const std::string& b : bought) list += (list.empty() ? "" : ", ") + quoted(b);
        roadJson = fmt::format(", \"road_seconds\": {:.2f}, \"bought\": [{}]", roadSeconds, list);
    }
    return fmt::format(
        "{{\"mode\": \"{}\", \"number\": {}, \"outcome\": \"{}\", \"game_seconds\": {:.2f}, \"shots\": {}, "
        "\"hits\": {}, \"damage_taken\": {:.1f}, \"coins_before\": {}, \"coins_after\": {}, \"stuck_at\": "
        "{}, "
        "\"saw\": {}{}}}",
        entry.mode, entry.number, outcome, gameSeconds, shots, hits, damageTaken, coinsBefore, coinsAfter,
        stuck, quoted(saw), roadJson);
}

// ---- the player
// ---------------------------------------------------------------------------------------------------

struct Bot::State {
    Census census;
    uint64_t sceneLoads = 0;
    double levelStart = 0;  // scaled time at the entry's start
    double lastClick = -1;
    std::unique_ptr<NavGrid> grid;
    std::vector<glm::vec3> route;
    size_t routeAt = 0;
    double routePlanned = -1;
    glm::vec3 routeGoal{0};
    bool firing = false;
    float lastHealth = -1;
    int lastClip = -1;
    int lastWeapon = -1;
    float targetHp = -1;
    Ref<const Entity> target;  // by handle: the body may be gone by the time the report reads it
    glm::vec3 lastPos{0};
    double lastMoved = 0;
    std::string moveX, moveY;  // names written this frame
    float axisX = 0, axisY = 0, lookX = 0, lookY = 0;
    double lastReload = -10;
    double lastMelee = -10;
    std::optional<glm::vec3> spawn;    // where the level put the bot: the way back from a planted bomb
    std::optional<glm::vec3> retreat;  // the way back from a bomb planted where the level began
    double plantingSince = -1;
    bool jumped = false;
    bool onRoad = false;  // still on the menus' way into the entry
    double roadStart = 0;
    double lastSwitch = -10;
    int switches = 0;
    Tactics tactics;
    double lastHurt = -10;
    double lastShopClick = -10;
    int reserveBeforeVideo = -1;  // what the held gun had when the last ammunition video was asked
    int videoWeapon = -1;
    bool ammoVideoPays = true;  // the videos refill the gun in hand (not another one)
    double lastThrow = -10;
    std::optional<glm::vec3> throwAt;  // the point a grenade is on its way to, while the throw lasts
    double throwUntil = -1;
    bool thrown = false;
    int wave = -1;
    std::set<const Entity*> firstSeen;  // foes whose first place is noted
    std::vector<glm::vec3> arrivals;    // where each was first noted
    glm::vec3 waitAt{0};                // where to wait for the next wave
    size_t waitAtFor = ~size_t(0);      // the count of arrivals it was chosen for
};

Bot::Bot(Engine& engine, std::vector<PlanEntry> plan, double budget, std::ostream& report, bool road,
         Hands* hands)
    : engine_(engine),
      plan_(std::move(plan)),
      budget_(budget),
      report_(report),
      s_(std::make_unique<State>()),
      road_(road ? std::make_unique<Road>() : nullptr),
      hands_(hands ? hands : &touchHands_) {}

Bot::~Bot() = default;

void Bot::beginEntry(const PlanEntry& e, bool viaNext) {
    current_.emplace();
    current_->entry = e;
    current_->coinsBefore = prefs().getInt(SavedKeys::totalCoins);
    *s_ = State{};
    s_->sceneLoads = engine_.sceneLoadCount();
    s_->levelStart = engine_.time().realTime;
    if (road_) {
        current_->road = true;
        s_->onRoad = true;
        s_->roadStart = s_->levelStart;
        road_->begin(e, s_->sceneLoads, viaNext);
    }
}

void Bot::finish(const std::string& outcome, const std::string& saw) {
    release();
    LevelReport r = *current_;
    r.outcome = outcome;
    r.gameSeconds = engine_.time().realTime - s_->levelStart;
    r.coinsAfter = prefs().getInt(SavedKeys::totalCoins);
    if (road_) {
        r.bought = road_->bought();
        if (s_->onRoad) r.roadSeconds = engine_.time().realTime - s_->roadStart;
    }
    if (!saw.empty()) {
        r.saw = saw;
    } else if (outcome != "complete" && outcome != "survived") {
        const FPSPlayer* me = FPSPlayer::fps_script.get();
        if (me) r.stuckAt = me->entity().position();
        std::string dialogs;
        s_->census.refresh(engine_);
        for (Button* b : live(s_->census.buttons)) {
            if (b->clickable()) dialogs += (dialogs.empty() ? "" : ", ") + b->entity().path();
        }
        r.saw = fmt::format("health {:.0f}; buttons on screen: [{}]; target in sight: {}",
                            me ? me->hitPoints : 0.f, dialogs,
                            s_->target.get() ? s_->target.get()->path() : std::string("none"));
    }
    report_ << r.json() << '\n';
    reports_.push_back(r);
    current_.reset();
}

void Bot::release() {
    Hands& in = *hands_;
    if (s_->plantingSince >= 0) in.hold("Planting Bomb", false);
    s_->plantingSince = -1;
    if (s_->firing) in.hold("Fire", false);
    s_->firing = false;
    if (s_->axisX != 0) in.axis("Joystick Move X", 0);
    if (s_->axisY != 0) in.axis("Joystick Move Y", 0);
    if (s_->lookX != 0) in.axis("Mouse X", 0);
    if (s_->lookY != 0) in.axis("Mouse Y", 0);
    s_->axisX = s_->axisY = s_->lookX = s_->lookY = 0;
}

std::optional<PlanEntry> Bot::step() {
    const auto t0 = std::chrono::steady_clock::now();
    std::optional<PlanEntry> jump;
    if (!current_ && next_ < plan_.size()) {
        const PlanEntry& e = plan_[next_++];
        beginEntry(e);
        if (road_) {
            if (!started_) jump = PlanEntry{"scene", 0};
        } else if (!s_->jumped) {
            jump = e;
        }
        started_ = true;
        s_->jumped = true;
    } else if (current_) {
        play();
    }
    botSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return jump;
}

bool Bot::answerDialogs() {
    // What is on screen: the buttons a player could press now.
    s_->census.refresh(engine_);
    const std::vector<Button*> shown = s_->census.clickable();
    auto find = [&](std::string_view suffix) -> Button* {
        for (Button* b : shown) {
            if (pathEndsWith(b->entity(), suffix)) return b;
        }
        return nullptr;
    };
    const bool failed = find("LevelFail/Home") || find("LevelFail/Restart");
    const bool completed = find("LevelComplete/Next") || find("LevelComplete/Home");
    if (completed || failed) {
        const std::string outcome = completed ? "complete" : "failed";
        finish(outcome);
        // The next level of the plan is one click away when it follows this one in the same mode.
        if (completed && next_ < plan_.size()) {
            const PlanEntry& n = plan_[next_];
            const PlanEntry& was = reports_.back().entry;
            if (n.mode == was.mode && n.number == was.number + 1 && n.mode != "survival") {
                if (Button* next = find("LevelComplete/Next")) {
                    beginEntry(n, true);
                    ++next_;
                    s_->jumped = true;
                    hands_->click(*next);
                }
            }
        }
        return true;
    }
    if (engine_.time().realTime - s_->lastClick < kClickInterval) return false;
    // Survival's gun chooser: the rig's own start weapon.
    static constexpr std::string_view kAnswers[] = {
        "Revive/Revive",        "Objective/Panel/Ok", "SecObjective/Panel/Ok", "Canvas/Skip",
        "RateUs/NotNow",        "Pause/Resume",       "Briefing/Ok",           "Plea/Ok",
        "GunChooser/Main/Fight"};
    for (std::string_view a : kAnswers) {
        if (Button* b = find(a)) {
            release();
            s_->lastClick = engine_.time().realTime;
            hands_->click(*b);
            return true;
        }
    }
    return false;
}

void Bot::walkRoad() {
    const double now = engine_.time().realTime;
    if (road_->arrived(engine_)) {
        // Play begins: the level's clock and the census start from its scene.
        s_->onRoad = false;
        current_->roadSeconds = now - s_->roadStart;
        s_->levelStart = now;
        s_->sceneLoads = engine_.sceneLoadCount();
        return;
    }
    if (now - s_->lastClick < kClickInterval) return;
    const Screen screen(engine_);
    const RoadStep st = road_->next(engine_, screen, now - s_->roadStart);
    switch (st.kind) {
        case RoadStep::Kind::Click:
            if (std::getenv("CF_BOT_DEBUG"))
                fmt::print(stderr, "bot f{} road: {}\n", engine_.time().frameCount, st.what);
            if (st.button) {
                s_->lastClick = now;
                hands_->click(*st.button);
            }
            break;
        case RoadStep::Kind::Locked:
            finish("locked", st.what);
            break;
        case RoadStep::Kind::Stuck:
            finish("stuck", st.what);
            break;
        case RoadStep::Kind::Wait:
        case RoadStep::Kind::Arrived:
            break;
    }
}

void Bot::play() {
    if (s_->onRoad) {
        walkRoad();
        return;
    }
    if (answerDialogs() || !current_) return;
    const PlanEntry& e = current_->entry;
    if (e.mode == "survival") {
        s_->census.refresh(engine_);
        const Survival_Script_Handler* ssh = s_->census.waves.get();
        // The wave counter counts the waves cleared once the next one warms up.
        if (ssh && ssh->currentWave >= e.number) {
            finish("survived");
            return;
        }
    }
    if (engine_.time().realTime - s_->levelStart > budget_) {
        finish("timeout");
        return;
    }
    fight();
}

void Bot::fight() {
    FPSPlayer* me = FPSPlayer::fps_script.get();
    s_->census.refresh(engine_);
    const CameraControl* cam = me ? s_->census.camera.get() : nullptr;
    PhysicsWorld* world = physicsWorld();
    if (!me || !cam || !world || !me->entity().activeInHierarchy() || me->hitPoints <= 0) {
        release();
        return;
    }
    Hands& in = *hands_;
    LevelReport& r = *current_;
    const Entity& body = me->entity();
    const glm::vec3 pos = body.position();
    const glm::vec3 eye = cam->entity().position();

    // Health and clip as the HUD shows them.
    if (s_->lastHealth >= 0 && me->hitPoints < s_->lastHealth) {
        r.damageTaken += s_->lastHealth - me->hitPoints;
        s_->lastHurt = engine_.time().realTime;
    }
    s_->lastHealth = me->hitPoints;
    const Entity* root = me->weaponObj.get();
    const PlayerWeapons* pw = root ? root->get<PlayerWeapons>() : nullptr;
    const Entity* held = pw && pw->currentWeapon >= 0 && size_t(pw->currentWeapon) < pw->weaponOrder.size()
                             ? pw->weaponOrder[size_t(pw->currentWeapon)].get()
                             : nullptr;
    // The weapon in hand, as its picture on screen tells: bare hands, a grenade or a bomb are no gun.
    const std::string& heldName = held ? held->name() : std::string();
    const bool gun = held && heldName != "Unarmed" && heldName != "Grenade" && heldName != "Bomb";
    const WeaponBehavior* weapon = gun ? held->get<WeaponBehavior>() : nullptr;
    const int clip = weapon ? (weapon->bulletsPerClip > 0 ? weapon->bulletsLeft : weapon->ammo) : 0;
    const bool empty = !weapon || (clip == 0 && weapon->ammo == 0);
    const double now = engine_.time().realTime;
    if (s_->firing && s_->lastWeapon == (pw ? pw->currentWeapon : -1) && s_->lastClip > clip)
        r.shots += s_->lastClip - clip;
    s_->lastClip = clip;
    s_->lastWeapon = pw ? pw->currentWeapon : -1;
    // Reload an empty clip; a reload that did not take (pressed while drawing) is pressed again.
    if (weapon && clip == 0 && weapon->ammo > 0 && now - s_->lastReload > 1.5) {
        in.press("Reload");
        s_->lastReload = now;
    }

    // Who is in sight: hostile characters and turrets whose body a ray from the eye reaches first.
    s_->census.refresh(engine_);
    const std::vector<CharacterDamage*> people = live(s_->census.people);
    const std::vector<ExplosiveObject*> things = live(s_->census.things);
    // The foes: where they stand, and whether each can shoot the bot from there (its eyes reach the bot's
    // body) and the bot it.
    std::vector<Foe> foes;
    for (CharacterDamage* c : people) {
        const Entity& e = c->entity();
        if (!e.activeInHierarchy() || c->dead() || c->hitPoints <= 0) continue;
        Foe f;
        f.body = &e;
        f.pos = e.position();
        f.distance = glm::length(f.pos - pos);
        if (f.distance < kFoeReach + 8) {
            f.seesMe = inSight(*world, f.eye(), pos + glm::vec3(0, kBodyAim, 0), body, &e);
            f.seen = inSight(*world, eye, f.pos + glm::vec3(0, kBodyAim, 0), e, &body);
        }
        foes.push_back(f);
    }
    const Entity* best = nullptr;
    glm::vec3 bestAim{0};
    float bestHp = 0;
    float bestDist = kSightRange;
    const Entity* nearestAny = nullptr;
    glm::vec3 nearestAnyPos{0};
    float nearestAnyDist = 1e30f;
    std::vector<glm::vec3> allies;
    for (const CharacterDamage* c : live(s_->census.friends)) {
        // On the player's side: kept out of the line of fire.
        const Entity& e = c->entity();
        if (e.activeInHierarchy() && !c->dead()) allies.push_back(e.position() + glm::vec3(0, 1.0f, 0));
    }
    // An ally standing near the line to `aim`, if one does: the spread would find him.
    auto allyInLine = [&](glm::vec3 aim) -> const glm::vec3* {
        const glm::vec3 line = aim - eye;
        const float len2 = glm::dot(line, line);
        for (const glm::vec3& a : allies) {
            const float t = len2 > 0 ? glm::dot(a - eye, line) / len2 : 0.0f;
            const bool between = t > 0 && t < 0.95f && t * t * len2 > 1.5f * 1.5f;
            if (between && glm::length(eye + t * line - a) < 1.0f) return &a;
        }
        return nullptr;
    };
    std::optional<glm::vec3> blockingAlly;  // one who stands in the way of a foe that could be shot
    // Who might be aimed at, tried nearest first once all are listed: the first that passes is the
    // target, and no ray is cast for those ranked behind him.
    struct Pending {
        const Entity* who;
        glm::vec3 aim;
        float hp;
        bool headShot;
        float rank;
    };
    std::vector<Pending> pending;
    auto consider = [&](const Entity& e, glm::vec3 aim, float hp, bool headShot) {
        const float d = glm::length(aim - eye);
        if (d < nearestAnyDist) {
            nearestAnyDist = d;
            nearestAny = &e;
            nearestAnyPos = e.position();
        }
        // The target of last frame is kept unless another is much nearer: swapping between two at
        // about the same distance would leave the aim halfway between them, and a crowd closing in is
        // thinned one by one sooner than wounded all round.
        float rank = &e == s_->target.get() ? d * 0.4f : d;
        // One that can shoot the bot comes before one that cannot yet.
        if (d <= kFoeReach) {
            for (const Foe& f : foes) {
                if (f.body == &e && f.seesMe) rank *= 0.5f;
            }
        }
        if (rank < bestDist) pending.push_back(Pending{&e, aim, hp, headShot, rank});
    };
    auto tryShot = [&](const Pending& c) {
        const Entity& e = *c.who;
        glm::vec3 aim = c.aim;
        const float d = glm::length(aim - eye);
        // A foe near enough was looked at already this frame, from the same eye at the same point.
        const auto near = std::find_if(foes.begin(), foes.end(), [&](const Foe& f) {
            return f.body == &e && f.distance < kFoeReach + 8 && c.headShot;
        });
        if (!(near != foes.end() ? near->seen : inSight(*world, eye, aim, e, &body))) {
            // The body hidden, the head perhaps not: a soldier behind a crate sees over it (his eyes are
            // higher than the middle of a body), and shoots. His head is then the mark (a hit there
            // counts the same); close by it is for any foe, further off only for one shooting the bot,
            // as the time it takes to hit so small a mark is spent best on him.
            const glm::vec3 head = e.position() + glm::vec3(0, kHeadAim, 0);
            const bool shooting =
                std::any_of(foes.begin(), foes.end(), [&](const Foe& f) { return f.body == &e && f.seesMe; });
            if (!c.headShot || (d > 8.0f && !shooting) || !inSight(*world, eye, head, e, &body)) return false;
            aim = head;
        }
        // A foe behind an ally is left for one the bot can shoot past nobody.
        if (const glm::vec3* a = allyInLine(aim)) {
            if (!blockingAlly) blockingAlly = *a;
            return false;
        }
        best = &e;
        bestAim = aim;
        bestHp = c.hp;
        bestDist = c.rank;
        return true;
    };
    for (CharacterDamage* c : people) {
        const Entity& e = c->entity();
        if (!e.activeInHierarchy() || c->dead() || c->hitPoints <= 0) continue;
        consider(e, e.position() + glm::vec3(0, kBodyAim, 0), c->hitPoints, true);
    }
    for (ExplosiveObject* x : things) {
        const Entity& e = x->entity();
        if (!e.activeInHierarchy() || x->detonated || x->hitPoints <= 0) continue;
        consider(e, e.position() + glm::vec3(0, 0.8f, 0), x->hitPoints, false);
    }
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Pending& a, const Pending& b) { return a.rank < b.rank; });
    for (const Pending& c : pending) {
        if (tryShot(c)) break;
    }
    static const bool debug = std::getenv("CF_BOT_DEBUG") != nullptr;
    if (debug && s_->lastHurt == now) {
        std::string who;
        for (const Foe& f : foes) {
            if (f.seesMe) who += fmt::format(" {:.1f}{}", f.distance, f.seen ? "" : "(unseen)");
        }
        fmt::print(stderr, "bot hurt at ({:.1f},{:.1f}) health {:.0f} clip {} reloading {} seen by:{}\n",
                   pos.x, pos.z, me->hitPoints, clip, weapon && weapon->reloadingNow(), who);
    }
    if (const Survival_Script_Handler* ssh = s_->census.waves.get();
        debug && ssh && ssh->currentWave != s_->wave) {
        fmt::print(stderr, "bot wave {} at {:.1f} s: damage taken {:.1f}, health {:.0f}\n", ssh->currentWave,
                   now - s_->levelStart, r.damageTaken, me->hitPoints);
        s_->wave = ssh->currentWave;
    }
    if (debug && engine_.time().frameCount % 30 == 0) {
        const glm::vec3 a = cam->entity().eulerAngles();
        fmt::print(stderr,
                   "bot f{} pos ({:.1f},{:.1f},{:.1f}) view ({:.1f},{:.1f}) target {} hp {:.0f} dist {:.1f} "
                   "{} clip {} ammo {} aim ({:.1f},{:.1f}) nearest ({:.1f},{:.1f},{:.1f})\n",
                   engine_.time().frameCount, pos.x, pos.y, pos.z, a.y, a.x, best ? best->path() : "-",
                   bestHp, bestDist, heldName, clip, weapon ? weapon->ammo : -1,
                   best ? lookToward(eye, bestAim).yaw : 0.f, best ? lookToward(eye, bestAim).pitch : 0.f,
                   nearestAnyPos.x, nearestAnyPos.y, nearestAnyPos.z);
    }
    // Nothing left to shoot with: another weapon carried, else the weapons lying about. The switches
    // are counted so a bot with nothing at all stops cycling through its empty slots.
    if (!empty) s_->switches = 0;
    if (empty && now - s_->lastSwitch > 0.8 && s_->switches < 24) {
        in.press("Select Next Weapon");
        s_->lastSwitch = now;
        ++s_->switches;
    }
    if (empty) {
        const std::vector<WeaponPickup*> guns = live(s_->census.guns);
        const std::vector<AmmoPickup*> boxes = live(s_->census.boxes);
        float nearest = 1e30f;
        auto take = [&](const Entity& e) {
            const float d = glm::length(e.position() - pos);
            if (e.activeInHierarchy() && d < nearest) {
                nearest = d;
                nearestAny = &e;
                nearestAnyPos = e.position();
            }
        };
        for (WeaponPickup* g : guns) take(g->entity());
        for (AmmoPickup* b : boxes) take(b->entity());
        if (nearest < 1e30f) best = nullptr;
    }
    // Nobody left to fight: the objective. A planting site first (hold the planting button while it
    // shows, then back off to where the level began), else an exit zone.
    bool holdStill = false;
    bool plant = false;
    // With nothing left to shoot and nothing to pick up, the objective is still worth walking to.
    if (!nearestAny) {
        const std::vector<PlantingTrigger*> sites = live(s_->census.sites);
        const std::vector<LevelCompleteTriggerHandler*> exits = live(s_->census.exits);
        const std::vector<BombPlantedScript*> bombs = live(s_->census.bombs);
        const std::vector<PlayCutScene*> rescues = live(s_->census.rescues);
        const BombPlantedScript* bomb = nullptr;
        for (const BombPlantedScript* b : bombs) {
            if (b->isActiveAndEnabled()) bomb = b;
        }
        const bool planted = bomb != nullptr;
        const PlantingTrigger* site = nullptr;
        for (const PlantingTrigger* t : sites) {
            if (t->entity().activeInHierarchy()) site = t;
        }
        // An exit zone or a prisoner to free: both are reached by walking in.
        const Entity* exit = nullptr;
        for (const LevelCompleteTriggerHandler* t : exits) {
            if (t->isActiveAndEnabled()) exit = &t->entity();
        }
        for (const PlayCutScene* t : rescues) {
            if (t->isActiveAndEnabled()) exit = &t->entity();
        }
        if (planted && s_->spawn) {
            nearestAny = &body;
            nearestAnyPos = *s_->spawn;
            // A site where the level began (the fog levels'): back off the way the view did not face when
            // the bomb went down.
            const glm::vec3 at = bomb->entity().position();
            if (glm::length(glm::vec2(nearestAnyPos.x - at.x, nearestAnyPos.z - at.z)) < kBombClearance) {
                if (!s_->retreat) {
                    glm::vec3 away = -body.forward();
                    away.y = 0;
                    if (glm::length(away) < 0.01f) away = {0, 0, 1};
                    s_->retreat = at + glm::normalize(away) * kBombClearance;
                }
                nearestAnyPos = *s_->retreat;
            }
        } else if (site) {
            nearestAny = &site->entity();
            nearestAnyPos = site->entity().position();
            const Entity* button = site->bombPlantingBtn.get();
            if (button && button->activeInHierarchy()) {
                holdStill = true;
                plant = true;
            }
        } else if (exit) {
            nearestAny = exit;
            nearestAnyPos = exit->position();
        }
    }
    // Where soldiers were first seen to stand: the waves come from there again.
    for (const Foe& f : foes) {
        if (s_->firstSeen.insert(f.body).second) s_->arrivals.push_back(f.pos);
    }
    // Between survival waves: a place near where the arena put the bot and as far as it can be from where
    // soldiers have shown up (a bot that gave ground to the last wave may stand where the next appears).
    if (!nearestAny && !empty && s_->spawn && r.entry.mode == "survival") {
        if (s_->waitAtFor != s_->arrivals.size()) {
            if (!s_->grid) s_->grid = std::make_unique<NavGrid>(*world, pos, 200.0f, 1.0f);
            s_->waitAtFor = s_->arrivals.size();
            s_->waitAt = *s_->spawn;
            float bestFar = -1;
            for (int ring = 0; ring <= 2; ++ring) {
                for (int k = 0; k < (ring ? 16 : 1); ++k) {
                    const float a = 2 * glm::pi<float>() * float(k) / 16.0f;
                    const glm::vec3 c =
                        *s_->spawn + 10.0f * float(ring) * glm::vec3(std::sin(a), 0, std::cos(a));
                    if (!s_->grid->walkable(c)) continue;
                    float nearest = 1e30f;
                    for (const glm::vec3& p : s_->arrivals) nearest = std::min(nearest, glm::length(c - p));
                    if (nearest > bestFar) {
                        bestFar = nearest;
                        s_->waitAt = c;
                    }
                }
            }
        }
        nearestAny = &body;
        nearestAnyPos = s_->waitAt;
    }
    // The level places the player a second after it loads; where he then stands is the way back.
    if (!s_->spawn && now - s_->levelStart > 3.0) s_->spawn = pos;
    if (plant != (s_->plantingSince >= 0)) {
        in.hold("Planting Bomb", plant);
        s_->plantingSince = plant ? now : -1;
    }
    // A hit: the target fired at last frame has lost hit points since, whether it is still the target,
    // now out of sight, or dead (a one-shot kill counts too).
    if (const Entity* was = s_->target.get(); was && s_->firing) {
        float hp = s_->targetHp;
        if (const CharacterDamage* c = was->get<CharacterDamage>()) hp = c->hitPoints;
        if (const ExplosiveObject* x = was->get<ExplosiveObject>()) hp = x->hitPoints;
        if (hp < s_->targetHp) ++r.hits;
    }
    s_->target = best;
    s_->targetHp = bestHp;

    // Aim with a bounded turn; the camera's angles are the view the player has.
    const glm::vec3 angles = cam->entity().eulerAngles();
    const Look view{wrapDegrees(angles.y), wrapDegrees(angles.x)};
    float wantX = 0, wantY = 0;
    // The look stick's values that turn the view by `turn` this frame.
    auto lookStick = [&](Look turn) {
        const float perUnit = std::max(0.01f, cam->sensitivity * float(engine_.time().smoothDelta * 60.0));
        wantX = turn.yaw / perUnit;
        wantY = -turn.pitch / perUnit;
    };
    bool fire = false;
    if (best) {
        const Look turn = boundedTurn(view, lookToward(eye, bestAim), kMaxTurnPerFrame);
        lookStick(turn);
        // Far off, the body is a small mark: the trigger waits for an aim that would find it.
        const float cone =
            std::clamp(std::atan(0.45f / std::max(0.1f, glm::length(bestAim - eye))) * kDeg, 0.6f, kFireCone);
        fire = std::abs(turn.yaw) < cone && std::abs(turn.pitch) < cone && clip > 0;
        // At arm's length with nothing to shoot: a blow with the weapon.
        const bool aimed = std::abs(turn.yaw) < 10 && std::abs(turn.pitch) < 10;
        if (aimed && clip == 0 && glm::length(bestAim - eye) < 2.5f && now - s_->lastMelee > 0.3) {
            in.press("Melee Attack");
            s_->lastMelee = now;
        }
        // A semi-automatic weapon fires once per pull: the trigger is let go every other few frames.
        if (fire && weapon->semiAuto) fire = engine_.time().frameCount % 8 < 4;
    }

    // Resupply while no foe is near: the shop (opened by the grenade button with none left, and open
    // from then on) pays bullets for the gun in hand and grenades for watching its videos.
    const bool safe =
        std::none_of(foes.begin(), foes.end(), [](const Foe& f) { return f.seesMe || f.distance < 25.0f; });
    // Grenades carried. The HUD's count is not kept up in survival (it shows the count the level began
    // with), so the count is the one the grenade in the offhand slot has, as the weapon readout has it.
    const WeaponBehavior* grenade = pw ? pw->GrenadeWeaponBehaviorComponent.get() : nullptr;
    const int grenades = grenade && grenade->haveWeapon ? grenade->ammo : -1;
    int grenadesShown = -1;  // what the HUD says: with "0" the grenade button opens the shop
    if (const Gameplay_Script_Handler* gsh = Gameplay_Script_Handler::gsh.get()) {
        if (const Text* t = gsh->granadeText.get()) grenadesShown = std::atoi(t->text.c_str());
    }
    Button* videoAmmo = nullptr;
    Button* videoGrenade = nullptr;
    Button* shopClose = nullptr;
    bool shopShown = false;
    for (Button* b : live(s_->census.buttons)) {
        if (pathEndsWith(b->entity(), "/BuyAmmo/Close")) {
            if (b->clickable()) shopClose = b;
            continue;
        }
        const bool ammoButton = pathEndsWith(b->entity(), "/BuyAmmo/VideoAmmo");
        if (!ammoButton && !pathEndsWith(b->entity(), "/BuyAmmo/VideoGrenade")) continue;
        if (b->entity().activeInHierarchy()) shopShown = true;
        if (b->clickable()) (ammoButton ? videoAmmo : videoGrenade) = b;
    }
    // While the shop is up the player takes no harm: shopping there is safe, and it is closed again as
    // soon as nothing more is wanted from it.
    // Where the joystick is hidden the level's pickups are out of reach: the shop is the only supply, and
    // an empty gun needs it now, foes near or not.
    const bool cannotWalk = !touchInput().shown("Joystick Move X");  // what the screen shows
    const bool dry = weapon && clip == 0 && weapon->ammo == 0;
    if ((safe || shopShown || (cannotWalk && dry)) && weapon && now - s_->lastShopClick > kClickInterval &&
        s_->plantingSince < 0) {
        // Whether the last video paid the gun in hand: the shop refills the weapon chosen in the menus.
        if (videoAmmo && s_->reserveBeforeVideo >= 0) {
            if (s_->lastWeapon == s_->videoWeapon) s_->ammoVideoPays = weapon->ammo > s_->reserveBeforeVideo;
            s_->reserveBeforeVideo = -1;
        }
        const bool wantAmmo =
            s_->ammoVideoPays && weapon->ammo < kReserveWanted && weapon->ammo < weapon->maxAmmo;
        const bool wantGrenades = grenades >= 0 && grenades < kGrenadesWanted;
        // It is opened only in survival (where the level's ammunition runs out by the fifth wave) or where
        // the bot cannot walk to the level's ammunition, and only once the reserve is down to a clip; a
        // level opens it by itself on an empty gun.
        const bool running =
            (r.entry.mode == "survival" || cannotWalk) && weapon->ammo < weapon->bulletsPerClip;
        // A video on its way pays only into an open shop.
        bool videoPending = false;
        if (const Gameplay_Script_Handler* gsh = Gameplay_Script_Handler::gsh.get()) {
            const Entity* shop = gsh->buyAmmo.get();
            const auto* video = shop ? shop->get<VideoForAmmoAndGrenade>() : nullptr;
            videoPending = video && (video->rewardedAmmoClicked || video->rewardedGrenadeClicked);
        }
        if (!shopShown && cannotWalk && dry) {
            in.press("Fire");  // the empty gun opens the shop
            s_->lastShopClick = now;
        } else if (!shopShown && running && grenades == 0 && grenadesShown == 0) {
            in.press("Throw Grenade");
            s_->lastShopClick = now;
        } else if (wantAmmo && videoAmmo) {
            s_->reserveBeforeVideo = weapon->ammo;
            s_->videoWeapon = s_->lastWeapon;
            s_->lastShopClick = now;
            hands_->click(*videoAmmo);
        } else if (wantGrenades && videoGrenade) {
            s_->lastShopClick = now;
            hands_->click(*videoGrenade);
        } else if (shopClose && !videoPending) {
            s_->lastShopClick = now;
            hands_->click(*shopClose);
        }
    }
    if (s_->lastWeapon != s_->videoWeapon) s_->ammoVideoPays = true;

    // A grenade at a group, or at one that hides in reach: aim the throw's pitch, press, and hold the aim
    // while the grenade leaves the hand.
    // A half-empty clip is filled while no foe can shoot and none is in sight: a fight is better begun
    // with a full one than broken off for a reload.
    const bool unseen = std::none_of(foes.begin(), foes.end(), [](const Foe& f) { return f.seesMe; });
    if (weapon && !best && unseen && weapon->usesClip() && clip < weapon->bulletsPerClip / 2 &&
        weapon->ammo > 0 && !weapon->reloadingNow() && now - s_->lastReload > 1.5) {
        in.press("Reload");
        s_->lastReload = now;
    }
    // A throw lasts until the grenade has left the hand (the offhand draw and release take a moment
    // after the press); the aim is held all that while.
    const bool grenadeInHand = pw && pw->pullGrenadeState && !pw->grenadeThrownState;
    if (s_->throwAt && s_->thrown && grenadeInHand && now < s_->lastThrow + 3.0) s_->throwUntil = now + 0.1;
    if (s_->throwAt && now > s_->throwUntil) s_->throwAt.reset();
    if (!s_->throwAt && grenades > 0 && weapon && !holdStill && now - s_->lastThrow > 4.0) {
        if (auto at = grenadeTarget(foes, allies, pos, kBlastRadius, kMaxThrow)) {
            s_->throwAt = at;
            s_->throwUntil = now + 2.5;
            s_->thrown = false;
        }
    }
    if (s_->throwAt) {
        const glm::vec3 at = *s_->throwAt;
        const float flat = glm::length(glm::vec2(at.x - eye.x, at.z - eye.z));
        if (const auto up = throwPitch(flat, eye.y - at.y, kThrowSpeed)) {
            const Look want{lookToward(eye, at).yaw, -*up};
            const Look turn = boundedTurn(view, want, kMaxTurnPerFrame);
            lookStick(turn);
            fire = false;
            if (!s_->thrown && std::abs(turn.yaw) < 1.5f && std::abs(turn.pitch) < 1.5f) {
                in.press("Throw Grenade");
                if (std::getenv("CF_BOT_DEBUG"))
                    fmt::print(stderr, "bot throws a grenade {:.1f} m at pitch {:.1f}\n", flat, *up);
                s_->thrown = true;
                s_->lastThrow = now;
                s_->throwUntil = now + 0.5;
            }
        } else {
            s_->throwAt.reset();
        }
    }

    // Walk: toward the nearest enemy (the HUD's target compass) while none is in sight or it is far.
    float moveX = 0, moveY = 0;
    // The move stick's values toward the world direction `d`, in the body's frame; none when `d` is
    // shorter than `least` on the ground.
    auto moveStick = [&](glm::vec3 d, float least) {
        const float yaw = wrapDegrees(body.eulerAngles().y) / kDeg;
        const float fwd = d.x * std::sin(yaw) + d.z * std::cos(yaw);
        const float right = d.x * std::cos(yaw) - d.z * std::sin(yaw);
        const float len = std::sqrt(fwd * fwd + right * right);
        if (len > least) {
            moveX = right / len;
            moveY = fwd / len;
        }
    };
    // Too close to shoot well (shots start inside his body): step back while aiming at him.
    if (best && glm::length(bestAim - eye) < 4.0f && !holdStill) {
        moveStick(pos - best->position(), 0.01f);
    }
    // In survival the waves come to the bot: a foe in sight is shot from where it stands, at any range,
    // and every metre it has to walk is time for more shots.
    const bool survival = r.entry.mode == "survival";
    const bool advance = nearestAny && !holdStill && (!best || (bestDist > 35.0f && !survival) || empty) &&
                         glm::length(nearestAnyPos - pos) > 0.3f;
    if (advance) {
        if (!s_->grid) s_->grid = std::make_unique<NavGrid>(*world, pos, 200.0f, 1.0f);
        // No way found is not asked again every frame: the walk goes straight at the goal meanwhile.
        if (s_->routePlanned < 0 || now - s_->routePlanned > 2.0 ||
            glm::length(nearestAnyPos - s_->routeGoal) > 3.0f) {
            s_->route = s_->grid->path(pos, nearestAnyPos);
            s_->routeAt = 0;
            s_->routePlanned = now;
            s_->routeGoal = nearestAnyPos;
        }
        while (s_->routeAt < s_->route.size() &&
               glm::length(glm::vec2(s_->route[s_->routeAt].x - pos.x, s_->route[s_->routeAt].z - pos.z)) <
                   0.8f)
            ++s_->routeAt;
        const glm::vec3 to = s_->routeAt < s_->route.size() ? s_->route[s_->routeAt] : nearestAnyPos;
        const glm::vec3 d = to - pos;
        if (!best) {
            // Nobody to aim at: face the way.
            const Look turn = boundedTurn(view, Look{lookToward(pos, to).yaw, 0}, kMaxTurnPerFrame);
            lookStick(turn);
        }
        moveStick(d, 0.05f);
        if (glm::length(pos - s_->lastPos) > 1.0f) {
            s_->lastPos = pos;
            s_->lastMoved = now;
        }
    }

    // Every foe in sight stands behind an ally close in front: a step aside opens a line past him. The
    // side changes every two seconds, so a wall on one side does not hold the bot.
    if (!best && blockingAlly && !holdStill && glm::length(*blockingAlly - eye) < 8.0f) {
        const glm::vec3 side = glm::cross(*blockingAlly - eye, glm::vec3(0, 1, 0));
        const float yaw = wrapDegrees(body.eulerAngles().y) / kDeg;
        const float sign = int(now / 2.0) % 2 == 0 ? 1.0f : -1.0f;
        const glm::vec3 step = glm::length(side) > 1e-3f ? sign * glm::normalize(side) : glm::vec3(0);
        moveX = step.x * std::cos(yaw) - step.z * std::sin(yaw);
        moveY = step.x * std::sin(yaw) + step.z * std::cos(yaw);
    }
    // Where to stand while foes are near: out of the sight of those whose shots reach, and out of their
    // reach where it can. In survival, where the foes come to the bot and nothing else is to be done; a
    // level's objectives (allies to protect, places to reach, timers) are served by going at its foes.
    if (survival && !holdStill && !(empty && nearestAny && !best) && allies.empty()) {
        if (!s_->grid) s_->grid = std::make_unique<NavGrid>(*world, pos, 200.0f, 1.0f);
        Tactics::Situation sit;
        sit.pos = pos;
        sit.self = &body;
        sit.foes = foes;
        sit.canShoot = weapon && clip > 0 && !weapon->reloadingNow();
        sit.hurt = now - s_->lastHurt < 1.5;
        sit.now = now;
        if (const auto to = s_->tactics.position(*world, *s_->grid, sit)) {
            moveStick(*to - pos, 0.05f);
        }
    }

    // Stick values in steps of 1/64 (a third of a degree of turn a frame at most): a hand does not
    // move them every frame, and neither need the recording's lines.
    auto axis = [&](const char* name, float& was, float v) {
        v = std::round(v * 64.0f) / 64.0f;
        if (v != was) in.axis(name, v);
        was = v;
    };
    axis("Joystick Move X", s_->axisX, moveX);
    axis("Joystick Move Y", s_->axisY, moveY);
    axis("Mouse X", s_->lookX, wantX);
    axis("Mouse Y", s_->lookY, wantY);
    if (fire != s_->firing) in.hold("Fire", fire);
    s_->firing = fire;
}

}  // namespace cf::bot
