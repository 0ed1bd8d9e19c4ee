#pragma once
// How the bot's choices reach the game: the touch-input layer's names and presses of buttons on screen.
// By default straight in, as a scenario's writes and clicks go (TouchHands); a test can put a device in
// between, such as a gamepad that the window reads, so that the game hears the bot through that device
// alone.
#include <string_view>

namespace cf {
class Button;
}

namespace cf::bot {

class Hands {
  public:
    virtual ~Hands() = default;
    virtual void hold(std::string_view button, bool held) = 0;  // TouchInput::setButtonHeld
    virtual void press(std::string_view button) = 0;            // TouchInput::pressOnce
    virtual void axis(std::string_view axis, float value) = 0;  // TouchInput::setAxis
    // A press of a button the bot sees on screen (clickable, on top).
    virtual void click(Button& button) = 0;
};

// The touch-input layer itself and Button::click.
class TouchHands final : public Hands {
  public:
    void hold(std::string_view button, bool held) override;
    void press(std::string_view button) override;
    void axis(std::string_view axis, float value) override;
    void click(Button& button) override;
};

}  // namespace cf::bot
