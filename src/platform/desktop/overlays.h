#pragma once
// What the desktop draws over the game itself: the simulated ad network's cards, banners, icons, notices
// and exit dialog, and the on-screen touch controls. The cards take the pointer before the interface.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>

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

    void draw(int width, int height, bool showTouchControls);

    // ---- ad cards and dialogs: on top of everything
    bool cardOpen() const;
    bool pointerDown(glm::vec2 p);  // true when a card took it
    bool pointerUp(glm::vec2 p);    // likewise; a click on a card's button acts on release
    // Where the topmost card's button is (tests press it as a person would).
    std::vector<std::pair<std::string, PixelRect>> cardButtons() const { return cardButtons_; }

    // ---- touch controls
    void setTouchControls(bool on) { touchControls_ = on; }
    bool touchControls() const { return touchControls_; }
    void touchDown(uint64_t finger, glm::vec2 p);
    void touchMove(uint64_t finger, glm::vec2 p);
    void touchUp(uint64_t finger);
    void claimFinger(uint64_t finger) { cardFingers_.insert(finger); }
    bool isClaimedFinger(uint64_t finger) const { return cardFingers_.count(finger) != 0; }
    void fingerOnInterface(uint64_t finger) { uiFingers_.insert(finger); }
    bool isInterfaceFinger(uint64_t finger) const { return uiFingers_.count(finger) != 0; }
    void forgetFinger(uint64_t finger) {
        cardFingers_.erase(finger);
        uiFingers_.erase(finger);
    }
    // The movement stick, as axis values.
    std::map<std::string, float> touchAxes() const;
    // Look motion of the look area since the last call, in pixels (x right, y up).
    glm::vec2 takeTouchLook();
    void releaseTouches();

  private:
    struct Finger {
        enum class Role { Stick, Look, Button } role;
        glm::vec2 origin, last;
        std::string button;
    };
    void text(const std::string& s, glm::vec2 centre, float px, glm::vec4 color, float wrap = 0);
    void card(glm::vec2 size, glm::vec4 color, const std::string& title, const std::string& body,
              const std::vector<std::string>& buttons);
    void drawTouchControls();
    float scale() const { return std::min(float(width_) / 1280.0f, float(height_) / 720.0f); }

    Engine& engine_;
    Interface& ui_;
    Batch2D& batch_;
    Hold hold_;
    int width_ = 1, height_ = 1;
    std::vector<std::pair<std::string, PixelRect>> cardButtons_;
    std::string pressedCardButton_;
    double rewardedStartedAt_ = -1;
    uint64_t noticeSeen_ = 0;
    double noticeUntil_ = 0;
    std::string notice_;

    bool touchControls_ = false;
    std::map<uint64_t, Finger> fingers_;
    std::set<uint64_t> cardFingers_, uiFingers_;
    glm::vec2 stick_{0.0f};
    glm::vec2 look_{0.0f};
};

}  // namespace cf::desktop
