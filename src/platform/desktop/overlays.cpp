#include "platform/desktop/overlays.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/ads.h"
#include "platform/input.h"

namespace cf::desktop {

namespace {

constexpr double kRewardedSeconds = 5.0;
constexpr double kNoticeSeconds = 2.5;

// The touch controls, placed from the lower right corner in 1280 x 720 reference pixels.
struct TouchButton {
    const char* label;
    const char* button;
    glm::vec2 fromRightBottom;
    float radius;
};
constexpr TouchButton kTouchButtons[] = {
    {"Fire", "Fire", {150, 170}, 75},
    {"Aim", "Zoom", {310, 110}, 48},
    {"Reload", "Reload", {300, 260}, 44},
    {"Jump", "Jump", {120, 340}, 48},
    {"Crouch", "Crouch", {250, 400}, 42},
    {"Sprint", "Forward", {380, 380}, 42},
    {"Grenade", "Throw Grenade", {420, 220}, 42},
    {"Switch", "Select Next Weapon", {110, 500}, 42},
    {"Bomb", "Planting Bomb", {420, 380}, 48},
};
constexpr float kStickRadius = 90;

}  // namespace

bool Overlays::cardOpen() const {
    const AdNetwork* ads = engine_.system<AdNetwork>();
    return ads && (ads->rewardedVideoOnScreen() || ads->interstitialsOnScreen() > 0 || ads->exitDialogOpen());
}

void Overlays::text(const std::string& s, glm::vec2 centre, float px, glm::vec4 color, float wrap) {
    const Texture& t = ui_.texts().get(s, std::max(6, int(px)), int(wrap));
    if (!t.id) return;
    const glm::vec2 half(float(t.width) / 2, float(t.height) / 2);
    const glm::vec2 at = glm::floor(centre - half);
    batch_.quad(at, at + glm::vec2(t.width, t.height), color, t.id);
}

void Overlays::card(glm::vec2 size, glm::vec4 color, const std::string& title, const std::string& body,
                    const std::vector<std::string>& buttons) {
    const float s = scale();
    batch_.quad({0, 0}, {float(width_), float(height_)}, {0, 0, 0, 0.55f});
    const glm::vec2 c(float(width_) / 2, float(height_) / 2);
    const glm::vec2 half = size * s * 0.5f;
    batch_.quad(c - half, c + half, color);
    text(title, {c.x, c.y + half.y - 50 * s}, 40 * s, {1, 1, 1, 1});
    text(body, {c.x, c.y + 20 * s}, 26 * s, {1, 1, 1, 0.95f}, 2 * half.x - 40 * s);
    const float bw = 260 * s, bh = 64 * s, gap = 30 * s;
    const float total = float(buttons.size()) * bw + float(buttons.size() - 1) * gap;
    float x = c.x - total / 2;
    for (const std::string& label : buttons) {
        PixelRect r{{x, c.y - half.y + 30 * s}, {x + bw, c.y - half.y + 30 * s + bh}};
        const bool pressed = pressedCardButton_ == label;
        batch_.quad(r.min, r.max, pressed ? glm::vec4(0.75f, 0.75f, 0.75f, 1) : glm::vec4(1, 1, 1, 1));
        text(label, r.centre(), 26 * s, {0.1f, 0.1f, 0.1f, 1});
        cardButtons_.push_back({label, r});
        x += bw + gap;
    }
}

void Overlays::draw(int width, int height, bool showTouchControls) {
    width_ = width;
    height_ = height;
    cardButtons_.clear();
    batch_.begin(width, height);
    const float s = scale();
    AdNetwork* ads = engine_.system<AdNetwork>();
    const double now = engine_.time().realTime;

    if (showTouchControls && touchControls_ && !cardOpen()) drawTouchControls();

    if (ads) {
        if (ads->bannerVisible()) {
            batch_.quad({float(width) / 2 - 320 * s, 0}, {float(width) / 2 + 320 * s, 50 * s},
                        {0.15f, 0.35f, 0.75f, 0.95f});
            text("Banner ad (simulated)", {float(width) / 2, 25 * s}, 22 * s, {1, 1, 1, 1});
        }
        if (ads->bigBannerVisible()) {
            batch_.quad({float(width) - 300 * s, float(height) / 2 - 125 * s},
                        {float(width), float(height) / 2 + 125 * s}, {0.15f, 0.35f, 0.75f, 0.95f});
            text("Large banner (simulated)", {float(width) - 150 * s, float(height) / 2}, 20 * s,
                 {1, 1, 1, 1}, 280 * s);
        }
        for (const auto& [placement, area] : ads->iconAds()) {
            // Icon areas are canvas units of the reference resolution, from the lower left.
            const glm::vec2 at(area.x * s, area.y * s);
            const glm::vec2 size(std::max(area.width, 64.0f) * s, std::max(area.height, 64.0f) * s);
            batch_.quad(at, at + size, {0.95f, 0.55f, 0.1f, 0.95f});
            text(fmt::format("Ad {}", placement), at + size * 0.5f, 18 * s, {1, 1, 1, 1});
        }
        if (ads->noticeSerial() != noticeSeen_) {
            noticeSeen_ = ads->noticeSerial();
            notice_ = ads->lastNotice();
            noticeUntil_ = now + kNoticeSeconds;
        }
        if (now < noticeUntil_) {
            const glm::vec2 c(float(width) / 2, 120 * s);
            batch_.quad(c - glm::vec2(360, 32) * s, c + glm::vec2(360, 32) * s, {0, 0, 0, 0.8f});
            text(notice_, c, 26 * s, {1, 1, 1, 1});
        }
        if (ads->rewardedVideoOnScreen()) {
            if (rewardedStartedAt_ < 0) rewardedStartedAt_ = now;
            const double left = kRewardedSeconds - (now - rewardedStartedAt_);
            if (left > 0) {
                card({760, 420}, {0.1f, 0.45f, 0.2f, 1}, "Rewarded video (simulated)",
                     fmt::format("Reward in {} s. Closing now pays nothing.", int(std::ceil(left))),
                     {"Close"});
            } else {
                card({760, 420}, {0.1f, 0.45f, 0.2f, 1}, "Rewarded video (simulated)", "Watched to the end.",
                     {"Collect reward"});
            }
        } else {
            rewardedStartedAt_ = -1;
            if (ads->interstitialsOnScreen() > 0) {
                card({760, 420}, {0.35f, 0.2f, 0.55f, 1}, "Advertisement (simulated)", "An interstitial ad.",
                     {"Close"});
            } else if (ads->exitDialogOpen()) {
                card({640, 340}, {0.25f, 0.25f, 0.3f, 1}, "Quit Cinder Front?", "", {"Quit", "Stay"});
            }
        }
    }
    batch_.flush();
}

bool Overlays::pointerDown(glm::vec2 p) {
    if (!cardOpen()) return false;
    pressedCardButton_.clear();
    for (const auto& [label, r] : cardButtons_) {
        if (r.contains(p)) pressedCardButton_ = label;
    }
    return true;  // a card covers the whole window
}

bool Overlays::pointerUp(glm::vec2 p) {
    if (!cardOpen()) {
        pressedCardButton_.clear();
        return false;
    }
    std::string released;
    for (const auto& [label, r] : cardButtons_) {
        if (r.contains(p)) released = label;
    }
    const bool click = !released.empty() && released == pressedCardButton_;
    pressedCardButton_.clear();
    if (!click) return true;
    AdNetwork* ads = engine_.system<AdNetwork>();
    if (!ads) return true;
    if (ads->rewardedVideoOnScreen()) {
        ads->finishRewardedVideo(released == "Collect reward");
    } else if (ads->interstitialsOnScreen() > 0) {
        ads->closeInterstitial();
    } else if (ads->exitDialogOpen()) {
        ads->answerExitDialog(released == "Quit");
    }
    return true;
}

// ---- touch controls --------------------------------------------------------------------------------------

void Overlays::drawTouchControls() {
    const float s = scale();
    const glm::vec2 stickCentre(200 * s, 200 * s);
    // A control the game does not show is not drawn and takes no touch.
    const TouchInput& in = touchInput();
    if (in.shown("Joystick Move X")) {
        batch_.disc(stickCentre, kStickRadius * s, {1, 1, 1, 0.18f});
        batch_.disc(stickCentre + stick_ * kStickRadius * s, 36 * s, {1, 1, 1, 0.45f});
    }
    for (const TouchButton& b : kTouchButtons) {
        if (!in.shown(b.button)) continue;
        const glm::vec2 c(float(width_) - b.fromRightBottom.x * s, b.fromRightBottom.y * s);
        bool held = false;
        for (const auto& [id, f] : fingers_)
            held = held || (f.role == Finger::Role::Button && f.button == b.button);
        batch_.disc(c, b.radius * s, {1, 1, 1, held ? 0.5f : 0.25f});
        text(b.label, c, 20 * s, {1, 1, 1, 0.9f});
    }
}

void Overlays::touchDown(uint64_t finger, glm::vec2 p) {
    if (!touchControls_) return;
    const float s = scale();
    const TouchInput& in = touchInput();
    for (const TouchButton& b : kTouchButtons) {
        if (!in.shown(b.button)) continue;
        const glm::vec2 c(float(width_) - b.fromRightBottom.x * s, b.fromRightBottom.y * s);
        if (glm::distance(p, c) <= b.radius * s) {
            fingers_[finger] = {Finger::Role::Button, p, p, b.button};
            hold_(b.button, true);
            return;
        }
    }
    if (p.x < float(width_) * 0.4f && p.y < float(height_) * 0.6f && in.shown("Joystick Move X")) {
        fingers_[finger] = {Finger::Role::Stick, p, p, {}};
        stick_ = {0, 0};
        return;
    }
    fingers_[finger] = {Finger::Role::Look, p, p, {}};
}

void Overlays::touchMove(uint64_t finger, glm::vec2 p) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return;
    Finger& f = it->second;
    if (f.role == Finger::Role::Stick) {
        glm::vec2 d = (p - f.origin) / (kStickRadius * scale());
        if (glm::length(d) > 1) d = glm::normalize(d);
        stick_ = d;
    } else if (f.role == Finger::Role::Look) {
        look_ += p - f.last;
    }
    f.last = p;
}

void Overlays::touchUp(uint64_t finger) {
    forgetFinger(finger);
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return;
    if (it->second.role == Finger::Role::Button) hold_(it->second.button, false);
    if (it->second.role == Finger::Role::Stick) stick_ = {0, 0};
    fingers_.erase(it);
}

std::map<std::string, float> Overlays::touchAxes() const {
    if (stick_ == glm::vec2(0.0f)) return {};
    return {{"Joystick Move X", stick_.x}, {"Joystick Move Y", stick_.y}};
}

glm::vec2 Overlays::takeTouchLook() {
    const glm::vec2 l = look_;
    look_ = {0, 0};
    return l;
}

void Overlays::releaseTouches() {
    for (auto& [id, f] : fingers_) {
        if (f.role == Finger::Role::Button) hold_(f.button, false);
    }
    fingers_.clear();
    cardFingers_.clear();
    uiFingers_.clear();
    stick_ = {0, 0};
    look_ = {0, 0};
}

}  // namespace cf::desktop
