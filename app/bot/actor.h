#pragma once
// The bot's hands: a choice of the moment turned into the touch-input writes and clicks a player's
// thumbs would make, in a fixed order (the recording keeps it). Stick values move in steps of 1/64 and
// are written only when they change: a hand does not move them every frame, and neither need the
// recording's lines.
#include <string_view>
#include <vector>

#include "app/bot/hands.h"
#include "app/bot/tactics.h"

namespace cf {
class TouchInput;
}

namespace cf::bot {

// One write to the controls.
struct Write {
    enum class Kind { Press, Hold, Axis, Click };
    Kind kind = Kind::Press;
    std::string_view name;     // the touch-input name (a press, a hold, an axis)
    float value = 0;           // an axis's value; a hold's 1 or 0
    Button* button = nullptr;  // a click's
    friend bool operator==(const Write&, const Write&) = default;
};

class Actor {
  public:
    // The writes that carry out `c` from the view `v` (the view's angles, the body's frame, the buttons),
    // valid until the next call.
    const std::vector<Write>& act(const View& v, const Choice& c);
    // Everything held let go.
    std::vector<Write> release();
    bool firing() const { return firing_; }

  private:
    void axis(std::vector<Write>& out, std::string_view name, float& was, float value);

    std::vector<Write> writes_;  // a list that keeps its room from moment to moment
    bool firing_ = false;
    bool planting_ = false;
    float moveX_ = 0, moveY_ = 0, lookX_ = 0, lookY_ = 0;
};

// Makes the writes: presses, holds and axes, and clicks on their buttons, through `hands` (the touch-input
// layer and Button::click, unless a test puts a device in between).
void perform(const std::vector<Write>& writes, Hands& hands);

}  // namespace cf::bot
