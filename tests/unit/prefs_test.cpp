#include "platform/prefs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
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

class TempDir {
  public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("cinder-prefs-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                 std::to_string(std::random_device{}()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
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
        cf::setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() {
        cf::setLogSink(nullptr);
        cf::setLogToStderr(true);
    }
    int count(std::string_view needle) const {
        int n = 0;
        for (const auto& line : lines) n += line.find(needle) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

using Value = std::variant<int, float, std::string>;

Value readAs(const PrefsStore& store, const std::string& key, const Value& def) {
    if (const int* i = std::get_if<int>(&def)) return store.getInt(key, *i);
    if (const float* f = std::get_if<float>(&def)) return store.getFloat(key, *f);
    return store.getString(key, std::get<std::string>(def));
}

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
    if (a.index() != b.index()) return false;
    if (const float* f = std::get_if<float>(&a)) {
        return std::bit_cast<uint32_t>(*f) == std::bit_cast<uint32_t>(std::get<float>(b));
    }
    return a == b;
}

// ---------------------------------------------------------------------------------------------------------

TEST(PrefsPersistence, ValuesTypesAndDefaultsSurviveReopen) {
    const float nanWithPayload = std::bit_cast<float>(0x7fc12345u);
    const std::string nulInside("a\0b", 3);
    const std::string hostileKey = "x'); DROP TABLE prefs; --";
    TempDir dir;
    {
        PrefsStore store(dir.db());
        EXPECT_TRUE(store.persistent());
        store.setInt("volume", 7);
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
        EXPECT_EQ(store.getInt("missing"), 0);
        EXPECT_EQ(store.getFloat("missing"), 0.0f);
        EXPECT_EQ(store.getString("missing"), "");
    }
}

TEST(PrefsPersistence, CommitWritesOnlyWhenSomethingChanged) {
    TempDir dir;
    PrefsStore store(dir.db());
    const fs::path wal = fs::path(dir.db()) += "-wal";
    store.setInt("a", 1);
    store.setFloat("b", 0.5f);
    store.commit();
    const auto size = fs::file_size(wal);
    store.commit();
    store.setInt("a", 1);       // same value
    store.setFloat("b", 0.5f);  // same value
    store.deleteKey("never-set");
    store.commit();
    EXPECT_EQ(fs::file_size(wal), size);
    store.setInt("a", 2);
    store.commit();
    EXPECT_GT(fs::file_size(wal), size);
}

// ---------------------------------------------------------------------------------------------------------

class KillChild {
  public:
    KillChild(const fs::path& dir, int firstFrame) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::string exe = PREFS_KILL_CHILD, dirArg = dir.string(), frameArg = std::to_string(firstFrame);
        char* argv[] = {exe.data(), dirArg.data(), frameArg.data(), nullptr};
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~KillChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    bool started() const { return pid_ > 0 && out_ >= 0; }

    // Reads reports until frame `want` was committed (or the pipe closes, or the wait runs out).
    bool waitFor(int want, std::chrono::milliseconds limit) {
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
        pid_ = -1;
        killedBySignal_ = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        while (readSome(1000)) {
        }
        return lastCommitted_;
    }
    bool killedBySignal() const { return killedBySignal_; }

  private:
    bool readSome(int timeoutMs) {
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char chunk[4096];
        ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) return false;
        pending_.append(chunk, static_cast<size_t>(n));
        for (size_t nl; (nl = pending_.find('\n')) != std::string::npos; pending_.erase(0, nl + 1)) {
            lastCommitted_ = std::stoi(pending_.substr(0, nl));
        }
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    int lastCommitted_ = 0;
    bool killedBySignal_ = false;
};

// Every key the child writes for frame g, read back; all must agree on one frame.
void expectWholeFrame(const PrefsStore& store, int g) {
    EXPECT_EQ(store.getInt("score", -1), g * 7);
    EXPECT_EQ(store.getInt("negated", 1), -g);
    EXPECT_EQ(std::bit_cast<uint32_t>(store.getFloat("ratio", -1.0f)),
              std::bit_cast<uint32_t>(static_cast<float>(g) * 0.25f));
    EXPECT_EQ(store.getString("label"),
              "frame-" + std::to_string(g) + std::string(static_cast<size_t>(g % 300), 'x'));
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
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
        const int last = child.killAndDrain();
        ASSERT_TRUE(child.killedBySignal()) << "the child ended on its own";

        LogCapture log;
        PrefsStore store(dir.db());
        EXPECT_EQ(log.count("damaged"), 0);
        const int g = store.getInt("frame", -1);
        ASSERT_GE(g, last) << "a reported commit was lost";
        ASSERT_LE(g, last + 1) << "a frame that was never committed appeared";
        expectWholeFrame(store, g);
        if (::testing::Test::HasFailure()) return;
        nextFrame = g + 1;
    }
}

// ---------------------------------------------------------------------------------------------------------

void makeSqliteFile(const fs::path& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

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
        void (*make)(const fs::path& db);
    };
    const Case cases[] = {
        {"garbage bytes",
         [](const fs::path& db) {
             std::string bytes;
             for (int i = 0; i < 5000; ++i) bytes += static_cast<char>((i * 131 + 7) % 251);
             writeFile(db, bytes);
         }},
        {"foreign table",
         [](const fs::path& db) {
             makeSqliteFile(
                 db, "CREATE TABLE settings(k TEXT, v TEXT); INSERT INTO settings VALUES('volume','3');");
         }},
        {"prefs table of another shape",
         [](const fs::path& db) {
             makeSqliteFile(db,
                            "CREATE TABLE prefs(key TEXT PRIMARY KEY, value TEXT);"
                            "INSERT INTO prefs VALUES('volume','3');");
         }},
        {"extra table beside prefs",
         [](const fs::path& db) {
             {
                 PrefsStore store(db);
                 store.setInt("volume", 3);
             }
             makeSqliteFile(db, "CREATE TABLE other(x);");
         }},
        {"corrupt b-tree page",
         [](const fs::path& db) {
             {
                 PrefsStore store(db);
                 for (int i = 0; i < 300; ++i)
                     store.setString("key" + std::to_string(i), std::string(100, 'v'));
                 store.setInt("volume", 3);
             }
             // Page 2 is the table's root; scribble over its header.
             std::fstream f(db, std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(4096);
             f << std::string(64, '\xff');
         }},
    };

    const std::regex asideName(R"(prefs\.db\.damaged-\d{8}-\d{6}(-\d+)?)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir.db());
        const std::string damagedBytes = readFile(dir.db());
        // Occupy the names for this second and the next: the store must pick a new one, not overwrite.
        const std::time_t now = std::time(nullptr);
        std::set<std::string> decoys;
        for (std::time_t t : {now, now + 1}) {
            decoys.insert(std::string(cf::kPrefsFileName) + ".damaged-" + stampAt(t));
            writeFile(dir.path() / *decoys.rbegin(), "decoy");
        }

        LogCapture log;
        {
            PrefsStore store(dir.db());
            EXPECT_TRUE(store.persistent());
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
        EXPECT_TRUE(aside[0].string().ends_with("-1")) << aside[0];
        ASSERT_EQ(log.count("damaged"), 1);
        EXPECT_EQ(log.count(dir.db().string() + " is damaged"), 1);
        EXPECT_EQ(log.count(aside[0].string()), 1);

        // The fresh file works like any other.
        PrefsStore reopened(dir.db());
        EXPECT_EQ(reopened.getInt("volume"), 5);
        EXPECT_EQ(log.count("damaged"), 1);
    }
}

TEST(PrefsDamaged, UndecodableRowsAreSkippedNotFatal) {
    TempDir dir;
    {
        PrefsStore store(dir.db());
        store.setInt("good", 4);
    }
    makeSqliteFile(dir.db(),
                   "INSERT INTO prefs VALUES('unknown type', 9, 1, NULL, NULL);"
                   "INSERT INTO prefs VALUES('too big', 1, 4294967296, NULL, NULL);"
                   "INSERT INTO prefs VALUES('no text', 3, NULL, NULL, NULL);");
    LogCapture log;
    PrefsStore store(dir.db());
    EXPECT_EQ(store.getInt("good"), 4);
    EXPECT_FALSE(store.hasKey("unknown type"));
    EXPECT_EQ(store.getInt("too big", -1), -1);
    EXPECT_FALSE(store.hasKey("no text"));
    EXPECT_EQ(log.count("ignored 3 unreadable entries"), 1);
    EXPECT_EQ(log.count("damaged"), 0);
    // Writing over a skipped row replaces it.
    store.setInt("too big", 2);
    store.commit();
    EXPECT_EQ(PrefsStore(dir.db()).getInt("too big"), 2);
}

// ---------------------------------------------------------------------------------------------------------

// Writes a few frames while saving cannot work, then lets saving work again and commits once more.
void exerciseBlockedStore(PrefsStore& store, const LogCapture& log, const std::function<void()>& unblock) {
    for (int frame = 1; frame <= 5; ++frame) {
        store.setInt("frame", frame);
        store.setFloat("gamma", 1.5f);
        store.setString("name", "offline");
        store.commit();
    }
    store.syncFully();
    EXPECT_FALSE(store.persistent());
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
    const bool bitsHold = ::open((dir.path() / "probe").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600) < 0;
    if (bitsHold) {
        db = dir.db();
        unblock = [&] { fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::replace); };
    } else {
        fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::replace);
        writeFile(dir.path() / "saves", "a file where the directory should be");
        db = dir.path() / "saves" / cf::kPrefsFileName;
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
    EXPECT_EQ(PrefsStore(dir.db()).getInt("kept"), 9);
}

TEST(PrefsUnwritable, FailedCommitStaysPendingUntilWritesWorkAgain) {
    TempDir dir;
    LogCapture log;
    {
        PrefsStore store(dir.db());
        store.setInt("frame", 0);
        store.commit();
        ASSERT_TRUE(store.persistent());

        // A file size limit of zero fails every write like a full disk; the signal it raises is ignored.
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved;
        none.rlim_cur = 0;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
        exerciseBlockedStore(store, log, [&] {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            ::signal(SIGXFSZ, previousHandler);
        });
    }
    expectSavedOffline(dir.db());
}

// ---------------------------------------------------------------------------------------------------------

TEST(PrefsDefaultDir, PrefersAbsoluteXdgDataHome) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* expect;
    };
    const Case cases[] = {
        {"/data/xdg", "/data/xdg/cinderfront"},
        {"relative/xdg", "/home/tester/.local/share/cinderfront"},
        {"", "/home/tester/.local/share/cinderfront"},
        {nullptr, "/home/tester/.local/share/cinderfront"},
    };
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
    restore("XDG_DATA_HOME", xdg);
    restore("HOME", home);
}

}  // namespace

// A store without a file serves values from memory, writes nothing anywhere and has nothing to complain of.
TEST(PrefsMemoryOnly, EmptyPathKeepsValuesInMemoryAndStaysQuiet) {
    std::vector<std::string> lines;
    cf::setLogToStderr(false);
    cf::setLogSink([&](std::string_view l) { lines.emplace_back(l); });
    {
        cf::PrefsStore store{fs::path()};
        store.setInt("Selected_level", 4);
        store.setString("Coming_From_GP", "Yes");
        store.commit();
        store.syncFully();
        EXPECT_EQ(store.getInt("Selected_level"), 4);
        EXPECT_EQ(store.getString("Coming_From_GP"), "Yes");
        EXPECT_FALSE(store.persistent());
    }
    cf::setLogSink(nullptr);
    cf::setLogToStderr(true);
    EXPECT_TRUE(lines.empty()) << lines.front();
}
