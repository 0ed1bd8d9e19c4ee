/*
 * Works out the next press that brings the bot into the next entry of its plan, one decision for
 * each call. parsePlan turns the typed list into entries, begin notes the scene load count the
 * road starts from, and next then reads a Screen and answers with a click, a wait or an end.
 * Screen is a snapshot: it names each laid-out element by its path when built, and the road looks
 * buttons up by path ending. Nothing is pressed here, yet Road books a purchase as pending when it
 * returns the click, so that click has to be carried out before next is asked again with a new
 * Screen.
 */
#include "app/bot/road.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/layout.h"
#include "platform/ui.h"

namespace cf::bot {

namespace {

constexpr int kSplashScene = 0;
constexpr int kMenuScene = 1;
constexpr int kCutsceneScene = 4;
constexpr double kRoadBudget = 120;  // game seconds from one entry's end to the next one's start
constexpr double kSettle = 0.5;      // game seconds a new scene is looked at before the first press

// Both arrived and next go by this list. A scene with no branch of its own in next is only waited
// in until the road's time runs out.
bool gameplayScene(int index) {
    return index == 2 || index == 3 || index == 5;
}

// `path` ends with `suffix` at a name boundary ("Store/Close" matches "/Store/Close", not "/MyStore/Close").
bool endsWith(std::string_view path, std::string_view suffix) {
    // An empty suffix has no front() to read below, and a longer suffix would make the subtraction
    // wrap round.
    if (suffix.empty() || path.size() < suffix.size()) return false;
    if (path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    // For "Store/Close" (11 characters) in "/MyStore/Close" (14) the character looked at is number
    // 2, the 'y', so it is no match. Equal lengths are accepted first because there is no
    // character before the suffix to look at.
    return suffix.front() == '/' || path.size() == suffix.size() ||
           path[path.size() - suffix.size() - 1] == '/';
}

// A whole number at the start of `s` (after spaces), or -1.
int leadingInt(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    int n = -1;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // Text after the digits is ignored, so "250 coins" gives 250. A number too large for an int
    // counts as unreadable and gives -1.
    return ec == std::errc() && end != s.data() ? n : -1;
}

// The number written after `label` in `line`, or -1.
float numberAfter(std::string_view line, std::string_view label) {
    const size_t at = line.find(label);
    if (at == std::string_view::npos) return -1;
    // strtof needs a terminating zero, which a string_view does not promise, hence the copy.
    const std::string rest(line.substr(at + label.size()));
    char* end = nullptr;
    const float v = std::strtof(rest.c_str(), &end);
    return end != rest.c_str() ? v : -1;
}

// The boosts in the order the bot wants them: damage first (its fights end sooner), the larger first.
constexpr std::string_view kBoosts[] = {"Damage4x", "Damage2x", "Health4x", "Health2x"};

// Dialogs a player closes when they stand in the way.
constexpr std::string_view kCloseDialogs[] = {"NotEnoughCoins/Close", "Thanks/Close",  "RateUs/Close",
                                              "Settings/Close",       "AboutUs/Close", "Promo/Close"};

}  // namespace

// ---- the screen
// ------------------------------------------------------------------------------------------------

namespace {

// The size the bot looks at the screen in: the first canvas's reference resolution, where its layout is
// one to one.
glm::vec2 screenSizeOf(const Engine& engine) {
    const std::vector<const Canvas*> canvases = Layout::sceneCanvases(engine);
    // Without a canvas a fixed size stands in. The lower bound of 1 keeps a zero or negative
    // resolution out of the layout.
    return canvases.empty() ? glm::vec2(1280, 720)
                            : glm::max(canvases.front()->referenceResolution, glm::vec2(1));
}

}  // namespace

// paths_ runs parallel to the layout's elements, and the methods below use one index for both. A
// child's path is built from its parent's, so this relies on parents being listed before their
// children.
Screen::Screen(const Engine& engine) : layout_(Layout::ofEngine(engine, screenSizeOf(engine))) {
    const auto& els = layout_.elements();
    paths_.reserve(els.size());
    for (const LaidOut& el : els) {
        // An element without a laid-out parent can still have one in the entity tree, so the start
        // of its path comes from there.
        if (el.parent < 0) {
            const Entity* parent = el.entity->parent();
            paths_.push_back((parent ? parent->path() : std::string()) + "/" + el.entity->name());
        } else {
            paths_.push_back(paths_[size_t(el.parent)] + "/" + el.entity->name());
        }
    }
}

bool Screen::reaches(size_t i) const {
    const LaidOut& b = layout_.elements()[i];
    if (!b.button || !b.button->clickable()) return false;
    const glm::vec2 c = b.rect.centre();
    const glm::vec2 size = layout_.screen();
    // A centre exactly on the screen's edge still counts as on screen.
    if (c.x < 0 || c.y < 0 || c.x > size.x || c.y > size.y) return false;
    // The topmost thing under the centre takes the press; a picture inside a button presses the button.
    const LaidOut* top = layout_.hit(c);
    if (!top) return false;
    // The hit is a pointer into the element list, so its distance from the start is its index. A
    // label drawn on the button resolves to that button; something else on top resolves to another
    // button or none, and the press is ruled out.
    return layout_.pressedBy(int(top - layout_.elements().data())) == b.button;
}

int Screen::find(std::string_view suffix) const {
    for (size_t i = 0; i < paths_.size(); ++i) {
        if (endsWith(paths_[i], suffix)) return int(i);
    }
    return -1;
}

// Unlike find, this goes on past a match that cannot be pressed, so a covered element does not
// hide a later one with the same path ending.
Button* Screen::pressable(std::string_view suffix) const {
    const auto& els = layout_.elements();
    for (size_t i = 0; i < els.size(); ++i) {
        if (els[i].button && endsWith(paths_[i], suffix) && reaches(i))
            return const_cast<Button*>(els[i].button);
    }
    return nullptr;
}

// Covered, greyed out or buttonless elements count too. Locks and boosts already owned are
// recognised by being shown while not pressable.
bool Screen::shows(std::string_view suffix) const {
    return find(suffix) >= 0;
}

std::string Screen::text(std::string_view suffix) const {
    const int top = find(suffix);
    if (top < 0) return {};
    // The element's own text or the first one shown under it (a label child).
    const auto& els = layout_.elements();
    // Relies on an element's descendants following it without a gap: the first element outside
    // `top` ends the search.
    for (size_t i = size_t(top); i < els.size(); ++i) {
        if (i > size_t(top) && !layout_.within(int(i), top)) break;
        if (const Text* t = els[i].entity->get<Text>(); t && t->enabled()) return t->text;
    }
    return {};
}

std::vector<std::string> Screen::pressablePaths() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < paths_.size(); ++i) {
        if (reaches(i)) out.push_back(paths_[i]);
    }
    return out;
}

// ---- the road
// --------------------------------------------------------------------------------------------------

void Road::begin(const PlanEntry& entry, uint64_t sceneLoads, bool viaNext) {
    // Only what belongs to one entry is reset. The weapon list, the boosts owned and the refusals
    // stay, so the weapon survey is not repeated for each entry.
    entry_ = entry;
    sceneLoads_ = sceneLoads;
    viaNext_ = viaNext;
    lastClick_.clear();
    bought_.clear();
    pendingBoost_.clear();
    pendingWeapon_.clear();
}

bool Road::arrived(const Engine& engine) const {
    // Both halves are needed. If the road begins in a play scene at load count 7, that scene does
    // not count; the menu at 8 is not play; the level loaded at 9 is the arrival.
    return engine.sceneLoadCount() != sceneLoads_ && gameplayScene(engine.activeSceneIndex());
}

bool Road::roadHasWeaponSelection() const {
    // Level 1 goes straight into play and survival has no weapon choice: their boosts are bought from the
    // main menu's store.
    return !(entry_.mode == "survival" || (entry_.mode == "level" && entry_.number == 1));
}

// Due while some boost is neither owned nor refused at this many coins or more. One refused at 300
// coins is left alone at 300 and tried again at 301.
bool Road::storeDue(int coins) const {
    for (std::string_view b : kBoosts) {
        const std::string name(b);
        if (boostsOwned_.count(name)) continue;
        const auto it = refusedAt_.find(name);
        if (it == refusedAt_.end() || coins > it->second) return true;
    }
    return false;
}

RoadStep Road::next(const Engine& engine, const Screen& s, double seconds) {
    auto click = [&](Button* b, std::string_view what) {
        lastClick_ = std::string(what);
        return RoadStep{RoadStep::Kind::Click, b, lastClick_};
    };
    // Gives a Wait step when the button cannot be pressed, so callers with other choices check for
    // Click before returning it.
    auto press = [&](std::string_view suffix) -> RoadStep {
        if (Button* b = s.pressable(suffix)) return click(b, suffix);
        return {};
    };
    auto seen = [&] {
        std::string buttons;
        for (const std::string& p : s.pressablePaths()) buttons += (buttons.empty() ? "" : ", ") + p;
        return fmt::format("scene {}; buttons on screen: [{}]", engine.activeSceneIndex(), buttons);
    };
    // Asked before the time limit, so a late arrival still counts as one.
    if (arrived(engine)) return {RoadStep::Kind::Arrived, nullptr, {}};
    if (seconds > kRoadBudget)
        return {
            RoadStep::Kind::Stuck, nullptr,
            fmt::format("no way into {} {} after {:.0f} s on the road (last pressed: {}); {}", entry_.mode,
                        entry_.number, seconds, lastClick_.empty() ? "nothing" : lastClick_, seen())};
    // Arrived returns above before the load is noted here, so the next entry's road sees the play
    // scene as new and lets it settle again.
    if (engine.sceneLoadCount() != loadsSeen_) {
        loadsSeen_ = engine.sceneLoadCount();
        loadedAt_ = seconds;
    }
    if (seconds - loadedAt_ < kSettle) return {};
    const int scene = engine.activeSceneIndex();
    if (scene == kSplashScene) return {};  // the splash ends by itself
    if (scene == kCutsceneScene) return press("Canvas/Skip");
    if (gameplayScene(scene)) {
        // The last entry's scene: home to the menu, through the outcome dialog or the pause dialog.
        if (viaNext_) return {};
        // The in-level shop, when left open, covers the dialogs under it.
        for (std::string_view b :
             {"BuyAmmo/Close", "LevelComplete/Home", "LevelFail/Home", "Pause/Home", "PauseButton"}) {
            // The order is the priority. The pause button comes last: it opens the dialog whose
            // Home is then pressed on a later call.
            if (RoadStep st = press(b); st.kind == RoadStep::Kind::Click) return st;
        }
        return {};
    }
    if (scene != kMenuScene) return {};

    for (std::string_view d : kCloseDialogs) {
        if (RoadStep st = press(d); st.kind == RoadStep::Kind::Click) return st;
    }
    // A panel is taken to be open when a button of its own can be pressed, here and in the checks
    // below.
    if (s.pressable("Store/Close")) return store(s);
    if (s.pressable("WeaponSelection/Select") || s.pressable("WeaponSelection/Unlock"))
        return weaponSelection(s);

    auto lockedOrPress = [&](const std::string& button, const std::string& listPrefix) -> RoadStep {
        if (s.shows(button + "/Lock")) {
            std::string open;
            // Numbers are tried from 1 until one is not shown, so the report needs no list length.
            // With 1 and 2 open and 3 locked it reads "open: [1, 2]".
            for (int n = 1; n <= 100; ++n) {
                const std::string other = fmt::format("{}{}", listPrefix, n);
                if (!s.shows(other)) break;
                if (!s.shows(other + "/Lock")) open += (open.empty() ? "" : ", ") + std::to_string(n);
            }
            return {RoadStep::Kind::Locked, nullptr,
                    fmt::format("{} shows its lock; open: [{}]", button, open)};
        }
        if (RoadStep st = press(button); st.kind == RoadStep::Kind::Click) return st;
        return {RoadStep::Kind::Stuck, nullptr, fmt::format("{} cannot be pressed; {}", button, seen())};
    };
    // Whatever is neither level nor mission is treated as survival from here on; parsePlan lets no
    // fourth mode through.
    const bool wantLevel = entry_.mode == "level", wantMission = entry_.mode == "mission";
    if (s.pressable("Selection/LevelPanel/Back")) {
        if (!wantLevel) return press("Selection/LevelPanel/Back");
        return lockedOrPress(fmt::format("LevelPanel/Content/Level{}", entry_.number),
                             "LevelPanel/Content/Level");
    }
    if (s.pressable("Selection/MissionPanel/Back")) {
        if (!wantMission) return press("Selection/MissionPanel/Back");
        return lockedOrPress(fmt::format("MissionPanel/Mission{}", entry_.number), "MissionPanel/Mission");
    }
    if (s.pressable("Selection/Modes/Levels")) {
        if (wantLevel) return press("Selection/Modes/Levels");
        if (wantMission) return press("Selection/Modes/Missions");
        if (s.shows("Modes/Survival/Lock"))
            return {RoadStep::Kind::Locked, nullptr,
                    fmt::format("Survival shows its lock: \"{}\"", s.text("Modes/Survival/Lock2"))};
        return press("Selection/Modes/Survival");
    }
    if (s.pressable("MainMenu/Play")) {
        const int coins = leadingInt(s.text("MainMenu/Coins"));
        // Only roads that skip the weapon selection shop here. The others visit the store from
        // there, after the weapon has been paid for.
        if (!roadHasWeaponSelection() && storeDue(coins) && s.pressable("MainMenu/Store"))
            return press("MainMenu/Store");
        return press("MainMenu/Play");
    }
    return {};  // a loading screen or a screen on its way: wait
}

// Each call sees one weapon and makes at most one press, so surveying, walking to the best weapon
// and buying it are spread over many calls, with surveyPass_ and pendingWeapon_ carrying the state
// between them.
RoadStep Road::weaponSelection(const Screen& s) {
    const std::string ws = "WeaponSelection/";
    auto click = [&](const std::string& suffix) {
        lastClick_ = suffix;
        return RoadStep{RoadStep::Kind::Click, s.pressable(suffix), suffix};
    };
    // The weapon shown: its stats line names it ("NAME  伤害 D  射速 R 发/秒 ...").
    const std::string line = s.text(ws + "Stats");
    const size_t cut = line.find("  ");
    Weapon shown;
    shown.name = line.substr(0, cut);
    // Damage 20 at 5 rounds a second gives 100. Each factor is held at zero or above because a
    // missing number reads as -1, and two of them would multiply to 1.
    shown.dps = std::max(0.0f, numberAfter(line, "伤害 ")) * std::max(0.0f, numberAfter(line, "射速 "));
    shown.owned = s.pressable(ws + "Select") != nullptr;
    if (!shown.owned) shown.price = leadingInt(s.text(ws + "Unlock/Price"));
    const int coins = leadingInt(s.text(ws + "Coins"));

    auto known =
        std::find_if(weapons_.begin(), weapons_.end(), [&](const Weapon& w) { return w.name == shown.name; });
    if (known != weapons_.end()) {
        // A purchase is recorded only once the weapon last unlocked is shown as owned and was not
        // known to be owned before.
        if (!pendingWeapon_.empty() && pendingWeapon_ == shown.name && shown.owned && !known->owned)
            bought_.push_back("weapon " + shown.name);
        known->owned = shown.owned;
        if (shown.price >= 0) known->price = shown.price;
    }
    pendingWeapon_.clear();

    // The list is learnt once: to the first weapon, then step by step to the last.
    if (surveyPass_ == 0) {
        if (s.pressable(ws + "Left")) return click(ws + "Left");
        surveyPass_ = 1;
        weapons_.clear();
    }
    if (surveyPass_ == 1) {
        // The name check keeps a weapon seen twice in a row from being listed twice.
        if (weapons_.empty() || weapons_.back().name != shown.name) weapons_.push_back(shown);
        if (s.pressable(ws + "Right")) return click(ws + "Right");
        surveyPass_ = 2;
    }

    // The best it owns or can pay for.
    int best = -1;
    for (size_t i = 0; i < weapons_.size(); ++i) {
        const Weapon& w = weapons_[i];
        const bool can = w.owned || (w.price >= 0 && coins >= w.price);
        // With 500 coins, an owned weapon of 80, one of 120 for 400 and one of 200 for 900, the
        // second wins. On a tie the earlier one stays. Unreadable coins (-1) pay for nothing,
        // which leaves the owned ones.
        if (can && (best < 0 || w.dps > weapons_[size_t(best)].dps)) best = int(i);
    }
    const auto at =
        std::find_if(weapons_.begin(), weapons_.end(), [&](const Weapon& w) { return w.name == shown.name; });
    const int here = at == weapons_.end() ? -1 : int(at - weapons_.begin());
    // One step toward the best per call; the next call works out the best again from the coins it
    // reads then.
    if (best >= 0 && here >= 0 && best != here) {
        const std::string way = ws + (best < here ? "Left" : "Right");
        if (s.pressable(way)) return click(way);
    }
    if (s.pressable(ws + "Unlock")) {
        if (shown.price >= 0 && coins >= shown.price) {
            pendingWeapon_ = shown.name;
            return click(ws + "Unlock");
        }
        // Nothing here can be had (a damaged list): step toward the first weapon, which is free.
        if (s.pressable(ws + "Left")) return click(ws + "Left");
        return {RoadStep::Kind::Stuck, nullptr, fmt::format("no weapon can be chosen ({} coins)", coins)};
    }
    // The boosts before play, with what the weapon left.
    if (storeDue(coins) && s.pressable(ws + "Store")) return click(ws + "Store");
    // Select can be pressed here: next comes in only when Select or Unlock can be, and Unlock has
    // just been ruled out.
    return click(ws + "Select");
}

RoadStep Road::store(const Screen& s) {
    const int coins = leadingInt(s.text("Store/Coins"));
    if (!pendingBoost_.empty()) {
        // Nothing on screen confirms a purchase, so it is judged by the coins: 500 falling to 300
        // means bought, 500 staying at 500 is noted as a refusal at 500.
        if (coins >= 0 && coinsBeforeBoost_ >= 0 && coins < coinsBeforeBoost_) {
            bought_.push_back("boost " + pendingBoost_);
            boostsOwned_.insert(pendingBoost_);
        } else {
            refusedAt_[pendingBoost_] = coinsBeforeBoost_;
        }
        pendingBoost_.clear();
    }
    for (std::string_view b : kBoosts) {
        const std::string name(b);
        const std::string path = "Store/" + name;
        if (!s.pressable(path)) {
            // Greyed out: bought on an earlier day, or made pointless by a larger one.
            if (s.shows(path)) boostsOwned_.insert(name);
            continue;
        }
        const auto it = refusedAt_.find(name);
        // This has to agree with storeDue. If storeDue were the looser of the two, the road could
        // open the store and close it again without end.
        if (it != refusedAt_.end() && coins <= it->second) continue;
        pendingBoost_ = name;
        coinsBeforeBoost_ = coins;
        lastClick_ = path;
        return {RoadStep::Kind::Click, s.pressable(path), path};
    }
    lastClick_ = "Store/Close";
    return {RoadStep::Kind::Click, s.pressable("Store/Close"), lastClick_};
}

// ---- the plan
// ------------------------------------------------------------------------------------------------

bool parsePlan(std::string_view text, std::vector<PlanEntry>& plan, std::string& error) {
    // Cleared first, so an earlier plan does not outlive a refused list. Use the plan only when
    // the result is true.
    plan.clear();
    if (text.size() > kMaxPlanLength) {
        error = fmt::format("the list is {} characters long; a plan holds at most {}", text.size(),
                            kMaxPlanLength);
        return false;
    }
    size_t start = 0;
    // The equals sign lets an empty text or a trailing comma yield one empty item, which is then
    // refused: after "level 1," the start is 8, the text's length.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        std::string_view item = text.substr(start, comma - start);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        const size_t space = item.find(' ');
        const std::string_view mode = item.substr(0, space);
        std::string_view range =
            space == std::string_view::npos ? std::string_view() : item.substr(space + 1);
        while (!range.empty() && range.front() == ' ') range.remove_prefix(1);
        int from = 0, to = 0;
        const size_t dash = range.find('-');
        // The whole text must be a number from 1 to 1000, so "1 - 2" fails on the space left after
        // the 1.
        auto num = [](std::string_view t, int& out) {
            const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
            return !t.empty() && ec == std::errc() && end == t.data() + t.size() && out >= 1 && out <= 1000;
        };
        // "level 4" sets both ends to 4, "level 3-5" gives 3 to 5, and "level 5-3" is refused.
        // Survival takes one number, a count of waves and not a range.
        const bool ok =
            (mode == "level" || mode == "mission" || mode == "survival") &&
            num(range.substr(0, dash), from) &&
            (dash == std::string_view::npos ? (to = from, true) : num(range.substr(dash + 1), to)) &&
            to >= from && (mode != "survival" || dash == std::string_view::npos);
        if (!ok) {
            error = fmt::format(
                "expected \"level N\", \"level N-M\", \"mission N\", \"mission N-M\" or \"survival WAVES\", "
                "found \"{}\"",
                item.size() > 60 ? std::string(item.substr(0, 57)) + "..." : std::string(item));
            return false;
        }
        // Counted before anything is added, so the list does not grow past the limit: 995 entries
        // and a range of ten make 1005, and the plan is refused.
        if (plan.size() + size_t(to - from + 1) > kMaxPlanEntries) {
            error = fmt::format("the list comes to more than {} entries; a plan holds at most {}",
                                kMaxPlanEntries, kMaxPlanEntries);
            plan.clear();
            return false;
        }
        // Survival 3 becomes a single entry with the number 3, since both its ends are the same.
        for (int n = from; n <= to; ++n) plan.push_back({std::string(mode), n});
        start = comma + 1;
    }
    return true;
}

}  // namespace cf::bot
