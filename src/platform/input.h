#pragma once
// The touch-input layer: named virtual axes and buttons, and the device back key.
//
//   if (touchInput().getButtonDown("Fire")) ...
//   float x = touchInput().getAxis("Joystick Move X");
//
// Writers (the touch controls, the desktop keyboard, the scenario runner) queue what happened; the queue
// is applied in the input step at the start of the next frame, in the order it was written, so every
// behaviour of a frame reads the same state. Down and up flags hold for exactly that frame.
//
// Names nothing was ever written to read as 0 and not pressed: game code never checks whether a control
// exists. Installed as engine.addSystem<TouchInput>(); touchInput() returns the installed one, or an inert
// one that ignores writes and reads 0 and false.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace cf {

class TouchInput : public System {
  public:
    // Smoothed axes move toward the raw value at this many units per second of real time, so a stick
    // flicked from rest to full reads full after 0.1 s; a raw value of the other sign first drops the
    // smoothed one to 0, as releasing a key would.
    static constexpr float kAxisSmoothingRate = 10.0f;

    TouchInput();
    ~TouchInput() override;
    TouchInput(const TouchInput&) = delete;
    TouchInput& operator=(const TouchInput&) = delete;

    // ---- writers: take effect in the input step of the next frame
    void setButtonHeld(std::string_view name, bool held);
    // Down in the next frame, released (up) in the frame after. A press on a button that is already held
    // changes nothing: the hold goes on. Holding a pressed-once button turns the press into a hold.
    void pressOnce(std::string_view name);
    // Raw axis value, clamped to the axis's range (axisBound); not a number is refused with a log line.
    void setAxis(std::string_view name, float value);
    // Sticks, triggers and pads ("Joystick ...", "Xbox ...") read -1 to 1; the mouse's motion and wheel
    // and any other axis are amounts per frame, bounded far past any hand's so that a look sum stays a
    // number.
    static constexpr float kMaxAxisDelta = 1000.0f;
    static float axisBound(std::string_view name);
    void pressBack();

    // ---- reads for the game
    float getAxis(std::string_view name) const;
    float getAxisRaw(std::string_view name) const;
    bool getButton(std::string_view name) const;
    bool getButtonDown(std::string_view name) const;
    bool getButtonUp(std::string_view name) const;
    // A name looked up once, for code that reads the same names every frame: a read by it indexes the
    // name's state instead of finding the name. Names are numbered for the whole process, so one made at
    // start-up serves every TouchInput.
    class Name {
      public:
        explicit Name(std::string_view text);
        uint32_t id() const { return id_; }

      private:
        uint32_t id_;
    };
    float getAxis(Name name) const;
    float getAxisRaw(Name name) const;
    bool getButton(Name name) const;
    bool getButtonDown(Name name) const;
    bool getButtonUp(Name name) const;
    bool backKeyDown() const { return backDown_; }

    // ---- controls on screen: a name that a control stands for gives input only while that control
    // (any one of them, when several stand for it) is active in the hierarchy. Hidden, its buttons read
    // not pressed and its axes 0 whoever writes them (a touch, a key, a gamepad, the bot, a scenario);
    // shown again, a button still held reads held, without a new down. Names no control stands for are
    // never gated.
    // `owner` (the component that set the gates up) takes its gates away again with removeGates.
    void gateBy(std::string_view name, EntityRef control, const void* owner);
    void removeGates(const void* owner);
    bool shown(std::string_view name) const;

    bool inert() const { return inert_; }
    void onInput() override;

  private:
    struct InertTag {};
    explicit TouchInput(InertTag);
    friend TouchInput& touchInput();

    enum class Op : uint8_t { Hold, Release, PressOnce, Axis, Back };
    struct Command {
        Op op;
        std::string name;
        float value = 0;
    };
    struct ButtonState {
        bool held = false;
        bool down = false;
        bool up = false;
        bool releaseNext = false;  // a press-once releases in the following input step
    };
    struct AxisState {
        float raw = 0;
        float smoothed = 0;
    };

    void queue(Op op, std::string_view name, float value = 0);
    void setHeld(ButtonState& b, bool held);

    struct Gate {
        EntityRef control;
        const void* owner;
    };
    // Everything known of one name, by the name's number. A name's state is its own; one never written
    // (only gated, or numbered for another TouchInput) reads as not pressed and 0.
    struct NameState {
        ButtonState button;
        AxisState axis;
        std::vector<Gate> gates;
    };
    static constexpr uint32_t kNoName = ~0u;
    static uint32_t numberOf(std::string_view name, bool make);
    const NameState* find(uint32_t id) const { return id < names_.size() ? &names_[id] : nullptr; }
    NameState& at(uint32_t id);
    static bool shown(const NameState& n);
    std::vector<Command> queue_;
    std::vector<NameState> names_;  // by number
    bool backDown_ = false;
    bool inert_ = false;
};

TouchInput& touchInput();

}  // namespace cf
