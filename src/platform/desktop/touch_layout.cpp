/*
 * Stores a chosen place for each touch control, reads and writes those places as JSON, and moves a
 * laid-out screen to match. Text from disk goes through load to parse, which checks every field
 * and enters each control through set, where values are clamped; json and save take the same data
 * back out. When a screen is laid out, applyTouchLayout picks the size class, looks each control
 * up by its path name and maps its rectangle, along with whatever is laid out inside it, onto the
 * one placedRect computes. The enum value of the size class indexes both the places and the class
 * names, so their orders must agree.
 */
#include "platform/desktop/touch_layout.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/entity.h"
#include "platform/file_read.h"
#include "platform/json_read.h"
#include "platform/touch_control.h"
#include "platform/ui.h"

namespace cf::desktop {

namespace {

// In the order of ScreenClass: screenClassName indexes this by the enum value, and parse turns a
// position back into the enum, so "regular" at position 1 becomes Regular. These are also the keys
// in saved files, so a renamed entry makes parse refuse older files.
constexpr std::array<std::string_view, 3> kClassNames = {"compact", "regular", "large"};

ControlPlace clamped(ControlPlace p) {
    p.centre = glm::clamp(p.centre, glm::vec2(0.0f), glm::vec2(1.0f));
    p.scale = std::clamp(p.scale, kMinControlScale, kMaxControlScale);
    p.opacity = std::clamp(p.opacity, kMinControlOpacity, 1.0f);
    return p;
}

// Thrown and caught inside parse. The path holds views of the document's keys, which is why parse
// declares the document outside its try block: the keys must still exist in the handler.
struct Problem {
    std::string what;
    std::vector<std::string_view> path;  // keys leading to where it is
};

// A write may take only part of the data, so this goes on from where the last one stopped and
// retries when a signal interrupts it. A return of 0 counts as failure, or the loop could spin
// forever.
bool writeAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

// Only the shorter side counts, so turning a screen from 800x480 to 480x800 keeps its class. The
// limits belong to the class above: 600 is Regular, 1200 is Large.
ScreenClass screenClassOf(glm::vec2 screen) {
    const float shorter = std::min(screen.x, screen.y);
    if (shorter < 600) return ScreenClass::Compact;
    if (shorter < 1200) return ScreenClass::Regular;
    return ScreenClass::Large;
}

std::string_view screenClassName(ScreenClass c) {
    return kClassNames[size_t(c)];
}

// The pointer leads into the map itself: a later set of the same control changes what it shows,
// and a reset of the class leaves it dangling.
const ControlPlace* TouchLayout::find(ScreenClass c, std::string_view control) const {
    const auto& m = places_[size_t(c)];
    auto it = m.find(control);
    return it == m.end() ? nullptr : &it->second;
}

// Replaces the whole place. To change one value, start from the place find returns, or the other
// values fall back to what the caller passes.
void TouchLayout::set(ScreenClass c, const std::string& control, ControlPlace place) {
    places_[size_t(c)][control] = clamped(place);
}

void TouchLayout::reset(ScreenClass c) {
    places_[size_t(c)].clear();
}

std::string TouchLayout::json() const {
    Json doc = Json::object();
    for (ScreenClass c : kScreenClasses) {
        // Classes without controls are left out, so an untouched layout is written as an empty
        // object, which parse accepts.
        if (places_[size_t(c)].empty()) continue;
        Json cls = Json::object();
        for (const auto& [name, p] : places_[size_t(c)]) {
            // Four decimals: a tenth of a pixel on the largest screen, and a file a person can read.
            auto round = [](float v) { return std::round(double(v) * 10000.0) / 10000.0; };
            cls[name] = {{"centre", {round(p.centre.x), round(p.centre.y)}},
                         {"scale", round(p.scale)},
                         {"opacity", round(p.opacity)}};
        }
        doc[std::string(screenClassName(c))] = std::move(cls);
    }
    return doc.dump(2) + "\n";
}

// An empty error means success. Any problem discards everything read so far, so a caller gets the
// full layout or an empty one, never part of a file.
TouchLayout TouchLayout::parse(std::string_view text, const std::string& label, std::string& error) {
    error.clear();
    TouchLayout out;
    Json doc;
    if (!parseJsonText(text, label, doc, error, kSmallJsonLimits)) return {};
    try {
        if (!doc.is_object())
            throw Problem{"expected an object of screen classes (compact, regular, large)", {}};
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            const auto at = std::find(kClassNames.begin(), kClassNames.end(), it.key());
            if (at == kClassNames.end())
                throw Problem{fmt::format("unknown screen class {} (expected compact, regular or large)",
                                          jsonExcerpt(Json(it.key()))),
                              {it.key()}};
            const auto cls = ScreenClass(at - kClassNames.begin());
            if (!it->is_object())
                throw Problem{fmt::format("\"{}\": expected an object of controls", it.key()), {it.key()}};
            for (auto c = it->begin(); c != it->end(); ++c) {
                // Holds the class and the control but not the field, so a bad scale is reported at
                // its control's position in the text.
                const std::vector<std::string_view> where{it.key(), c.key()};
                const std::string name = jsonExcerpt(Json(c.key()));
                if (!c->is_object())
                    throw Problem{fmt::format("\"{}\": {}: expected an object with centre, scale and opacity",
                                              it.key(), name),
                                  where};
                // Fields the file leaves out keep these defaults: {"scale": 1.25} alone gives a
                // control at the middle of the screen with opacity 1.
                ControlPlace p;
                for (auto f = c->begin(); f != c->end(); ++f) {
                    double v = 0, w = 0;
                    if (f.key() == "centre") {
                        if (!f->is_array() || f->size() != 2 || !jsonNumberIn((*f)[0], 0, 1, v) ||
                            !jsonNumberIn((*f)[1], 0, 1, w))
                            throw Problem{
                                fmt::format("\"{}\": {}: \"centre\": expected [x, y], each from 0 to 1, "
                                            "found {}",
                                            it.key(), name, jsonExcerpt(*f)),
                                where};
                        p.centre = {float(v), float(w)};
                    } else if (f.key() == "scale") {
                        // A little slack at the ends: a float's bound written with four decimals.
                        if (!jsonNumberIn(*f, kMinControlScale - 1e-4, kMaxControlScale + 1e-4, v))
                            throw Problem{
                                fmt::format("\"{}\": {}: \"scale\": expected a number from {} to {}, "
                                            "found {}",
                                            it.key(), name, kMinControlScale, kMaxControlScale,
                                            jsonExcerpt(*f)),
                                where};
                        p.scale = float(v);
                    } else if (f.key() == "opacity") {
                        if (!jsonNumberIn(*f, kMinControlOpacity - 1e-4, 1 + 1e-4, v))
                            throw Problem{
                                fmt::format("\"{}\": {}: \"opacity\": expected a number from {} to 1, "
                                            "found {}",
                                            it.key(), name, kMinControlOpacity, jsonExcerpt(*f)),
                                where};
                        p.opacity = float(v);
                    } else {
                        throw Problem{
                            fmt::format("\"{}\": {}: unknown field {} (expected centre, scale, opacity)",
                                        it.key(), name, jsonExcerpt(Json(f.key()))),
                            where};
                    }
                }
                // Going through set trims the slack allowed above: a scale of 2.00005 passes the
                // check and is stored as 2.
                out.set(cls, c.key(), p);
            }
        }
    } catch (const Problem& p) {
        std::string place = label;
        if (p.path.size() == 1) place = jsonKeyPlace(text, label, {p.path[0]});
        if (p.path.size() >= 2) place = jsonKeyPlace(text, label, {p.path[0], p.path[1]});
        if (p.path.empty()) place = jsonPlace(text, 0, label);
        error = fmt::format("{}: {}", place, p.what);
        return {};
    }
    return out;
}

TouchLayout TouchLayout::load(const std::filesystem::path& file, std::string& error) {
    error.clear();
    std::error_code ec;
    // The link itself is examined, not its target, so a link that leads nowhere goes on to the
    // read instead of counting as a missing file.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return {};
    std::string text;
    if (std::string why; !readBoundedFile(file, kSmallJsonLimits.maxBytes, text, why)) {
        error = fmt::format("{}: {}", file.string(), why);
        return {};
    }
    return parse(text, file.string(), error);
}

// The order matters: write the new file, sync it, rename it over the old one, then sync the
// folder. Renaming before the sync could leave an incomplete file under the real name after a
// power loss.
bool TouchLayout::save(const std::filesystem::path& file, std::string& error) const {
    error.clear();
    const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : ".";
    std::error_code ec;
    // A failure here is not checked, because opening the new file in that folder then fails and
    // gives the reason.
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path temp = file.string() + ".new";
    const std::string text = json();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = fmt::format("{}: cannot be written: {}", temp.string(), std::strerror(errno));
        return false;
    }
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    // Kept before close, which may overwrite errno.
    const int writeErrno = errno;
    ::close(fd);
    if (!written) {
        error = fmt::format("{}: cannot be written: {}", temp.string(), std::strerror(writeErrno));
        std::filesystem::remove(temp, ec);
        return false;
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        error = fmt::format("{}: cannot replace it: {}", file.string(), std::strerror(errno));
        std::filesystem::remove(temp, ec);
        return false;
    }
    // The rename itself survives a power loss only once the folder is synced.
    if (const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    // A folder that cannot be opened or synced does not fail the save, since the new file is
    // already in place.
    return true;
}

// Only the size of the authored rectangle is used. Example: 200x100 at scale 2 is 400x200; on an
// 800x480 screen with centre (1, 0.3) the wanted centre is (800, 144), x is held at 600, and the
// result runs from (400, 44) to (800, 244).
LayoutRect placedRect(const ControlPlace& place, const LayoutRect& authored, glm::vec2 screen) {
    glm::vec2 size = authored.size() * place.scale;
    // A control larger than the screen is as large as the screen's shorter side allows.
    const float fit =
        std::min({1.0f, screen.x / std::max(size.x, 1e-3f), screen.y / std::max(size.y, 1e-3f)});
    size *= fit;
    glm::vec2 centre = place.centre * screen;
    // Needs the fit above: for a control wider than the screen the lower bound would exceed the
    // upper one, and the clamp would have no defined result.
    centre = glm::clamp(centre, size * 0.5f, screen - size * 0.5f);
    return {centre - size * 0.5f, centre + size * 0.5f};
}

// Climbs to the nearest ancestor with a Canvas and leaves that one out; without a canvas the path
// starts at the root. The result is the key in saved layouts, so renaming an entity in the scene
// detaches it from its saved place.
std::string touchControlName(const Entity& control) {
    std::string name = control.name();
    for (const Entity* p = control.parent(); p && !p->get<Canvas>(); p = p->parent())
        name = p->name() + "/" + name;
    return name;
}

std::vector<float> applyTouchLayout(const TouchLayout& layout, std::vector<LaidOut>& elements,
                                    glm::vec2 screen) {
    std::vector<float> opacity(elements.size(), 1.0f);
    const ScreenClass cls = screenClassOf(screen);
    if (layout.empty(cls)) return opacity;
    for (size_t i = 0; i < elements.size(); ++i) {
        const LaidOut& el = elements[i];
        if (!el.ownRect || !el.entity->get<TouchControl>()) continue;
        const ControlPlace* place = layout.find(cls, touchControlName(*el.entity));
        if (!place) continue;
        // A copy, because the loop below starts by overwriting this element's own rectangle while
        // map still needs the old one.
        const LayoutRect from = el.rect;
        const LayoutRect to = placedRect(*place, from, screen);
        const glm::vec2 fromSize = glm::max(from.size(), glm::vec2(1e-3f));
        // Width alone gives the factor, since placedRect scales both sides alike. Example: a
        // control from x 600 to 700 moved to 800 to 950 has k = 1.5, so a child's edge at 620
        // lands at 800 + 20 * 1.5 = 830.
        const float k = (to.max.x - to.min.x) / fromSize.x;
        auto map = [&](glm::vec2 p) { return to.min + (p - from.min) * k; };
        // The control and what is laid out inside it follow it: the elements after it whose parents lead
        // back to it.
        for (size_t j = i; j < elements.size(); ++j) {
            if (j != i) {
                int up = elements[j].parent;
                while (up >= 0 && size_t(up) != i) up = elements[size_t(up)].parent;
                // Stopping at the first outsider relies on the elements being ordered with
                // everything inside a control directly after it.
                if (up < 0) break;
            }
            LaidOut& d = elements[j];
            d.rect = {map(d.rect.min), map(d.rect.max)};
            d.scale *= k;
            // Multiplied, not assigned, so a control inside another control is dimmed by both.
            opacity[j] *= place->opacity;
        }
    }
    return opacity;
}

}  // namespace cf::desktop
