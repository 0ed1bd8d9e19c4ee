/*
 * Turns one moment's Choice and View into an ordered list of control writes, and sends such a list
 * out through a Hands. act builds the list and remembers which buttons it holds and where each
 * stick axis stands, so a hold or an axis is written when it changes and not on every frame.
 * release undoes that memory, and perform carries out either list in order. The memory matches the
 * controls as long as each returned list is performed once.
 */
#include "app/bot/actor.h"

#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "platform/ui.h"

namespace cf::bot {

namespace {

constexpr float kMaxTurnPerFrame = 6.0f;  // degrees: 360 a second at 60 frames a second

Write press(std::string_view name) {
    return Write{Write::Kind::Press, name, 0, nullptr};
}
Write hold(std::string_view name, bool held) {
    return Write{Write::Kind::Hold, name, held ? 1.0f : 0.0f, nullptr};
}

}  // namespace

// Rounds to the nearest 1/64 before comparing: 0.3 becomes 19/64, or 0.296875, and 0.301 falls on
// the same step and writes nothing. Such steps are exact in a float, so a plain comparison is
// enough.
void Actor::axis(std::vector<Write>& out, std::string_view name, float& was, float value) {
    value = std::round(value * 64.0f) / 64.0f;
    if (value != was) out.push_back(Write{Write::Kind::Axis, name, value, nullptr});
    was = value;
}

const std::vector<Write>& Actor::act(const View& v, const Choice& c) {
    std::vector<Write>& out = writes_;
    out.clear();
    if (c.reload) out.push_back(press("Reload"));
    if (c.switchWeapon) out.push_back(press("Select Next Weapon"));
    if (c.plant != planting_) out.push_back(hold("Planting Bomb", c.plant));
    planting_ = c.plant;
    if (c.melee) out.push_back(press("Melee Attack"));
    Button* shopButton = nullptr;
    switch (c.shop) {
        case ShopPress::None:
            break;
        case ShopPress::OpenWithFire:
            out.push_back(press("Fire"));
            break;
        case ShopPress::OpenWithGrenade:
            out.push_back(press("Throw Grenade"));
            break;
        case ShopPress::VideoAmmo:
            shopButton = v.shop.videoAmmo;
            break;
        case ShopPress::VideoGrenade:
            shopButton = v.shop.videoGrenade;
            break;
        case ShopPress::Close:
            shopButton = v.shop.close;
            break;
    }
    // A button missing from the view leaves shopButton null; perform dereferences a click's
    // button, so no click is queued then.
    if (shopButton) out.push_back(Write{Write::Kind::Click, {}, 0, shopButton});
    if (c.topUp) out.push_back(press("Reload"));
    if (c.throwGrenade) out.push_back(press("Throw Grenade"));

    // The look stick's values that turn the view toward the choice's look this frame, by at most a
    // frame's turn: the camera turns by the stick times its sensitivity per 60th of a second.
    float lookX = 0, lookY = 0;
    if (c.look) {
        const Look turn = boundedTurn(v.look, *c.look, kMaxTurnPerFrame);
        // With a sensitivity of 2 and a frame of 1/60 s, one unit of stick turns 2 degrees, so a
        // turn of 6 degrees needs 3; at 1/30 s it needs 1.5. The floor of 0.01 keeps a zero delta
        // from dividing by zero.
        const float perUnit = std::max(0.01f, v.sensitivity * float(v.smoothDelta * 60.0));
        lookX = turn.yaw / perUnit;
        lookY = -turn.pitch / perUnit;
    }
    // The walk stick in the body's frame: at full length, or as given.
    float moveX = 0, moveY = 0;
    if (c.walk) {
        const BodyStick s = bodyStick(c.walk->way, v.bodyYaw);
        if (c.walk->asGiven) {
            moveX = s.right;
            moveY = s.fwd;
        } else if (s.len > 0) {
            // A stick of (0.3, 0.4) with length 0.5 becomes (0.6, 0.8); one of length 0 stays at
            // rest.
            moveX = s.right / s.len;
            moveY = s.fwd / s.len;
        }
    }
    axis(out, "Joystick Move X", moveX_, moveX);
    axis(out, "Joystick Move Y", moveY_, moveY);
    axis(out, "Mouse X", lookX_, lookX);
    axis(out, "Mouse Y", lookY_, lookY);
    if (c.fire != firing_) out.push_back(hold("Fire", c.fire));
    firing_ = c.fire;
    return out;
}

// Lists what is still held or off centre and clears the memory, so a second call in a row returns
// an empty list. It fills a list of its own, leaving the one act handed out untouched.
std::vector<Write> Actor::release() {
    std::vector<Write> out;
    if (planting_) out.push_back(hold("Planting Bomb", false));
    planting_ = false;
    if (firing_) out.push_back(hold("Fire", false));
    firing_ = false;
    for (auto [name, was] : {std::pair<std::string_view, float*>{"Joystick Move X", &moveX_},
                             {"Joystick Move Y", &moveY_},
                             {"Mouse X", &lookX_},
                             {"Mouse Y", &lookY_}}) {
        if (*was != 0) out.push_back(Write{Write::Kind::Axis, name, 0, nullptr});
        *was = 0;
    }
    return out;
}

void TouchHands::hold(std::string_view button, bool held) {
    touchInput().setButtonHeld(button, held);
}
void TouchHands::press(std::string_view button) {
    touchInput().pressOnce(button);
}
void TouchHands::axis(std::string_view name, float value) {
    touchInput().setAxis(name, value);
}
void TouchHands::click(Button& button) {
    button.click();
}

void perform(const std::vector<Write>& writes, Hands& in) {
    for (const Write& w : writes) {
        switch (w.kind) {
            case Write::Kind::Press:
                in.press(w.name);
                break;
            case Write::Kind::Hold:
                in.hold(w.name, w.value != 0);
                break;
            case Write::Kind::Axis:
                in.axis(w.name, w.value);
                break;
            case Write::Kind::Click:
                in.click(*w.button);
                break;
        }
    }
}

}  // namespace cf::bot
