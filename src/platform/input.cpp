/*
 * Turns queued touch writes into per-name button and axis state that the game reads during a
 * frame. The setters only append commands. onInput then ends the previous frame's down and up
 * flags, applies the queue in order and moves the smoothed axes. State sits in names_, indexed by
 * a process-wide number for each name, and the reads pass it through the gates, so hiding a
 * control masks its state without stopping updates.
 */
#include "platform/input.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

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
// Not added to g_installed, so newest() can't hand it out as a real service; the destructor's
// remove then finds nothing to erase.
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
        // Indexed by the numeric value of Op, so the letters must stay in the order of the enum:
        // Hold, Release, PressOnce, Axis, Back.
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
    // Has to come before the clamp, because std::clamp lets a NaN through unchanged.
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
    // rfind with position 0 matches only at the start of the name: "Joystick Move X" is bounded to
    // 1, while "My Joystick X" gets kMaxAxisDelta.
    const bool stick = name.rfind("Joystick ", 0) == 0 || name.rfind("Xbox ", 0) == 0;
    return stick ? 1.0f : kMaxAxisDelta;
}

// Flags mark changes only, so repeating a hold raises no second down. A hold and a release in one
// batch leave both down and up set with held false, and a quick tap is still seen.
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
        // Looked up without numbering: a name not yet known can have no release pending, and
        // kNoName fails the size check below.
        const uint32_t id = numberOf(c.name, false);
        if (id < names_.size()) names_[id].button.releaseNext = false;
    }
    for (NameState& n : names_) {
        ButtonState& b = n.button;
        b.down = b.up = false;
        // Runs before the queue is applied, so a press-once queued for the very next frame finds
        // the button free: that frame reads both up and down.
        if (b.releaseNext) {
            b.releaseNext = false;
            setHeld(b, false);
        }
    }

    for (const Command& c : queue_) {
        switch (c.op) {
            case Op::Hold: {
                ButtonState& b = at(numberOf(c.name, true)).button;
                b.releaseNext = false;
                setHeld(b, true);
                break;
            }
            case Op::Release: {
                ButtonState& b = at(numberOf(c.name, true)).button;
                b.releaseNext = false;
                setHeld(b, false);
                break;
            }
            case Op::PressOnce: {
                ButtonState& b = at(numberOf(c.name, true)).button;
                // Leaves releaseNext alone, so a second press-once in the same batch keeps the
                // release already scheduled.
                if (b.held) break;
                setHeld(b, true);
                b.releaseNext = true;
                break;
            }
            case Op::Axis:
                // The last write of a batch wins, and the value stays until another write replaces
                // it; a writer must send 0 to bring the axis to rest.
                at(numberOf(c.name, true)).axis.raw = c.value;
                break;
            case Op::Back:
                backDown_ = true;
                break;
        }
    }
    queue_.clear();

    const Engine* engine = currentEngine();
    // At a realDelta of 0.016 s the step is 0.16. Without an engine it is 0 and smoothed values do
    // not advance.
    const float step = kAxisSmoothingRate * float(engine ? engine->time().realDelta : 0.0);
    for (NameState& n : names_) {
        AxisState& a = n.axis;
        // With smoothed 0.8 and raw -1, the value drops to 0 and reaches -0.16 in this same pass.
        // A raw of 0 is excluded, so a released stick glides back.
        if (a.smoothed != 0 && a.raw != 0 && (a.smoothed > 0) != (a.raw > 0)) a.smoothed = 0;
        if (a.smoothed < a.raw) {
            a.smoothed = std::min(a.smoothed + step, a.raw);
        } else if (a.smoothed > a.raw) {
            a.smoothed = std::max(a.smoothed - step, a.raw);
        }
    }
}

TouchInput::Name::Name(std::string_view text) : id_(numberOf(text, true)) {}

// The process's names and their numbers (a function's own, so a Name made at start-up finds it ready).
uint32_t TouchInput::numberOf(std::string_view name, bool make) {
    // Not noexcept: the table keeps each name's hash beside it, so a bucket's walk compares numbers first.
    struct Hash {
        using is_transparent = void;
        // Together with is_transparent and std::equal_to<>, lets find take a string_view without
        // building a std::string on each read by text.
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    static std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> numbers;
    const auto it = numbers.find(name);
    if (it != numbers.end()) return it->second;
    if (!make) return kNoName;
    // Numbers run from 0 without gaps and are never taken back, which is what lets them index
    // names_.
    const auto id = uint32_t(numbers.size());
    numbers.emplace(std::string(name), id);
    return id;
}

TouchInput::NameState& TouchInput::at(uint32_t id) {
    // Growing can move every NameState, so a reference from an earlier at() must not be used after
    // another call.
    if (id >= names_.size()) names_.resize(size_t(id) + 1);
    return names_[id];
}

void TouchInput::gateBy(std::string_view name, EntityRef control, const void* owner) {
    // An empty or already dead control adds no gate and leaves the name readable. One that dies
    // later keeps its gate, which hides the name until removeGates unless another gate's control
    // is active.
    if (inert_ || !control) return;
    at(numberOf(name, true)).gates.push_back(Gate{control, owner});
}

void TouchInput::removeGates(const void* owner) {
    // Once a name's last gate is gone it counts as ungated and reads normally again.
    for (NameState& n : names_) std::erase_if(n.gates, [&](const Gate& g) { return g.owner == owner; });
}

bool TouchInput::shown(const NameState& n) {
    // A control that is gone shows nothing.
    return n.gates.empty() || std::any_of(n.gates.begin(), n.gates.end(), [](const Gate& g) {
               const Entity* e = g.control.get();
               return e && e->activeInHierarchy();
           });
}

bool TouchInput::shown(std::string_view name) const {
    const NameState* n = find(numberOf(name, false));
    // A name without state has no gates either, so it counts as shown.
    return !n || shown(*n);
}

float TouchInput::getAxis(Name name) const {
    const NameState* n = find(name.id());
    return n && shown(*n) ? n->axis.smoothed : 0.0f;
}

float TouchInput::getAxisRaw(Name name) const {
    const NameState* n = find(name.id());
    return n && shown(*n) ? n->axis.raw : 0.0f;
}

bool TouchInput::getButton(Name name) const {
    const NameState* n = find(name.id());
    return n && n->button.held && shown(*n);
}

bool TouchInput::getButtonDown(Name name) const {
    const NameState* n = find(name.id());
    return n && n->button.down && shown(*n);
}

bool TouchInput::getButtonUp(Name name) const {
    const NameState* n = find(name.id());
    // An up or down that falls in a hidden frame is lost, since the next input step clears it;
    // code waiting for an up should also check getButton.
    return n && n->button.up && shown(*n);
}

// By text: a name never numbered was never written (numberOf gives kNoName, which find refuses).
float TouchInput::getAxis(std::string_view name) const {
    const NameState* n = find(numberOf(name, false));
    return n && shown(*n) ? n->axis.smoothed : 0.0f;
}

float TouchInput::getAxisRaw(std::string_view name) const {
    const NameState* n = find(numberOf(name, false));
    return n && shown(*n) ? n->axis.raw : 0.0f;
}

bool TouchInput::getButton(std::string_view name) const {
    // Passing false keeps polling of unknown names from growing the process-wide table.
    const NameState* n = find(numberOf(name, false));
    return n && n->button.held && shown(*n);
}

bool TouchInput::getButtonDown(std::string_view name) const {
    const NameState* n = find(numberOf(name, false));
    return n && n->button.down && shown(*n);
}

bool TouchInput::getButtonUp(std::string_view name) const {
    const NameState* n = find(numberOf(name, false));
    return n && n->button.up && shown(*n);
}

}  // namespace cf
