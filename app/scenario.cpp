/*
 * Turns the text of a scenario into commands and plays them against a running engine, one frame
 * step at a time. Each line is split into words, and a cursor over those words fills one command,
 * so syntax errors surface before the first step runs. Paths get only a syntax check at that
 * stage; they are resolved against live entities each time a command or condition needs them,
 * because the scene changes between frames. Steps report failure as text, where an empty string
 * means success, and the first failure ends the run. The runner carries the frame count, the held
 * buttons and the trace mark from step to step, so the order of the commands matters.
 */
#include "app/scenario.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/ads.h"
#include "platform/input.h"
#include "platform/prefs_system.h"
#include "platform/trace.h"
#include "platform/ui.h"

namespace cf {

namespace {

// ---- words -----------------------------------------------------------------------------------------------

struct Word {
    // Holds the content with its escapes already decoded and without the surrounding quotes.
    std::string text;
    // Kept apart from the text because quoting changes the meaning: 5 is a number and "5" is a
    // string, and keywords and operators are recognised only when unquoted.
    bool quoted = false;
    // Rebuilds the source form for messages. Quotes, backslashes and newlines are escaped again,
    // so a decoded newline comes out as \n and the message stays on one line.
    std::string written() const {
        if (!quoted) return text;
        std::string out = "\"";
        for (char ch : text) {
            if (ch == '"' || ch == '\\') out += '\\';
            if (ch == '\n') {
                out += "\\n";
                continue;
            }
            out += ch;
        }
        return out + "\"";
    }
};

// Newline is not in the set because lines are cut before this is used. The carriage return is, so
// files with CRLF line ends parse like the others.
bool isBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r';
}

// Appends words to out as it goes, so on failure out may already hold the words before the bad
// one. A pair of quotes with nothing between them still gives a word, which is how an empty string
// is written.
bool splitWords(std::string_view line, std::vector<Word>& out, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        Word w;
        if (line[i] == '"') {
            w.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char ch = line[i++];
                if (ch == '"') {
                    closed = true;
                    break;
                }
                if (ch != '\\') {
                    w.text += ch;
                    continue;
                }
                // A backslash as the last character has nothing to escape. Leaving the loop with
                // closed still false turns it into the "not closed" error below.
                if (i >= line.size()) break;
                const char esc = line[i++];
                if (esc == '"' || esc == '\\') {
                    w.text += esc;
                } else if (esc == 'n') {
                    w.text += '\n';
                } else {
                    error = fmt::format("unknown escape \\{} in a string (use \\\" , \\\\ or \\n)", esc);
                    return false;
                }
            }
            if (!closed) {
                error = "a string is not closed: expected a closing \"";
                return false;
            }
            // Without this check "a"b would silently become two words, since the outer loop would
            // start a new one at b.
            if (i < line.size() && !isBlank(line[i])) {
                error = fmt::format("expected a space after the string \"{}\"", w.text);
                return false;
            }
        } else {
            while (i < line.size() && !isBlank(line[i])) {
                if (line[i] == '"') {
                    error = "a quote inside a word (a string starts with a quote after a space)";
                    return false;
                }
                w.text += line[i++];
            }
        }
        out.push_back(std::move(w));
    }
    return true;
}

// ---- literals --------------------------------------------------------------------------------------------

bool parseInt(std::string_view s, int64_t& out) {
    // from_chars accepts a minus sign but no plus sign, so the plus is dropped first and +5 reads
    // as 5.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole word has to be consumed: 12x stops at x and is refused. A value beyond 64 bits
    // sets ec and is refused as well.
    return ec == std::errc() && p == s.data() + s.size();
}

bool parseNumber(std::string_view s, double& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    // from_chars also reads "inf" and "nan"; neither is a value a scenario means.
    if (!(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '-' || s.front() == '.'))
        return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The finite test is still needed after the check of the first character, because -inf begins
    // with an accepted minus sign and from_chars reads it.
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// A number word as an int when it is written as one and fits, else as a float.
bool numberValue(const Word& w, ScenarioValue& v) {
    if (w.quoted) return false;
    int64_t i = 0;
    // An integer outside the 32-bit range is not an error here. 3000000000 passes parseInt, fails
    // the range test and goes on to parseNumber, which makes it a Float.
    if (parseInt(w.text, i) && i >= INT32_MIN && i <= INT32_MAX) {
        v.kind = ScenarioValue::Kind::Int;
        v.i = int(i);
        // The double is filled for ints too, so later code can read v.f for either numeric kind
        // without looking at the kind first.
        v.f = double(i);
        return true;
    }
    double d = 0;
    if (parseNumber(w.text, d)) {
        v.kind = ScenarioValue::Kind::Float;
        v.f = d;
        return true;
    }
    return false;
}

// The cast matters: isalnum has undefined behaviour for a negative char, which bytes above 127 are
// where char is signed.
bool isIdentChar(char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
}

// ---- paths -----------------------------------------------------------------------------------------------

struct PathStep {
    // Root and Global can only be the first step, and Child and Component only a later one.
    // resolvePath relies on this to have an entity in hand before it reaches a Child, Component or
    // Field.
    enum class Kind { Root, Child, Global, Component, Field };
    Kind kind;
    std::string name;
    int index = -1;  // fields: element of a list
    size_t end = 0;  // where the step ends in the path, for messages
};

// Cuts a path into steps by its delimiters alone, without looking at any scene.
// "/Canvas/Menu#Panel.items[2]" gives Root Canvas, Child Menu, Component Panel and Field items
// with index 2. On failure error is set, and steps may hold the part read so far.
bool splitPath(std::string_view path, std::vector<PathStep>& steps, std::string& error) {
    if (path.empty()) {
        error = "an empty path";
        return false;
    }
    // Refusing any other first character also keeps a Field from being the first step, since a
    // field begins with a dot.
    if (path.front() != '/' && path.front() != '#') {
        error = fmt::format("a path starts with / or #: {}", path);
        return false;
    }
    size_t i = 0;
    while (i < path.size()) {
        const char delim = path[i++];
        const size_t from = i;
        PathStep step{PathStep::Kind::Root, {}};
        if (delim == '/') {
            // Entity names may hold dots and brackets; only "/" and "#" end them.
            while (i < path.size() && path[i] != '/' && path[i] != '#') ++i;
            step.kind = steps.empty() ? PathStep::Kind::Root : PathStep::Kind::Child;
            step.name = std::string(path.substr(from, i - from));
            if (step.name.empty()) {
                error = fmt::format("an empty entity name in {}", path);
                return false;
            }
        } else if (delim == '#') {
            while (i < path.size() && isIdentChar(path[i])) ++i;
            step.kind = steps.empty() ? PathStep::Kind::Global : PathStep::Kind::Component;
            step.name = std::string(path.substr(from, i - from));
            if (step.name.empty()) {
                error = fmt::format("expected a component type after # in {}", path);
                return false;
            }
        } else if (delim == '.') {
            while (i < path.size() && isIdentChar(path[i])) ++i;
            step.kind = PathStep::Kind::Field;
            step.name = std::string(path.substr(from, i - from));
            if (step.name.empty()) {
                error = fmt::format("expected a field name after . in {}", path);
                return false;
            }
            if (i < path.size() && path[i] == '[') {
                const size_t close = path.find(']', i);
                int64_t k = -1;
                // The order of the tests matters: the missing bracket is caught before substr uses
                // close as a length. The range test then makes the later cast to int lossless.
                if (close == std::string_view::npos || !parseInt(path.substr(i + 1, close - i - 1), k) ||
                    k < 0 || k > INT32_MAX) {
                    error =
                        fmt::format("expected [k] with a whole number k after .{} in {}", step.name, path);
                    return false;
                }
                step.index = int(k);
                i = close + 1;
            }
        } else {
            error =
                fmt::format("unexpected '{}' in the path {} (after a type or field: /, # or .)", delim, path);
            return false;
        }
        // Type and field names stop at the first character that cannot belong to them, so
        // "#Type-x" arrives here with '-' and is refused. Entity names run on to a slash, a hash
        // or the end and cannot trip this check.
        if (i < path.size() && path[i] != '/' && path[i] != '#' && path[i] != '.') {
            error = fmt::format("unexpected '{}' in the path {}", path[i], path);
            return false;
        }
        // One past the last character of the step, including a closing bracket, so that
        // path.substr(0, end) is the path as far as this step.
        step.end = i;
        steps.push_back(std::move(step));
    }
    return true;
}

// Compares the exact type name, so asking for a base type does not find a derived one. With
// several components of the type, the first in the entity's order wins. The pointer is borrowed
// from the entity's list.
Component* componentNamed(const Entity& e, std::string_view type) {
    for (const auto& c : e.components()) {
        if (c->typeName() == type) return c.get();
    }
    return nullptr;
}

// Searches depth first: the entity itself, then each child with its whole subtree. A match deep
// under the first child therefore comes before one directly on the second child.
Component* firstInTree(const Entity& e, std::string_view type) {
    if (Component* c = componentNamed(e, type)) return c;
    for (Entity* child : e.children()) {
        if (Component* c = firstInTree(*child, type)) return c;
    }
    return nullptr;
}

// ---- values ----------------------------------------------------------------------------------------------

const char* opText(Compare op) {
    switch (op) {
        case Compare::Eq:
            return "==";
        case Compare::Ne:
            return "!=";
        case Compare::Lt:
            return "<";
        case Compare::Le:
            return "<=";
        case Compare::Gt:
            return ">";
        case Compare::Ge:
            return ">=";
    }
    return "?";
}

bool parseOp(std::string_view s, Compare& op) {
    static constexpr std::pair<std::string_view, Compare> kOps[] = {{"==", Compare::Eq}, {"!=", Compare::Ne},
                                                                    {"<", Compare::Lt},  {"<=", Compare::Le},
                                                                    {">", Compare::Gt},  {">=", Compare::Ge}};
    // An operator has to match as a whole word, so the order of "<" and "<=" in the table is
    // irrelevant. The output is left alone when nothing matches.
    for (auto& [text, o] : kOps) {
        if (s == text) return op = o, true;
    }
    return false;
}

// Tells the four operators that need numbers from == and !=, which work on every kind of value.
bool ordering(Compare op) {
    return op != Compare::Eq && op != Compare::Ne;
}

// Floats compare equal within 1e-4 of the larger magnitude: a value computed in float arithmetic still
// matches the decimal a scenario writes.
bool nearlyEqual(double a, double b) {
    // The tolerance is relative. For 1000 and 1000.05 the gap of 0.05 is under about 0.1, so they
    // are equal. Next to zero it shrinks along with the values: 0 and 0.000001 differ, because the
    // allowed gap is only 1e-10.
    return std::abs(a - b) <= 1e-4 * std::max(std::abs(a), std::abs(b));
}

bool compareNumbers(double a, double b, Compare op, bool approximate) {
    // The tolerance widens ==, <= and >= and narrows !=, while < and > stay exact. With
    // approximate set, 0.99999 against 1 thus satisfies both == and <. A NaN on either side
    // satisfies only !=.
    const bool eq = approximate ? nearlyEqual(a, b) : a == b;
    switch (op) {
        case Compare::Eq:
            return eq;
        case Compare::Ne:
            return !eq;
        case Compare::Lt:
            return a < b;
        case Compare::Le:
            return a <= b || eq;
        case Compare::Gt:
            return a > b;
        case Compare::Ge:
            return a >= b || eq;
    }
    return false;
}

std::string inQuotes(std::string_view s) {
    // Borrows the escaping of Word, so strings found in the game are shown in the form a scenario
    // would write them.
    return Word{std::string(s), true}.written();
}

std::string numberText(double d) {
    return fmt::format("{}", d);
}

// ---- parsing ---------------------------------------------------------------------------------------------

class LineParser {
  public:
    // Keeps a reference to the words, not a copy, so the vector must outlive the parser. dt is the
    // length of a frame in seconds and must be above zero, since durations are divided by it.
    LineParser(const std::vector<Word>& words, double dt) : w_(words), dt_(dt) {}

    // Empty until something fails. The text names no file, line or command; the callers put those
    // in front.
    std::string error;

    bool atEnd() const { return i_ >= w_.size(); }
    const Word* peek() const { return atEnd() ? nullptr : &w_[i_]; }
    std::string foundHere() const { return atEnd() ? "the end of the line" : w_[i_].written(); }

    // Returns false in every case, so a reader can fail and return in one statement. The first
    // message is kept, because the earliest mismatch is the one that explains the line.
    bool fail(std::string_view what) {
        if (error.empty()) error = fmt::format("expected {}, found {}", what, foundHere());
        return false;
    }
    // Takes quoted and plain words alike, which lets names and keys with spaces in them be written
    // in quotes.
    bool word(std::string& out, std::string_view what) {
        if (atEnd()) return fail(what);
        out = w_[i_++].text;
        return true;
    }
    // Tests for an optional word: on a mismatch it neither moves the cursor nor sets an error, so
    // the caller can go on and try something else.
    bool keyword(std::string_view expected) {
        if (atEnd() || w_[i_].quoted || w_[i_].text != expected) return false;
        ++i_;
        return true;
    }
    bool path(std::string& out) {
        if (atEnd()) return fail("a path (/Entity/Child, /Entity#Type or #Type)");
        // A quoted word may carry a path with spaces in its names.
        std::string why = checkPathSyntax(w_[i_].text);
        if (!why.empty()) return fail(fmt::format("a path ({})", why));
        out = w_[i_++].text;
        return true;
    }
    bool op(Compare& out) {
        // The cursor moves only after a successful read, so the message from fail still shows the
        // offending word.
        if (atEnd() || w_[i_].quoted || !parseOp(w_[i_].text, out)) return fail("one of == != < <= > >=");
        ++i_;
        return true;
    }
    bool integer(int64_t& out, std::string_view what) {
        if (atEnd() || w_[i_].quoted || !parseInt(w_[i_].text, out)) return fail(what);
        ++i_;
        return true;
    }
    bool buildIndex(int& out) {
        int64_t n = 0;
        if (!integer(n, "a build index (0 to 5)")) return false;
        // Checked here so that a bad index stops the scenario at parse time, before any scene is
        // asked for. This message is set directly because the word has been consumed and foundHere
        // would name the next one.
        if (n < 0 || n >= Engine::kSceneCount) {
            error = fmt::format("expected a build index from 0 to {}, found {}", Engine::kSceneCount - 1, n);
            return false;
        }
        out = int(n);
        return true;
    }
    bool number(ScenarioValue& v, std::string_view what) {
        if (atEnd() || !numberValue(w_[i_], v)) return fail(what);
        // Keeps the number as the scenario spells it, so a failure shows 0.10 and not a
        // reformatted 0.1.
        v.written = w_[i_++].text;
        return true;
    }
    // A string where nothing else can stand: quotes are optional for a single word.
    bool text(std::string& out, std::string_view what) { return word(out, what); }
    // A value as scene data writes it.
    bool value(ScenarioValue& v) {
        // Picks the kind from the spelling alone, as the field it is meant for is not known yet.
        // The tests run from quoted to number, and the order decides: "true" in quotes is caught
        // first and stays a string.
        if (atEnd()) return fail("a value (a number, true, false, a quoted string, none or a path)");
        const Word& w = w_[i_];
        v.written = w.written();
        // Quoting makes a string even of text that looks like a path. A path given as a value
        // therefore has to be one plain word, unlike the paths read by path(), which may be
        // quoted.
        if (w.quoted) {
            v.kind = ScenarioValue::Kind::String;
            v.text = w.text;
        } else if (w.text == "true" || w.text == "false") {
            v.kind = ScenarioValue::Kind::Bool;
            v.b = w.text == "true";
        } else if (w.text == "none") {
            v.kind = ScenarioValue::Kind::None;
        } else if (!w.text.empty() && (w.text.front() == '/' || w.text.front() == '#')) {
            std::string why = checkPathSyntax(w.text);
            if (!why.empty()) return fail(fmt::format("a path ({})", why));
            v.kind = ScenarioValue::Kind::Path;
            v.text = w.text;
        } else if (!numberValue(w, v)) {
            return fail("a value (a number, true, false, a quoted string, none or a path)");
        }
        ++i_;
        return true;
    }
    bool duration(int64_t& frames, std::string& written) {
        // Two characters are the least a duration can have, one digit and the unit. The check also
        // keeps the substr below from being handed an empty word.
        if (atEnd() || w_[i_].quoted || w_[i_].text.size() < 2) {
            return fail("a duration (2.5s or 30f)");
        }
        const std::string& t = w_[i_].text;
        const std::string_view n = std::string_view(t).substr(0, t.size() - 1);
        constexpr double kMaxFrames = 1e12;  // keeps the frame count exact and the run finite
        if (t.back() == 'f') {
            int64_t k = 0;
            // Frames have to be whole: 1.5f fails in parseInt, and a negative count is refused.
            if (!parseInt(n, k) || k < 0 || double(k) > kMaxFrames)
                return fail("a whole number of frames (30f)");
            frames = k;
        } else if (t.back() == 's') {
            double s = 0;
            if (!parseNumber(n, s) || s < 0 || s / dt_ > kMaxFrames)
                return fail("a duration in seconds (2.5s)");
            // Rounds to the nearest frame. With a dt of 0.02, 2.5s becomes 125 frames, and 0.03s,
            // at 1.5 frames, goes to 1 or 2 depending on the float quotient. A time shorter than
            // half a frame becomes 0 frames.
            frames = int64_t(std::llround(s / dt_));
        } else {
            return fail("a duration (2.5s or 30f)");
        }
        written = t;
        ++i_;
        return true;
    }
    // Has to be the last call for a line: it turns leftover words into an error instead of
    // ignoring them.
    bool end() {
        if (!atEnd()) {
            if (error.empty()) error = fmt::format("unexpected {} at the end of the line", w_[i_].written());
            return false;
        }
        return true;
    }
    // Covers the words from "from" up to but not including "to", and puts the quotes and escapes
    // back.
    std::string writtenFrom(size_t from, size_t to) const {
        std::string out;
        for (size_t k = from; k < to && k < w_.size(); ++k) out += (out.empty() ? "" : " ") + w_[k].written();
        return out;
    }
    size_t position() const { return i_; }

  private:
    const std::vector<Word>& w_;
    double dt_;
    size_t i_ = 0;
};

// Reads one condition and leaves the cursor just after it, so that the until command can go on to
// look for "within". Failures are left in the parser's error, and c may then be partly filled.
bool parseCondition(LineParser& p, ScenarioCondition& c) {
    using K = ScenarioCondition::Kind;
    const size_t from = p.position();
    std::string kind;
    if (!p.word(kind, "a condition")) return false;
    static const std::pair<std::string_view, K> kKinds[] = {
        {"active", K::Active},       {"inactive", K::Inactive}, {"exists", K::Exists},
        {"missing", K::Missing},     {"text", K::Text},         {"interactable", K::Interactable},
        {"field", K::Field},         {"saved", K::Saved},       {"scene", K::Scene},
        {"timescale", K::TimeScale}, {"volume", K::Volume},     {"event", K::Event},
        {"no-event", K::NoEvent},    {"count", K::Count}};
    auto it = std::find_if(std::begin(kKinds), std::end(kKinds), [&](auto& k) { return k.first == kind; });
    if (it == std::end(kKinds)) {
        p.error = fmt::format(
            "expected a condition (active, inactive, exists, missing, text, interactable, field, saved, "
            "scene, "
            "timescale, volume, event, no-event, count), found {}",
            kind);
        return false;
    }
    c.kind = it->second;
    bool ok = true;
    switch (c.kind) {
        case K::Active:
        case K::Inactive:
        case K::Exists:
        case K::Missing:
        case K::Interactable:
            ok = p.path(c.path);
            break;
        case K::Text:
            ok = p.path(c.path) && p.text(c.text, "the text in quotes");
            break;
        case K::Field:
            ok = p.path(c.path) && p.word(c.name, "a field name") && p.op(c.op) && p.value(c.value);
            // An ordering needs a number on the right, so < "abc" or < none is refused here.
            // evaluate can then treat the non-numeric kinds as being compared with == or != only.
            if (ok && ordering(c.op) && c.value.kind != ScenarioValue::Kind::Int &&
                c.value.kind != ScenarioValue::Kind::Float) {
                p.error = fmt::format("{} compares numbers only, found {}", opText(c.op), c.value.written);
                ok = false;
            }
            break;
        case K::Saved:
            ok = p.word(c.name, "a saved key");
            if (!ok) break;
            // "saved key absent" takes the place of an operator and changes the kind, which is why
            // SavedAbsent has no keyword of its own in the table.
            if (p.keyword("absent")) {
                c.kind = K::SavedAbsent;
                break;
            }
            ok = p.op(c.op);
            if (!ok) break;
            // Peeks before consuming, because a saved value may be a number or a string. 5 is
            // compared as a number, while "5" or a plain word such as easy is compared as a
            // string.
            if (const Word* w = p.peek(); w && numberValue(*w, c.value)) {
                ok = p.number(c.value, "a number");
            } else {
                c.value.kind = ScenarioValue::Kind::String;
                ok = p.text(c.value.text, "a saved value");
                c.value.written = inQuotes(c.value.text);
                if (ok && ordering(c.op)) {
                    p.error =
                        fmt::format("{} compares numbers only, found {}", opText(c.op), c.value.written);
                    ok = false;
                }
            }
            break;
        case K::Scene:
            ok = p.buildIndex(c.number);
            break;
        case K::TimeScale:
        case K::Volume:
            ok = p.op(c.op) && p.number(c.value, "a number");
            break;
        case K::Event:
        case K::NoEvent:
            ok = p.word(c.name, "a trace kind (scene, analytics, ad, log, ...)") &&
                 p.text(c.text, "the event's name in quotes");
            break;
        case K::Count: {
            ok = p.word(c.name, "a trace kind") && p.text(c.text, "the event's name in quotes") && p.op(c.op);
            int64_t n = 0;
            ok = ok && p.integer(n, "a count");
            // The count is read as 64 bits but stored as an int, so the range has to be checked
            // before the casts below.
            if (ok && (n < 0 || n > INT32_MAX)) {
                p.error = fmt::format("expected a count of 0 or more, found {}", n);
                ok = false;
            }
            c.value.kind = ScenarioValue::Kind::Int;
            c.value.i = int(n);
            c.value.f = double(n);
            c.value.written = std::to_string(n);
            break;
        }
        case K::SavedAbsent:
            break;
    }
    // Records the words of the condition alone; a "within" part that follows has not been read
    // yet.
    c.written = p.writtenFrom(from, p.position());
    return ok;
}

// Expects at least one word, which parseScenario ensures by skipping blank lines. It picks the
// reader by the first word, then demands that nothing is left over.
bool parseLine(const std::vector<Word>& words, double dt, ScenarioCommand& c, std::string& error) {
    using K = ScenarioCommand::Kind;
    LineParser p(words, dt);
    std::string verb;
    p.word(verb, "a command");
    static const std::pair<std::string_view, K> kVerbs[] = {
        {"save", K::Save},       {"erase", K::Erase}, {"load", K::Load},   {"run", K::Run},
        {"until", K::Until},     {"click", K::Click}, {"press", K::Press}, {"hold", K::Hold},
        {"release", K::Release}, {"axis", K::Axis},   {"back", K::Back},   {"ad", K::Ad},
        {"call", K::Call},       {"set", K::Set},     {"mark", K::Mark},   {"expect", K::Expect}};
    auto it = std::find_if(std::begin(kVerbs), std::end(kVerbs), [&](auto& v) { return v.first == verb; });
    // A quoted first word is refused even when its text is a known command.
    if (it == std::end(kVerbs) || words.front().quoted) {
        error = fmt::format(
            "unknown command {} (save, erase, load, run, until, click, press, hold, release, axis, back, ad, "
            "call, "
            "set, mark, expect)",
            words.front().written());
        return false;
    }
    c.kind = it->second;
    bool ok = true;
    switch (c.kind) {
        case K::Save: {
            std::string type;
            ok = p.word(c.name, "a saved key") && p.word(type, "int, float or string");
            if (!ok) break;
            if (type == "int") {
                c.saveType = ScenarioCommand::SaveType::Int;
                const Word* w = p.peek();
                // Looks at the word before taking it. 2.5 and 3000000000 are both valid numbers
                // but come back as Float, so they are refused here while the cursor still points
                // at them for the message.
                if (!w || !numberValue(*w, c.value) || c.value.kind != ScenarioValue::Kind::Int) {
                    ok = p.fail("a 32-bit integer");
                } else {
                    ok = p.number(c.value, "a 32-bit integer");
                }
            } else if (type == "float") {
                c.saveType = ScenarioCommand::SaveType::Float;
                ok = p.number(c.value, "a number");
            } else if (type == "string") {
                c.saveType = ScenarioCommand::SaveType::String;
                c.value.kind = ScenarioValue::Kind::String;
                ok = p.text(c.value.text, "the string to save");
            } else {
                p.error = fmt::format("expected int, float or string, found {}", type);
                ok = false;
            }
            break;
        }
        case K::Erase:
            ok = p.word(c.name, "a saved key");
            break;
        case K::Load:
            ok = p.buildIndex(c.number);
            break;
        case K::Run:
            ok = p.duration(c.frames, c.durationWritten);
            break;
        case K::Until:
            ok = parseCondition(p, c.condition);
            if (ok && p.keyword("within")) {
                ok = p.duration(c.frames, c.durationWritten);
            } else if (ok) {
                // Without "within" the wait is limited to 30 seconds of game time, which is 1500
                // frames at a dt of 0.02. A condition that never comes true thus still ends the
                // step.
                c.frames = int64_t(std::llround(30.0 / dt));
                c.durationWritten = "30s";
            }
            break;
        case K::Click:
            ok = p.path(c.path);
            break;
        case K::Press:
        case K::Release:
            ok = p.word(c.name, "a touch-input button name");
            break;
        case K::Hold:
            ok = p.word(c.name, "a touch-input button name") && p.duration(c.frames, c.durationWritten);
            break;
        case K::Axis:
            ok = p.word(c.name, "a touch-input axis name") && p.number(c.value, "the axis value");
            break;
        case K::Back:
        case K::Mark:
            break;
        case K::Ad:
            ok = p.word(c.name, "complete, close, unavailable or available");
            // The word is passed on as text when the step runs, so a misspelling is caught here
            // with its line number.
            if (ok && c.name != "complete" && c.name != "close" && c.name != "unavailable" &&
                c.name != "available") {
                p.error = fmt::format("expected complete, close, unavailable or available, found {}", c.name);
                ok = false;
            }
            break;
        case K::Call:
            ok = p.path(c.path) && p.word(c.name, "an operation name");
            // Reads values until the line ends; none at all is fine. Number and types of the
            // arguments are not checked here, as the operation is known only once the path
            // resolves to a component.
            while (ok && !p.atEnd()) {
                ScenarioValue v;
                ok = p.value(v);
                c.args.push_back(std::move(v));
            }
            break;
        case K::Set:
            ok = p.path(c.path) && p.word(c.name, "a field name") && p.value(c.value);
            break;
        case K::Expect:
            ok = parseCondition(p, c.condition);
            break;
    }
    // end() is skipped after an earlier failure, so the first error is the one reported.
    ok = ok && p.end();
    if (!ok) error = verb + ": " + p.error;
    return ok;
}

// ---- saved values ----------------------------------------------------------------------------------------

// The store keeps one type per key but does not say which; a typed read of another type gives the default,
// so two reads with different defaults tell the types apart.
Value savedValue(const PrefsStore& store, const std::string& key) {
    // An absent key has to be ruled out first: every read of it would return its default and look
    // like a mismatch of types.
    if (!store.hasKey(key)) return {};
    // A stored int 7 reads 7 with both defaults, so it is an int. A key of another type gives 0
    // and then 1, which differ, and the float probe comes next.
    if (store.getInt(key, 0) == store.getInt(key, 1)) return Value(store.getInt(key));
    const float f0 = store.getFloat(key, 0.0f);
    const float f1 = store.getFloat(key, 1.0f);
    // NaN does not equal itself, so a stored NaN would fail the plain comparison and be taken for
    // a string.
    if (f0 == f1 || (std::isnan(f0) && std::isnan(f1))) return Value(f0);
    return Value(store.getString(key));
}

}  // namespace

// ---- public parsing --------------------------------------------------------------------------------------

std::string checkPathSyntax(std::string_view path) {
    // Runs the same splitter that resolvePath uses, so a path accepted here cannot fail later on
    // syntax. The steps are thrown away; an empty result means the path is well formed.
    std::vector<PathStep> steps;
    std::string error;
    splitPath(path, steps, error);
    return error;
}

// Stops at the first bad line and clears the commands, so a caller cannot run half a scenario by
// mistake. An empty text is valid and gives no commands.
bool parseScenario(std::string_view text, const std::string& fileName, double dt, Scenario& out,
                   std::string& error) {
    out.file = fileName;
    out.commands.clear();
    int lineNo = 0;
    size_t at = 0;
    // at may equal the size, which gives one last empty line after a final newline; it is skipped
    // as blank. The loop ends because at then moves past the size.
    while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view line = text.substr(at, nl - at);
        at = nl + 1;
        ++lineNo;
        const size_t first = line.find_first_not_of(" \t\r");
        // A hash counts as a comment only as the first visible character of a line. Further along
        // it begins a path such as #Type, so comments cannot trail a command.
        if (first == std::string_view::npos || line[first] == '#') continue;
        std::vector<Word> words;
        std::string why;
        ScenarioCommand c;
        // Counts from 1 and includes blank and comment lines, so it matches what an editor shows.
        c.line = lineNo;
        if (!splitWords(line, words, why) || !parseLine(words, dt, c, why)) {
            error = fmt::format("{}:{}: {}", fileName, lineNo, why);
            out.commands.clear();
            return false;
        }
        out.commands.push_back(std::move(c));
    }
    return true;
}

bool parseScenarioFile(const std::filesystem::path& file, double dt, Scenario& out, std::string& error) {
    // Binary mode hands over the bytes unchanged; splitWords treats the carriage returns as
    // blanks. If the file cannot be opened, out is left as it was.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = fmt::format("{}: cannot read the scenario: {}", file.string(), std::strerror(errno));
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = fmt::format("{}: cannot read the scenario", file.string());
        return false;
    }
    return parseScenario(text.str(), file.string(), dt, out, error);
}

// ---- paths -----------------------------------------------------------------------------------------------

PathTarget resolvePath(Engine& engine, std::string_view path) {
    // Walks the steps with a current entity e and a current component c. The result gets its
    // entity and component only after the last step, so a failure returns the error without a
    // half-resolved target.
    PathTarget t;
    std::vector<PathStep> steps;
    if (!splitPath(path, steps, t.error)) return t;
    Entity* e = nullptr;
    Component* c = nullptr;
    for (const PathStep& s : steps) {
        const std::string_view upTo = path.substr(0, s.end);
        switch (s.kind) {
            case PathStep::Kind::Root:
                e = engine.find(s.name);
                if (!e) {
                    t.error = fmt::format("no entity {}", upTo);
                    return t;
                }
                break;
            case PathStep::Kind::Child:
                e = e->find(s.name);
                // Going down to a child drops the component, so a field after it needs a new
                // #Type.
                c = nullptr;
                if (!e) {
                    t.error = fmt::format("no entity {}", upTo);
                    return t;
                }
                break;
            case PathStep::Kind::Global:
                // Takes the first match in the order of the roots. When several components have
                // the type, the earlier root wins, however deep the match lies.
                for (Entity* root : engine.roots()) {
                    if ((c = firstInTree(*root, s.name))) break;
                }
                if (!c) {
                    t.error = fmt::format("no {} in the scene", s.name);
                    return t;
                }
                // The holder becomes the current entity, so "#Type/Child" continues below the
                // entity that carries the component.
                e = &c->entity();
                break;
            case PathStep::Kind::Component:
                // Looks on the current entity alone, unlike the leading #Type, which searches the
                // whole scene.
                c = componentNamed(*e, s.name);
                if (!c) {
                    t.error = fmt::format("no {} on {}", s.name, e->path(true));
                    return t;
                }
                break;
            case PathStep::Kind::Field: {
                if (!c) {
                    t.error = fmt::format("{} names an entity: a field needs #Type before it",
                                          path.substr(0, s.end - s.name.size() - 1));
                    return t;
                }
                auto f = findField(*c, s.name);
                if (!f) {
                    t.error = fmt::format("{} has no field {}", c->typeName(), s.name);
                    return t;
                }
                const bool list = f->kind == Kind::List;
                // For a list the kind of its elements decides whether the path can go on, since
                // [k] picks a single element.
                const Kind refKind = list ? f->element : f->kind;
                // A field step has to lead to another entity or component. Plain values are read
                // with the field condition, which takes the field name as a separate word.
                if ((refKind != Kind::Entity && refKind != Kind::Component) || (list != (s.index >= 0))) {
                    t.error =
                        list ? fmt::format("{}.{} is a list: pick an element with [k]", c->typeName(), s.name)
                             : fmt::format("{}.{} is {}, not a reference", c->typeName(), s.name,
                                           kindName(f->kind));
                    return t;
                }
                Value v = f->get(f->target);
                if (list) {
                    const auto* items = v.as<ValueList>();
                    // Indexes count from 0, so a list of 3 takes [0] to [2].
                    if (!items || size_t(s.index) >= items->size()) {
                        t.error = fmt::format("{}.{} has {} element(s), no [{}]", c->typeName(), s.name,
                                              items ? items->size() : 0, s.index);
                        return t;
                    }
                    // Copied out before the assignment because items points into v: assigning the
                    // element straight to v would read from storage that is being replaced.
                    Value item = (*items)[size_t(s.index)];
                    v = std::move(item);
                }
                // An entity reference clears the component, so what follows has to be /Child or
                // #Type. A reference with no target falls through both tests to the "is none"
                // error.
                if (auto* er = v.as<EntityRef>(); er && er->get()) {
                    e = er->get();
                    c = nullptr;
                } else if (auto* cr = v.as<Ref<Component>>(); cr && cr->get()) {
                    // Both are moved to the target: a following .field reads this component, and a
                    // following /Child starts at its entity.
                    c = cr->get();
                    e = &c->entity();
                } else {
                    t.error = fmt::format("{} is none", upTo);
                    return t;
                }
                break;
            }
        }
    }
    t.entity = e;
    t.component = c;
    return t;
}

// ---- running ---------------------------------------------------------------------------------------------

namespace {

std::string describeTarget(const PathTarget& t) {
    if (!t) return "nothing";
    return t.component ? t.entity->path(true) + "#" + std::string(t.component->typeName())
                       : t.entity->path(true);
}

// The interface element of a type at a target: the target itself when it is one, else the first on its
// entity.
template <class T>
T* elementAt(const PathTarget& t) {
    // dynamic_cast gives null for a null component, so a path that names just an entity falls
    // through to the lookup. So does a path naming some other component, which is then answered by
    // the T on the same entity.
    if (auto* self = dynamic_cast<T*>(t.component)) return self;
    return t.entity ? t.entity->get<T>() : nullptr;
}

}  // namespace

// Steps the engine by one frame, then counts down the held buttons. Steps that pass time go
// through here, which keeps frames_ and the holds in step with the engine. It returns false,
// without running a frame, once a quit was requested.
bool ScenarioRunner::runFrame() {
    if (engine_.quitRequested()) return false;
    engine_.frame(dt_);
    ++frames_;
    for (auto it = holds_.begin(); it != holds_.end();) {
        // Counted after the frame, so a hold of 2f is down for exactly two frames: after the first
        // 1 is left, and after the second 0 is left and the button is released.
        if (--it->second > 0) {
            ++it;
            continue;
        }
        if (auto* input = engine_.system<TouchInput>()) input->setButtonHeld(it->first, false);
        // erase returns the next entry, so this branch must not advance the iterator itself.
        it = holds_.erase(it);
    }
    return true;
}

// Turns a written value into what a field or parameter of this shape takes.
static std::string resolveValue(Engine& engine, const ScenarioValue& v, Kind kind, const TypeCheck& check,
                                std::string_view assetKind, Value& out) {
    // Returns an empty string and sets out on success, or the reason for a failure. Numbers keep
    // the kind they were written in: a 3 stays an int even when kind asks for a float.
    switch (v.kind) {
        case ScenarioValue::Kind::Int:
            out = Value(v.i);
            break;
        case ScenarioValue::Kind::Float:
            // Narrowed to float, so 0.1 arrives as the nearest float.
            out = Value(float(v.f));
            break;
        case ScenarioValue::Kind::Bool:
            out = Value(v.b);
            break;
        case ScenarioValue::Kind::None:
            out = Value();
            break;
        case ScenarioValue::Kind::String:
            // An asset is named by a string.
            if (kind == Kind::Asset) {
                out = Value(Asset{std::string(assetKind), v.text});
            } else {
                out = Value(v.text);
            }
            break;
        case ScenarioValue::Kind::Path: {
            PathTarget t = resolvePath(engine, v.text);
            if (!t) return t.error;
            // A path that names a component gives a reference to exactly that one, without
            // consulting check; a misfit is left to whatever receives the value.
            if (t.component) {
                out = Value(Ref<Component>(t.component));
            } else if (kind == Kind::Component) {
                // "/Path" for a component reference: the first component there that the field takes.
                Component* pick = nullptr;
                for (const auto& c : t.entity->components()) {
                    // An empty accepts function means that any component will do, so the first on
                    // the entity is taken.
                    if (!check.accepts || check.accepts(c.get())) {
                        pick = c.get();
                        break;
                    }
                }
                if (!pick) {
                    return fmt::format("{} has no component that fits ({})", t.entity->path(true),
                                       check.name.empty() ? "any" : std::string(check.name));
                }
                out = Value(Ref<Component>(pick));
            } else {
                out = Value(EntityRef(t.entity));
            }
            break;
        }
    }
    return {};
}

// Hands the field's own description to the shared conversion, so set follows the same rules as
// call arguments.
std::string ScenarioRunner::applyValue(const FieldRef& field, const ScenarioValue& v, Value& out) {
    return resolveValue(engine_, v, field.kind, field.componentType, field.assetKind, out);
}

ScenarioRunner::Check ScenarioRunner::evaluate(const ScenarioCondition& c) {
    using K = ScenarioCondition::Kind;
    // Looks at the current state once and runs no frame, so it can be repeated, as until does.
    // Branches that break early fill in found, to say what stood in the way, and leave holds at
    // its initial value.
    Check ch;
    switch (c.kind) {
        case K::Active:
        case K::Inactive: {
            const bool wantActive = c.kind == K::Active;
            ch.expected = fmt::format("{} {}", c.path, wantActive ? "active" : "inactive");
            PathTarget t = resolvePath(engine_, c.path);
            if (!t) {
                ch.found = t.error;
                break;
            }
            const bool active = t.entity->activeInHierarchy();
            ch.holds = active == wantActive;
            // Separates an entity that is switched off itself from one hidden by a parent, since
            // the cure lies in a different place.
            ch.found =
                active ? "active" : (t.entity->activeSelf() ? "inactive (a parent is inactive)" : "inactive");
            break;
        }
        case K::Exists:
        case K::Missing: {
            ch.expected = fmt::format("{} to {}", c.path, c.kind == K::Exists ? "exist" : "be missing");
            PathTarget t = resolvePath(engine_, c.path);
            // Missing holds when any step of the path fails to resolve, including a reference on
            // the way that is none, and not just when the last name is absent.
            ch.holds = bool(t) == (c.kind == K::Exists);
            ch.found = t ? describeTarget(t) : t.error;
            break;
        }
        case K::Text: {
            ch.expected = fmt::format("{} to read {}", c.path, inQuotes(c.text));
            PathTarget t = resolvePath(engine_, c.path);
            if (!t) {
                ch.found = t.error;
                break;
            }
            const Text* text = elementAt<Text>(t);
            if (!text) {
                ch.found = fmt::format("no Text on {}", t.entity->path(true));
                break;
            }
            // The match is exact, including case, spaces and line breaks.
            ch.holds = text->text == c.text;
            ch.found = inQuotes(text->text);
            break;
        }
        case K::Interactable: {
            ch.expected = fmt::format("{} interactable", c.path);
            PathTarget t = resolvePath(engine_, c.path);
            if (!t) {
                ch.found = t.error;
                break;
            }
            const Button* button = elementAt<Button>(t);
            if (!button) {
                ch.found = fmt::format("no Button on {}", t.entity->path(true));
                break;
            }
            ch.holds = button->interactable;
            ch.found = button->interactable ? "interactable" : "not interactable";
            break;
        }
        case K::Field: {
            ch.expected = fmt::format("{}.{} {} {}", c.path, c.name, opText(c.op), c.value.written);
            PathTarget t = resolvePath(engine_, c.path);
            if (!t) {
                ch.found = t.error;
                break;
            }
            if (!t.component) {
                ch.found = fmt::format("{} is an entity: name a component with #Type", t.entity->path(true));
                break;
            }
            auto f = findField(*t.component, c.name);
            if (!f || !f->get) {
                ch.found = fmt::format("{} has no {}field {}", t.component->typeName(), f ? "readable " : "",
                                       c.name);
                break;
            }
            const Value actual = f->get(f->target);
            ch.found = toString(actual);
            const bool eqOnly = !ordering(c.op);
            auto identity = [&](bool same) {
                // Turns "same or not" into the answer for == and !=. An ordering operator gives
                // false.
                ch.holds = c.op == Compare::Eq ? same : c.op == Compare::Ne && !same;
            };
            double num = 0;
            // The comma expressions store the number and yield true in one go, so num is
            // meaningful only when actualNumber is true.
            const bool actualNumber = actual.as<int>()     ? (num = *actual.as<int>(), true)
                                      : actual.as<float>() ? (num = *actual.as<float>(), true)
                                                           : false;
            switch (c.value.kind) {
                case ScenarioValue::Kind::Int:
                case ScenarioValue::Kind::Float:
                    if (!actualNumber) {
                        ch.found += fmt::format(" ({}, not a number)", kindName(f->kind));
                        break;
                    }
                    // Two ints are compared exactly; a float on either side brings in the
                    // tolerance. That matters for large counts: 100000 and 100001 differ as ints,
                    // yet lie well within the tolerance of about 10.
                    ch.holds =
                        compareNumbers(num, c.value.f, c.op,
                                       actual.as<float>() || c.value.kind == ScenarioValue::Kind::Float);
                    break;
                case ScenarioValue::Kind::Bool:
                    if (!actual.as<bool>()) {
                        ch.found += fmt::format(" ({}, not a bool)", kindName(f->kind));
                        break;
                    }
                    if (eqOnly) identity(*actual.as<bool>() == c.value.b);
                    break;
                case ScenarioValue::Kind::String:
                    // An asset is compared by its name alone; its kind plays no part.
                    if (auto* s = actual.as<std::string>()) {
                        identity(*s == c.value.text);
                    } else if (auto* a = actual.as<Asset>()) {
                        identity(a->name == c.value.text);
                    } else {
                        ch.found += fmt::format(" ({}, not a string)", kindName(f->kind));
                    }
                    break;
                case ScenarioValue::Kind::None: {
                    bool empty = false;
                    // Several states count as none: no value at all, a reference without a target,
                    // or an empty asset. A number, bool or string cannot be none and is reported
                    // as such.
                    if (actual.isNone()) {
                        empty = true;
                    } else if (auto* er = actual.as<EntityRef>()) {
                        empty = !*er;
                    } else if (auto* cr = actual.as<Ref<Component>>()) {
                        empty = !*cr;
                    } else if (auto* tr = actual.as<TemplateRef>()) {
                        empty = !*tr;
                    } else if (auto* a = actual.as<Asset>()) {
                        empty = a->empty();
                    } else {
                        ch.found += fmt::format(" ({}, never none)", kindName(f->kind));
                        break;
                    }
                    identity(empty);
                    break;
                }
                case ScenarioValue::Kind::Path: {
                    PathTarget want = resolvePath(engine_, c.value.text);
                    // When the wanted path does not resolve there is nothing to compare with, so
                    // the condition is left unmet even for !=.
                    if (!want) {
                        ch.found += fmt::format(" (and {})", want.error);
                        break;
                    }
                    if (auto* er = actual.as<EntityRef>()) {
                        identity(er->get() == want.entity);
                    } else if (auto* cr = actual.as<Ref<Component>>()) {
                        // A path naming an entity matches a component on it.
                        Component* have = cr->get();
                        // have is tested first, as an empty reference has no entity to ask. It
                        // then counts as "not the same", so != holds for it.
                        identity(have &&
                                 (want.component ? have == want.component : &have->entity() == want.entity));
                    } else {
                        ch.found += fmt::format(" ({}, not a reference)", kindName(f->kind));
                    }
                    break;
                }
            }
            break;
        }
        case K::Saved:
        case K::SavedAbsent: {
            ch.expected = c.kind == K::SavedAbsent ? fmt::format("saved {} absent", inQuotes(c.name))
                                                   : fmt::format("saved {} {} {}", inQuotes(c.name),
                                                                 opText(c.op), c.value.written);
            const Value v = savedValue(prefs(), c.name);
            ch.found = v.isNone() ? "absent" : toString(v);
            if (c.kind == K::SavedAbsent) {
                ch.holds = v.isNone();
                break;
            }
            if (v.isNone()) break;  // an absent key holds no value to compare
            if (c.value.kind == ScenarioValue::Kind::String) {
                const std::string* s = v.as<std::string>();
                if (!s) {
                    ch.found += " (a number)";
                    break;
                }
                // The parser allows only == and != with a string. For !=, two different strings
                // give false == false, and the condition holds.
                ch.holds = (*s == c.value.text) == (c.op == Compare::Eq);
            } else if (auto* i = v.as<int>()) {
                // A saved int against a written int is exact; writing 5.0 in place of 5 asks for
                // the tolerance.
                ch.holds = compareNumbers(*i, c.value.f, c.op, c.value.kind == ScenarioValue::Kind::Float);
            } else if (auto* f = v.as<float>()) {
                ch.holds = compareNumbers(*f, c.value.f, c.op, true);
            } else {
                ch.found += " (a string)";
            }
            break;
        }
        case K::Scene: {
            ch.expected = fmt::format("scene {}", c.number);
            const int active = engine_.activeSceneIndex();
            ch.holds = active == c.number;
            ch.found = active < 0 ? "no scene loaded" : fmt::format("scene {}", active);
            break;
        }
        case K::TimeScale:
        case K::Volume: {
            const bool scale = c.kind == K::TimeScale;
            const double v = scale ? engine_.time().timeScale : double(engine_.listenerVolume);
            ch.expected =
                fmt::format("{} {} {}", scale ? "timescale" : "volume", opText(c.op), c.value.written);
            ch.found = numberText(v);
            // Compared with the tolerance even when the scenario writes an int, because both
            // settings are handled as floating-point values.
            ch.holds = compareNumbers(v, c.value.f, c.op, true);
            break;
        }
        case K::Event:
        case K::NoEvent:
        case K::Count: {
            const std::string what = fmt::format("{} {}", c.name, inQuotes(c.text));
            ch.expected = c.kind == K::Event ? "event " + what
                          : c.kind == K::NoEvent
                              ? "no event " + what
                              : fmt::format("count {} {} {}", what, opText(c.op), c.value.i);
            Trace* trace = currentTrace();
            if (!trace) {
                ch.found = "no trace open";
                break;
            }
            const auto& records = trace->records();
            int64_t count = 0;
            const TraceRecord* first = nullptr;
            std::vector<const TraceRecord*> sameKind;
            // Starts at the mark, so records from before it do not count. If the trace now has
            // fewer records than the mark says, the clamp leaves nothing to visit.
            for (size_t k = std::min(markAt_, records.size()); k < records.size(); ++k) {
                const TraceRecord& r = records[k];
                if (r.kind != c.name) continue;
                // Collects every record of the kind, whatever its name, for the message when the
                // wanted name does not turn up.
                sameKind.push_back(&r);
                if (r.name != c.text) continue;
                if (!first) first = &r;
                ++count;
            }
            if (c.kind == K::Count) {
                ch.holds = compareNumbers(double(count), c.value.f, c.op, false);
                ch.found = std::to_string(count);
            } else if (c.kind == K::Event) {
                ch.holds = first != nullptr;
                if (first) {
                    ch.found = fmt::format("it in frame {}", first->frame);
                } else if (sameKind.empty()) {
                    ch.found = fmt::format("no {} records since the mark", c.name);
                } else {
                    // The latest few of that kind usually show the slip.
                    std::string names;
                    // Shows at most the last five: with 8 records it starts at index 3 and lists 3
                    // to 7.
                    const size_t from = sameKind.size() > 5 ? sameKind.size() - 5 : 0;
                    for (size_t k = from; k < sameKind.size(); ++k) {
                        names += (names.empty() ? "" : ", ") + inQuotes(sameKind[k]->name);
                    }
                    ch.found = fmt::format("{} {} record(s) since the mark, the last: {}", sameKind.size(),
                                           c.name, names);
                }
            } else {
                ch.holds = first == nullptr;
                ch.found = first ? fmt::format("it in frame {}", first->frame) : "none";
            }
            break;
        }
    }
    return ch;
}

// Runs one command and returns an empty string when it worked, or a message without a position,
// which run() puts in front. Only some commands pass time: load and click run one frame, run and
// until run several, and the rest none.
std::string ScenarioRunner::execute(const ScenarioCommand& c) {
    using K = ScenarioCommand::Kind;
    switch (c.kind) {
        case K::Save:
            switch (c.saveType) {
                case ScenarioCommand::SaveType::Int:
                    prefs().setInt(c.name, c.value.i);
                    break;
                case ScenarioCommand::SaveType::Float:
                    // Works for "float 3" as well, since an int literal also fills f.
                    prefs().setFloat(c.name, float(c.value.f));
                    break;
                case ScenarioCommand::SaveType::String:
                    prefs().setString(c.name, c.value.text);
                    break;
            }
            return {};
        case K::Erase:
            prefs().deleteKey(c.name);
            return {};
        case K::Load: {
            // Compares load counts and not scene indexes, because loading the scene that is
            // already active would leave the index the same.
            const uint64_t before = engine_.sceneLoadCount();
            engine_.loadScene(c.number);
            // Gives the engine one frame to carry out the load. If a quit was already requested
            // the frame does not run, the count stays the same and the step fails.
            runFrame();
            if (engine_.sceneLoadCount() == before) {
                return fmt::format("expected scene {} to load, found it did not (the log says why)",
                                   c.number);
            }
            return {};
        }
        case K::Run:
            // A quit ends the loop early without failing the step, so a scenario may run past the
            // end of the game.
            for (int64_t n = 0; n < c.frames && runFrame(); ++n) {
            }
            return {};
        case K::Until:
            // Checks before running a frame, so a condition that already holds costs no time. With
            // a limit of 3 frames it is checked four times, the last after the third frame; a
            // limit of 0 checks once.
            for (int64_t n = 0;; ++n) {
                Check ch = evaluate(c.condition);
                if (ch.holds) return {};
                if (n >= c.frames) {
                    return fmt::format("expected {} within {}, found {}", ch.expected, c.durationWritten,
                                       ch.found);
                }
                if (!runFrame()) {
                    return fmt::format("expected {} within {}, found {} when the game quit", ch.expected,
                                       c.durationWritten, ch.found);
                }
            }
        case K::Click: {
            const std::string expected =
                fmt::format("expected {} to be a button that can be pressed", c.path);
            // The tests go from the outside in, from path to Button to active, enabled and
            // interactable, so the message names the first obstacle. click() is called only when
            // all of them pass.
            PathTarget t = resolvePath(engine_, c.path);
            if (!t) return fmt::format("{}, found {}", expected, t.error);
            Button* button = elementAt<Button>(t);
            if (!button) return fmt::format("{}, found no Button on {}", expected, t.entity->path(true));
            if (!t.entity->activeInHierarchy()) return fmt::format("{}, found it inactive", expected);
            if (!button->enabled()) return fmt::format("{}, found the Button disabled", expected);
            if (!button->interactable) return fmt::format("{}, found it not interactable", expected);
            button->click();
            // One frame runs after the click, so the next step sees a state in which the engine
            // has had a turn.
            runFrame();
            return {};
        }
        case K::Press:
        case K::Hold:
        case K::Release:
        case K::Axis:
        case K::Back: {
            // These commands change the input state and run no frame themselves; a run or until
            // has to follow for the game to see it.
            auto* input = engine_.system<TouchInput>();
            if (!input) return "expected the touch-input layer, found none installed";
            switch (c.kind) {
                case K::Press:
                    input->pressOnce(c.name);
                    break;
                case K::Hold:
                    // A hold of zero frames does nothing. Without this the button would go down
                    // and stay so until the next frame had been run.
                    if (c.frames <= 0) break;
                    input->setButtonHeld(c.name, true);
                    // A second hold of the same button replaces the remaining count and does not
                    // add to it: 10f with 4 left, followed by another 10f, gives 10 more frames.
                    holds_[c.name] = c.frames;
                    break;
                case K::Release:
                    input->setButtonHeld(c.name, false);
                    // Drops the countdown as well, so an earlier hold does not release the button
                    // again in a later frame.
                    holds_.erase(c.name);
                    break;
                case K::Axis:
                    input->setAxis(c.name, float(c.value.f));
                    break;
                default:
                    input->pressBack();
                    break;
            }
            return {};
        }
        case K::Ad: {
            auto* network = engine_.system<AdNetwork>();
            if (!network) return "expected the ad network, found none installed";
            network->scenarioCommand(c.name);
            return {};
        }
        case K::Call:
        case K::Set: {
            const bool call = c.kind == K::Call;
            const std::string expected =
                call ? fmt::format("expected {} {} to run", c.path, c.name)
                     : fmt::format("expected {}.{} to take {}", c.path, c.name, c.value.written);
            PathTarget t = resolvePath(engine_, c.path);
            if (!t) return fmt::format("{}, found {}", expected, t.error);
            // Operations and fields belong to components, so a path that stops at an entity is
            // refused and no component is guessed.
            if (!t.component) {
                return fmt::format("{}, found {} names an entity: add #Type", expected, c.path);
            }
            if (call) {
                auto op = findOperation(*t.component, c.name);
                if (!op)
                    return fmt::format("{}, found {} has no operation {}", expected, t.component->typeName(),
                                       c.name);
                ValueList args;
                for (size_t i = 0; i < c.args.size(); ++i) {
                    // Arguments beyond the declared parameters get no expected kind or type check.
                    // They are still converted and passed on, so callOperation gets the full list
                    // to judge.
                    const Kind kind = i < op->params.size() ? op->params[i] : Kind::None;
                    const TypeCheck check = i < op->paramTypes.size() ? op->paramTypes[i] : TypeCheck{};
                    Value v;
                    // Each argument is resolved before the call, so a bad path in the last one
                    // means the operation does not run at all.
                    std::string why = resolveValue(engine_, c.args[i], kind, check, {}, v);
                    if (!why.empty()) return fmt::format("{}, found argument {}: {}", expected, i + 1, why);
                    args.push_back(std::move(v));
                }
                std::string why = callOperation(*t.component, c.name, args);
                if (!why.empty()) return fmt::format("{}, found {}", expected, why);
                return {};
            }
            auto f = findField(*t.component, c.name);
            if (!f)
                return fmt::format("{}, found {} has no field {}", expected, t.component->typeName(), c.name);
            // A field without a setter can be read by conditions but not changed from a scenario.
            if (!f->set)
                return fmt::format("{}, found {} is {}: it is set in scene data", expected, c.name,
                                   kindName(f->kind));
            Value v;
            std::string why = applyValue(*f, c.value, v);
            if (!why.empty()) return fmt::format("{}, found {}", expected, why);
            // The conversion above does not guarantee a matching type; the setter has the last
            // word, and its refusal is reported with what the field holds.
            if (!f->set(f->target, v)) {
                return fmt::format("{}, found the field holds {}", expected, expectedOf(*f));
            }
            return {};
        }
        case K::Mark:
            // Stores a position, not a time: records added after this one count for later event
            // conditions. With no trace open the old mark stays in place.
            if (Trace* trace = currentTrace()) markAt_ = trace->records().size();
            return {};
        case K::Expect: {
            Check ch = evaluate(c.condition);
            if (ch.holds) return {};
            return fmt::format("expected {}, found {}", ch.expected, ch.found);
        }
    }
    return {};
}

// Runs the commands in order and stops at the first failure, since later steps build on the state
// left by earlier ones. Frames, holds and the mark are not reset here, so a second run on the same
// runner continues from them and reports the total of frames.
ScenarioResult ScenarioRunner::run(const Scenario& scenario) {
    ScenarioResult result;
    for (const ScenarioCommand& c : scenario.commands) {
        std::string failure = execute(c);
        if (!failure.empty()) {
            result.ok = false;
            result.failedLine = c.line;
            result.message = fmt::format("{}:{}: {}", scenario.file, c.line, failure);
            break;
        }
    }
    result.framesRun = frames_;
    return result;
}

}  // namespace cf
