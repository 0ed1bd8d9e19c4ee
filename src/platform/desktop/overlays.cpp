#include "platform/desktop/overlays.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/desktop/texts.h"
#include "platform/language.h"
#include "platform/touch_control.h"

namespace cf::desktop {

namespace {

// Real seconds a rewarded video must stay up before Collect takes the place of Skip.
constexpr double kRewardedSeconds = 5.0;
constexpr double kAdNoticeSeconds = 2.5;

// Strict comparisons: rectangles that only share an edge do not overlap, so an ad ending at y 50
// may sit under a button starting at 50.
bool overlap(glm::vec2 aMin, glm::vec2 aMax, const PixelRect& b) {
    return aMin.x < b.max.x && b.min.x < aMax.x && aMin.y < b.max.y && b.min.y < aMax.y;
}

}  // namespace

bool Overlays::cardOpen() const {
    const AdNetwork* ads = engine_.system<AdNetwork>();
    return ads && ads->cardOpen();
}

// There is one slot: a new notice replaces the one showing and starts its own time.
void Overlays::notice(std::string text, double seconds) {
    notice_ = std::move(text);
    noticeUntil_ = engine_.time().realTime + seconds;
}

void Overlays::text(std::string_view s, glm::vec2 centre, float px, glm::vec4 color, float wrap) {
    const Texture& t = ui_.texts().get(cf::texts().shown(s), std::max(6, int(px)), int(wrap));
    if (!t.id) return;
    const glm::vec2 half(float(t.width) / 2, float(t.height) / 2);
    // Whole pixels keep the glyphs sharp: a texture 101 wide centred on 200 would start at 149.5
    // and is put at 149.
    const glm::vec2 at = glm::floor(centre - half);
    batch_.quad(at, at + glm::vec2(t.width, t.height), color, t.id);
}

namespace {
TextId labelOf(int b) {
    // Indexed by the CardButton's integer value, so the order here must follow that enum, and a
    // new button needs its entry.
    constexpr TextId kLabels[] = {TextId::Close, TextId::RewardedSkip, TextId::RewardedCollect, TextId::Quit,
                                  TextId::Stay};
    return kLabels[b];
}
}  // namespace

// Sizes are in reference units, scaled to pixels here, and y grows upward. Buttons are appended to
// cardButtons_, which relies on draw() having emptied it first.
void Overlays::card(glm::vec2 size, glm::vec4 color, std::string_view title, const std::string& body,
                    const std::vector<CardButton>& buttons) {
    const float s = scale();
    batch_.quad({0, 0}, {float(width_), float(height_)}, {0, 0, 0, 0.55f});
    const glm::vec2 c(float(width_) / 2, float(height_) / 2);
    const glm::vec2 half = size * s * 0.5f;
    batch_.quad(c - half, c + half, color);
    text(title, {c.x, c.y + half.y - 50 * s}, 40 * s, {1, 1, 1, 1});
    text(body, {c.x, c.y + 20 * s}, 30 * s, {1, 1, 1, 0.95f}, 2 * half.x - 40 * s);
    const float bw = 260 * s, bh = 64 * s, gap = 30 * s;
    // The row is centred as a whole: two buttons take 2 * 260 + 30 = 550 units, which leaves 45 on
    // each side of the 640 wide quit card.
    const float total = float(buttons.size()) * bw + float(buttons.size() - 1) * gap;
    float x = c.x - total / 2;
    for (CardButton b : buttons) {
        PixelRect r{{x, c.y - half.y + 30 * s}, {x + bw, c.y - half.y + 30 * s + bh}};
        const bool pressed = pressed_ == b;
        batch_.quad(r.min, r.max, pressed ? glm::vec4(0.75f, 0.75f, 0.75f, 1) : glm::vec4(1, 1, 1, 1));
        text(desktop::text(labelOf(int(b))), r.centre(), 26 * s, {0.1f, 0.1f, 0.1f, 1});
        // The rectangle kept for presses is the very one drawn.
        cardButtons_.push_back({b, r});
        x += bw + gap;
    }
}

std::vector<std::pair<std::string, PixelRect>> Overlays::cardButtons() const {
    std::vector<std::pair<std::string, PixelRect>> out;
    for (const auto& [b, r] : cardButtons_) out.push_back({std::string(desktop::text(labelOf(int(b)))), r});
    return out;
}

// What an ad must not cover: the buttons a player could press and every dialog panel (the objective's too).
bool Overlays::coversAButton(glm::vec2 min, glm::vec2 max) const {
    return std::any_of(ui_.keepClear().begin(), ui_.keepClear().end(),
                       [&](const PixelRect& r) { return overlap(min, max, r); });
}

void Overlays::drawDisplayAds(AdNetwork& ads) {
    const float s = scale();
    const float w = float(width_), h = float(height_);
    // An ad that would cover a button or a dialog waits, unseen, until the screen under it is clear.
    if (ads.bannerVisible()) {
        // A strip of 640 by 50 units in the middle of the bottom edge.
        const glm::vec2 min(w / 2 - 320 * s, 0), max(w / 2 + 320 * s, 50 * s);
        if (!coversAButton(min, max)) {
            batch_.quad(min, max, {0.15f, 0.35f, 0.75f, 0.95f});
            text(desktop::text(TextId::BannerAd), {w / 2, 25 * s}, 22 * s, {1, 1, 1, 1});
        }
    }
    if (ads.bigBannerVisible()) {
        const glm::vec2 min(w - 300 * s, h / 2 - 125 * s), max(w, h / 2 + 125 * s);
        if (!coversAButton(min, max)) {
            batch_.quad(min, max, {0.15f, 0.35f, 0.75f, 0.95f});
            text(desktop::text(TextId::BigBannerAd), {w - 150 * s, h / 2}, 22 * s, {1, 1, 1, 1}, 280 * s);
        }
    }
    for (const auto& [placement, area] : ads.iconAds()) {
        // Icon areas are canvas units of the reference resolution, from the lower left: the game gives
        // them a place of their own, so they are drawn where it asks.
        const glm::vec2 at(area.x * s, area.y * s);
        // An area under 64 units is enlarged to the right and upward, since its lower left corner
        // stays put.
        const glm::vec2 size(std::max(area.width, 64.0f) * s, std::max(area.height, 64.0f) * s);
        batch_.quad(at, at + size, {0.95f, 0.55f, 0.1f, 0.95f});
        // The pattern comes from the text table, so it is checked only when it runs: a malformed
        // translation makes fmt throw here.
        text(fmt::format(fmt::runtime(desktop::text(TextId::IconAd)), placement), at + size * 0.5f, 18 * s,
             {1, 1, 1, 1});
    }
}

// The order is the layering: knobs, ads, notice, then the card over them all.
void Overlays::draw(int width, int height) {
    width_ = width;
    height_ = height;
    // Without this, the buttons of a card already gone would still match presses.
    cardButtons_.clear();
    batch_.begin(width, height);
    const float s = scale();
    AdNetwork* ads = engine_.system<AdNetwork>();
    const double now = engine_.time().realTime;

    // The knob of a stick a finger holds, over the scene's own joystick.
    for (const auto& [id, f] : fingers_) {
        if (f.role == Finger::Role::Stick)
            batch_.disc(f.origin + f.value * f.reach, std::max(12.0f, f.reach * 0.4f), {1, 1, 1, 0.45f});
    }

    if (ads) {
        if (ads->displayAds()) drawDisplayAds(*ads);
        // Comparing the serial, not the text, lets the same message show again when it is sent
        // twice.
        if (ads->noticeSerial() != noticeSeen_) {
            noticeSeen_ = ads->noticeSerial();
            notice(ads->lastNotice(), kAdNoticeSeconds);
        }
    }
    if (now < noticeUntil_ && !notice_.empty()) {
        // The band grows with the lines of a long notice.
        const Texture& t =
            ui_.texts().get(cf::texts().shown(notice_), std::max(6, int(24 * s)), int(1160 * s));
        // Measured with the same size and wrap as the text() call below. At scale 1 a text 240
        // high gives half = 130 and a centre at 140, so the band's bottom edge stays 10 above the
        // window's.
        const float half = std::max(32 * s, float(t.height) / 2 + 10 * s);
        const glm::vec2 c(float(width) / 2, std::max(120 * s, half + 10 * s));
        batch_.quad(c - glm::vec2(600 * s, half), c + glm::vec2(600 * s, half), {0, 0, 0, 0.8f});
        text(notice_, c, 24 * s, {1, 1, 1, 1}, 1160 * s);
    }
    if (ads) {
        // answer() and cardKey() test the three cards in this same order; keep them alike, or a
        // press would answer a card other than the one drawn.
        if (ads->rewardedVideoOnScreen()) {
            // Negative means not started. The clock starts on the first frame that draws the
            // video, and a frame without one resets it.
            if (rewardedStartedAt_ < 0) rewardedStartedAt_ = now;
            const double left = kRewardedSeconds - (now - rewardedStartedAt_);
            rewardedWatched_ = left <= 0;
            const std::string_view title = desktop::text(TextId::RewardedTitle);
            if (!rewardedWatched_) {
                card(
                    {760, 420}, {0.1f, 0.45f, 0.2f, 1}, title,
                    fmt::format(fmt::runtime(desktop::text(TextId::RewardedCountdown)), int(std::ceil(left))),
                    {CardButton::Skip});
            } else {
                card({760, 420}, {0.1f, 0.45f, 0.2f, 1}, title,
                     std::string(desktop::text(TextId::RewardedWatched)), {CardButton::Collect});
            }
        } else {
            rewardedStartedAt_ = -1;
            rewardedWatched_ = false;
            if (ads->interstitialsOnScreen() > 0) {
                card({760, 420}, {0.35f, 0.2f, 0.55f, 1}, desktop::text(TextId::InterstitialTitle),
                     std::string(desktop::text(TextId::InterstitialBody)), {CardButton::Close});
            } else if (ads->exitDialogOpen()) {
                card({640, 340}, {0.25f, 0.25f, 0.3f, 1}, desktop::text(TextId::QuitTitle), "",
                     {CardButton::Quit, CardButton::Stay});
            }
        }
    }
    batch_.flush();
}

void Overlays::answer(CardButton b) {
    AdNetwork* ads = engine_.system<AdNetwork>();
    if (!ads) return;
    if (ads->rewardedVideoOnScreen()) {
        // Only Collect reports the video as watched; any other button ends it without the reward.
        ads->finishRewardedVideo(b == CardButton::Collect);
    } else if (ads->interstitialsOnScreen() > 0) {
        ads->closeInterstitial();
    } else if (ads->exitDialogOpen()) {
        ads->answerExitDialog(b == CardButton::Quit);
    }
}

void Overlays::cardKey(bool cancel) {
    AdNetwork* ads = engine_.system<AdNetwork>();
    if (!ads || !ads->cardOpen()) return;
    if (ads->rewardedVideoOnScreen()) {
        // Escape skips a video still running (no reward) and collects one watched to the end; Enter only
        // collects, so a stray Enter never throws a reward away.
        if (rewardedWatched_) {
            answer(CardButton::Collect);
        } else if (cancel) {
            answer(CardButton::Skip);
        }
    } else if (ads->interstitialsOnScreen() > 0) {
        answer(CardButton::Close);
    } else if (ads->exitDialogOpen()) {
        // Escape stays and Enter quits.
        answer(cancel ? CardButton::Stay : CardButton::Quit);
    }
}

bool Overlays::pointerDown(glm::vec2 p) {
    if (!cardOpen()) return false;
    pressed_.reset();
    for (const auto& [b, r] : cardButtons_) {
        // A press beside the buttons leaves pressed_ empty, yet is still taken from whatever lies
        // under the card.
        if (r.contains(p)) pressed_ = b;
    }
    return true;  // a card covers the whole window
}

bool Overlays::pointerUp(glm::vec2 p) {
    // Cleared before the card test, so a press cannot outlive its card and fire on a later one.
    const std::optional<CardButton> down = pressed_;
    pressed_.reset();
    if (!cardOpen()) return false;
    for (const auto& [b, r] : cardButtons_) {
        // Acts only when press and release are on the same button; sliding off before letting go
        // cancels.
        if (r.contains(p) && down == b) {
            answer(b);
            break;
        }
    }
    return true;
}

// ---- touch: the scene's own controls ----------------------------------------------------------------------

bool Overlays::touchDown(uint64_t finger, glm::vec2 p) {
    // False means the finger was not taken and the caller may use it for something else.
    if (!touchControls_) return false;
    const auto hit = ui_.touchControlAt(p);
    const TouchControl* c = hit ? hit->control.get() : nullptr;
    if (!c) return false;
    if (c->isStick()) {
        // The origin is the middle of the stick's area, not the point touched, so the touchMove()
        // below deflects the stick at once. With an area of 200 by 160 the reach is 80, and
        // landing 40 right of the middle gives x = 0.5.
        Finger f{Finger::Role::Stick, hit->rect.centre(), p, {}, c->stickX, c->stickY};
        f.reach = std::max(
            1.0f, std::min(hit->rect.max.x - hit->rect.min.x, hit->rect.max.y - hit->rect.min.y) / 2);
        fingers_[finger] = f;
        touchMove(finger, p);
        return true;
    }
    if (c->button.empty()) return false;
    fingers_[finger] = {Finger::Role::Button, p, p, c->button, {}, {}};
    // Held until touchUp() or releaseTouches() sends the matching false.
    hold_(c->button, true);
    return true;
}

void Overlays::touchLook(uint64_t finger, glm::vec2 p) {
    if (!touchControls_) return;
    fingers_[finger] = {Finger::Role::Look, p, p, {}, {}, {}};
}

void Overlays::touchMove(uint64_t finger, glm::vec2 p) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return;
    Finger& f = it->second;
    if (f.role == Finger::Role::Stick) {
        glm::vec2 d = (p - f.origin) / f.reach;
        // Beyond the reach only the direction counts: (1, 1) becomes about (0.71, 0.71), so
        // diagonals are no faster.
        if (glm::length(d) > 1) d = glm::normalize(d);
        f.value = d;
    } else if (f.role == Finger::Role::Look) {
        // Adds up over all moves and look fingers until takeTouchLook() collects it.
        look_ += p - f.last;
    }
    f.last = p;
}

void Overlays::touchUp(uint64_t finger) {
    // Runs before the lookup, so it also happens for a finger that holds no control.
    forgetFinger(finger);
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return;
    if (it->second.role == Finger::Role::Button) hold_(it->second.button, false);
    fingers_.erase(it);
}

// Sticks naming the same axis add up, so a sum can pass 1. An axis no held stick names is absent
// from the map.
std::map<std::string, float> Overlays::touchAxes() const {
    std::map<std::string, float> axes;
    for (const auto& [id, f] : fingers_) {
        if (f.role != Finger::Role::Stick) continue;
        if (!f.axisX.empty()) axes[f.axisX] += f.value.x;
        if (!f.axisY.empty()) axes[f.axisY] += f.value.y;
    }
    return axes;
}

// Reading empties the sum, so movement is counted once; a second call straight after gives zero.
glm::vec2 Overlays::takeTouchLook() {
    const glm::vec2 l = look_;
    look_ = {0, 0};
    return l;
}

void Overlays::releaseTouches() {
    for (auto& [id, f] : fingers_) {
        // Must come before the map is cleared: the entries are the only record here of which
        // buttons are down, and without this they would stay held.
        if (f.role == Finger::Role::Button) hold_(f.button, false);
    }
    fingers_.clear();
    cardFingers_.clear();
    uiFingers_.clear();
    look_ = {0, 0};
}

}  // namespace cf::desktop
