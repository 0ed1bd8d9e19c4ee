#include "platform/input.h"

#include <algorithm>
#include <cmath>

#include "platform/entity.h"
#include "platform/input_tap.h"
#include "platform/installed.h"
#include "platform/log.h"

namespace cf {

namespace {
Installed<TouchInput> g_installed;
}

TouchInput::TouchInput() {
    g_installed.add(this);
}
TouchInput::TouchInput(InertTag) : inert_(true) {}
TouchInput::~TouchInput() {
    g_installed.remove(this);
}

TouchInput& touchInput() {
    static TouchInput inert{TouchInput::InertTag{}};
    TouchInput* t = g_installed.newest();
    return t ? *t : inert;
}

void TouchInput::queue(Op op, std::string_view name, float value) {
    if (inert_) return;
    if (InputTap* tap = outsideInputTap()) {
        static constexpr char kOps[] = {'h', 'r', 'p', 'a', 'b'};
        tap->inputWrite(kOps[size_t(op)], name, value);
    }
    queue_.push_back(Command{op, std::string(name), value});
}

void TouchInput::setButtonHeld(std::string_view name, bool held) {
    queue(held ? Op::Hold : Op::Release, name);
}
void TouchInput::pressOnce(std::string_view name) {
    queue(Op::PressOnce, name);
}
void TouchInput::pressBack() {
    queue(Op::Back, {});
}

void TouchInput::setAxis(std::string_view name, float value) {
    if (!std::isfinite(value)) {
        logf("error: touch input axis \"{}\": {} is not a value; ignored", name, value);
        return;
    }
    // Where every writer comes in (a window, a scenario, a recording, the bot): the value the game and a
    // recording see is already in range.
    const float bound = axisBound(name);
    queue(Op::Axis, name, std::clamp(value, -bound, bound));
}

float TouchInput::axisBound(std::string_view name) {
    const bool stick = name.rfind("Joystick ", 0) == 0 || name.rfind("Xbox ", 0) == 0;
    return stick ? 1.0f : kMaxAxisDelta;
}

void TouchInput::setHeld(ButtonState& b, bool held) {
    if (held && !b.held) b.down = true;
    if (!held && b.held) b.up = true;
    b.held = held;
}

void TouchInput::onInput() {
    if (inert_) return;
    backDown_ = false;
    // A hold written since a press-once turns the press into that hold: the finger never left the button.
    for (const Command& c : queue_) {
        if (c.op != Op::Hold) continue;
        auto it = buttons_.find(c.name);
        if (it != buttons_.end()) it->second.releaseNext = false;
    }
    for (auto& [name, b] : buttons_) {
        b.down = b.up = false;
        if (b.releaseNext) {
            b.releaseNext = false;
            setHeld(b, false);
        }
    }

    for (const Command& c : queue_) {
        switch (c.op) {
            case Op::Hold: {
                ButtonState& b = buttons_[c.name];
                b.releaseNext = false;
                setHeld(b, true);
                break;
            }
            case Op::Release: {
                ButtonState& b = buttons_[c.name];
                b.releaseNext = false;
                setHeld(b, false);
                break;
            }
            case Op::PressOnce: {
                ButtonState& b = buttons_[c.name];
                if (b.held) break;
                setHeld(b, true);
                b.releaseNext = true;
                break;
            }
            case Op::Axis:
                axes_[c.name].raw = c.value;
                break;
            case Op::Back:
                backDown_ = true;
                break;
        }
    }
    queue_.clear();

    const Engine* engine = currentEngine();
    const float step = kAxisSmoothingRate * float(engine ? engine->time().realDelta : 0.0);
    for (auto& [name, a] : axes_) {
        if (a.smoothed != 0 && a.raw != 0 && (a.smoothed > 0) != (a.raw > 0)) a.smoothed = 0;
        if (a.smoothed < a.raw) {
            a.smoothed = std::min(a.smoothed + step, a.raw);
        } else if (a.smoothed > a.raw) {
            a.smoothed = std::max(a.smoothed - step, a.raw);
        }
    }
}

void TouchInput::gateBy(std::string_view name, EntityRef control, const void* owner) {
    if (inert_ || !control) return;
    auto it = gates_.find(name);
    if (it == gates_.end()) it = gates_.emplace(std::string(name), std::vector<Gate>{}).first;
    it->second.push_back(Gate{control, owner});
}

void TouchInput::removeGates(const void* owner) {
    for (auto it = gates_.begin(); it != gates_.end();) {
        std::erase_if(it->second, [&](const Gate& g) { return g.owner == owner; });
        it = it->second.empty() ? gates_.erase(it) : std::next(it);
    }
}

bool TouchInput::shown(std::string_view name) const {
    if (gates_.empty()) return true;
    auto it = gates_.find(name);
    if (it == gates_.end()) return true;
    // A control that is gone shows nothing.
    return std::any_of(it->second.begin(), it->second.end(), [](const Gate& g) {
        const Entity* e = g.control.get();
        return e && e->activeInHierarchy();
    });
}

float TouchInput::getAxis(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() || !shown(name) ? 0.0f : it->second.smoothed;
}

float TouchInput::getAxisRaw(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() || !shown(name) ? 0.0f : it->second.raw;
}

bool TouchInput::getButton(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.held && shown(name);
}

bool TouchInput::getButtonDown(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.down && shown(name);
}

bool TouchInput::getButtonUp(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.up && shown(name);
}

}  // namespace cf
