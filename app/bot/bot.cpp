/*
 * Plays a plan of entries, one decision a step, and writes a JSON line for each one finished. step
 * either begins the next entry or calls play, which walks the menus' road or else tries the
 * dialogs, the end conditions and the fight in turn. In a fight the senses give a view, the
 * tactics a choice and the actor the writes that go out through hands_. An entry's working state
 * sits in State, which beginEntry replaces whole, while current_ holds its report until finish
 * stores it. Held buttons must be released before that replacement, since the new actor knows
 * nothing of them.
 */
#include "app/bot/bot.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>

#include "app/bot/actor.h"
#include "app/bot/census.h"
#include "app/bot/perception.h"
#include "app/bot/road.h"
#include "app/bot/tactics.h"
#include "core/SavedKeys.h"
#include "framework/CharacterDamage.h"
#include "framework/ExplosiveObject.h"
#include "framework/FPSPlayer.h"
#include "level/Survival_Script_Handler.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/input.h"
#include "platform/prefs_system.h"
#include "platform/ui.h"

namespace cf::bot {

namespace {

constexpr double kClickInterval = 0.3;  // real seconds between two clicks, as a hand would

}  // namespace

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
    // Added just for entries reached through the menus. The text brings its own leading comma
    // because it follows the saw field directly.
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
    Senses senses;
    Tactics tactics;
    Actor actor;
    Ref<const Entity> target;  // by handle: the body may be gone by the time the report reads it
    float targetHp = -1;
    // -1 means no earlier frame: the first clip seen is then no drop, so no shots are counted from
    // it.
    int lastClip = -1;
    int lastWeapon = -1;
    bool jumped = false;
    bool onRoad = false;  // still on the menus' way into the entry
    double roadStart = 0;
    int wave = -1;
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

// Defined here because State and Road are complete types at this point, which their unique_ptr
// members need for deletion.
Bot::~Bot() = default;

// Opens a report and starts from fresh state: no target, nothing held, and a last click of -1 so
// that the first dialog need not wait. viaNext tells the road that the entry follows through the
// Next button of the level just completed.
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
        // Both clocks start together on the road. walkRoad moves levelStart forward on arrival, so
        // the walk uses up none of the level's budget.
        s_->roadStart = s_->levelStart;
        road_->begin(e, s_->sceneLoads, viaNext);
    }
}

void Bot::finish(const std::string& outcome, const std::string& saw) {
    // Comes while the actor still knows what it holds; the next beginEntry discards that actor.
    release();
    LevelReport r = *current_;
    r.outcome = outcome;
    r.gameSeconds = engine_.time().realTime - s_->levelStart;
    r.coinsAfter = prefs().getInt(SavedKeys::totalCoins);
    if (road_) {
        r.bought = road_->bought();
        // An entry that arrived had its road time set in walkRoad; one that ends on the way gets
        // the time spent so far.
        if (s_->onRoad) r.roadSeconds = engine_.time().realTime - s_->roadStart;
    }
    // A caller's text replaces the whole description, position included. Without it, an ending
    // such as failed or timeout records where the player stood, the clickable buttons and the
    // target.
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
    perform(s_->actor.release(), *hands_);
}

// Beginning an entry and playing it take separate calls, so the program can carry out a returned
// jump before the bot acts. On the road the first entry alone returns a start; later ones go on
// through the menus.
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

// Returns true when it has used up the step: an end screen closed the entry, or a dialog was
// clicked. play must not go on then, as current_ may be gone or belong to the next entry.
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
    // Checked ahead of the click interval, so an end screen is reported at once. If both kinds
    // show, complete wins.
    if (completed || failed) {
        const std::string outcome = completed ? "complete" : "failed";
        finish(outcome);
        // The next level of the plan is one click away when it follows this one in the same mode.
        if (completed && next_ < plan_.size()) {
            const PlanEntry& n = plan_[next_];
            const PlanEntry& was = reports_.back().entry;
            // Level 4 followed by level 5 goes on through the Next button; level 4 followed by
            // level 6 is left to step. Survival is left out because its number counts waves.
            if (n.mode == was.mode && n.number == was.number + 1 && n.mode != "survival") {
                if (Button* next = find("LevelComplete/Next")) {
                    // Comes before the click, so that the scene count and the clock noted for the
                    // new entry precede whatever the click starts.
                    beginEntry(n, true);
                    // Without this, step would later begin the same entry a second time.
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
            // Sticks and fire are let go first, because play skips the fight on a step that clicks
            // and nothing else would update them.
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
    // Tested before the click interval, so the level's clock starts on the step that sees the
    // arrival and not up to 0.3 s later.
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
    // A reference into current_, which finish resets, so each finish below has to be followed by a
    // return.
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
    // Comes after the survival check: a goal reached on the step that overruns the budget still
    // counts as survived.
    if (engine_.time().realTime - s_->levelStart > budget_) {
        finish("timeout");
        return;
    }
    fight();
}

void Bot::fight() {
    const View* v = s_->senses.look(engine_, s_->census, s_->target.get(), s_->levelStart,
                                    current_->entry.mode == "survival");
    if (!v) {
        // With no view there is nothing to decide from; letting go keeps the last writes from
        // staying in force.
        release();
        return;
    }
    // Must come before choose and act: it judges this view against the target and firing state of
    // the previous frame, which the lines below overwrite.
    tally(*v);
    const Choice c = s_->tactics.choose(*v, s_->senses.probe());
    static const bool debug = std::getenv("CF_BOT_DEBUG") != nullptr;
    if (debug) debugLines(*v, c);
    s_->target = c.target;
    s_->targetHp = c.targetHp;
    perform(s_->actor.act(*v, c), *hands_);
}

void Bot::tally(const View& v) {
    LevelReport& r = *current_;
    r.damageTaken += v.harm;
    const bool firing = s_->actor.firing();
    // A clip going from 30 to 27 with the same weapon while firing adds 3 shots. A reload raises
    // the clip, and a change of weapon makes the two counts unrelated, so neither adds to the
    // tally.
    if (firing && s_->lastWeapon == v.hand.slot && s_->lastClip > v.hand.clip)
        r.shots += s_->lastClip - v.hand.clip;
    s_->lastClip = v.hand.clip;
    s_->lastWeapon = v.hand.slot;
    // A hit: the target fired at last frame has lost hit points since, whether it is still the target,
    // now out of sight, or dead (a one-shot kill counts too).
    if (const Entity* was = s_->target.get(); was && firing) {
        float hp = s_->targetHp;
        if (const CharacterDamage* c = was->get<CharacterDamage>()) hp = c->hitPoints;
        if (const ExplosiveObject* x = was->get<ExplosiveObject>()) hp = x->hitPoints;
        // One hit at most per frame: a drop from 100 to 40 counts the same as one from 100 to 99.
        if (hp < s_->targetHp) ++r.hits;
    }
}

// What CF_BOT_DEBUG=1 prints: each hurt, each wave, and the bot's state twice a second.
void Bot::debugLines(const View& v, const Choice& c) {
    if (v.hurtAt == v.now) {
        std::string who;
        for (const Foe& f : v.foes) {
            if (f.seesMe) who += fmt::format(" {:.1f}{}", f.distance, f.seen ? "" : "(unseen)");
        }
        fmt::print(stderr, "bot hurt at ({:.1f},{:.1f}) health {:.0f} clip {} reloading {} seen by:{}\n",
                   v.pos.x, v.pos.z, v.health, v.hand.clip, v.hand.reloading, who);
    }
    if (const Survival_Script_Handler* ssh = s_->census.waves.get(); ssh && ssh->currentWave != s_->wave) {
        fmt::print(stderr, "bot wave {} at {:.1f} s: damage taken {:.1f}, health {:.0f}\n", ssh->currentWave,
                   v.now - v.levelStart, current_->damageTaken, v.health);
        s_->wave = ssh->currentWave;
    }
    if (c.throwGrenade)
        fmt::print(stderr, "bot throws a grenade at ({:.1f},{:.1f})\n", c.look->yaw, c.look->pitch);
    // Without a target the aim prints as a default Look, and without a goal the goal prints as the
    // origin.
    if (v.frame % 30 == 0) {
        const Look aim = c.target ? lookToward(v.eye, c.aim) : Look{};
        const glm::vec3 goal = c.goal.value_or(glm::vec3(0));
        fmt::print(stderr,
                   "bot f{} pos ({:.1f},{:.1f},{:.1f}) view ({:.1f},{:.1f}) target {} hp {:.0f} rank {:.1f} "
                   "{} clip {} ammo {} aim ({:.1f},{:.1f}) goal ({:.1f},{:.1f},{:.1f})\n",
                   v.frame, v.pos.x, v.pos.y, v.pos.z, v.look.yaw, v.look.pitch,
                   c.target ? c.target->path() : "-", c.targetHp, c.targetRank, v.handName, v.hand.clip,
                   v.hand.gun ? v.hand.reserve : -1, aim.yaw, aim.pitch, goal.x, goal.y, goal.z);
    }
}

}  // namespace cf::bot
