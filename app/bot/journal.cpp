/*
 * Writes what is done to the controls as a text journal, one event a line stamped with its frame,
 * and reads such a journal back for replay. Recorder installs itself as the input tap once its
 * header is out, and beginFrame gives it the frame that later events are stamped against.
 * JournalReader goes over the file twice: open checks it and learns the header and the end frame,
 * then next hands out the events one by one. applyEvent puts an event back into the engine, and
 * describeDifference names the state parts whose hashes disagree.
 */
#include "app/bot/journal.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace cf::bot {

namespace {

constexpr const char* kMagic = "cinderfront-journal 1";
// Version 2 is written for a window's recording; the reader accepts the front line, and stamps
// such as 100+ for events inside a frame, in this version alone.
constexpr const char* kWindowMagic = "cinderfront-journal 2";

// Must stay the inverse of splitWords. An empty name becomes a pair of quotes so that it still
// counts as a word, and a newline is escaped so that an event stays on one line.
std::string quoted(std::string_view s) {
    const bool plain = !s.empty() && s.find_first_of(" \"\\\t\n") == std::string_view::npos;
    if (plain) return std::string(s);
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + '"';
}

// Words of a line: plain runs, or quoted strings with \" \\ \n.
bool splitWords(const std::string& line, std::vector<std::string>& words) {
    // A quote opens a quoted word just at the word's start; later in a plain run it is an ordinary
    // character. An empty line gives no words and succeeds.
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string w;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < line.size()) {
                    const char n = line[i++];
                    // An escaped n is a newline and other escaped characters stand for themselves,
                    // which covers the quote and the backslash.
                    w += n == 'n' ? '\n' : n;
                } else {
                    w += c;
                }
            }
            if (!closed) return false;
        } else {
            while (i < line.size() && line[i] != ' ') w += line[i++];
        }
        words.push_back(std::move(w));
    }
    return true;
}

// Accepts a word if strtod uses all of it without a range error, so 1.5x is refused. It also reads
// the hexadecimal form that exact writes.
bool number(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    return errno == 0 && end == s.c_str() + s.size();
}

bool whole(const std::string& s, uint64_t& out) {
    // strtoull takes a minus sign and wraps around, so -1 would otherwise read as the largest
    // value.
    if (s.empty() || s[0] == '-') return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(s.c_str(), &end, 10);
    return errno == 0 && end == s.c_str() + s.size();
}

bool hex64(const std::string& s, uint64_t& out) {
    // Sixteen digits fill 64 bits, so the length check rules out overflow and errno need not be
    // looked at.
    if (s.empty() || s.size() > 16) return false;
    char* end = nullptr;
    out = std::strtoull(s.c_str(), &end, 16);
    return end == s.c_str() + s.size();
}

bool isEndLine(const std::string& text) {
    const size_t space = text.find(' ');
    uint64_t frame = 0;
    return space != std::string::npos && text.compare(space, std::string::npos, " end") == 0 &&
           whole(text.substr(0, space), frame);
}

// The hexadecimal form keeps the full precision of the double, so a delta of 1/60 replays as the
// very same value.
std::string exact(double v) {
    return fmt::format("{:a}", v);
}

}  // namespace

std::string hex(uint64_t v) {
    return fmt::format("{:016x}", v);
}

// ---- recorder
// ----------------------------------------------------------------------------------------------

Recorder::Recorder(const std::filesystem::path& file, const JournalHeader& header)
    : out_(file, std::ios::trunc), dt_(header.dt) {
    // The tap is then not installed, so no input is sent to a stream that failed to open.
    if (!out_) return;
    out_ << (header.window ? kWindowMagic : kMagic) << '\n';
    out_ << "seed " << header.seed << '\n';
    out_ << "dt " << exact(header.dt) << '\n';
    out_ << "content " << hex(header.contentHash) << '\n';
    out_ << "start " << header.start.mode;
    // These two modes carry no number. A level start with number 3 and a last number of 7 gives:
    // start level 3 7.
    if (header.start.mode != "campaign" && header.start.mode != "plan") out_ << ' ' << header.start.number;
    if (header.start.to > 0) out_ << ' ' << header.start.to;
    out_ << '\n';
    out_ << "hash-every " << header.hashEvery << '\n';
    if (header.window) out_ << "front window\n";
    if (header.window && header.displayAds) out_ << "ads simulated\n";
    // Comes last, so that the header precedes the first event.
    setInputTap(this);
}

Recorder::~Recorder() {
    if (outsideInputTap() == this) setInputTap(nullptr);
    setInputTap(nullptr);
}

// Call it before the engine runs the frame: at compares the engine's count with the one noted
// here. A delta line is written when dt differs from the last one, which is the header's to begin
// with.
void Recorder::beginFrame(uint64_t frame, double dt) {
    frame_ = frame;
    const Engine* e = currentEngine();
    engineFrame_ = e ? e->time().frameCount : 0;
    if (dt != dt_) {
        dt_ = dt;
        line('d', {}, dt);
    }
}

// Say beginFrame noted journal frame 100 at engine count 250. While the count is still 250, an
// event is stamped 100. Once it has moved on, an event during the engine's frame is stamped 100+,
// and one after that frame 101, as it belongs to the next.
void Recorder::at() {
    const Engine* e = currentEngine();
    if (!e || e->time().frameCount == engineFrame_) {
        out_ << frame_;
    } else if (e->inFrame()) {
        out_ << frame_ << '+';
    } else {
        out_ << frame_ + 1;
    }
}

void Recorder::line(char op, std::string_view name, std::optional<double> value) {
    // A delta holds for the frame as a whole, and the reader refuses one stamped inside a frame.
    if (op == 'd')
        out_ << frame_;
    else
        at();
    out_ << ' ' << op;
    // A click or drag keeps a place for its path even when that is empty, because the reader goes
    // by the number of words; the back press has no name at all.
    if (!name.empty() || op == 'c' || op == 's') out_ << ' ' << quoted(name);
    // Values are the shortest text that reads back as the same float (axes, sliders) or double (delta).
    if (value) out_ << ' ' << (op == 'd' ? fmt::format("{}", *value) : fmt::format("{}", float(*value)));
    out_ << '\n';
}

void Recorder::hash(uint64_t frame, const StateHash& h) {
    out_ << frame << " =";
    for (uint64_t part : h.parts) out_ << ' ' << hex(part);
    out_ << '\n';
}

// Without this line the reader takes the journal as cut off and ends the replay at the frame of
// the last whole event.
void Recorder::end(uint64_t frame) {
    out_ << frame << " end\n";
    out_.flush();
}

void Recorder::inputWrite(char op, std::string_view name, float value) {
    line(op, op == 'b' ? std::string_view() : name, op == 'a' ? std::optional<double>(value) : std::nullopt);
}

void Recorder::click(const Button& button) {
    // applyEvent hands this path to engine.find, so it has to lead back to the same button on
    // replay.
    line('c', button.entity().path(true), std::nullopt);
}

void Recorder::slide(const Slider& slider, float value) {
    line('s', slider.entity().path(true), value);
}

// Words such as closed early hold a space and get quoted. The reader turns ad into the op A,
// because a is taken by the axes.
void Recorder::adCommand(std::string_view word) {
    at();
    out_ << " ad " << quoted(word) << '\n';
}

void Recorder::exitAnswer(bool quit) {
    at();
    out_ << " x " << (quit ? "yes" : "no") << '\n';
}

void Recorder::applicationPause(bool paused) {
    at();
    out_ << " P " << (paused ? "yes" : "no") << '\n';
}

// ---- reader
// Lines come through a buffer of their own, each bounded: a file of one endless line is refused at the
// bound instead of read into memory.
bool JournalReader::open(const std::filesystem::path& file, std::string& error) {
    error.clear();
    label_ = file.string();
    if (fd_ >= 0) ::close(fd_);
    // Non-blocking, so that a pipe with no writer does not hang the start; only regular files are read.
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
        error = fmt::format("{}: cannot be read: {}", label_, std::strerror(errno));
        return false;
    }
    struct stat st {};
    // Asks about the open descriptor rather than the path, so the answer is for the file that will
    // be read. After a failure fd_ stays open until the next open or the destructor.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = fmt::format("{}: {}", label_,
                            S_ISDIR(st.st_mode) ? "is a folder, not a recording"
                                                : "is not a regular file (a device, pipe or socket)");
        return false;
    }
    // Reads through to the end once, so a malformed line is reported before the replay starts.
    return pass(true, error);
}

JournalReader::~JournalReader() {
    if (fd_ >= 0) ::close(fd_);
}

// Lets the second pass start as the first did, but keeps the header, the version and the end
// frame. lastFrame_ must go back to 0, or the first event could seem to run backwards, and ended_
// to false, or step would stop at once.
void JournalReader::rewind() {
    ::lseek(fd_, 0, SEEK_SET);
    buffered_.clear();
    begin_ = 0;
    eof_ = false;
    lineNo_ = 0;
    lastFrame_ = 0;
    ended_ = false;
}

// 1: a line; 0: the end of the file (a last line without its newline is returned with `partial`).
int JournalReader::readLine(std::string& line, bool& partial, std::string& error) {
    partial = false;
    for (;;) {
        const size_t nl = buffered_.find('\n', begin_);
        if (nl != std::string::npos) {
            if (nl - begin_ > kMaxJournalLine) break;
            line.assign(buffered_, begin_, nl - begin_);
            begin_ = nl + 1;
            return 1;
        }
        // No newline yet and already over the bound, so stop before reading more. The buffer thus
        // stays within the bound plus one chunk.
        if (buffered_.size() - begin_ > kMaxJournalLine) break;
        if (eof_) {
            if (begin_ >= buffered_.size()) return 0;
            line.assign(buffered_, begin_, std::string::npos);
            begin_ = buffered_.size();
            partial = true;
            return 1;
        }
        buffered_.erase(0, begin_);
        begin_ = 0;
        char chunk[1 << 16];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = fmt::format("{}:{}: cannot be read: {}", label_, lineNo_ + 1, std::strerror(errno));
            return -1;
        }
        // The next turn of the loop then hands out what is left in the buffer, or returns 0 when
        // nothing is.
        if (n == 0) eof_ = true;
        buffered_.append(chunk, size_t(n));
    }
    error = fmt::format("{}:{}: a line longer than {} bytes (no recording writes one)", label_, lineNo_ + 1,
                        kMaxJournalLine);
    return -1;
}

bool JournalReader::pass(bool first, std::string& error) {
    JournalEvent e;
    bool got = false;
    for (;;) {
        if (!step(first, e, got, error)) return false;
        if (!got) break;
        if (first) lastWhole_ = e.frame;
    }
    if (first) {
        // No finished line was read: a file holding nothing but a first line cut short counts as
        // empty too.
        if (lineNo_ == 0) {
            error = fmt::format("{}: empty", label_);
            return false;
        }
        if (!ended_) {
            if (!sawEvent_) {
                error = fmt::format(
                    "{}:{}: the journal has no end line (the recording was cut off) and no "
                    "whole frame to replay",
                    label_, lineNo_);
                return false;
            }
            // Cut off (a crash, a kill): every line written whole is good; the frame of the last of them
            // may be missing events, so it is where the replay stops.
            cut_ = true;
            endFrame_ = lastWhole_;
            cutLine_ = lastWholeLine_;
        }
        rewind();
    }
    return true;
}

// False means either the end or a failure; a caller tells them apart by whether error is empty.
bool JournalReader::next(JournalEvent& e, std::string& error) {
    error.clear();
    bool got = false;
    return step(false, e, got, error) && got;
}

// One event (got) or the end; header lines are read on the first pass and skipped after.
bool JournalReader::step(bool first, JournalEvent& out, bool& got, std::string& error) {
    got = false;
    std::string text;
    for (;;) {
        if (ended_) return true;
        bool partial = false;
        const int r = readLine(text, partial, error);
        if (r < 0) return false;
        if (r == 0) return true;
        // A last line without its newline was being written when the recording stopped, unless it is the
        // end line (a file edited by hand): a cut event could read as another value.
        if (partial && !isEndLine(text)) return true;
        ++lineNo_;
        if (text.empty()) continue;
        const bool isEvent = parseLine(text, first, out, error);
        // parseLine also returns false for header lines, so the error text is what marks a
        // failure. It has to be empty beforehand, which open and next see to.
        if (!error.empty()) return false;
        if (first) lastWholeLine_ = lineNo_;
        if (isEvent) {
            if (first) sawEvent_ = true;
            got = true;
            return true;
        }
    }
}

// True for an event (in `e`); false for a header line or the end line (error set when malformed).
bool JournalReader::parseLine(const std::string& text, bool first, JournalEvent& e, std::string& error) {
    auto fail = [&](std::string_view what) {
        error = fmt::format("{}:{}: {}", label_, lineNo_, what);
        return false;
    };
    // Quoted back short: the line may be a whole bound long.
    auto excerpt = [](const std::string& t) { return t.size() > 80 ? t.substr(0, 77) + "..." : t; };
    if (lineNo_ == 1) {
        version2_ = text == kWindowMagic;
        if (text != kMagic && !version2_)
            return fail(
                fmt::format("expected \"{}\" or \"{}\", found \"{}\"", kMagic, kWindowMagic, excerpt(text)));
        return false;
    }
    std::vector<std::string> w;
    if (!splitWords(text, w) || w.empty()) return fail("unclosed quote");
    // Header lines are checked on both passes but stored on the first. Each is known by its first
    // word and its number of words; anything else falls through and has to start with a frame
    // number, so a bare seed fails there.
    JournalHeader& h = header_;
    if (w[0] == "seed" && w.size() == 2) {
        uint64_t seed = 0;
        if (!whole(w[1], seed)) return fail("expected a whole number after seed");
        if (first) h.seed = seed;
        return false;
    }
    if (w[0] == "dt" && w.size() == 2) {
        double dt = 0;
        // The negated range also refuses a NaN, which strtod accepts and which would slip past a
        // test for too small or too large.
        if (!number(w[1], dt) || !(dt > 0 && dt <= 1)) return fail("expected a delta in (0, 1]");
        if (first) h.dt = dt;
        return false;
    }
    if (w[0] == "content" && w.size() == 2) {
        uint64_t hash = 0;
        if (!hex64(w[1], hash)) return fail("expected a hexadecimal content hash");
        if (first) h.contentHash = hash;
        return false;
    }
    if (w[0] == "start" && w.size() >= 2 && w.size() <= 4) {
        uint64_t n = 0, to = 0;
        // A start without numbers, such as campaign, leaves both at 0. The limit of 100000 keeps
        // the casts to int in range.
        if (w.size() >= 3 && (!whole(w[2], n) || n > 100000)) return fail("expected a number after the mode");
        if (w.size() == 4 && (!whole(w[3], to) || to > 100000)) return fail("expected a last number");
        const bool known = w[1] == "scene" || w[1] == "campaign" || w[1] == "level" || w[1] == "mission" ||
                           w[1] == "survival" || w[1] == "plan";
        if (!known) return fail("unknown start " + excerpt(w[1]));
        if (first) h.start = {w[1], int(n), int(to)};
        return false;
    }
    if (w[0] == "hash-every" && w.size() == 2) {
        uint64_t n = 0;
        if (!whole(w[1], n) || n == 0 || n > 1000000) return fail("expected a frame count after hash-every");
        if (first) h.hashEvery = int(n);
        return false;
    }
    if (w[0] == "front" && w.size() == 2) {
        if (w[1] != "window") return fail("unknown front " + excerpt(w[1]));
        if (!version2_) return fail("a window's recording is a version 2 journal");
        if (first) h.window = true;
        return false;
    }
    if (w[0] == "ads" && w.size() == 2) {
        if (w[1] != "simulated") return fail("unknown ads " + excerpt(w[1]));
        if (first) h.displayAds = true;
        return false;
    }
    e = JournalEvent{};
    std::string frameWord = w[0];
    // 100+ becomes frame 100 with inFrame set; a lone + is not stripped and fails as a frame
    // number.
    if (frameWord.size() > 1 && frameWord.back() == '+') {
        if (!version2_) return fail("events inside a frame are for version 2 journals");
        e.inFrame = true;
        frameWord.pop_back();
    }
    if (!whole(frameWord, e.frame) || w.size() < 2) return fail("expected FRAME OP ...");
    // Equal frames pass, since one frame can hold several events.
    if (e.frame < lastFrame_) return fail("frames go backwards");
    lastFrame_ = e.frame;
    const std::string& op = w[1];
    double v = 0;
    if (op == "end" && w.size() == 2) {
        if (first) endFrame_ = e.frame;
        ended_ = true;
        return false;
    }
    // Ops are matched together with their exact number of words, so a missing or extra word is an
    // error and not half an event.
    if ((op == "h" || op == "r" || op == "p" || op == "c" || op == "j") && w.size() == 3) {
        e.op = op[0];
        e.name = w[2];
    } else if ((op == "a" || op == "s") && w.size() == 4 && number(w[3], v)) {
        e.op = op[0];
        e.name = w[2];
        e.value = v;
    } else if (op == "b" && w.size() == 2) {
        e.op = 'b';
    } else if (op == "ad" && w.size() == 3) {
        e.op = 'A';
        e.name = w[2];
    } else if ((op == "x" || op == "P") && w.size() == 3 && (w[2] == "yes" || w[2] == "no")) {
        e.op = op[0];
        e.value = w[2] == "yes" ? 1 : 0;
    } else if (op == "d" && w.size() == 3 && number(w[2], v) && v > 0 && v <= 1) {
        e.op = 'd';
        e.value = v;
    } else if (op == "=" && w.size() == 2 + kStatePartCount) {
        e.op = '=';
        for (size_t i = 0; i < kStatePartCount; ++i) {
            if (!hex64(w[2 + i], e.hash.parts[i])) return fail("expected hexadecimal hash parts");
        }
    } else {
        return fail("unknown or malformed event \"" + excerpt(text) + "\"");
    }
    if (e.inFrame && (e.op == 'j' || e.op == 'd' || e.op == '='))
        return fail("a start, delta or hash is never inside a frame");
    if (e.op == 'j') {
        // A start: "MODE NUMBER", as the program's jumps make them.
        std::vector<std::string> parts;
        uint64_t n = 0;
        // The start arrives as a single quoted word, so "level 3" is split again into level and 3.
        splitWords(e.name, parts);
        const bool ok =
            parts.size() == 2 && whole(parts[1], n) && n <= 100000 &&
            (parts[0] == "scene" || parts[0] == "level" || parts[0] == "mission" || parts[0] == "survival");
        if (!ok) return fail("expected a start \"MODE NUMBER\", found \"" + excerpt(e.name) + "\"");
    }
    return true;
}

std::string JournalReader::cutNote() const {
    if (!cut_) return {};
    return fmt::format(
        "{} has no end line (the recording was cut off): it replays to frame {}, its last "
        "whole frame (line {})",
        label_, endFrame_, cutLine_);
}

// Loads the events into memory at once. If the second pass fails, those read before the failure
// stay in journal, so the result has to be checked first.
bool readJournal(const std::filesystem::path& file, Journal& journal, std::string& error) {
    JournalReader reader;
    if (!reader.open(file, error)) return false;
    journal.header = reader.header();
    journal.endFrame = reader.endFrame();
    journal.cutOff = reader.cutOff();
    journal.events.clear();
    JournalEvent e;
    while (reader.next(e, error)) journal.events.push_back(std::move(e));
    return error.empty();
}

// Returns false just for a click or drag whose target is not found; an ad or exit event without an
// AdNetwork is passed over as a success.
bool applyEvent(Engine& engine, const JournalEvent& e, std::string& error) {
    TouchInput& in = touchInput();
    switch (e.op) {
        case 'h':
            in.setButtonHeld(e.name, true);
            return true;
        case 'r':
            in.setButtonHeld(e.name, false);
            return true;
        case 'p':
            in.pressOnce(e.name);
            return true;
        case 'a':
            // The double from the journal narrows back to a float: 0.1f is recorded as 0.1 and
            // comes back as 0.1f.
            in.setAxis(e.name, float(e.value));
            return true;
        case 'b':
            in.pressBack();
            return true;
        case 'c':
        case 's': {
            Entity* target = engine.find(e.name);
            if (e.op == 'c') {
                Button* b = target ? target->get<Button>() : nullptr;
                if (!b) {
                    error =
                        fmt::format("frame {}: the recorded click on {} finds no button", e.frame, e.name);
                    return false;
                }
                b->click();
            } else {
                Slider* s = target ? target->get<Slider>() : nullptr;
                if (!s) {
                    error = fmt::format("frame {}: the recorded drag on {} finds no slider", e.frame, e.name);
                    return false;
                }
                s->setValue(float(e.value));
            }
            return true;
        }
        case 'A':
            if (AdNetwork* net = engine.system<AdNetwork>()) {
                // What a person did with a card on screen, else a scenario word.
                if (e.name == "watched" || e.name == "closed early")
                    net->finishRewardedVideo(e.name == "watched");
                else if (e.name == "interstitial closed")
                    net->closeInterstitial();
                else
                    net->scenarioCommand(e.name);
            }
            return true;
        case 'P':
            engine.setApplicationPaused(e.value != 0);
            return true;
        case 'x':
            if (AdNetwork* net = engine.system<AdNetwork>()) net->answerExitDialog(e.value != 0);
            return true;
        // Deltas, hashes and starts (d, = and j) change nothing here and succeed.
        default:
            return true;
    }
}

// Compares part by part and returns an empty text when the hashes agree. A comma in the joined
// names marks the plural, so one part gives "differs" and two give "differ".
std::string describeDifference(uint64_t frame, const StateHash& recorded, const StateHash& now) {
    std::string parts;
    for (size_t i = 0; i < kStatePartCount; ++i) {
        if (recorded.parts[i] == now.parts[i]) continue;
        if (!parts.empty()) parts += ", ";
        parts += statePartName(StatePart(i));
    }
    if (parts.empty()) return {};
    return fmt::format("frame {}: {} differ{}", frame, parts,
                       parts.find(',') == std::string::npos ? "s" : "");
}

}  // namespace cf::bot
