/*
 * Carries the behaviour behind the interface components: reading and writing their described
 * fields, sizing images, and raising click and slider events. Picture sizes sit in one
 * process-wide table that must be filled before Image::setNativeSize can use it. Button and Slider
 * each hold a flag while their bindings run, which stops an event from raising itself again.
 * Slider writes from setValue, setValueWithoutNotify and the described field all pass through
 * assign, which does the clamping.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/entity.h"
#include "platform/input_tap.h"
#include "platform/log.h"
#include "platform/registry.h"

namespace cf {

CF_REGISTER_COMPONENT(Canvas);
CF_REGISTER_COMPONENT(UITransform);
CF_REGISTER_COMPONENT(Text);
CF_REGISTER_COMPONENT(Image);
CF_REGISTER_COMPONENT(Button);
CF_REGISTER_COMPONENT(Slider);

// ---- canvas ----------------------------------------------------------------------------------------------

std::optional<Canvas::RenderMode> Canvas::parseRenderMode(const Value& v) {
    // Text must match exactly, so "Overlay" is refused, and so is the text "1", since a string
    // never reaches the integer branch.
    if (auto* s = v.as<std::string>()) {
        if (*s == "overlay") return RenderMode::Overlay;
        if (*s == "camera") return RenderMode::Camera;
        return std::nullopt;
    }
    if (auto* i = v.as<int>()) {
        if (*i == 0) return RenderMode::Overlay;
        if (*i == 1) return RenderMode::Camera;
    }
    return std::nullopt;
}

const char* Canvas::renderModeName(RenderMode mode) {
    return mode == RenderMode::Camera ? "camera" : "overlay";
}

void Canvas::describe(Describer& d) {
    Behaviour::describe(d);
    std::string text;
    // The local string only gives the FieldRef its text form. Target, get and set are then all
    // pointed at the canvas, because the string is gone when this function returns.
    FieldRef mode = fieldRef(text);
    mode.target = this;
    mode.get = [](const void* t) {
        return Value(std::string(renderModeName(static_cast<const Canvas*>(t)->renderMode)));
    };
    mode.set = [](void* t, const Value& v) {
        auto parsed = parseRenderMode(v);
        // Returning false before the assignment leaves the old mode in place.
        if (!parsed) return false;
        static_cast<Canvas*>(t)->renderMode = *parsed;
        return true;
    };
    mode.accepted = [] { return std::string("a render mode (\"overlay\" or \"camera\")"); };
    d.field("renderMode", mode);
    d("planeDistance", planeDistance);
    d("camera", camera);
    d("referenceResolution", referenceResolution);
}

// ---- image -----------------------------------------------------------------------------------------------

namespace {
// Built on first use, so other static initialisers may call it. The transparent std::less<> lets
// find take a string_view without making a string.
std::map<std::string, glm::vec2, std::less<>>& pictureSizes() {
    static std::map<std::string, glm::vec2, std::less<>> sizes;
    return sizes;
}
}  // namespace

void setPicturePixelSize(std::string_view picture, glm::vec2 pixels) {
    // The negated test also catches NaN, and isfinite catches infinity. Zero is accepted, and a
    // refused size leaves an earlier entry as it was.
    if (!(pixels.x >= 0 && pixels.y >= 0 && std::isfinite(pixels.x) && std::isfinite(pixels.y))) {
        logf("error: picture {}: pixel size ({}, {}) is not a size; ignored", picture, pixels.x, pixels.y);
        return;
    }
    pictureSizes().insert_or_assign(std::string(picture), pixels);
}

std::optional<glm::vec2> picturePixelSize(std::string_view picture) {
    auto& sizes = pictureSizes();
    auto it = sizes.find(picture);
    if (it == sizes.end()) return std::nullopt;
    return it->second;
}

void clearPicturePixelSizes() {
    pictureSizes().clear();
}

void Image::setNativeSize() {
    // A detached image or an empty picture name returns without a log line; the two cases below do
    // log.
    if (!attached() || picture.empty()) return;
    UITransform* rect = entity().get<UITransform>();
    if (!rect) {
        logf("{}#Image.setNativeSize: no UITransform to size", entity().path());
        return;
    }
    if (auto pixels = picturePixelSize(picture.name)) {
        rect->size = *pixels;
    } else {
        logf("{}#Image.setNativeSize: pixel size of picture {} unknown; size left as it was", entity().path(),
             picture.name);
    }
}

// ---- button ----------------------------------------------------------------------------------------------

void Button::click() {
    if (!clickable() || clicking_) return;
    // Comes after the guard, so the tap hears neither refused clicks nor a click made by this
    // button's own bindings.
    if (InputTap* tap = outsideInputTap()) tap->click(*this);
    clicking_ = true;
    // A copy: a bound operation may rebind this very button.
    const Bindings calls = onClick;
    calls.invoke();
    clicking_ = false;
}

// ---- slider ----------------------------------------------------------------------------------------------

bool Slider::assign(float v) {
    // Tested before the clamp, whose comparisons would let NaN through.
    if (std::isnan(v)) {
        if (attached()) {
            logf("{}#Slider: value is not a number; kept {}", entity().path(), value);
        }
        return false;
    }
    v = std::clamp(v, 0.0f, 1.0f);
    if (v == value) return false;
    value = v;
    return true;
}

void Slider::setValue(float v) {
    // The tap gets the raw v, before clamping and even if nothing changes, but not for changes
    // made from within the event.
    if (InputTap* tap = outsideInputTap(); tap && !notifying_) tap->slide(*this, v);
    // assign runs first, so a binding that sets this slider still changes the value; only the
    // nested event is dropped.
    if (!assign(v) || notifying_) return;
    notifying_ = true;
    const Bindings calls = onValueChanged;
    // Holds the clamped value as a copy, so each binding receives the same number even if an
    // earlier one moves the slider.
    const Value passed(value);
    calls.invoke(&passed);
    notifying_ = false;
}

void Slider::setValueWithoutNotify(float v) {
    assign(v);
}

void Slider::describe(Describer& d) {
    Behaviour::describe(d);
    FieldRef f = fieldRef(value);
    f.target = this;
    f.get = [](const void* t) { return Value(static_cast<const Slider*>(t)->value); };
    f.set = [](void* t, const Value& v) {
        float x = 0;
        if (!ValueTraits<float>::set(x, v)) return false;
        // Calls assign rather than setValue, so loading 1.7 stores 1 without running the bindings.
        static_cast<Slider*>(t)->assign(x);
        return true;
    };
    d.field("value", f);
    d("onValueChanged", onValueChanged);
    d.op("setValue", &Slider::setValue);
}

}  // namespace cf
