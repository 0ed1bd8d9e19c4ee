// Reading scenario files: words, literals, paths and conditions, every line checked before anything runs.
// What this file and the runner share is declared in scenario.h.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include "app/scenario.h"
#include "core/Scenes.h"
#include "platform/file_read.h"

namespace cf {

namespace {

// Keeps a frame count exact and a run finite, whatever --dt is.
constexpr double kMaxScenarioFrames = 1e12;

// ---- words -----------------------------------------------------------------------------------------------

struct Word {
    // For a string, the text between the quotes with its escapes already resolved; for a vector,
    // the whole "(…)" with its parentheses.
    std::string text;
    // Keeps "3" apart from 3 and "true" from true once the quotes are gone from text. Keywords,
    // operators, numbers and durations refuse a quoted word; paths and plain names accept one.
    bool quoted = false;
    // Rebuilds the word as the scenario wrote it, undoing what splitWords resolved: a text of a"b
    // comes back as "a\"b", and a line break as \n, so a message stays on one line. Any escape
    // added to splitWords needs its counterpart here.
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

bool isBlank(char ch) {
    // The carriage return counts as blank, so a file with CRLF line ends splits into the same
    // words as one with plain line feeds.
    return ch == ' ' || ch == '\t' || ch == '\r';
}

// Cuts one line into words in a single pass, choosing the form by the first character: a quote
// opens a string, a parenthesis a vector, anything else a bare word up to the next blank. On
// failure the words read so far stay in out, so callers must go by the return value.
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
            // Tells a string that met its closing quote from one that ran out of line. An empty
            // string "" is closed at once and still yields a word, with empty text and quoted set.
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
                // A backslash as the last character of the line has nothing to escape. Leaving the
                // loop with closed still false reports the string as unclosed and avoids reading
                // past the end.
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
            // Without this, "a"b would silently become two words, and the second would be blamed
            // later for something else.
            if (i < line.size() && !isBlank(line[i])) {
                error = fmt::format("expected a space after the string \"{}\"", w.text);
                return false;
            }
        } else if (line[i] == '(') {
            // A vector is one word up to its closing parenthesis, spaces and all: "(0, 2.5, -1)".
            while (i < line.size() && line[i] != ')') w.text += line[i++];
            if (i >= line.size()) {
                error = "a vector is not closed: expected a closing )";
                return false;
            }
            // The loop stopped on the closing parenthesis, and this takes it into the word. A word
            // that starts with an unquoted parenthesis therefore also ends with one, which
            // vectorValue checks for.
            w.text += line[i++];
            if (i < line.size() && !isBlank(line[i])) {
                error = fmt::format("expected a space after the vector {}", w.text);
                return false;
            }
        } else {
            while (i < line.size() && !isBlank(line[i])) {
                // Catches name"text" here, where the cause is plain. A parenthesis inside a bare
                // word is accepted as an ordinary character, because only a leading one starts a
                // vector.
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
    // std::from_chars accepts a minus sign but no plus, so the plus is dropped first. A lone "+"
    // is then empty and refused below.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole word has to be consumed. "2.5" stops at the dot and fails, which lets numberValue
    // try it as a float next. In such a partial match out has already been written, so it means
    // something only when the result is true.
    return ec == std::errc() && p == s.data() + s.size();
}

bool parseNumber(std::string_view s, double& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    // from_chars also reads "inf" and "nan"; neither is a value a scenario means.
    if (!(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '-' || s.front() == '.'))
        return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The check on the first character lets "-inf" through because of its minus sign; isfinite is
    // what turns it away. A number too large for a double, such as 1e400, fails through ec.
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// A number word as an int when it is written as one and fits, else as a float.
bool numberValue(const Word& w, ScenarioValue& v) {
    // Writes to v only on success, and leaves v.written to the caller. Callers also use this as a
    // probe on a word they have not consumed yet.
    if (w.quoted) return false;
    int64_t i = 0;
    // An integer outside 32 bits is not an error here: 3000000000 falls through and becomes a
    // Float of 3e9. Callers that need a true integer must check the kind afterwards.
    if (parseInt(w.text, i) && i >= INT32_MIN && i <= INT32_MAX) {
        v.kind = ScenarioValue::Kind::Int;
        v.i = int(i);
        // The float member is filled for integers too, so code that wants any number can read v.f
        // without looking at the kind. The tolerance check relies on this for "tolerance 1".
        v.f = double(i);
        return true;
    }
    double d = 0;
    // Every number the game holds is a 32-bit int or float: past float range a value would turn infinite.
    if (parseNumber(w.text, d) && std::abs(d) <= double(std::numeric_limits<float>::max())) {
        v.kind = ScenarioValue::Kind::Float;
        v.f = d;
        return true;
    }
    return false;
}

// "(x, y)", "(x, y, z)" or "(r, g, b, a)": numbers parted by commas, spaces or both.
bool vectorValue(const Word& w, ScenarioValue& v, std::string& why) {
    // Returns false with why left empty when the word is not a vector at all. When it has the
    // shape but bad contents, why is set. Callers use the difference to choose their message.
    if (w.quoted || w.text.size() < 2 || w.text.front() != '(' || w.text.back() != ')') return false;
    std::vector<double> parts;
    std::string_view rest = std::string_view(w.text).substr(1, w.text.size() - 2);
    while (!rest.empty()) {
        // Every separator ends a part, so the comma and the space in "(0, 2.5, -1)" leave empty
        // parts between the numbers: "0", "", "2.5", "", "-1". The empty ones are skipped below,
        // which leaves three numbers.
        const size_t cut = rest.find_first_of(", \t");
        const std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (part.empty()) continue;
        double d = 0;
        if (!parseNumber(part, d)) {
            why = fmt::format("a vector of numbers, found {} in {}", part, w.text);
            return false;
        }
        parts.push_back(d);
    }
    if (parts.size() < 2 || parts.size() > 4) {
        why = fmt::format("a vector of 2, 3 or 4 numbers, found {}", w.text);
        return false;
    }
    v.kind = ScenarioValue::Kind::Vector;
    v.parts = std::move(parts);
    return true;
}

bool isIdentChar(char ch) {
    // std::isalnum is undefined for negative values other than EOF, and a plain char may be
    // negative for bytes above 127, hence the cast.
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
}

bool parseOp(std::string_view s, Compare& op) {
    static constexpr std::pair<std::string_view, Compare> kOps[] = {{"==", Compare::Eq}, {"!=", Compare::Ne},
                                                                    {"<", Compare::Lt},  {"<=", Compare::Le},
                                                                    {">", Compare::Gt},  {">=", Compare::Ge}};
    // Whole words are compared, not prefixes, so "<" standing before "<=" in the table does no
    // harm. When nothing matches, op keeps its old value.
    for (auto& [text, o] : kOps) {
        if (s == text) return op = o, true;
    }
    return false;
}

// ---- parsing ---------------------------------------------------------------------------------------------

class LineParser {
  public:
    // Reads one line through a cursor. A reader that accepts its word moves the cursor on; one
    // that refuses calls fail while the cursor is still on the offending word. The words are held
    // by reference and must outlive the parser.
    LineParser(const std::vector<Word>& words, double dt) : w_(words), dt_(dt) {}

    // The message without file, line or command; parseLine and parseScenario put those in front.
    std::string error;

    bool atEnd() const { return i_ >= w_.size(); }
    const Word* peek() const { return atEnd() ? nullptr : &w_[i_]; }
    std::string foundHere() const { return atEnd() ? "the end of the line" : w_[i_].written(); }

    bool fail(std::string_view what) {
        // The first failure wins, since later ones are usually its consequences. foundHere
        // describes the word under the cursor, so fail has to be called before that word is
        // consumed. Code that has already moved past it sets error directly instead.
        if (error.empty()) error = fmt::format("expected {}, found {}", what, foundHere());
        return false;
    }
    bool word(std::string& out, std::string_view what) {
        if (atEnd()) return fail(what);
        out = w_[i_++].text;
        return true;
    }
    // Tries for an optional word: on a mismatch it returns false without setting an error or
    // moving, so the caller can go on with something else.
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
        if (n < 0 || n >= kSceneCount) {
            // integer() has already moved past the number, so fail would name the next word; the
            // message is built from n instead.
            error = fmt::format("expected a build index from 0 to {}, found {}", kSceneCount - 1, n);
            return false;
        }
        out = int(n);
        return true;
    }
    bool number(ScenarioValue& v, std::string_view what) {
        if (atEnd() || !numberValue(w_[i_], v)) return fail(what);
        v.written = w_[i_++].text;
        return true;
    }
    // A string where nothing else can stand: quotes are optional for a single word.
    bool text(std::string& out, std::string_view what) { return word(out, what); }
    // A value as scene data writes it.
    bool value(ScenarioValue& v) {
        if (atEnd()) return fail("a value (a number, true, false, a quoted string, none or a path)");
        const Word& w = w_[i_];
        // Taken before the kind is known, so that quotes and escapes appear in messages just as
        // the scenario needs them.
        v.written = w.written();
        // Quoted words are settled first: "true", "none", "/A" and "3" in quotes are all strings,
        // and the cases below see bare words only.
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
        } else if (!w.text.empty() && w.text.front() == '(') {
            std::string why;
            if (!vectorValue(w, v, why)) return fail(why);
        } else if (!numberValue(w, v)) {
            return fail("a value (a number, true, false, a quoted string, none, a path or a vector)");
        }
        ++i_;
        return true;
    }
    // A vector of exactly `parts` numbers (a colour may leave out its alpha).
    bool vector(ScenarioValue& v, size_t parts, std::string_view what) {
        if (atEnd()) return fail(what);
        std::string why;
        if (!vectorValue(w_[i_], v, why)) return fail(why.empty() ? std::string(what) : why);
        // A colour asked for with parts == 4 may come with three numbers, and alpha then becomes
        // 1. So (1, 0, 0) is held as 1, 0, 0, 1, while written keeps the three numbers the
        // scenario gave.
        if (v.parts.size() != parts && !(parts == 4 && v.parts.size() == 3)) return fail(what);
        if (parts == 4 && v.parts.size() == 3) v.parts.push_back(1.0);
        v.written = w_[i_++].text;
        return true;
    }
    // "tolerance T" after a compared value.
    bool tolerance(double& out) {
        // The tolerance is optional: without the keyword this succeeds and leaves out alone, so
        // the condition keeps its -1, which stands for the default of the comparison.
        if (!keyword("tolerance")) return true;
        ScenarioValue t;
        if (!number(t, "a tolerance (a number of 0 or more)")) return false;
        if (t.f < 0) {
            error = fmt::format("expected a tolerance of 0 or more, found {}", t.written);
            return false;
        }
        out = t.f;
        return true;
    }
    bool equalityOp(Compare& out) {
        if (!op(out)) return false;
        // The operator has been consumed by now, so the message names it through compareText and
        // not through fail.
        if (comparesOrder(out)) {
            error = fmt::format("expected == or != (vectors and rotations have no order), found {}",
                                compareText(out));
            return false;
        }
        return true;
    }
    bool duration(int64_t& frames, std::string& written) {
        // The shortest duration is two characters, one digit and its unit. This also guarantees
        // that cutting off the last character below leaves something to parse.
        if (atEnd() || w_[i_].quoted || w_[i_].text.size() < 2) {
            return fail("a duration (2.5s or 30f)");
        }
        const std::string& t = w_[i_].text;
        const std::string_view n = std::string_view(t).substr(0, t.size() - 1);
        if (t.back() == 'f') {
            int64_t k = 0;
            // The limit is checked before the count is accepted, so later frame arithmetic starts
            // from a bounded number.
            if (!parseInt(n, k) || k < 0 || double(k) > kMaxScenarioFrames)
                return fail("a whole number of frames (30f)");
            frames = k;
        } else if (t.back() == 's') {
            double s = 0;
            if (!parseNumber(n, s) || s < 0 || s / dt_ > kMaxScenarioFrames)
                return fail("a duration in seconds (2.5s)");
            // Rounds to the nearest frame instead of cutting off, because s / dt_ is seldom exact:
            // 2.5 s at a step of 0.02 is meant to be 125 frames even if the division lands just
            // below that. A time shorter than half a frame gives 0 frames.
            frames = int64_t(std::llround(s / dt_));
        } else {
            return fail("a duration (2.5s or 30f)");
        }
        written = t;
        ++i_;
        return true;
    }
    bool end() {
        if (!atEnd()) {
            // Leftover words are an error, so an extra argument or a misspelt "within" is reported
            // and not ignored.
            if (error.empty()) error = fmt::format("unexpected {} at the end of the line", w_[i_].written());
            return false;
        }
        return true;
    }
    std::string writtenFrom(size_t from, size_t to) const {
        std::string out;
        // Joins the words [from, to) with single spaces, so messages show the condition in one
        // form however it was spaced in the file.
        for (size_t k = from; k < to && k < w_.size(); ++k) out += (out.empty() ? "" : " ") + w_[k].written();
        return out;
    }
    size_t position() const { return i_; }

  private:
    const std::vector<Word>& w_;
    double dt_;
    size_t i_ = 0;
};

bool parseCondition(LineParser& p, ScenarioCondition& c) {
    using K = ScenarioCondition::Kind;
    // Remembered so that the condition's own words can be put together again at the end for
    // messages.
    const size_t from = p.position();
    std::string kind;
    if (!p.word(kind, "a condition")) return false;
    static const std::pair<std::string_view, K> kKinds[] = {{"active", K::Active},
                                                            {"inactive", K::Inactive},
                                                            {"exists", K::Exists},
                                                            {"missing", K::Missing},
                                                            {"text", K::Text},
                                                            {"interactable", K::Interactable},
                                                            {"field", K::Field},
                                                            {"saved", K::Saved},
                                                            {"scene", K::Scene},
                                                            {"timescale", K::TimeScale},
                                                            {"volume", K::Volume},
                                                            {"event", K::Event},
                                                            {"no-event", K::NoEvent},
                                                            {"count", K::Count},
                                                            {"position", K::Position},
                                                            {"localposition", K::LocalPosition},
                                                            {"scale", K::Scale},
                                                            {"rotation", K::Rotation},
                                                            {"localrotation", K::LocalRotation},
                                                            {"facing", K::Facing},
                                                            {"color", K::Color},
                                                            {"returns", K::Returns},
                                                            {"visible", K::Visible},
                                                            {"not", K::NotVisible}};
    auto it = std::find_if(std::begin(kKinds), std::end(kKinds), [&](auto& k) { return k.first == kind; });
    if (it == std::end(kKinds)) {
        p.error = fmt::format(
            "expected a condition (active, inactive, exists, missing, text, interactable, field, saved, "
            "scene, timescale, volume, event, no-event, count, position, localposition, scale, rotation, "
            "localrotation, facing, color, returns, visible, not visible), found {}",
            kind);
        return false;
    }
    c.kind = it->second;
    bool ok = true;
    // "not" is in the table as NotVisible, but it is only half a condition: the word after it has
    // to be "visible", and no other condition can be negated this way.
    if (c.kind == K::NotVisible) {
        std::string next;
        if (!p.word(next, "visible after not")) return false;
        if (next != "visible") {
            p.error = fmt::format("expected visible after not, found {}", next);
            return false;
        }
    }
    switch (c.kind) {
        case K::Visible:
        case K::NotVisible:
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
            // The && chain fixes the order of the words and stops at the first reader that fails,
            // so the error belongs to the first wrong word. The other cases work the same way.
            ok = p.path(c.path) && p.word(c.name, "a field name") && p.op(c.op) && p.value(c.value);
            // Checked at parse time because the kind of the written value is already known: "field
            // /A#T name < "x"" is refused before the run starts.
            if (ok && comparesOrder(c.op) && c.value.kind != ScenarioValue::Kind::Int &&
                c.value.kind != ScenarioValue::Kind::Float) {
                p.error =
                    fmt::format("{} compares numbers only, found {}", compareText(c.op), c.value.written);
                ok = false;
            }
            ok = ok && p.tolerance(c.tolerance);
            break;
        case K::Position:
        case K::LocalPosition:
        case K::Scale:
        case K::Rotation:
        case K::LocalRotation:
        case K::Facing:
            ok = p.path(c.path) && p.equalityOp(c.op) &&
                 p.vector(c.value, 3,
                          c.kind == K::Facing ? "a direction (x, y, z)"
                          : c.kind == K::Rotation || c.kind == K::LocalRotation
                              ? "Euler angles in degrees (x, y, z)"
                              : "a 3-vector (x, y, z)") &&
                 p.tolerance(c.tolerance);
            // A zero vector has no direction to compare with. The parts may be indexed because
            // p.vector has just made sure there are three of them.
            if (ok && c.kind == K::Facing && c.value.parts[0] == 0 && c.value.parts[1] == 0 &&
                c.value.parts[2] == 0) {
                p.error = "expected a direction, found (0, 0, 0)";
                ok = false;
            }
            break;
        case K::Color:
            ok = p.path(c.path) && p.equalityOp(c.op) && p.vector(c.value, 4, "a colour (r, g, b, a)") &&
                 p.tolerance(c.tolerance);
            break;
        case K::Returns: {
            ok = p.path(c.path) && p.word(c.name, "an operation name");
            // The arguments run up to the comparison.
            Compare probe;
            // An operation may take any number of arguments, so the comparison operator marks
            // their end. In "returns /A#T add 2 3 == 5" the arguments are 2 and 3, and 5 is the
            // expected result. A quoted "==" does not end the list, so it can be passed as an
            // argument. Without an operator the loop stops at the end of the line and p.op reports
            // it.
            while (ok && !p.atEnd() && !(p.peek() && !p.peek()->quoted && parseOp(p.peek()->text, probe))) {
                ScenarioValue v;
                ok = p.value(v);
                c.args.push_back(std::move(v));
            }
            ok = ok && p.op(c.op) && p.value(c.value) && p.tolerance(c.tolerance);
            if (ok && comparesOrder(c.op) && c.value.kind != ScenarioValue::Kind::Int &&
                c.value.kind != ScenarioValue::Kind::Float) {
                p.error =
                    fmt::format("{} compares numbers only, found {}", compareText(c.op), c.value.written);
                ok = false;
            }
            break;
        }
        case K::Saved:
            ok = p.word(c.name, "a saved key");
            if (!ok) break;
            // "saved KEY absent" has no operator or value, so it turns into a kind of its own
            // here. That kind is not in the table and can be reached only this way.
            if (p.keyword("absent")) {
                c.kind = K::SavedAbsent;
                break;
            }
            ok = p.op(c.op);
            if (!ok) break;
            // Looks at the word without consuming it: a bare number is compared as a number, and
            // anything else as a string. "saved coins == 3" holds Int 3, while "saved coins ==
            // "3"" holds the text 3. p.number then reads the same word again to move on and to
            // fill in written.
            if (const Word* w = p.peek(); w && numberValue(*w, c.value)) {
                ok = p.number(c.value, "a number");
            } else {
                c.value.kind = ScenarioValue::Kind::String;
                ok = p.text(c.value.text, "a saved value");
                c.value.written = quotedText(c.value.text);
                if (ok && comparesOrder(c.op)) {
                    p.error =
                        fmt::format("{} compares numbers only, found {}", compareText(c.op), c.value.written);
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
            // The upper bound keeps the conversion to int below exact. n has been consumed, so the
            // message is made from its value.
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
        // Not reached from the table, since "saved" becomes this kind inside its own case; listed
        // so that the switch names every kind.
        case K::SavedAbsent:
            break;
    }
    // For until, this runs before "within" is read, so the limit is not part of the condition's
    // text.
    c.written = p.writtenFrom(from, p.position());
    return ok;
}

bool parseLine(const std::vector<Word>& words, double dt, ScenarioCommand& c, std::string& error) {
    using K = ScenarioCommand::Kind;
    LineParser p(words, dt);
    std::string verb;
    // The result can be ignored: parseScenario passes on only lines with something other than
    // blanks, so there is at least one word. words.front() below depends on the same thing.
    p.word(verb, "a command");
    static const std::pair<std::string_view, K> kVerbs[] = {
        {"save", K::Save},       {"erase", K::Erase}, {"load", K::Load},   {"run", K::Run},
        {"until", K::Until},     {"click", K::Click}, {"press", K::Press}, {"hold", K::Hold},
        {"release", K::Release}, {"axis", K::Axis},   {"back", K::Back},   {"ad", K::Ad},
        {"call", K::Call},       {"set", K::Set},     {"mark", K::Mark},   {"expect", K::Expect},
        {"screen", K::Screen}};
    auto it = std::find_if(std::begin(kVerbs), std::end(kVerbs), [&](auto& v) { return v.first == verb; });
    // A quoted word is never a command, even if its text matches one.
    if (it == std::end(kVerbs) || words.front().quoted) {
        error = fmt::format(
            "unknown command {} (save, erase, load, run, until, click, press, hold, release, axis, back, ad, "
            "call, set, mark, expect, screen)",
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
                // Tested before the word is consumed, so that fail can name it. 2.5 is refused,
                // and so is 3000000000, because numberValue turns an integer beyond 32 bits into a
                // Float.
                if (!w || !numberValue(*w, c.value) || c.value.kind != ScenarioValue::Kind::Int) {
                    ok = p.fail("a 32-bit integer");
                } else {
                    ok = p.number(c.value, "a 32-bit integer");
                }
            } else if (type == "float") {
                c.saveType = ScenarioCommand::SaveType::Float;
                // A whole number is welcome here and keeps the kind Int with v.f filled in, so
                // saveType, not the value's kind, says that a float is to be saved.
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
                // The default limit also depends on dt: with a tiny step, 30 seconds could exceed
                // the largest frame count, so it is checked before rounding. At a step of 0.02 it
                // comes to 1500 frames.
                if (30.0 / dt > kMaxScenarioFrames) {
                    p.error = fmt::format(
                        "the default limit of 30s is more frames than a run counts at --dt {}; give "
                        "\"within\"",
                        dt);
                    ok = false;
                } else {
                    c.frames = int64_t(std::llround(30.0 / dt));
                    c.durationWritten = "30s";
                }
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
        case K::Screen: {
            std::string size;
            ok = p.word(size, "a screen size WIDTHxHEIGHT");
            if (!ok) break;
            int w = 0, h = 0;
            char x = 0, rest = 0;
            // The last %c must find nothing: "1280x720" fills three fields and passes, while
            // "1280x720p" fills four and is refused. A missing height, as in "1280x", fills two.
            if (std::sscanf(size.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 1 || h < 1 ||
                w > 16384 || h > 16384) {
                p.error =
                    fmt::format("expected a screen size WIDTHxHEIGHT (1 to 16384 each), found {}", size);
                ok = false;
                break;
            }
            c.width = w;
            c.height = h;
            break;
        }
        case K::Ad:
            ok = p.word(c.name, "complete, close, unavailable or available");
            if (ok && c.name != "complete" && c.name != "close" && c.name != "unavailable" &&
                c.name != "available") {
                p.error = fmt::format("expected complete, close, unavailable or available, found {}", c.name);
                ok = false;
            }
            break;
        case K::Call:
            ok = p.path(c.path) && p.word(c.name, "an operation name");
            // The arguments of a call take the rest of the line, as no operator follows them. One
            // that is not a value stops the loop with its error.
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
    // end() is asked only when the command itself parsed, so an earlier error is not followed by a
    // complaint about the words after it.
    ok = ok && p.end();
    // With the prefix added by parseScenario, a message reads like "FILE:7: run: expected a
    // duration (2.5s or 30f), found fast".
    if (!ok) error = verb + ": " + p.error;
    return ok;
}

}  // namespace

// ---- comparisons ---------------------------------------------------------------------------------------

const char* compareText(Compare op) {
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
    // For a value outside the six operators; the switch has no default, so a compiler can warn
    // when a new one is left out.
    return "?";
}

bool comparesOrder(Compare op) {
    // Decided by exclusion, so an operator added to Compare would count as an ordering one, and
    // the parser would accept it with numbers only.
    return op != Compare::Eq && op != Compare::Ne;
}

std::string quotedText(std::string_view s) {
    // Goes through Word so that messages and the splitter share one set of escapes, and the quoted
    // result reads back as the same text.
    return Word{std::string(s), true}.written();
}

// ---- paths -----------------------------------------------------------------------------------------------

bool splitPath(std::string_view path, std::vector<PathStep>& steps, std::string& error) {
    // The steps are appended, and the first one is recognised by the list being empty, so callers
    // must pass an empty list. After a failure it may hold the steps before the bad one.
    if (path.empty()) {
        error = "an empty path";
        return false;
    }
    if (path.front() != '/' && path.front() != '#') {
        error = fmt::format("a path starts with / or #: {}", path);
        return false;
    }
    size_t i = 0;
    // Each pass starts on a delimiter, which decides the kind of step, and ends on the next
    // delimiter or at the end of the path.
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
            // The same # means two things: at the start of a path it looks for the type anywhere,
            // and after another step it names a component on what has been reached.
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
                // An empty "[]", a missing bracket, a negative number and one beyond int are all
                // refused together. A field without brackets keeps the index -1, so element 0
                // remains distinct from no index.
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
        // Makes sure the next pass starts on a proper delimiter. It stops "#T-x" at the dash and
        // "#T[1]" at the bracket, since only fields take an index there.
        if (i < path.size() && path[i] != '/' && path[i] != '#' && path[i] != '.') {
            error = fmt::format("unexpected '{}' in the path {}", path[i], path);
            return false;
        }
        // An offset just past the step, so path.substr(0, end) is the path up to and including it.
        // In "/Player#FPS.hp[2]" the steps end at 7, 11 and 17.
        step.end = i;
        steps.push_back(std::move(step));
    }
    return true;
}

// ---- public parsing --------------------------------------------------------------------------------------

std::string checkPathSyntax(std::string_view path) {
    std::vector<PathStep> steps;
    std::string error;
    // The result is not needed: splitPath sets an error in each case where it returns false, so an
    // empty string means the path is well formed.
    splitPath(path, steps, error);
    return error;
}

bool parseScenario(std::string_view text, const std::string& fileName, double dt, Scenario& out,
                   std::string& error) {
    out.file = fileName;
    out.commands.clear();
    int lineNo = 0;
    size_t at = 0;
    // Uses <= so that the text after the last line break is also looked at, even when empty. When
    // no line break is left, nl is the size of the text and at moves one past it, which ends the
    // loop.
    while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view line = text.substr(at, nl - at);
        at = nl + 1;
        ++lineNo;
        const size_t first = line.find_first_not_of(" \t\r");
        // Skipped lines have been counted already, so line numbers match the file. A # makes a
        // comment only as the first thing on a line; later in a line it belongs to a path such as
        // /Player#FPSPlayer.
        if (first == std::string_view::npos || line[first] == '#') continue;
        std::vector<Word> words;
        std::string why;
        ScenarioCommand c;
        c.line = lineNo;
        if (!splitWords(line, words, why) || !parseLine(words, dt, c, why)) {
            error = fmt::format("{}:{}: {}", fileName, lineNo, why);
            // Drops the commands parsed so far, so a caller that overlooks the result has nothing
            // to run. Parsing stops at the first bad line.
            out.commands.clear();
            return false;
        }
        out.commands.push_back(std::move(c));
    }
    return true;
}

bool parseScenarioFile(const std::filesystem::path& file, double dt, Scenario& out, std::string& error) {
    std::string text, why;
    // A file that cannot be read has no line to point at, so its message carries the file name
    // alone, and out is left as the caller passed it.
    if (!readBoundedFile(file, kMaxContentFileBytes, text, why)) {
        error = fmt::format("{}: cannot read the scenario: {}", file.string(), why);
        return false;
    }
    // The path as given becomes the scenario's file name, so messages from the run name the file
    // in the same way as those from parsing.
    return parseScenario(text, file.string(), dt, out, error);
}

}  // namespace cf
