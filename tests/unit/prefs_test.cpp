#include "platform/prefs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/log.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using cf::PrefsStore;

// A directory for one test, removed with its contents at the end. Declare it before any store that
// works in it, so that the store closes its files first.
class TempDir {
  public:
    TempDir() {
        static std::atomic<int> counter{0};
        // The process id separates test processes running at once, the counter separates
        // directories within one process, and the random number avoids leftovers of an earlier
        // process with the same id.
        path_ = fs::temp_directory_path() /
                ("cinder-prefs-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                 std::to_string(std::random_device{}()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // A test may have taken the owner's write permission away, and without it the entries
        // could not be removed. The error code overloads keep the destructor from throwing.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path db() const { return path_ / cf::kPrefsFileName; }

  private:
    fs::path path_;
};

// Collects log lines (and keeps provoked errors off standard error) while alive.
class LogCapture {
  public:
    LogCapture() {
        cf::setLogToStderr(false);
        // The sink holds this object's address, so the object must stay in place until the
        // destructor takes the sink away.
        cf::setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() {
        cf::setLogSink(nullptr);
        cf::setLogToStderr(true);
    }
    // Counts lines, not occurrences: a line that contains the needle twice adds one. Case matters.
    int count(std::string_view needle) const {
        int n = 0;
        for (const auto& line : lines) n += line.find(needle) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;
};

std::string readFile(const fs::path& path) {
    // If the file cannot be opened the result is empty, so a missing file and an empty one look
    // the same to the caller.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, const std::string& bytes) {
    // Replaces any earlier content. The temporary stream closes at the end of the statement, so
    // the bytes are in place for whoever reads next.
    std::ofstream(path, std::ios::binary) << bytes;
}

using Value = std::variant<int, float, std::string>;

// Dispatches on the type held by def: "mode" asked with 42 goes to getInt, asked with a string to
// getString. The last line needs no check because only the string alternative is left.
Value readAs(const PrefsStore& store, const std::string& key, const Value& def) {
    if (const int* i = std::get_if<int>(&def)) return store.getInt(key, *i);
    if (const float* f = std::get_if<float>(&def)) return store.getFloat(key, *f);
    return store.getString(key, std::get<std::string>(def));
}

// Floats are shown with their bits, since two values that print alike, such as NaNs with different
// payloads, can still fail same().
std::string show(const Value& v) {
    if (const int* i = std::get_if<int>(&v)) return "int " + std::to_string(*i);
    if (const float* f = std::get_if<float>(&v)) {
        std::ostringstream out;
        out << "float " << *f << " (bits 0x" << std::hex << std::bit_cast<uint32_t>(*f) << ")";
        return out.str();
    }
    return "string \"" + std::get<std::string>(v) + "\"";
}

// Floats compare by bit pattern: NaN payloads and the sign of zero must survive.
bool same(const Value& a, const Value& b) {
    // Without this check std::get<float>(b) below would throw when b holds another type.
    if (a.index() != b.index()) return false;
    if (const float* f = std::get_if<float>(&a)) {
        return std::bit_cast<uint32_t>(*f) == std::bit_cast<uint32_t>(std::get<float>(b));
    }
    return a == b;
}

// ---------------------------------------------------------------------------------------------------------

TEST(PrefsPersistence, ValuesTypesAndDefaultsSurviveReopen) {
    // Differs from the plain quiet NaN 0x7fc00000 in its low bits, so storage that turns each NaN
    // into the standard one is caught.
    const float nanWithPayload = std::bit_cast<float>(0x7fc12345u);
    // The explicit length keeps the bytes after the NUL; built from the literal alone, the string
    // would end after "a".
    const std::string nulInside("a\0b", 3);
    // Would break out of the statement if keys were pasted into SQL text rather than bound as
    // parameters.
    const std::string hostileKey = "x'); DROP TABLE prefs; --";
    TempDir dir;
    {
        PrefsStore store(dir.db());
        EXPECT_TRUE(store.persistent());
        store.setInt("volume", 7);
        // Keys that differ only in case are separate entries, so this must not overwrite "volume".
        store.setInt("Volume", -3);
        store.setInt("max", std::numeric_limits<int>::max());
        store.setInt("min", std::numeric_limits<int>::min());
        store.setFloat("sens", 0.1f);
        store.setFloat("zero", 0.0f);
        store.setFloat("nan", nanWithPayload);
        store.setFloat("inf", -std::numeric_limits<float>::infinity());
        store.setFloat("tiny", std::numeric_limits<float>::denorm_min());
        store.setString("name", "Ash");
        store.setString("empty", "");
        store.setString("utf8", "\xce\xa9mega \xe2\x9c\x93");
        store.setString("nul", nulInside);
        store.setString(hostileKey, "kept");
        store.setInt("mode", 1);
        store.setString("flip", "text");
        store.setInt("gone", 5);
        store.commit();
        // Next frame: type replacements, deletes, a key that lives and dies within one frame, and -0.0 over
        // 0.0, which compares equal as a float but is a different value.
        store.setString("mode", "hard");
        store.setFloat("flip", 2.5f);
        store.deleteKey("gone");
        store.setInt("brief", 1);
        store.deleteKey("brief");
        store.setFloat("zero", -0.0f);
        store.commit();
        store.setInt("uncommitted", 11);  // the destructor commits it
    }

    // Presence is listed apart from the expected value: a key stored with another type still
    // exists, yet reading it gives the default.
    struct ReadCase {
        std::string key;
        Value def;  // its type picks the getter
        Value expect;
        bool present;
    };
    const std::vector<ReadCase> cases = {
        {"volume", 0, 7, true},
        {"Volume", 0, -3, true},
        {"VOLUME", 99, 99, false},
        {"max", 0, std::numeric_limits<int>::max(), true},
        {"min", 0, std::numeric_limits<int>::min(), true},
        {"sens", 0.0f, 0.1f, true},
        {"zero", 1.0f, -0.0f, true},
        {"nan", 0.0f, nanWithPayload, true},
        {"inf", 0.0f, -std::numeric_limits<float>::infinity(), true},
        {"tiny", 0.0f, std::numeric_limits<float>::denorm_min(), true},
        {"name", std::string("?"), std::string("Ash"), true},
        {"empty", std::string("?"), std::string(""), true},
        {"utf8", std::string(), std::string("\xce\xa9mega \xe2\x9c\x93"), true},
        {"nul", std::string(), nulInside, true},
        {hostileKey, std::string(), std::string("kept"), true},
        {"mode", std::string(), std::string("hard"), true},
        {"mode", 42, 42, true},  // type mismatch reads the default
        {"flip", 0.0f, 2.5f, true},
        {"flip", std::string("def"), std::string("def"), true},
        {"volume", 9.5f, 9.5f, true},
        {"name", -1, -1, true},
        {"gone", 0, 0, false},
        {"brief", 3, 3, false},
        {"uncommitted", 0, 11, true},
        {"missing", 5, 5, false},
        {"missing", 1.5f, 1.5f, false},
        {"missing", std::string("d"), std::string("d"), false},
    };

    // Twice: the first reopen reads what the writer stored, the second what the first reopen wrote back.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("reopen " + std::to_string(round + 1));
        PrefsStore store(dir.db());
        for (const ReadCase& c : cases) {
            Value got = readAs(store, c.key, c.def);
            EXPECT_TRUE(same(got, c.expect)) << c.key << " as " << show(c.def) << ": got " << show(got);
            EXPECT_EQ(store.hasKey(c.key), c.present) << c.key;
        }
        // Called without a default argument, the getters fall back to zero or the empty string.
        EXPECT_EQ(store.getInt("missing"), 0);
        EXPECT_EQ(store.getFloat("missing"), 0.0f);
        EXPECT_EQ(store.getString("missing"), "");
    }
}

// Takes the size of SQLite's write-ahead log as the sign of a write: changed pages are appended
// there on commit, so an unchanged size means that nothing was written.
TEST(PrefsPersistence, CommitWritesOnlyWhenSomethingChanged) {
    TempDir dir;
    PrefsStore store(dir.db());
    // The += operator on a path appends text without a separator, which gives a file name beside
    // the database and not a path below it.
    const fs::path wal = fs::path(dir.db()) += "-wal";
    store.setInt("a", 1);
    store.setFloat("b", 0.5f);
    store.commit();
    // This overload throws if the log is missing, so the store must still be open and using its
    // log here.
    const auto size = fs::file_size(wal);
    store.commit();
    store.setInt("a", 1);       // same value
    store.setFloat("b", 0.5f);  // same value
    store.deleteKey("never-set");
    store.commit();
    EXPECT_EQ(fs::file_size(wal), size);
    // A real change must make the log grow, which shows that the equal sizes above came from
    // skipped writes.
    store.setInt("a", 2);
    store.commit();
    EXPECT_GT(fs::file_size(wal), size);
}

// ---------------------------------------------------------------------------------------------------------

class KillChild {
  public:
    // Starts the program PREFS_KILL_CHILD with the directory and the first frame number as
    // arguments and its standard output on a pipe. If something fails, pid_ or out_ stays at -1,
    // and started() tells the caller.
    KillChild(const fs::path& dir, int firstFrame) {
        int fds[2];
        // Both ends close on exec, while the copy made by the dup2 action stays open, so the child
        // holds the write end as its standard output and nowhere else.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        // posix_spawn takes pointers to mutable characters, so the arguments live in named strings
        // that outlast the call.
        std::string exe = PREFS_KILL_CHILD, dirArg = dir.string(), frameArg = std::to_string(firstFrame);
        char* argv[] = {exe.data(), dirArg.data(), frameArg.data(), nullptr};
        // After a failed spawn the content of pid_ is unspecified, and the destructor would send a
        // signal to whatever process it named.
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The parent has closed its own write end by now; otherwise the read end would never
        // report end of file after the child's death.
        out_ = fds[0];
    }
    ~KillChild() {
        // Covers a test that returned early on a failed ASSERT. After killAndDrain() pid_ is -1
        // and only the pipe is left to close.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    bool started() const { return pid_ > 0 && out_ >= 0; }

    // Reads reports until frame `want` was committed (or the pipe closes, or the wait runs out).
    bool waitFor(int want, std::chrono::milliseconds limit) {
        // One deadline covers the whole wait: each pass gives poll just the time that remains, so
        // a steady stream of reports cannot stretch the limit.
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (lastCommitted_ < want) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return false;
        }
        return true;
    }

    // SIGKILL, then every report that made it into the pipe before the kill.
    int killAndDrain() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // The child has been reaped and the system may reuse its id, so the destructor must not
        // signal it again.
        pid_ = -1;
        // False if the child had already exited or crashed by itself, in which case the run says
        // nothing about a killed writer.
        killedBySignal_ = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        // The writer is gone, so the loop empties what the pipe still holds and stops at end of
        // file, where read returns 0.
        while (readSome(1000)) {
        }
        return lastCommitted_;
    }
    bool killedBySignal() const { return killedBySignal_; }

  private:
    // Takes in one chunk and parses the lines completed by it. False means a timeout, end of file
    // or an error; true does not promise that a whole line arrived.
    bool readSome(int timeoutMs) {
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char chunk[4096];
        ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) return false;
        pending_.append(chunk, static_cast<size_t>(n));
        // A read can end in the middle of a number, so text after the last newline stays in
        // pending_. From "12\n13\n1" the loop sets lastCommitted_ to 12 and then 13, and leaves
        // "1" for the next chunk to complete.
        for (size_t nl; (nl = pending_.find('\n')) != std::string::npos; pending_.erase(0, nl + 1)) {
            // std::stoi throws on a line that does not start with a number, so the child may print
            // nothing but frame numbers on its standard output.
            lastCommitted_ = std::stoi(pending_.substr(0, nl));
        }
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    // Last frame number reported, 0 before the first report. Frames therefore have to start at 1
    // or higher, or waitFor() would return at once.
    int lastCommitted_ = 0;
    bool killedBySignal_ = false;
};

// Every key the child writes for frame g, read back; all must agree on one frame.
void expectWholeFrame(const PrefsStore& store, int g) {
    // The defaults lie outside what a frame of 1 or more can give (-1 against g * 7, 1 against
    // -g), so a missing key fails the check as a wrong value does.
    EXPECT_EQ(store.getInt("score", -1), g * 7);
    EXPECT_EQ(store.getInt("negated", 1), -g);
    EXPECT_EQ(std::bit_cast<uint32_t>(store.getFloat("ratio", -1.0f)),
              std::bit_cast<uint32_t>(static_cast<float>(g) * 0.25f));
    // The label's length follows the frame number: frame 302 gives "frame-302" and two x, frame
    // 299 gives 299 of them. A label from another frame shows in its length too.
    EXPECT_EQ(store.getString("label"),
              "frame-" + std::to_string(g) + std::string(static_cast<size_t>(g % 300), 'x'));
    // Neighbouring frames differ in more than numbers: an odd one has the key "odd" and a string
    // in "mixed", an even one lacks "odd" and has an integer in "mixed". A blend of two frames
    // thus fails on presence or type as well.
    if (g % 2 != 0) {
        EXPECT_EQ(store.getInt("odd", -1), g);
        EXPECT_EQ(store.getString("mixed"), std::to_string(g));
    } else {
        EXPECT_FALSE(store.hasKey("odd"));
        EXPECT_EQ(store.getInt("mixed", -1), g);
    }
}

TEST(PrefsCrash, KilledWriterLeavesExactlyOneWholeFrame) {
    constexpr int kIterations = 40;
    TempDir dir;
    const unsigned seed = std::random_device{}();
    // The trace prints the seed with a failure, so that the same series of delays can be tried
    // again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayMs(1, 40);

    // One directory for all runs: each run starts on the file (and log) the last kill left behind, and
    // frame numbers keep rising across runs so a stale frame can't pass for a fresh one.
    int nextFrame = 1;
    for (int i = 0; i < kIterations; ++i) {
        SCOPED_TRACE("iteration " + std::to_string(i) + ", first frame " + std::to_string(nextFrame));
        KillChild child(dir.path(), nextFrame);
        ASSERT_TRUE(child.started());
        // Killing before the first commit would prove nothing; wait for it, then let frames run a while.
        ASSERT_TRUE(child.waitFor(nextFrame, std::chrono::seconds(30)));
        // The random delay spreads the kills over different moments of the child's work.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
        const int last = child.killAndDrain();
        ASSERT_TRUE(child.killedBySignal()) << "the child ended on its own";

        LogCapture log;
        PrefsStore store(dir.db());
        // A half-finished write has to be recovered on opening. Taking it for damage would move
        // the file aside and start an empty one.
        EXPECT_EQ(log.count("damaged"), 0);
        const int g = store.getInt("frame", -1);
        // The kill can fall between a commit and its report, so the file may be one frame ahead of
        // the last number read. With last at 12, frames 12 and 13 pass, 11 is a lost commit and 14
        // cannot be explained.
        ASSERT_GE(g, last) << "a reported commit was lost";
        ASSERT_LE(g, last + 1) << "a frame that was never committed appeared";
        expectWholeFrame(store, g);
        // EXPECT failures do not end the test, and later runs would build on a file already known
        // to be wrong.
        if (::testing::Test::HasFailure()) return;
        // The file decides where to go on, not the last report: if 12 was reported but 13 is
        // stored, the next run starts at 14.
        nextFrame = g + 1;
    }
}

// ---------------------------------------------------------------------------------------------------------

void makeSqliteFile(const fs::path& path, const char* sql) {
    // Opens an existing database or creates one, so the same helper builds foreign files and
    // alters a store's own. A failed ASSERT here returns from this helper only, and the calling
    // test goes on.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    // When the last connection closes, SQLite copies a write-ahead log back into the database, so
    // the edit is then in the main file that the tests read and compare.
    sqlite3_close(db);
}

// Builds the time part of an aside name in local time: eight digits, a dash, six digits. It must
// agree with the store's own format, or the decoys in the next test would occupy names that the
// store never tries.
std::string stampAt(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

TEST(PrefsDamaged, BadFileIsMovedAsideAndReplaced) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below can capture nothing and get the path as
        // an argument.
        void (*make)(const fs::path& db);
    };
    const Case cases[] = {
        {"garbage bytes",
         [](const fs::path& db) {
             std::string bytes;
             // The same bytes on each run, starting 7, 138, 18, whereas a SQLite file starts with
             // the text "SQLite format 3".
             for (int i = 0; i < 5000; ++i) bytes += static_cast<char>((i * 131 + 7) % 251);
             writeFile(db, bytes);
         }},
        {"foreign table",
         [](const fs::path& db) {
             // A sound SQLite database, but not one of the store's: being readable is not enough
             // to be accepted.
             makeSqliteFile(
                 db, "CREATE TABLE settings(k TEXT, v TEXT); INSERT INTO settings VALUES('volume','3');");
         }},
        {"prefs table of another shape",
         [](const fs::path& db) {
             // Here the table name is right and the columns are not, so a check for the name alone
             // would let the file through.
             makeSqliteFile(db,
                            "CREATE TABLE prefs(key TEXT PRIMARY KEY, value TEXT);"
                            "INSERT INTO prefs VALUES('volume','3');");
         }},
        {"extra table beside prefs",
         [](const fs::path& db) {
             {
                 // The inner scope makes the store commit and close, so its table is in the file
                 // before the file is altered.
                 PrefsStore store(db);
                 store.setInt("volume", 3);
             }
             makeSqliteFile(db, "CREATE TABLE other(x);");
         }},
        {"truncated to half a page",
         [](const fs::path& db) {
             {
                 PrefsStore store(db);
                 store.setInt("volume", 3);
             }
             // Keeps SQLite's 100-byte file header but cuts the first page of 4096 bytes short.
             fs::resize_file(db, 2000);
         }},
        // A damaged key index that a quick check passes: a second row of the key would win at every start.
        {"damaged key index",
         [](const fs::path& db) {
             {
                 PrefsStore store(db);
                 store.setInt("volume", 3);
             }
             // Hide the index, add a second row of the key, then bring the stale index back.
             sqlite3* conn = nullptr;
             ASSERT_EQ(sqlite3_open(db.c_str(), &conn), SQLITE_OK);
             // The table's original CREATE text and the root page number of its index, both needed
             // to restore the schema rows further down.
             std::string table, root;
             std::pair<std::string*, std::string*> found(&table, &root);
             sqlite3_exec(
                 conn,
                 "SELECT (SELECT sql FROM sqlite_master WHERE name='prefs'), rootpage FROM sqlite_master "
                 "WHERE name='sqlite_autoindex_prefs_1'",
                 [](void* user, int, char** values, char**) {
                     // The values are valid only during the callback, so they are copied into the
                     // strings behind user.
                     auto* o = static_cast<std::pair<std::string*, std::string*>*>(user);
                     *o->first = values[0];
                     *o->second = values[1];
                     return 0;
                 },
                 &found, nullptr);
             sqlite3_close(conn);
             // Empty means that no index of that name was found, and the SQL built from it below
             // would be malformed.
             ASSERT_FALSE(root.empty());
             // With the index row gone and PRIMARY KEY cut from the table's text, the next
             // connection sees a plain table and accepts a second 'volume'.
             makeSqliteFile(
                 db,
                 "PRAGMA writable_schema=ON; DELETE FROM sqlite_master WHERE type='index';"
                 "UPDATE sqlite_master SET sql=replace(sql, 'PRIMARY KEY', '') WHERE name='prefs';");
             // A new connection reads the edited schema, so this insert leaves the hidden index
             // untouched. The row holds 1 where the store had saved 3.
             makeSqliteFile(db, "INSERT INTO prefs VALUES('volume', 1, 1, NULL, NULL);");
             // Puts the saved text and root page back, which leaves an index with one 'volume'
             // entry over a table with two such rows. The text goes between single quotes
             // unescaped, so it must not contain one itself.
             makeSqliteFile(db, ("PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql='" + table +
                                 "' WHERE name='prefs'; INSERT INTO sqlite_master VALUES('index', "
                                 "'sqlite_autoindex_prefs_1', 'prefs', " +
                                 root + ", NULL);")
                                    .c_str());
         }},
        // The schema guard goes by exact spelling: SQLite writes its rows in lower case itself.
        {"trigger spelled Trigger",
         [](const fs::path& db) {
             {
                 PrefsStore store(db);
                 store.setInt("volume", 3);
             }
             // The trigger would set ivalue to 1 in all rows at each insert. After the edit, a
             // search for type 'trigger' in exact spelling no longer finds it.
             makeSqliteFile(
                 db,
                 "CREATE TRIGGER t AFTER INSERT ON prefs BEGIN UPDATE prefs SET ivalue=1; END;"
                 "PRAGMA writable_schema=ON; UPDATE sqlite_master SET type='Trigger' WHERE name='t';");
         }},
        {"table row typed tAble",
         [](const fs::path& db) {
             {
                 PrefsStore store(db);
                 store.setInt("volume", 3);
             }
             makeSqliteFile(
                 db, "PRAGMA writable_schema=ON; UPDATE sqlite_master SET type='tAble' WHERE name='prefs';");
         }},
        {"corrupt b-tree page",
         [](const fs::path& db) {
             {
                 PrefsStore store(db);
                 // 300 values of 100 characters are about 30000 bytes, far more than one 4096-byte
                 // page, so the table's root page has to point to other pages.
                 for (int i = 0; i < 300; ++i)
                     store.setString("key" + std::to_string(i), std::string(100, 'v'));
                 store.setInt("volume", 3);
             }
             // Page 2 is the table's root; scribble over its header.
             std::fstream f(db, std::ios::binary | std::ios::in | std::ios::out);
             // Pages count from 1, so page 2 starts at byte 4096. The stream is opened for reading
             // and writing because opening for writing alone would empty the file.
             f.seekp(4096);
             f << std::string(64, '\xff');
         }},
    };

    // A time stamp, then a counter such as -1 when the plain name is already taken.
    const std::regex asideName(R"(prefs\.db\.damaged-\d{8}-\d{6}(-\d+)?)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir.db());
        // Taken before the store sees the file, to prove later that the file moved aside is the
        // damaged one, byte for byte.
        const std::string damagedBytes = readFile(dir.db());
        // Occupy the names for this second and the next: the store must pick a new one, not overwrite.
        const std::time_t now = std::time(nullptr);
        std::set<std::string> decoys;
        for (std::time_t t : {now, now + 1}) {
            decoys.insert(std::string(cf::kPrefsFileName) + ".damaged-" + stampAt(t));
            // The stamp runs from year down to second, so text order follows time and rbegin() is
            // the name just inserted.
            writeFile(dir.path() / *decoys.rbegin(), "decoy");
        }

        LogCapture log;
        {
            PrefsStore store(dir.db());
            EXPECT_TRUE(store.persistent());
            // Several cases hold 3 or 1 under this key; nothing from a rejected file may show
            // through.
            EXPECT_FALSE(store.hasKey("volume"));
            EXPECT_EQ(store.getInt("volume", 8), 8);
            store.setInt("volume", 5);
        }

        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            std::string name = entry.path().filename().string();
            if (std::regex_match(name, asideName)) {
                if (decoys.count(name)) {
                    EXPECT_EQ(readFile(entry.path()), "decoy") << name;
                } else {
                    aside.push_back(entry.path());
                }
            }
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), damagedBytes);
        // Both plain names were occupied, so the store had to go on to the first numbered one.
        // This relies on the store opening within the two seconds that the decoys cover.
        EXPECT_TRUE(aside[0].string().ends_with("-1")) << aside[0];
        // Together the three counts say that a single line reports the damage and names both the
        // file and the place it was moved to.
        ASSERT_EQ(log.count("damaged"), 1);
        EXPECT_EQ(log.count(dir.db().string() + " is damaged"), 1);
        EXPECT_EQ(log.count(aside[0].string()), 1);

        // The fresh file works like any other.
        PrefsStore reopened(dir.db());
        EXPECT_EQ(reopened.getInt("volume"), 5);
        // Still one: the replacement file must not be reported as damaged in its turn.
        EXPECT_EQ(log.count("damaged"), 1);
    }
}

TEST(PrefsDamaged, UndecodableRowsAreSkippedNotFatal) {
    TempDir dir;
    {
        PrefsStore store(dir.db());
        store.setInt("good", 4);
    }
    // The table accepts these rows, but no value can be made of them: an unknown type number, an
    // integer of 2 to the power of 32, which would become 0 if cut to 32 bits, and a text entry
    // whose text is NULL.
    makeSqliteFile(dir.db(),
                   "INSERT INTO prefs VALUES('unknown type', 9, 1, NULL, NULL);"
                   "INSERT INTO prefs VALUES('too big', 1, 4294967296, NULL, NULL);"
                   "INSERT INTO prefs VALUES('no text', 3, NULL, NULL, NULL);");
    LogCapture log;
    PrefsStore store(dir.db());
    EXPECT_EQ(store.getInt("good"), 4);
    EXPECT_FALSE(store.hasKey("unknown type"));
    // Getting -1 and not 0 shows that the large number was refused rather than cut down.
    EXPECT_EQ(store.getInt("too big", -1), -1);
    EXPECT_FALSE(store.hasKey("no text"));
    // One summary line for the three rows, while the file itself stays in use and is not moved
    // aside.
    EXPECT_EQ(log.count("ignored 3 unreadable entries"), 1);
    EXPECT_EQ(log.count("damaged"), 0);
    // Writing over a skipped row replaces it.
    store.setInt("too big", 2);
    store.commit();
    // The first store is still open here, so the commit alone must have made the new value visible
    // to a second one.
    EXPECT_EQ(PrefsStore(dir.db()).getInt("too big"), 2);
}

// ---------------------------------------------------------------------------------------------------------

// Writes a few frames while saving cannot work, then lets saving work again and commits once more.
void exerciseBlockedStore(PrefsStore& store, const LogCapture& log, const std::function<void()>& unblock) {
    // The caller must have made saving impossible before this point. The frame number changes on
    // each pass, so each commit has something to save, while the other two keys repeat their
    // values.
    for (int frame = 1; frame <= 5; ++frame) {
        store.setInt("frame", frame);
        store.setFloat("gamma", 1.5f);
        store.setString("name", "offline");
        store.commit();
    }
    store.syncFully();
    EXPECT_FALSE(store.persistent());
    // Failed saves must not cost the running game its values: reads are answered from memory.
    EXPECT_EQ(store.getInt("frame"), 5);
    EXPECT_EQ(store.getFloat("gamma"), 1.5f);
    EXPECT_EQ(store.getString("name"), "offline");
    EXPECT_EQ(log.count("cannot save"), 1) << "failures must be logged once, not every frame";
    EXPECT_EQ(log.count("works again"), 0);

    unblock();
    // A failing store is tried again at the next scene load (or after a growing wait), not every frame.
    store.syncFully();
    EXPECT_TRUE(store.persistent());
    EXPECT_EQ(log.count("works again"), 1);
    EXPECT_EQ(log.count("cannot save"), 1);
}

void expectSavedOffline(const fs::path& db) {
    // Counterpart of exerciseBlockedStore(), for use after its store is destroyed: a new store can
    // know these values only from the file. The frame is 5 because that loop ends there.
    PrefsStore store(db);
    EXPECT_EQ(store.getInt("frame"), 5);
    EXPECT_EQ(store.getFloat("gamma"), 1.5f);
    EXPECT_EQ(store.getString("name"), "offline");
}

TEST(PrefsUnwritable, UnwritableDirectoryKeepsValuesInMemoryAndRecovers) {
    TempDir dir;
    fs::path db;
    std::function<void()> unblock;
    // Permission bits stop only non-root users. Root (as in CI) gets a parent path that is a regular file,
    // which no permission can see past.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    // Trying to create a file shows which obstacle works here: it fails where permission bits are
    // honoured and succeeds for root.
    const bool bitsHold = ::open((dir.path() / "probe").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600) < 0;
    if (bitsHold) {
        db = dir.db();
        unblock = [&] { fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::replace); };
    } else {
        fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::replace);
        writeFile(dir.path() / "saves", "a file where the directory should be");
        db = dir.path() / "saves" / cf::kPrefsFileName;
        // Removing the file leaves no directory at all, so to recover the store has to create
        // "saves" itself.
        unblock = [&] { fs::remove(dir.path() / "saves"); };
    }

    LogCapture log;
    {
        PrefsStore store(db);
        EXPECT_FALSE(store.persistent());
        exerciseBlockedStore(store, log, unblock);
    }
    expectSavedOffline(db);
}

TEST(PrefsUnwritable, ReadableButUnwritableFileServesItsValues) {
    TempDir dir;
    {
        PrefsStore store(dir.db());
        store.setInt("kept", 9);
    }
    // A directory where SQLite's shared-memory file goes: the file can be read but not opened for writing.
    const fs::path shm = fs::path(dir.db()) += "-shm";
    fs::create_directory(shm);

    LogCapture log;
    {
        PrefsStore store(dir.db());
        EXPECT_EQ(store.getInt("kept"), 9);
        exerciseBlockedStore(store, log, [&] { fs::remove(shm); });
    }
    expectSavedOffline(dir.db());
    // The value saved before the obstacle appeared must survive next to those written after it was
    // gone.
    EXPECT_EQ(PrefsStore(dir.db()).getInt("kept"), 9);
}

TEST(PrefsUnwritable, FailedCommitStaysPendingUntilWritesWorkAgain) {
    TempDir dir;
    LogCapture log;
    {
        PrefsStore store(dir.db());
        store.setInt("frame", 0);
        // This commit succeeds, so the failure then hits a store that is already open, unlike in
        // the two tests above.
        store.commit();
        ASSERT_TRUE(store.persistent());

        // A file size limit of zero fails every write like a full disk; the signal it raises is ignored.
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // SIGXFSZ ends the process by default. It has to be ignored before the limit is set, so
        // that a write over the limit returns an error instead.
        auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved;
        // Only the soft limit is lowered. A process may raise it again up to the hard limit
        // without privileges, which lets the unblocking step restore it.
        none.rlim_cur = 0;
        // From here until the limit is restored, writes to regular files fail in the whole
        // process, not just in the store.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
        exerciseBlockedStore(store, log, [&] {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            ::signal(SIGXFSZ, previousHandler);
        });
    }
    expectSavedOffline(dir.db());
}

// ---------------------------------------------------------------------------------------------------------

// A file SQLite cannot even read at start (another program holds it locked): the game plays on, and when
// writing works again the file keeps its values for every key the game did not change.
TEST(PrefsUnwritable, LockedAtStartKeepsTheFilesValuesForKeysTheGameLeftAlone) {
    TempDir dir;
    {
        PrefsStore store(dir.db());
        store.setInt("coins", 5000);
        store.setInt("level", 7);
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.db().c_str(), &other), SQLITE_OK);
    // In write-ahead mode readers could go on beside a writer. Changing to a rollback journal
    // first makes the exclusive transaction shut out readers as well.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    LogCapture log;
    {
        PrefsStore store(dir.db());
        EXPECT_FALSE(store.persistent());
        store.setInt("volume", 3);
        for (int i = 0; i < 50; ++i) store.commit();
        store.syncFully();
        EXPECT_EQ(log.count("cannot save"), 1) << "one kind of failure, said once";

        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // With the lock gone, the store has to bring in the file's values as well as save its own:
        // "volume" is added, while "coins" and "level" keep what the file says.
        store.syncFully();
        EXPECT_TRUE(store.persistent());
        EXPECT_EQ(store.getInt("coins"), 5000) << "the file's value, read once the file could be read";
    }
    PrefsStore after(dir.db());
    EXPECT_EQ(after.getInt("coins"), 5000);
    EXPECT_EQ(after.getInt("level"), 7);
    EXPECT_EQ(after.getInt("volume"), 3);
}

// A file that can be read but never written (its log's place is a folder): read-only, its values served,
// the failure said once and clearly, and nothing changed in the file.
TEST(PrefsUnwritable, ReadOnlyFileForeverIsReportedAndKeptInMemory) {
    TempDir dir;
    {
        PrefsStore store(dir.db());
        store.setInt("coins", 5000);
    }
    fs::create_directory(fs::path(dir.db()) += "-wal");
    LogCapture log;
    {
        PrefsStore store(dir.db());
        EXPECT_EQ(store.getInt("coins"), 5000);
        EXPECT_FALSE(store.persistent());
        store.setInt("coins", 5100);
        for (int i = 0; i < 20; ++i) {
            store.commit();
            store.syncFully();
        }
        EXPECT_EQ(log.count("cannot save"), 1);
        EXPECT_EQ(log.count("playing on with the values it holds"), 1);
    }
    // Written when the store is destroyed, hence the check after the scope. One key differs from
    // the file, however many commits tried to save it.
    EXPECT_EQ(log.count("1 changed settings could not be saved"), 1);
    fs::remove(fs::path(dir.db()) += "-wal");
    // The 5100 set above must not have reached the file in any form.
    EXPECT_EQ(PrefsStore(dir.db()).getInt("coins"), 5000);
}

// What stands at the path instead of a store file is refused, and nothing is made anywhere else.
TEST(PrefsUnwritable, FolderDeviceOrDanglingLinkAtThePathIsRefusedClearly) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& db, const fs::path& elsewhere);
        const char* said;
    };
    const Case cases[] = {
        {"folder", [](const fs::path& db, const fs::path&) { fs::create_directory(db); }, "is a folder"},
        {"device", [](const fs::path& db, const fs::path&) { fs::create_symlink("/dev/null", db); },
         "is a device, pipe or socket"},
        {"dangling link",
         [](const fs::path& db, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere / "prefs.db", db);
         },
         "which does not exist; no store is made outside the save folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second directory holds the target of the dangling link, outside the save folder.
        TempDir dir, elsewhere;
        c.make(dir.db(), elsewhere.path());
        LogCapture log;
        {
            PrefsStore store(dir.db());
            store.setInt("coins", 10);
            store.commit();
            store.syncFully();
            EXPECT_FALSE(store.persistent());
            EXPECT_EQ(store.getInt("coins"), 10);
        }
        EXPECT_EQ(log.count(c.said), 1);
        // Had the link been followed when opening, SQLite would have created its database here.
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    }
}

// The file goes while the game runs: the next full sync notices, says so once, and writes everything the
// game holds to a fresh store at the path.
TEST(PrefsLost, DeletedReplacedOrFolderedFileIsNoticedAndRewritten) {
    struct Case {
        const char* name;
        void (*lose)(const fs::path& db);
        const char* said;
        // True if the store cannot recover by itself and the test has to clear the path first.
        bool folder;
    };
    const Case cases[] = {
        {"deleted", [](const fs::path& db) { fs::remove(db); }, "was deleted", false},
        {"replaced",
         [](const fs::path& db) {
             // Removing first puts a different file at the path; writing alone would empty the old
             // file and keep its identity.
             fs::remove(db);
             writeFile(db, "");
         },
         "was replaced by another file", false},
        {"turned into a folder",
         [](const fs::path& db) {
             fs::remove(db);
             fs::create_directory(db);
         },
         "was turned into a folder", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        LogCapture log;
        {
            PrefsStore store(dir.db());
            store.setInt("coins", 5000);
            store.setString("name", "kept");
            // Everything is saved before the loss, so "coins" and "name" are no longer pending
            // changes. They can return only if the store rewrites all that it holds.
            store.syncFully();
            c.lose(dir.db());
            store.setInt("frame", 1);
            store.syncFully();
            // A second change and sync show that the loss is reported once and not at each sync.
            store.setInt("frame", 2);
            store.syncFully();
            EXPECT_EQ(log.count(c.said), 1);
            if (c.folder) {
                EXPECT_FALSE(store.persistent());
                fs::remove(dir.db());
                store.syncFully();
            }
            EXPECT_TRUE(store.persistent());
        }
        PrefsStore after(dir.db());
        EXPECT_EQ(after.getInt("coins"), 5000);
        EXPECT_EQ(after.getString("name"), "kept");
        EXPECT_EQ(after.getInt("frame"), 2);
    }
}

// A damaged tail of the log (torn by a crash mid-write, or scribbled on) is not replayed: the store opens
// with what was whole.
TEST(PrefsDamaged, DamagedLogTailIsIgnored) {
    TempDir dir;
    const fs::path wal = fs::path(dir.db()) += "-wal";
    std::string walBytes, dbBytes;
    {
        PrefsStore store(dir.db());
        store.setInt("coins", 10);
        // The two values are saved in separate transactions, so damage to the last one leaves the
        // first whole.
        store.syncFully();
        store.setInt("coins", 20);
        store.commit();
        // A copy as a kill would leave it: the file and its log.
        dbBytes = readFile(dir.db());
        walBytes = readFile(wal);
    }
    // SQLite's log has a 32-byte header, then frames that each carry a page. The size shows that
    // at least one frame is there, and the 600 bytes changed below lie within the last frame's
    // 4096-byte page.
    ASSERT_GT(walBytes.size(), 32u + 4096u);
    // XOR with a nonzero value changes each byte, so the frame's checksum no longer matches.
    // SQLite stops reading the log before such a frame, which drops the transaction that set 20.
    for (size_t i = walBytes.size() - 600; i < walBytes.size(); ++i) walBytes[i] = char(walBytes[i] ^ 0x5a);
    // The store was closed normally after the copies were taken; writing both back recreates the
    // state that a kill leaves.
    writeFile(dir.db(), dbBytes);
    writeFile(wal, walBytes);
    LogCapture log;
    PrefsStore store(dir.db());
    EXPECT_EQ(store.getInt("coins"), 10);
    EXPECT_TRUE(store.persistent());
}

// A full volume, by write failures injected under SQLite: said once, values kept, saving resumes when space
// returns, and the log never grows without bound.
struct FullDisk {
    // Static because the callbacks get no pointer to a FullDisk, and atomic so that the switch can
    // be flipped while another thread writes.
    static inline std::atomic<bool> full{false};
    static inline sqlite3_vfs* base = nullptr;
    static inline sqlite3_io_methods methods{};
    static inline const sqlite3_io_methods* baseMethods = nullptr;
    // Sits at the start of the memory that SQLite allocates for a file, directly followed by the
    // file object of the base VFS.
    struct File {
        sqlite3_file header;  // first: SQLite sees a File as a sqlite3_file
        sqlite3_file* real;
    };
    sqlite3_vfs vfs{};

    FullDisk() {
        base = sqlite3_vfs_find(nullptr);
        // Starts as a copy of the default VFS, so operations other than opening, such as deleting
        // files or resolving paths, run the base functions.
        vfs = *base;
        vfs.zName = "cinder-full-disk";
        // SQLite allocates this many bytes for each file: the wrapper and, behind it, what the
        // base needs for its own.
        vfs.szOsFile = int(sizeof(File)) + base->szOsFile;
        vfs.xOpen = &open;
        // The 1 makes this the default VFS, so code that names no VFS opens its files through it.
        sqlite3_vfs_register(&vfs, 1);
    }
    ~FullDisk() {
        // Files opened through this VFS must be closed by now, since SQLite keeps using the
        // pointer to vfs while they are open.
        sqlite3_vfs_unregister(&vfs);
        // The switch is static and would otherwise stay on for the next test.
        full = false;
    }
    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        auto* file = reinterpret_cast<File*>(f);
        // Points just behind the wrapper, into the extra bytes requested through szOsFile.
        file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(File));
        const int rc = base->xOpen(base, name, file->real, flags, outFlags);
        if (rc != SQLITE_OK || !file->real->pMethods) {
            // A null method table tells SQLite not to call xClose, which would be forwarded to a
            // file that never opened.
            f->pMethods = nullptr;
            return rc;
        }
        // The table is built once, from the first file opened, and shared by later ones. The copy
        // keeps the version number, by which SQLite knows which entries exist, and each forwarder
        // goes through its own file's table.
        if (!baseMethods) {
            baseMethods = file->real->pMethods;
            methods = *baseMethods;
            // An entry left as copied would be handed the wrapper and take it for the base's own
            // file type, so each one has to be replaced by a forwarder to real().
            methods.xClose = [](sqlite3_file* x) { return real(x)->pMethods->xClose(real(x)); };
            methods.xRead = [](sqlite3_file* x, void* b, int n, sqlite3_int64 o) {
                return real(x)->pMethods->xRead(real(x), b, n, o);
            };
            // The one entry that changes behaviour. Reads, truncation, syncs and locks go on
            // working, as they do on a disk that is merely full.
            methods.xWrite = [](sqlite3_file* x, const void* b, int n, sqlite3_int64 o) {
                return full ? SQLITE_FULL : real(x)->pMethods->xWrite(real(x), b, n, o);
            };
            methods.xTruncate = [](sqlite3_file* x, sqlite3_int64 s) {
                return real(x)->pMethods->xTruncate(real(x), s);
            };
            methods.xSync = [](sqlite3_file* x, int fl) { return real(x)->pMethods->xSync(real(x), fl); };
            methods.xFileSize = [](sqlite3_file* x, sqlite3_int64* s) {
                return real(x)->pMethods->xFileSize(real(x), s);
            };
            methods.xLock = [](sqlite3_file* x, int l) { return real(x)->pMethods->xLock(real(x), l); };
            methods.xUnlock = [](sqlite3_file* x, int l) { return real(x)->pMethods->xUnlock(real(x), l); };
            methods.xCheckReservedLock = [](sqlite3_file* x, int* r) {
                return real(x)->pMethods->xCheckReservedLock(real(x), r);
            };
            methods.xFileControl = [](sqlite3_file* x, int op, void* a) {
                return real(x)->pMethods->xFileControl(real(x), op, a);
            };
            methods.xSectorSize = [](sqlite3_file* x) { return real(x)->pMethods->xSectorSize(real(x)); };
            methods.xDeviceCharacteristics = [](sqlite3_file* x) {
                return real(x)->pMethods->xDeviceCharacteristics(real(x));
            };
            methods.xShmMap = [](sqlite3_file* x, int pg, int sz, int ext, void volatile** p) {
                return real(x)->pMethods->xShmMap(real(x), pg, sz, ext, p);
            };
            methods.xShmLock = [](sqlite3_file* x, int o, int n, int fl) {
                return real(x)->pMethods->xShmLock(real(x), o, n, fl);
            };
            methods.xShmBarrier = [](sqlite3_file* x) { real(x)->pMethods->xShmBarrier(real(x)); };
            methods.xShmUnmap = [](sqlite3_file* x, int d) {
                return real(x)->pMethods->xShmUnmap(real(x), d);
            };
            methods.xFetch = [](sqlite3_file* x, sqlite3_int64 o, int n, void** p) {
                return real(x)->pMethods->xFetch(real(x), o, n, p);
            };
            methods.xUnfetch = [](sqlite3_file* x, sqlite3_int64 o, void* p) {
                return real(x)->pMethods->xUnfetch(real(x), o, p);
            };
        }
        f->pMethods = &methods;
        return SQLITE_OK;
    }
    // Reverses the cast made in open(), so it is valid only for files that open() has set up.
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
};

TEST(PrefsFull, FullDiskIsSaidOnceAndSavingResumesWhenSpaceReturns) {
    TempDir dir;
    // Must come before the store, so that the store opens through it and is closed before it is
    // unregistered.
    FullDisk disk;
    LogCapture log;
    {
        PrefsStore store(dir.db());
        store.setInt("coins", 1);
        store.commit();
        ASSERT_TRUE(store.persistent());
        FullDisk::full = true;
        for (int round = 0; round < 3; ++round) {
            for (int frame = 0; frame < 20; ++frame) {
                // Each value is new, so each commit has something to write. The last is 2 * 100 +
                // 19 = 219, the number expected after reopening.
                store.setInt("frame", round * 100 + frame);
                store.commit();
            }
            store.syncFully();
        }
        EXPECT_FALSE(store.persistent());
        EXPECT_EQ(log.count("the disk is full"), 1);
        FullDisk::full = false;
        store.syncFully();
        EXPECT_TRUE(store.persistent());
        EXPECT_EQ(log.count("works again"), 1);
    }
    PrefsStore after(dir.db());
    EXPECT_EQ(after.getInt("frame"), 219);
    EXPECT_EQ(after.getInt("coins"), 1);
}

TEST(PrefsFull, TheLogStaysBoundedThroughManyCommits) {
    TempDir dir;
    const fs::path wal = fs::path(dir.db()) += "-wal";
    uintmax_t largest = 0;
    {
        PrefsStore store(dir.db());
        for (int frame = 0; frame < 6000; ++frame) {
            // All 17 values change in each frame, because neighbouring frames use different
            // letters; equal values would not be written and the log would not grow.
            for (int k = 0; k < 17; ++k)
                store.setString("key" + std::to_string(k), std::string(200, char('a' + frame % 26)));
            store.commit();
            std::error_code ec;
            // On an error this overload returns the largest uintmax_t, so a missing log would fail
            // the final check rather than slip by.
            largest = std::max(largest, fs::file_size(wal, ec));
        }
    }
    // Without checkpoints the log passes 60 MB here; back to back, the bound is the commit's own 16 MB.
    EXPECT_LT(largest, uintmax_t(20) << 20);
    // 5999 % 26 is 19, so the last frame filled its values with 't'.
    EXPECT_EQ(PrefsStore(dir.db()).getString("key0"), std::string(200, char('a' + 5999 % 26)));
}

// ---------------------------------------------------------------------------------------------------------

TEST(PrefsDefaultDir, PrefersAbsoluteXdgDataHome) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* expect;
    };
    // A relative or empty variable is treated like an unset one, and the path then comes from
    // HOME.
    const Case cases[] = {
        {"/data/xdg", "/data/xdg/cinderfront"},
        {"relative/xdg", "/home/tester/.local/share/cinderfront"},
        {"", "/home/tester/.local/share/cinderfront"},
        {nullptr, "/home/tester/.local/share/cinderfront"},
    };
    // Copies the text, because a later setenv may invalidate the pointer from getenv. An unset
    // variable stays distinct from an empty one, so restore() can unset it again.
    auto saved = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    auto restore = [](const char* name, const std::optional<std::string>& v) {
        v ? ::setenv(name, v->c_str(), 1) : ::unsetenv(name);
    };
    const auto xdg = saved("XDG_DATA_HOME"), home = saved("HOME");
    ::setenv("HOME", "/home/tester", 1);
    for (const Case& c : cases) {
        c.xdg ? ::setenv("XDG_DATA_HOME", c.xdg, 1) : ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(cf::defaultSaveDir(), fs::path(c.expect)) << (c.xdg ? c.xdg : "(unset)");
    }
    // A mismatch above does not skip this, since EXPECT_EQ lets the test run on.
    restore("XDG_DATA_HOME", xdg);
    restore("HOME", home);
}

// ---------------------------------------------------------------------------------------------------------

// The file cut short under the running game (truncated to nothing, shrunk, its header written over: same
// file, same inode): noticed at the next commit, said once, written again whole from what the game holds
// and read back; nothing set before or after is lost, at this start or the next.
TEST(PrefsLost, AFileCutShortUnderTheGameIsNoticedAtTheNextCommitAndWrittenWhole) {
    struct Case {
        const char* name;
        void (*cut)(const fs::path& db);
        const char* said;
    };
    const Case cases[] = {
        {"truncated to nothing", [](const fs::path& db) { ASSERT_EQ(::truncate(db.c_str(), 0), 0); },
         "was cut short (0 bytes"},
        {"shrunk by half",
         [](const fs::path& db) { ASSERT_EQ(::truncate(db.c_str(), off_t(fs::file_size(db) / 2)), 0); },
         "was cut short"},
        {"header written over",
         [](const fs::path& db) {
             std::fstream f(db, std::ios::binary | std::ios::in | std::ios::out);
             f.write(std::string(24, '\0').data(), 24);
         },
         "had its header written over"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        LogCapture log;
        {
            PrefsStore store(dir.db());
            for (int k = 0; k < 40; ++k) store.setString("key" + std::to_string(k), std::string(300, 'k'));
            store.setInt("coins", 5000);
            store.syncFully();  // the values are in the file, not only in its log
            for (int frame = 0; frame < 5; ++frame) {
                store.setInt("frame", frame);
                store.commit();
            }
            ASSERT_GT(fs::file_size(dir.db()), 8192u);
            c.cut(dir.db());
            store.setInt("frame", 100);
            store.commit();
            EXPECT_EQ(log.count(c.said), 1) << (log.lines.empty() ? "" : log.lines.back());
            for (int frame = 101; frame < 110; ++frame) {
                store.setInt("frame", frame);
                store.commit();
                EXPECT_TRUE(store.persistent());
            }
            EXPECT_EQ(log.count("prefs:"), 1) << log.lines.back();
        }
        PrefsStore after(dir.db());
        EXPECT_EQ(after.getInt("coins"), 5000);
        EXPECT_EQ(after.getInt("frame"), 109);
        EXPECT_EQ(after.getString("key39"), std::string(300, 'k'));
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find("damaged"), std::string::npos) << e.path();
    }
}

// ---------------------------------------------------------------------------------------------------------

// A small volume of its own (tmpfs), mounted for the test; where mounting is not allowed the test says so
// and skips.
class SmallVolume {
  public:
    explicit SmallVolume(const fs::path& at, const char* size) : at_(at) {
        fs::create_directories(at_);
        const std::string options = std::string("size=") + size;
        mounted_ = ::mount("cinder-prefs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) why_ = std::strerror(errno);
    }
    ~SmallVolume() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

  private:
    fs::path at_;
    bool mounted_ = false;
    std::string why_;
};

// Writes until the volume is full; the file is the space given back when removed.
void fillVolume(const fs::path& filler) {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

// 17 values of 200 bytes every frame, back to back, on a 1 MB volume: the log alone would fill it (the
// checkpointer gets no gap between commits), and once full a log that cannot be copied into the file (the
// copy needs room to grow it) kept saving stopped for good, at that start and the next. Here the log is
// copied and cut back before it can take the room; when something else fills the volume, saving stops,
// and the next commit after space returns succeeds, in this run and the next.
TEST(PrefsFull, OnASmallVolumeTheLogNeverFillsItAndSavingResumesWhenSpaceReturns) {
    TempDir dir;
    const fs::path mount = dir.path() / "volume";
    SmallVolume volume(mount, "1m");
    if (!volume.mounted())
        GTEST_SKIP() << "cannot mount a 1 MB tmpfs volume here (" << volume.why()
                     << "): the full small volume test needs the right to mount";
    const fs::path db = mount / cf::kPrefsFileName;
    LogCapture log;
    static constexpr size_t kValueBytes = 4000;
    auto frameValues = [](PrefsStore& store, int frame) {
        for (int k = 0; k < 17; ++k)
            store.setString("key" + std::to_string(k),
                            std::string(kValueBytes, char('a' + (frame + k) % 26)));
        store.setInt("frame", frame);
    };
    int failedFrames = 0;
    {
        PrefsStore store(db);
        for (int frame = 0; frame < 3000; ++frame) {
            frameValues(store, frame);
            store.commit();
            failedFrames += !store.persistent();
        }
        EXPECT_EQ(failedFrames, 0) << (log.lines.empty() ? "" : log.lines.back());
        EXPECT_EQ(log.count("cannot save"), 0) << log.lines.front();

        // Something else takes the rest of the volume (the log cut back first, so that no room is left
        // inside it): saving stops and says so once...
        store.syncFully();
        fillVolume(mount / "filler");
        for (int frame = 3000; frame < 3100; ++frame) {
            frameValues(store, frame);
            store.commit();
        }
        store.syncFully();
        EXPECT_FALSE(store.persistent());
        EXPECT_EQ(log.count("the disk is full"), 1);
        // ...and the space given back, the next attempt saves everything held meanwhile.
        fs::remove(mount / "filler");
        store.syncFully();
        EXPECT_TRUE(store.persistent()) << log.lines.back();
        for (int frame = 3100; frame < 3200; ++frame) {
            frameValues(store, frame);
            store.commit();
            EXPECT_TRUE(store.persistent());
        }
    }
    // The next start reads the last frame and saves on.
    PrefsStore next(db);
    EXPECT_EQ(next.getInt("frame"), 3199);
    EXPECT_EQ(next.getString("key0"), std::string(kValueBytes, char('a' + 3199 % 26)));
    for (int frame = 3200; frame < 4200; ++frame) {
        frameValues(next, frame);
        next.commit();
        ASSERT_TRUE(next.persistent()) << "frame " << frame << ": " << log.lines.back();
    }
}

// ---------------------------------------------------------------------------------------------------------

// Two games on one save folder: the second is told at once that the folder is in use, reads what the first
// saved and writes nothing over it; what it changed is said at its end. Once the first has quit, the second
// takes the folder over and saves.
TEST(PrefsTwoGames, TheSecondGameOnAFolderIsToldAtStartAndOverwritesNothing) {
    TempDir dir;
    LogCapture log;
    {
        PrefsStore first(dir.db());
        first.setInt("coins", 100);
        first.commit();
        {
            PrefsStore second(dir.db());
            EXPECT_TRUE(second.folderInUse());
            EXPECT_FALSE(second.persistent());
            EXPECT_EQ(log.count("is in use by another game (process " + std::to_string(::getpid()) + ")"), 1);
            EXPECT_EQ(second.getInt("coins"), 100) << "the first game's values are read";
            second.setInt("coins", 1);
            for (int frame = 0; frame < 8; ++frame) {
                second.setInt("frame", frame);
                second.commit();
                first.setInt("level", frame);
                first.commit();
            }
            second.syncFully();
        }
        EXPECT_EQ(log.count("2 changed settings could not be saved"), 1);
        EXPECT_EQ(log.count("another game held the save folder"), 1);
        EXPECT_TRUE(first.persistent());
    }
    {
        PrefsStore after(dir.db());
        EXPECT_EQ(after.getInt("coins"), 100);
        EXPECT_EQ(after.getInt("level"), 7);
        EXPECT_FALSE(after.hasKey("frame"));
    }

    // The first quits while the second plays: the second's next save takes the folder and writes.
    auto first = std::make_unique<PrefsStore>(dir.db());
    PrefsStore second(dir.db());
    ASSERT_TRUE(second.folderInUse());
    second.setInt("frame", 42);
    first.reset();
    second.syncFully();
    EXPECT_FALSE(second.folderInUse());
    EXPECT_TRUE(second.persistent());
    EXPECT_EQ(log.count("is free again"), 1);
    PrefsStore third(dir.db());
    EXPECT_TRUE(third.folderInUse());
    EXPECT_EQ(third.getInt("frame"), 42) << "what the second game saved";
}

}  // namespace

// A store without a file serves values from memory, writes nothing anywhere and has nothing to complain of.
TEST(PrefsMemoryOnly, EmptyPathKeepsValuesInMemoryAndStaysQuiet) {
    std::vector<std::string> lines;
    cf::setLogToStderr(false);
    cf::setLogSink([&](std::string_view l) { lines.emplace_back(l); });
    {
        // The braces matter: store(fs::path()) would declare a function.
        cf::PrefsStore store{fs::path()};
        store.setInt("Selected_level", 4);
        store.setString("Coming_From_GP", "Yes");
        store.commit();
        store.syncFully();
        EXPECT_EQ(store.getInt("Selected_level"), 4);
        EXPECT_EQ(store.getString("Coming_From_GP"), "Yes");
        // Not persistent and yet silent: without a path, keeping values in memory is the intended
        // mode and not a failed save.
        EXPECT_FALSE(store.persistent());
    }
    // Removed only after the store is destroyed, so a message from its destructor would be
    // collected too.
    cf::setLogSink(nullptr);
    cf::setLogToStderr(true);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(lines.empty()) << lines.front();
}
