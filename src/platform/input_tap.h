#pragma once
// What reaches the game from outside (touch-input writes, clicks, slider drags, the ad network's outcome,
// the exit dialog's answer, the application's pause) passes one tap, so a recorder sees a bot's and a
// person's run alike. Writes made between frames are outside by definition. Writes made inside a frame
// come from the game itself and replay by themselves, so they are not tapped, except while a front end
// says that what it writes comes from its window (OutsideInputScope): those are a person's.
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
    // A scenario word, or what a person did with an ad card on screen ("watched", "closed early",
    // "interstitial closed").
    virtual void adCommand(std::string_view word) = 0;
    virtual void exitAnswer(bool quit) = 0;
    virtual void applicationPause(bool paused) = 0;
};

// The tap of the running recorder while what is written comes from outside, or null.
InputTap* outsideInputTap();
void setInputTap(InputTap* tap);

// Held by a front end while it turns its window's events into writes, also inside a frame's input step
// and a scene load: what the game hears then is a person's doing.
class OutsideInputScope {
  public:
    OutsideInputScope();
    ~OutsideInputScope();
    OutsideInputScope(const OutsideInputScope&) = delete;
    OutsideInputScope& operator=(const OutsideInputScope&) = delete;
};

}  // namespace cf
