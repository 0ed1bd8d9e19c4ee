#pragma once
// What reaches the game from outside between frames (touch-input writes, clicks, slider drags, the ad
// network's outcome and the exit dialog's answer) passes one tap, so a recorder sees a bot's and a
// person's run alike. Writes made inside a frame come from the game itself and replay by themselves, so
// they are not tapped.
#include <string_view>

namespace cf {

class Button;
class Slider;

class InputTap {
  public:
    virtual ~InputTap() = default;
    // op: 'h' hold, 'r' release, 'p' press once, 'a' axis (value), 'b' back key
    virtual void inputWrite(char op, std::string_view name, float value) = 0;
    virtual void click(const Button& button) = 0;
    virtual void slide(const Slider& slider, float value) = 0;
    virtual void adCommand(std::string_view word) = 0;
    virtual void exitAnswer(bool quit) = 0;
};

// The tap of the running recorder, or null. Called only between frames.
InputTap* outsideInputTap();
void setInputTap(InputTap* tap);

}  // namespace cf
