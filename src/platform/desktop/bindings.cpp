/*
 * Keeps the table that ties keys, mouse buttons and gamepad controls to game actions, and moves it
 * between memory and a JSON file. Reading starts from the built-in defaults and lays the file's
 * entries over them; a problem anywhere is thrown as a Problem, turned into a message with its
 * place in the text, and answered with the plain defaults. Writing goes the other way through
 * targetText, whose spellings must stay those the parser accepts, and replaces the file in one
 * step. The functions at the end look up and change single entries of a table in memory, and
 * nothing reaches the disk until saveBindings is called.
 */
#include "platform/desktop/bindings.h"

#include <SDL.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/json_read.h"

namespace cf::desktop {

namespace {

using json = Json;

// The control names of the touch-input layer that the game reads (and the touch controls write).
constexpr std::array<std::string_view, 44> kButtons = {"Fire",
                                                       "Reload",
                                                       "Fire Mode",
                                                       "Jump",
                                                       "Crouch",
                                                       "Prone",
                                                       "Zoom",
                                                       "Lean Left",
                                                       "Lean Right",
                                                       "Use",
                                                       "Toggle Camera",
                                                       "Throw Grenade",
                                                       "Planting Bomb",
                                                       "Toggle Deadzone Aiming",
                                                       "Melee Attack",
                                                       "Toggle Flashlight",
                                                       "Holster Weapon",
                                                       "Drop Weapon",
                                                       "Bullet Time",
                                                       "Help",
                                                       "Main Menu",
                                                       "Pause",
                                                       "Select Next Weapon",
                                                       "Select Previous Weapon",
                                                       "Select Next Grenade",
                                                       "Select Weapon 1",
                                                       "Select Weapon 2",
                                                       "Select Weapon 3",
                                                       "Select Weapon 4",
                                                       "Select Weapon 5",
                                                       "Select Weapon 6",
                                                       "Select Weapon 7",
                                                       "Select Weapon 8",
                                                       "Select Weapon 9",
                                                       "Select Weapon 0",
                                                       "Left",
                                                       "Right",
                                                       "Forward",
                                                       "Back",
                                                       "Sprint",
                                                       "Grenade",
                                                       "Aim",
                                                       "Switch Weapon",
                                                       "Interact"};
// Both pushed axes and analogue axes are checked against this table. A name that is not here makes
// parseBindings refuse the whole file.
constexpr std::array<std::string_view, 11> kAxes = {"Joystick Move X", "Joystick Move Y",   "Joystick Look X",
                                                    "Joystick Look Y", "Xbox R Trigger",    "Xbox L Trigger",
                                                    "Xbox Dpad X",     "Xbox Dpad Y",       "Mouse X",
                                                    "Mouse Y",         "Mouse Scroll Wheel"};
// Compared letter for letter, so "left" is refused where "Left" is accepted.
constexpr std::array<std::string_view, 5> kMouseButtons = {"Left", "Middle", "Right", "X1", "X2"};
// These four are words of the file format, not control names, and each stands for a target kind of
// its own. parseButtonTarget reads them and targetText writes them, so changing one makes existing
// files that use it unreadable.
constexpr std::string_view kBackKey = "Back Key";
constexpr std::string_view kConfirmKey = "Confirm Key";
constexpr std::string_view kPauseKey = "Pause Key";
constexpr std::string_view kSprintModifier = "Sprint Modifier";

BindingTarget button(std::string_view name) {
    return {BindingTarget::Kind::Button, std::string(name), 1};
}
// A digital source moves an axis one way, so the sign is the direction: "W" pushes "Joystick Move
// Y" by 1 and "S" by -1.
BindingTarget push(std::string_view axis, float sign) {
    return {BindingTarget::Kind::AxisPush, std::string(axis), sign};
}
// An analogue source drives the whole axis, so here a sign of -1 means inverted, not a direction.
BindingTarget axis(std::string_view name, float sign = 1) {
    return {BindingTarget::Kind::Axis, std::string(name), sign};
}
BindingTarget backKey() {
    return {BindingTarget::Kind::BackKey, std::string(kBackKey), 1};
}
BindingTarget confirmKey() {
    return {BindingTarget::Kind::ConfirmKey, std::string(kConfirmKey), 1};
}
// The target's name is "Pause", while the file says "Pause Key". The two do not get mixed up
// because targetText writes this target by its kind and not by its name.
BindingTarget pauseKey() {
    return {BindingTarget::Kind::PauseKey, "Pause", 1};
}
BindingTarget sprintModifier() {
    return {BindingTarget::Kind::SprintModifier, std::string(kSprintModifier), 1};
}

// Thrown by the checks below and caught in parseBindings, which looks up `near` in the text to
// tell where the problem is. With `near` empty the place is the start of the text.
struct Problem {
    std::string what;
    std::string near;  // a quoted name to find the place by, or empty
};

// The offset of the first `"name"` after the section's own key, so that the same name in two sections is
// found where the problem is.
size_t offsetOf(std::string_view text, std::string_view section, std::string_view name) {
    // Both names are dumped as JSON so that quotes and escapes look as they usually do in the
    // file. The replace handler keeps invalid UTF-8 from throwing while an error is already being
    // reported.
    const std::string sectionKey =
        json(std::string(section)).dump(-1, ' ', false, json::error_handler_t::replace);
    const std::string quoted = json(std::string(name)).dump(-1, ' ', false, json::error_handler_t::replace);
    size_t from = section.empty() ? 0 : text.find(sectionKey);
    // A section key that is not found means searching from the top, and a name that is not found
    // gives the section's offset, so the result always lies within the text.
    if (from == std::string_view::npos) from = 0;
    const size_t at = text.find(quoted, from);
    return at == std::string_view::npos ? from : at;
}

// A name from the file as a message quotes it: escaped, and cut short when long.
std::string nameText(std::string_view name) {
    return jsonExcerpt(json(std::string(name)));
}

// A button target: a button name, "+Axis"/"-Axis", "Back Key" or "".
bool parseButtonTarget(const std::string& s, BindingTarget& out, std::string& why) {
    // The comma form assigns the target first and then returns true. An empty string is a valid
    // entry: it replaces a default binding with an empty target.
    if (s.empty()) return out = {}, true;
    if (s == kBackKey) return out = backKey(), true;
    if (s == kConfirmKey) return out = confirmKey(), true;
    if (s == kPauseKey) return out = pauseKey(), true;
    if (s == kSprintModifier) return out = sprintModifier(), true;
    // The sign is required here, since a button pushes an axis one way: "-Joystick Move X" becomes
    // a push of -1. Without a sign the name is looked up among the buttons and refused.
    if (s[0] == '+' || s[0] == '-') {
        const std::string_view name = std::string_view(s).substr(1);
        if (!isKnownAxis(name)) {
            why = fmt::format("unknown axis name {}", nameText(name));
            return false;
        }
        out = push(name, s[0] == '-' ? -1.0f : 1.0f);
        return true;
    }
    if (!isKnownButton(s)) {
        why = fmt::format(
            "unknown button name {} (a control name such as \"Fire\", \"+Joystick Move X\", "
            "\"Back Key\", \"Confirm Key\", \"Pause Key\", \"Sprint Modifier\", or \"\" to unbind)",
            nameText(s));
        return false;
    }
    out = button(s);
    return true;
}

bool parseAxisTarget(const std::string& s, BindingTarget& out, std::string& why) {
    if (s.empty()) return out = {}, true;
    // Only a minus is taken off. A leading plus stays part of the name, so "+Joystick Move X" is
    // refused here although a button target accepts it.
    const bool inverted = s[0] == '-';
    const std::string_view name = inverted ? std::string_view(s).substr(1) : std::string_view(s);
    if (!isKnownAxis(name)) {
        why = fmt::format(
            "unknown axis name {} (an axis such as \"Joystick Move X\", \"-\" in front inverts it)",
            nameText(name));
        return false;
    }
    out = axis(name, inverted ? -1.0f : 1.0f);
    return true;
}

using SourceCheck = bool (*)(const std::string&);

// SDL decides which key names exist, so no list of them is kept here. The same goes for the
// gamepad names below, which are the ones SDL uses in its mapping strings, such as "leftshoulder"
// or "lefty".
bool keyExists(const std::string& name) {
    return SDL_GetKeyFromName(name.c_str()) != SDLK_UNKNOWN;
}
bool mouseButtonExists(const std::string& name) {
    return std::find(kMouseButtons.begin(), kMouseButtons.end(), name) != kMouseButtons.end();
}
bool padButtonExists(const std::string& name) {
    return SDL_GameControllerGetButtonFromString(name.c_str()) != SDL_CONTROLLER_BUTTON_INVALID;
}
bool padAxisExists(const std::string& name) {
    return SDL_GameControllerGetAxisFromString(name.c_str()) != SDL_CONTROLLER_AXIS_INVALID;
}

// Lays one section of the file over `into`, which already holds the defaults. Sources the file
// does not name keep their default: {"keys": {"R": ""}} empties R and leaves W walking. An error
// is thrown midway with earlier entries already stored, so the caller must throw the table away.
// Each message has to begin with the quoted section name, because parseBindings reads it back from
// there.
void readSection(const json& doc, const char* section, const char* sourceWord, const char* sourceExample,
                 SourceCheck exists, bool axes, std::map<std::string, BindingTarget, std::less<>>& into) {
    auto it = doc.find(section);
    // A section left out is no error and keeps its defaults.
    if (it == doc.end()) return;
    if (!it->is_object())
        throw Problem{fmt::format("\"{}\": expected an object of {} to names", section, sourceWord), section};
    for (auto e = it->begin(); e != it->end(); ++e) {
        if (!exists(e.key()))
            throw Problem{fmt::format("\"{}\": unknown {} {} (such as {})", section, sourceWord,
                                      nameText(e.key()), sourceExample),
                          e.key()};
        if (!e->is_string())
            throw Problem{fmt::format("\"{}\": {}: expected a name as a string, found {}", section,
                                      nameText(e.key()), jsonExcerpt(*e)),
                          e.key()};
        BindingTarget t;
        std::string why;
        // `axes` picks the grammar: signed pushes, buttons and special keys for digital sources,
        // or a plain axis name with an optional minus for analogue ones.
        const bool ok = axes ? parseAxisTarget(e->get<std::string>(), t, why)
                             : parseButtonTarget(e->get<std::string>(), t, why);
        if (!ok) throw Problem{fmt::format("\"{}\": {}: {}", section, nameText(e.key()), why), e.key()};
        into[e.key()] = t;
    }
}

}  // namespace

bool isKnownButton(std::string_view name) {
    return std::find(kButtons.begin(), kButtons.end(), name) != kButtons.end();
}
bool isKnownAxis(std::string_view name) {
    return std::find(kAxes.begin(), kAxes.end(), name) != kAxes.end();
}

// The base that parseBindings overlays and that sectionJson compares against. A source added here
// also starts to work for a player whose saved file does not mention it.
Bindings Bindings::defaults() {
    Bindings b;
    // Walking keys push the movement stick, so a key walks and Shift with it sprints by the stick's own rule.
    b.keys = {{"W", push("Joystick Move Y", 1)},
              {"S", push("Joystick Move Y", -1)},
              {"A", push("Joystick Move X", -1)},
              {"D", push("Joystick Move X", 1)},
              {"Up", push("Joystick Move Y", 1)},
              {"Down", push("Joystick Move Y", -1)},
              {"Left", push("Joystick Move X", -1)},
              {"Right", push("Joystick Move X", 1)},
              {"Left Shift", sprintModifier()},
              {"Right Shift", sprintModifier()},
              {"Return", confirmKey()},
              {"Keypad Enter", confirmKey()},
              {"Space", button("Jump")},
              {"C", button("Crouch")},
              {"Left Ctrl", button("Crouch")},
              {"Z", button("Prone")},
              {"R", button("Reload")},
              {"V", button("Fire Mode")},
              {"F", button("Use")},
              {"G", button("Throw Grenade")},
              {"B", button("Planting Bomb")},
              {"X", button("Drop Weapon")},
              {"Q", button("Select Previous Weapon")},
              {"E", button("Select Next Weapon")},
              {"T", button("Select Next Grenade")},
              {"H", button("Holster Weapon")},
              {"L", button("Toggle Flashlight")},
              {"Tab", button("Toggle Camera")},
              {"P", pauseKey()},
              {"F1", button("Help")},
              {"Escape", backKey()},
              {"AC Back", backKey()}};  // a phone's back button
    // The digit keys map straight to their slots, so "1" selects weapon 1 and "0" the slot named
    // 0.
    for (int n = 0; n <= 9; ++n) b.keys[std::to_string(n)] = button(fmt::format("Select Weapon {}", n));
    b.mouseButtons = {
        {"Left", button("Fire")}, {"Right", button("Zoom")}, {"Middle", button("Melee Attack")}};
    b.gamepadButtons = {{"a", button("Jump")},
                        {"b", button("Crouch")},
                        {"x", button("Reload")},
                        {"y", button("Select Next Weapon")},
                        {"leftshoulder", button("Throw Grenade")},
                        {"rightshoulder", button("Use")},
                        {"rightstick", button("Melee Attack")},
                        {"leftstick", button("Planting Bomb")},
                        {"start", pauseKey()},
                        {"back", backKey()},
                        {"dpleft", push("Xbox Dpad X", -1)},
                        {"dpright", push("Xbox Dpad X", 1)},
                        {"dpup", push("Xbox Dpad Y", 1)},
                        {"dpdown", push("Xbox Dpad Y", -1)}};
    // SDL's stick y grows downwards; the game's grows forwards and upwards.
    b.gamepadAxes = {{"leftx", axis("Joystick Move X")},       {"lefty", axis("Joystick Move Y", -1)},
                     {"rightx", axis("Joystick Look X")},      {"righty", axis("Joystick Look Y", -1)},
                     {"righttrigger", axis("Xbox R Trigger")}, {"lefttrigger", axis("Xbox L Trigger")}};
    return b;
}

// All or nothing: one wrong entry gives back the untouched defaults with `error` set, never a
// half-read table. On success `error` is empty.
Bindings parseBindings(std::string_view text, std::string_view label, std::string& error) {
    error.clear();
    Bindings b = Bindings::defaults();
    try {
        json doc;
        // The parser's message goes out as it is, since no Problem was thrown and there is no name
        // to search for.
        if (std::string parseError;
            !parseJsonText(text, std::string(label), doc, parseError, kSmallJsonLimits)) {
            error = parseError + "; the default bindings are used";
            return Bindings::defaults();
        }
        if (!doc.is_object())
            throw Problem{
                "expected an object with \"keys\", \"mouseButtons\", \"gamepadButtons\", \"gamepadAxes\"",
                ""};
        // Every section name is checked before any section is read, so a misspelt "key" is
        // reported instead of its bindings being silently ignored.
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            static constexpr std::array<std::string_view, 5> kSections = {
                "keys", "mouseButtons", "gamepadButtons", "gamepadAxes", "mouseSensitivity"};
            if (std::find(kSections.begin(), kSections.end(), it.key()) == kSections.end())
                throw Problem{fmt::format("unknown section {} (expected keys, mouseButtons, gamepadButtons, "
                                          "gamepadAxes, mouseSensitivity)",
                                          nameText(it.key())),
                              it.key()};
        }
        // The sections are read in a fixed order and the first problem ends the reading, so a file
        // with several mistakes reports one at a time, keys before mouse buttons whatever their
        // order in the file.
        readSection(doc, "keys", "key name", "W, Space, Left Shift", &keyExists, false, b.keys);
        readSection(doc, "mouseButtons", "mouse button", "Left, Middle, Right, X1, X2", &mouseButtonExists,
                    false, b.mouseButtons);
        readSection(doc, "gamepadButtons", "gamepad button", "a, b, x, y, leftshoulder, dpup, back, start",
                    &padButtonExists, false, b.gamepadButtons);
        readSection(doc, "gamepadAxes", "gamepad axis",
                    "leftx, lefty, rightx, righty, lefttrigger, righttrigger", &padAxisExists, true,
                    b.gamepadAxes);
        if (auto it = doc.find("mouseSensitivity"); it != doc.end()) {
            // Judged as the float it is kept in: 1e-99 is more than 0 as a double and 0 as a float.
            double v = 0;
            // The range check admits 0, so the second test is what rules out zero, including
            // values that become zero only when narrowed to float.
            if (!jsonNumberIn(*it, 0, 100, v) || !(float(v) > 0))
                throw Problem{
                    fmt::format(
                        "\"mouseSensitivity\": expected a number more than 0 and at most 100, found {}",
                        jsonExcerpt(*it)),
                    "mouseSensitivity"};
            b.mouseSensitivity = float(v);
        }
    } catch (const Problem& p) {
        size_t at = 0;
        if (!p.near.empty()) {
            // The section named first in the message is where to look for the name.
            std::string section;
            // For a message beginning "keys": in quotes, the closing quote is at index 5, so
            // substr(1, 4) gives keys. A message that does not start with a quote, as for an
            // unknown section, leaves this empty and the search starts at the top.
            if (p.what.size() > 1 && p.what[0] == '"') section = p.what.substr(1, p.what.find('"', 1) - 1);
            // When the section itself is the problem, its own name is what to find, so no starting
            // point is passed.
            at = offsetOf(text, section == p.near ? "" : section, p.near);
        }
        error = fmt::format("{}: {}; the default bindings are used", jsonPlace(text, at, std::string(label)),
                            p.what);
        return Bindings::defaults();
    }
    return b;
}

// A missing file is the normal first start and gives the defaults with no error. A file that is
// there but cannot be read or parsed also gives the defaults, but with `error` set for the caller
// to show.
Bindings loadBindings(const std::filesystem::path& file, std::string& error) {
    error.clear();
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // present and goes on to the read below instead of passing as a missing file.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return Bindings::defaults();
    // Bounded, regular files only: a link to a device is not read, a pipe does not hold up the start.
    std::string text;
    if (std::string why; !readBoundedFile(file, kSmallJsonLimits.maxBytes, text, why)) {
        error = fmt::format("{}: {}; the default bindings are used", file.string(), why);
        return Bindings::defaults();
    }
    return parseBindings(text, file.string(), error);
}

// ---- writing the table back

std::string targetText(const BindingTarget& t) {
    using Kind = BindingTarget::Kind;
    // The inverse of parseButtonTarget and parseAxisTarget. A new kind needs a case here and a
    // branch there, or a saved table would not read back the same.
    switch (t.kind) {
        case Kind::None:
            return "";
        case Kind::Button:
            return t.name;
        case Kind::AxisPush:
            // The plus is written out because the reader tells a push from a button by its sign.
            return (t.sign < 0 ? "-" : "+") + t.name;
        case Kind::Axis:
            // No plus here, as parseAxisTarget would take it for part of the name.
            return (t.sign < 0 ? "-" : "") + t.name;
        case Kind::BackKey:
            return std::string(kBackKey);
        case Kind::ConfirmKey:
            return std::string(kConfirmKey);
        case Kind::PauseKey:
            return std::string(kPauseKey);
        case Kind::SprintModifier:
            return std::string(kSprintModifier);
    }
    // Reached only for a value outside the enum; it then reads as unbound.
    return "";
}

namespace {

using Section = std::map<std::string, BindingTarget, std::less<>>;

// Writes the whole section, not just what differs from the defaults. A default source that is
// absent from `now` is written as "", because reading starts from the defaults and would otherwise
// bring it back: with "R" gone from the table, the file gets "R": "".
json sectionJson(const Section& now, const Section& defaults) {
    json out = json::object();
    for (const auto& [source, target] : now) out[source] = targetText(target);
    for (const auto& [source, target] : defaults) {
        if (!now.count(source)) out[source] = "";
    }
    return out;
}

// Gives a reference into `b`, so assigning through it changes the table. The gamepad axes cannot
// be reached this way, which means the lookup and rebinding functions below leave them alone.
Section& sectionOf(Bindings& b, BindingSource::Device d) {
    switch (d) {
        case BindingSource::Device::Key:
            return b.keys;
        case BindingSource::Device::Mouse:
            return b.mouseButtons;
        case BindingSource::Device::Pad:
            break;
    }
    return b.gamepadButtons;
}

// write may take only part of the data, so the loop goes on from `done` until all of it is out. An
// interrupted call is repeated, and a result of 0 counts as failure so that the loop cannot spin
// forever.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

// Gives a text that parseBindings reads back into the same bindings. As the current defaults are
// written out too, later changes to them do not alter a table that was saved before. The
// sensitivity goes through text because a float of 0.1 widened directly to double would be written
// as 0.10000000149011612.
std::string bindingsText(const Bindings& b) {
    const Bindings d = Bindings::defaults();
    json doc = json::object();
    doc["keys"] = sectionJson(b.keys, d.keys);
    doc["mouseButtons"] = sectionJson(b.mouseButtons, d.mouseButtons);
    doc["gamepadButtons"] = sectionJson(b.gamepadButtons, d.gamepadButtons);
    doc["gamepadAxes"] = sectionJson(b.gamepadAxes, d.gamepadAxes);
    // The shortest text that reads back as the same float.
    doc["mouseSensitivity"] = std::stod(fmt::format("{}", b.mouseSensitivity));
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// Writes a temporary file, syncs it and renames it over the real one. A failure or a crash before
// the rename leaves the old bindings in place; on failure `error` says which step went wrong.
bool saveBindings(const std::filesystem::path& file, const Bindings& b, std::string& error) {
    error.clear();
    const std::string text = bindingsText(b);
    // The temporary file is the full path plus ".tmp", so it lies in the same folder. That matters
    // because rename cannot cross file systems.
    std::filesystem::path temp = file;
    temp += ".tmp";
    // O_TRUNC clears what an interrupted save may have left behind, and O_NOFOLLOW makes the open
    // fail if the temporary name is a symbolic link.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = fmt::format("{} cannot be written: {}", temp.string(), std::strerror(errno));
        return false;
    }
    const bool written = writeAll(fd, text);
    // errno is copied after each step because fsync and close may overwrite it before the message
    // is built.
    const int writeErrno = errno;
    // Synced before the rename, or a power cut could leave the new name pointing at contents that
    // never reached the disk.
    const bool synced = written && ::fsync(fd) == 0;
    const int syncErrno = errno;
    ::close(fd);
    if (!written || !synced) {
        error = fmt::format("{} cannot be written: {}", temp.string(),
                            std::strerror(written ? syncErrno : writeErrno));
        ::unlink(temp.c_str());
        return false;
    }
    // On POSIX systems the rename replaces the file atomically, so a reader sees either the old
    // table or the new one in full.
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        error = fmt::format("{} cannot be replaced: {}", file.string(), std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself is durable once the folder is.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    // A folder that cannot be opened is not reported as an error, since the new file is already in
    // place by now.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// An entry with an empty target counts as unbound, the same as no entry, so callers need only test
// for null. The pointer leads into the table in `b` and shows whatever is assigned to that entry
// later.
const BindingTarget* boundTarget(const Bindings& b, const BindingSource& s) {
    // The cast only lets the const table pass through sectionOf; nothing is written through the
    // result.
    const Section& section = sectionOf(const_cast<Bindings&>(b), s.device);
    auto it = section.find(s.name);
    if (it == section.end() || it->second.kind == BindingTarget::Kind::None) return nullptr;
    return &it->second;
}

// Lists keys before mouse buttons, each in the sorted order of its map, so the result is stable
// between calls. With the defaults, the forward push gives "Up" and then "W". Gamepad buttons are
// searched instead when `pad` is set.
std::vector<BindingSource> sourcesBoundTo(const Bindings& b, const BindingTarget& action, bool pad) {
    std::vector<BindingSource> out;
    auto collect = [&](const Section& section, BindingSource::Device d) {
        for (const auto& [source, target] : section) {
            if (target == action) out.push_back({d, source});
        }
    };
    if (pad) {
        collect(b.gamepadButtons, BindingSource::Device::Pad);
    } else {
        collect(b.keys, BindingSource::Device::Key);
        collect(b.mouseButtons, BindingSource::Device::Mouse);
    }
    return out;
}

// Binds `source` to `action` and swaps where it can, so that the action it displaces does not lose
// its place. With the defaults, moving Jump from Space to R gives R Jump and Space Reload;
// takenFrom is then Reload and givenBack is Space. Moving Jump to the unused J instead leaves
// Space unbound.
Reassignment bindSource(Bindings& b, const BindingTarget& action,
                        const std::optional<BindingSource>& replaced, const BindingSource& source) {
    Reassignment r;
    std::optional<BindingTarget> before;
    // Copied by value, because the assignment below overwrites the very entry the pointer leads
    // to.
    if (const BindingTarget* t = boundTarget(b, source)) before = *t;
    // The source already does this, so nothing is touched, and `replaced` keeps its binding as
    // well.
    if (before && *before == action) return r;
    r.changed = true;
    sectionOf(b, source.device)[source.name] = action;
    if (before) r.takenFrom = before;
    // If the player picked the same source again, the assignment above was all there is to do;
    // going on would undo it.
    if (replaced && !(*replaced == source)) {
        if (before) {
            // The two sources may be on different devices, so each finds its own section: a key's
            // old action can move to a mouse button.
            sectionOf(b, replaced->device)[replaced->name] = *before;
            r.givenBack = replaced;
        } else {
            // An empty target is stored instead of erasing the entry, and it is saved as an
            // explicit "".
            sectionOf(b, replaced->device)[replaced->name] = BindingTarget{};
        }
    }
    return r;
}

void unbindSource(Bindings& b, const BindingSource& source) {
    // Creates the entry if the source had none, so unbinding twice or unbinding an unused source
    // does no harm.
    sectionOf(b, source.device)[source.name] = BindingTarget{};
}

}  // namespace cf::desktop
