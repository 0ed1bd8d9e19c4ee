#pragma once
// What the desktop draws over the game itself: the simulated ad network's cards, banners, icons, notices
// and exit dialog; and the touch layer that plays the scene's own on-screen controls. The cards take the
// pointer and the keys before the interface and the game.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/ads.h"
#include "platform/desktop/gpu.h"
#include "platform/desktop/interface.h"
#include "platform/engine.h"

namespace cf::desktop {

class Overlays {
  public:
    // `hold` presses (true) or lets go of (false) a button of the touch-input layer.
    using Hold = std::function<void(const std::string& button, bool held)>;
    Overlays(Engine& engine, Interface& ui, Batch2D& batch, Hold hold)
        : engine_(engine), ui_(ui), batch_(batch), hold_(std::move(hold)) {}

    void draw(int width, int height);

    // ---- ad cards and dialogs: on top of everything, and every input goes to them
    bool cardOpen() const;
    bool pointerDown(glm::vec2 p);  // true when a card took it
    bool pointerUp(glm::vec2 p);    // likewise; a click on a card's button acts on release
    // A key for the topmost card: Escape (cancel) or Enter. Each press answers one card, once.
    void cardKey(bool cancel);
    // Where the topmost card's buttons are (tests press them as a person would).
    std::vector<std::pair<std::string, PixelRect>> cardButtons() const;

    // A short line over the game for `seconds` of real time (the ad network's notices, the desktop's own).
    void notice(std::string text, double seconds);

    // ---- touch: the scene's own controls (TouchControl elements), played by fingers
    void setTouchControls(bool on) { touchControls_ = on; }
    bool touchControls() const { return touchControls_; }
    // A finger down on a touch control takes it (true); elsewhere on the world it becomes a look finger.
    bool touchDown(uint64_t finger, glm::vec2 p);
    void touchLook(uint64_t finger, glm::vec2 p);
    void touchMove(uint64_t finger, glm::vec2 p);
    void touchUp(uint64_t finger);
    bool isTouchFinger(uint64_t finger) const { return fingers_.count(finger) != 0; }
    void claimFinger(uint64_t finger) { cardFingers_.insert(finger); }
    bool isClaimedFinger(uint64_t finger) const { return cardFingers_.count(finger) != 0; }
    void fingerOnInterface(uint64_t finger) { uiFingers_.insert(finger); }
    bool isInterfaceFinger(uint64_t finger) const { return uiFingers_.count(finger) != 0; }
    void forgetFinger(uint64_t finger) {
        cardFingers_.erase(finger);
        uiFingers_.erase(finger);
    }
    // The sticks held by fingers, as axis values.
    std::map<std::string, float> touchAxes() const;
    // Look motion of the look fingers since the last call, in pixels (x right, y up).
    glm::vec2 takeTouchLook();
    void releaseTouches();

  private:
    enum class CardButton { Close, Skip, Collect, Quit, Stay };
    struct Finger {
        enum class Role { Stick, Look, Button } role;
        glm::vec2 origin, last;
        std::string button;        // Button: what it holds
        std::string axisX, axisY;  // Stick: what it writes
        float reach = 1;           // Stick: pixels of a full push
        glm::vec2 value{0.0f};     // Stick: where it is pushed
    };
    void text(std::string_view s, glm::vec2 centre, float px, glm::vec4 color, float wrap = 0);
    void card(glm::vec2 size, glm::vec4 color, std::string_view title, const std::string& body,
              const std::vector<CardButton>& buttons);
    void answer(CardButton b);
    void drawDisplayAds(AdNetwork& ads);
    bool coversAButton(glm::vec2 min, glm::vec2 max) const;
    float scale() const { return std::min(float(width_) / 1280.0f, float(height_) / 720.0f); }

    Engine& engine_;
    Interface& ui_;
    Batch2D& batch_;
    Hold hold_;
    int width_ = 1, height_ = 1;
    std::vector<std::pair<CardButton, PixelRect>> cardButtons_;
    std::optional<CardButton> pressed_;  // the card button the pointer went down on
    double rewardedStartedAt_ = -1;
    bool rewardedWatched_ = false;
    uint64_t noticeSeen_ = 0;
    double noticeUntil_ = 0;
    std::string notice_;

    bool touchControls_ = false;
    std::map<uint64_t, Finger> fingers_;
    std::set<uint64_t> cardFingers_, uiFingers_;
    glm::vec2 look_{0.0f};
};

}  // namespace cf::desktop
