#include "platform/prefs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/log.h"

namespace cf {
namespace fs = std::filesystem;

namespace {

// Codes of the `type` column.
constexpr int kTypeInt = 1;
constexpr int kTypeFloat = 2;
constexpr int kTypeString = 3;

// Floats are kept as their bit pattern in ivalue (a REAL column would lose NaN payloads and could fold
// -0.0); fvalue holds the same number only so the file reads sensibly in a database browser.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, type INTEGER NOT NULL, ivalue INTEGER, "
    "fvalue REAL, svalue TEXT)";

struct ColumnShape {
    const char* name;
    const char* type;
    bool primaryKey;
};
constexpr ColumnShape kColumns[] = {{"key", "TEXT", true},
                                    {"type", "INTEGER", false},
                                    {"ivalue", "INTEGER", false},
                                    {"fvalue", "REAL", false},
                                    {"svalue", "TEXT", false}};

// The log becomes the checkpointer's work once it holds this many pages (about 256 KB, so that the log and
// the file fit a 1 MB volume). Without the thread SQLite trims the log file to kWalSizeLimit.
constexpr int kCheckpointPages = 64;
constexpr sqlite3_int64 kWalSizeLimit = 4 << 20;
constexpr int kHardCheckpointPages = 4096;  // about 16 MB
// A store that cannot be written is tried again after growing waits (and at every scene load): reopening
// and checking a large file every frame would cost the frame.
constexpr double kFirstRetrySeconds = 0.25;
constexpr double kLongestRetrySeconds = 30.0;
// The header bytes that stay put while a store is used (its name, page size, format numbers, reserved
// bytes, payload fractions); the change counter after them moves with every checkpoint.
constexpr size_t kHeaderBytes = 24;
// The log is copied into the file and cut back before it holds more than this share of the volume's free
// space, so that the copy always has room and a full volume never holds a log that cannot be emptied.
constexpr double kLogShareOfFreeSpace = 0.25;

enum class Outcome { Ok, Damaged, Unusable };
struct OpenResult {
    Outcome outcome = Outcome::Ok;
    std::string why;
    std::string kind;  // what sort of failure, so that each sort is logged once
};

// A failure's sort, by SQLite's primary code: a full disk and a locked file are different news.
std::string kindOf(int rc) {
    switch (rc & 0xff) {
        case SQLITE_FULL:
            return "full";
        case SQLITE_READONLY:
            return "read-only";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "busy";
        case SQLITE_CANTOPEN:
            return "cannot-open";
        case SQLITE_PERM:
            return "permission";
        case SQLITE_IOERR:
            return "io";
        default:
            return "sqlite-" + std::to_string(rc & 0xff);
    }
}

// A database header whose write or read format number SQLite does not know (bytes 18 and 19 are 1 or 2):
// SQLite opens such a file read-only, but it is a scribbled or foreign file, not a read-only disk.
bool unknownFormatNumbers(sqlite3* conn) {
    const char* path = conn ? sqlite3_db_filename(conn, "main") : nullptr;
    if (!path || !*path) return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    unsigned char header[20] = {};
    const bool whole = ::read(fd, header, sizeof header) == ssize_t(sizeof header);
    ::close(fd);
    if (!whole || std::memcmp(header, "SQLite format 3", 16) != 0) return false;
    return header[18] < 1 || header[18] > 2 || header[19] < 1 || header[19] > 2;
}

// SQLite's reason for a failed call; the connection's message when it still describes the failure (a later
// call, a rollback, resets it to "not an error"), else the code's own text.
std::string reasonOf(int rc, sqlite3* conn) {
    std::string why = conn ? sqlite3_errmsg(conn) : "";
    if (why.empty() || why == "not an error") why = sqlite3_errstr(rc);
    return why;
}

OpenResult failed(int rc, sqlite3* conn) {
    std::string why = reasonOf(rc, conn);
    int primary = rc & 0xff;
    if (primary == SQLITE_READONLY && unknownFormatNumbers(conn)) {
        return {Outcome::Damaged, "unknown file format numbers in the header", kindOf(rc)};
    }
    // A header whose format numbers SQLite does not know (a scribbled byte 18, 19 or 44) comes back as a
    // plain error; the file is as foreign as one that is not a database at all, and would otherwise keep
    // every later value from being saved.
    bool damaged = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ||
                   (primary == SQLITE_ERROR && why.find("unsupported file format") != std::string::npos);
    return {damaged ? Outcome::Damaged : Outcome::Unusable, std::move(why), kindOf(rc)};
}

int exec(sqlite3* conn, const char* sql) {
    return sqlite3_exec(conn, sql, nullptr, nullptr, nullptr);
}

class Stmt {
  public:
    int prepare(sqlite3* conn, const char* sql) { return sqlite3_prepare_v2(conn, sql, -1, &stmt_, nullptr); }
    ~Stmt() { sqlite3_finalize(stmt_); }
    sqlite3_stmt* get() const { return stmt_; }
    std::string text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

int bindText(sqlite3_stmt* s, int index, const std::string& text) {
    return sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// Steps a prepared write statement once and readies it for the next use.
int runOnce(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

fs::path directoryOf(const fs::path& file) {
    fs::path dir = file.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

fs::path withSuffix(fs::path path, const std::string& suffix) {
    path += suffix;
    return path;
}

bool sameValue(const std::variant<int32_t, float, std::string>& a,
               const std::variant<int32_t, float, std::string>& b) {
    if (a.index() != b.index()) return false;
    // Bitwise for floats: -0.0 must still be written over 0.0, and NaN must not count as always changed.
    if (const float* fa = std::get_if<float>(&a)) {
        return std::bit_cast<uint32_t>(*fa) == std::bit_cast<uint32_t>(std::get<float>(b));
    }
    return a == b;
}

}  // namespace

// Copies the log into the file on a connection and thread of its own, so that no frame's commit waits for
// a checkpoint or a sync (SQLite's automatic checkpoint, run inside a commit, cost a frame milliseconds).
// Woken when a commit leaves the log longer than kCheckpointPages; a passive checkpoint never blocks the
// writer. The log starts over at the first commit after a checkpoint that copied all of it, which needs a
// gap between commits; frames back to back leave none, so past kHardCheckpointPages the thread holds the
// commits back for one last short pass.
class Checkpointer {
  public:
    explicit Checkpointer(const std::string& name) {
        if (sqlite3_open_v2(name.c_str(), &conn_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(conn_);
            conn_ = nullptr;
            return;
        }
        sqlite3_db_config(conn_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        // NORMAL: the log is synced before it is copied and the file after, before the copy counts as done.
        sqlite3_exec(conn_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        // A connection finds the log only once it has read the file; a checkpoint before that does nothing.
        sqlite3_exec(conn_, "PRAGMA schema_version", nullptr, nullptr, nullptr);
        thread_ = std::thread([this] { run(); });
    }
    ~Checkpointer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
        sqlite3_close_v2(conn_);
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    bool running() const { return conn_ != nullptr; }
    // The file under the store was cut short: closing must not copy the log into what is left of it.
    void noCheckpointOnClose() {
        if (conn_) sqlite3_db_config(conn_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    void request() {
        {
            std::lock_guard lock(mutex_);
            if (requested_) return;
            requested_ = true;
        }
        wake_.notify_one();
    }
    // Held by the writer around each commit.
    std::mutex& commits() { return commits_; }
    // Held while the thread checkpoints; a full sync takes it so that its own checkpoint is not refused.
    std::mutex& passes() { return passes_; }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || requested_; });
            if (stop_) return;
            requested_ = false;
            lock.unlock();
            {
                std::lock_guard pass(passes_);
                int logPages = 0;
                // Busy (another program) or a full disk: the next request tries again.
                sqlite3_wal_checkpoint_v2(conn_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, nullptr);
                if (logPages >= kHardCheckpointPages) {
                    std::lock_guard held(commits_);
                    sqlite3_wal_checkpoint_v2(conn_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
                }
            }
            lock.lock();
        }
    }

    sqlite3* conn_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::mutex commits_;
    std::mutex passes_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stop_ = false;
};

struct PrefsStore::Db {
    using Rows = std::vector<std::pair<std::string, Value>>;

    sqlite3* conn = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* erase = nullptr;
    std::unique_ptr<Checkpointer> checkpointer;
    std::string name;
    int walPages = 0;  // the log's length after the last commit, as the commit hook saw it
    int pageSize = 4096;
    std::string lastError;  // what the last failed write said, taken before a rollback resets it

    Db() = default;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db() {
        checkpointer.reset();
        // The last connection to close checkpoints: that one must sync like any other checkpoint.
        if (conn) sqlite3_exec(conn, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        sqlite3_finalize(upsert);
        sqlite3_finalize(erase);
        sqlite3_close_v2(conn);
    }

    OpenResult connect(const std::string& file, int flags) {
        name = file;
        int rc = sqlite3_open_v2(file.c_str(), &conn, flags, nullptr);
        if (rc != SQLITE_OK) return failed(rc, conn);
        sqlite3_extended_result_codes(conn, 1);
        // A tampered file must not get to run its own SQL through views or triggers.
        sqlite3_db_config(conn, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        return {};
    }

    static int onWalCommit(void* self, sqlite3*, const char*, int pages) {
        auto* db = static_cast<Db*>(self);
        db->walPages = pages;
        if (pages >= kCheckpointPages) db->checkpointer->request();
        return SQLITE_OK;
    }

    // Integrity and shape checks, then every readable row. Rows that don't decode are counted, not fatal.
    OpenResult load(Rows& rows, int& skipped) {
        Stmt check;
        // The full check: the quick one skips indexes, and a damaged key index lets a second row of a key
        // appear, whose old value then wins at every start.
        int rc = check.prepare(conn, "PRAGMA integrity_check");
        if (rc != SQLITE_OK) return failed(rc, conn);
        std::string problem;
        while ((rc = sqlite3_step(check.get())) == SQLITE_ROW) {
            std::string line = check.text(0);
            if (line != "ok" && problem.empty()) problem = line;
        }
        if (rc != SQLITE_DONE) return failed(rc, conn);
        if (!problem.empty()) return {Outcome::Damaged, "integrity check: " + problem};

        // Every schema row, whatever its letter case: SQLite writes exactly these two itself, so anything
        // else (a trigger, a view, a row typed "tAble" that hides the real table) was put there by hand.
        Stmt schema;
        rc = schema.prepare(conn, "SELECT type, name FROM sqlite_master");
        if (rc != SQLITE_OK) return failed(rc, conn);
        bool hasTable = false;
        while ((rc = sqlite3_step(schema.get())) == SQLITE_ROW) {
            std::string type = schema.text(0), schemaName = schema.text(1);
            if (type == "table" && schemaName == "prefs") {
                hasTable = true;
            } else if (type != "index" || schemaName != "sqlite_autoindex_prefs_1") {
                return {Outcome::Damaged, "unexpected " + type + " " + schemaName};
            }
        }
        if (rc != SQLITE_DONE) return failed(rc, conn);
        if (!hasTable) return {};

        Stmt info;
        rc = info.prepare(conn, "PRAGMA table_info(prefs)");
        if (rc != SQLITE_OK) return failed(rc, conn);
        size_t column = 0;
        while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
            const ColumnShape* want = column < std::size(kColumns) ? &kColumns[column] : nullptr;
            ++column;
            bool pk = sqlite3_column_int(info.get(), 5) != 0;
            if (!want || strcasecmp(info.text(1).c_str(), want->name) != 0 ||
                strcasecmp(info.text(2).c_str(), want->type) != 0 || pk != want->primaryKey) {
                return {Outcome::Damaged, "prefs table has an unexpected shape"};
            }
        }
        if (rc != SQLITE_DONE) return failed(rc, conn);
        if (column != std::size(kColumns)) return {Outcome::Damaged, "prefs table has an unexpected shape"};

        Stmt select;
        rc = select.prepare(conn, "SELECT key, type, ivalue, svalue FROM prefs");
        if (rc != SQLITE_OK) return failed(rc, conn);
        sqlite3_stmt* s = select.get();
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            bool intValue = sqlite3_column_type(s, 2) == SQLITE_INTEGER;
            int64_t i = sqlite3_column_int64(s, 2);
            int64_t type = sqlite3_column_type(s, 1) == SQLITE_INTEGER ? sqlite3_column_int64(s, 1) : 0;
            if (type == kTypeInt && intValue && i >= INT32_MIN && i <= INT32_MAX) {
                rows.emplace_back(select.text(0), static_cast<int32_t>(i));
            } else if (type == kTypeFloat && intValue && i >= 0 && i <= UINT32_MAX) {
                rows.emplace_back(select.text(0), std::bit_cast<float>(static_cast<uint32_t>(i)));
            } else if (type == kTypeString && sqlite3_column_type(s, 3) == SQLITE_TEXT) {
                rows.emplace_back(select.text(0), select.text(3));
            } else {
                ++skipped;
            }
        }
        if (rc != SQLITE_DONE) return failed(rc, conn);
        // Two rows of one key mean the key index is broken, whatever the check said.
        std::vector<std::string_view> keys;
        keys.reserve(rows.size());
        for (const auto& row : rows) keys.push_back(row.first);
        std::sort(keys.begin(), keys.end());
        if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
            return {Outcome::Damaged, "a key is stored twice"};
        return {};
    }

    OpenResult prepareForWrites() {
        int rc = SQLITE_OK;
        {
            Stmt mode;
            rc = mode.prepare(conn, "PRAGMA journal_mode=WAL");
            if (rc == SQLITE_OK) rc = sqlite3_step(mode.get());
            if (rc != SQLITE_ROW) return failed(rc, conn);
            std::string journal = mode.text(0);
            if (strcasecmp(journal.c_str(), "wal") != 0) {
                return {Outcome::Unusable,
                        "cannot switch to a write-ahead log (journal stays " + journal + ")"};
            }
        }
        // NORMAL in WAL mode: a commit survives a crash of the process; only checkpoints wait for the disk.
        if ((rc = exec(conn, "PRAGMA synchronous=NORMAL")) != SQLITE_OK) return failed(rc, conn);
        if ((rc = exec(conn, kCreateTable)) != SQLITE_OK) return failed(rc, conn);
        {
            Stmt size;
            if (size.prepare(conn, "PRAGMA page_size") == SQLITE_OK && sqlite3_step(size.get()) == SQLITE_ROW)
                pageSize = std::max(512, sqlite3_column_int(size.get(), 0));
        }
        // Taking the write lock proves the connection can write: SQLite quietly opens a file it can only
        // read (or whose shared-memory index it cannot create) read-only instead of failing.
        if ((rc = exec(conn, "BEGIN IMMEDIATE")) != SQLITE_OK) return failed(rc, conn);
        if ((rc = exec(conn, "COMMIT")) != SQLITE_OK) return failed(rc, conn);
        rc = sqlite3_prepare_v2(conn,
                                "INSERT OR REPLACE INTO prefs(key, type, ivalue, fvalue, svalue) "
                                "VALUES(?1, ?2, ?3, ?4, ?5)",
                                -1, &upsert, nullptr);
        if (rc != SQLITE_OK) return failed(rc, conn);
        rc = sqlite3_prepare_v2(conn, "DELETE FROM prefs WHERE key = ?1", -1, &erase, nullptr);
        if (rc != SQLITE_OK) return failed(rc, conn);
        checkpointer = std::make_unique<Checkpointer>(name);
        if (!checkpointer->running()) {
            // SQLite's own checkpoints inside commits, and the log trimmed when it starts over.
            checkpointer.reset();
            sqlite3_exec(conn, ("PRAGMA journal_size_limit=" + std::to_string(kWalSizeLimit)).c_str(),
                         nullptr, nullptr, nullptr);
            return {};
        }
        // The log file is not trimmed when it starts over (freeing its blocks made a commit wait for the
        // file system's journal, milliseconds): full syncs truncate it, and the thread keeps it short.
        // Commits then never sync: nothing in them waits for the disk. Only the checkpointer's copies and
        // full syncs do, and the log starts over only once a synced copy of all of it is in the file; a
        // kill loses nothing either way, since what a commit wrote is with the system.
        if ((rc = exec(conn, "PRAGMA synchronous=OFF")) != SQLITE_OK) return failed(rc, conn);
        if ((rc = exec(conn, "PRAGMA wal_autocheckpoint=0")) != SQLITE_OK) return failed(rc, conn);
        sqlite3_wal_hook(conn, &Db::onWalCommit, this);
        return {};
    }

    // Copies the whole log into the file and starts it over empty (a full sync, a full disk). FULL for the
    // checkpoint alone: the log is synced before it is copied, the file after. The thread pauses meanwhile,
    // or SQLite would refuse a second checkpointer.
    int fullCheckpoint(int* busy) {
        std::unique_lock<std::mutex> paused;
        if (checkpointer) paused = std::unique_lock(checkpointer->passes());
        exec(conn, "PRAGMA synchronous=FULL");
        int logPages = 0, copied = 0;
        const int rc =
            sqlite3_wal_checkpoint_v2(conn, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logPages, &copied);
        exec(conn, checkpointer ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=NORMAL");
        if (busy) *busy = rc == SQLITE_BUSY || (rc == SQLITE_OK && copied < logPages);
        return rc == SQLITE_BUSY ? SQLITE_OK : rc;
    }

    // Closing without copying the log into the file: the file was cut short under the store, and what the
    // log holds would land in it as scattered pages.
    void discardOnClose() {
        if (checkpointer) checkpointer->noCheckpointOnClose();
        if (conn) sqlite3_db_config(conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }

    // The file's first bytes as SQLite's own handle reads them (opening the file again would cost
    // SQLite its locks when closed); false when it has fewer.
    bool readHeader(std::array<unsigned char, kHeaderBytes>& out) {
        sqlite3_file* f = nullptr;
        if (sqlite3_file_control(conn, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
            !f->pMethods)
            return false;
        return f->pMethods->xRead(f, out.data(), int(out.size()), 0) == SQLITE_OK;
    }

    int write(const std::string& key, const Value& value) {
        bindText(upsert, 1, key);
        if (const int32_t* i = std::get_if<int32_t>(&value)) {
            sqlite3_bind_int(upsert, 2, kTypeInt);
            sqlite3_bind_int64(upsert, 3, *i);
        } else if (const float* f = std::get_if<float>(&value)) {
            sqlite3_bind_int(upsert, 2, kTypeFloat);
            sqlite3_bind_int64(upsert, 3, std::bit_cast<uint32_t>(*f));
            sqlite3_bind_double(upsert, 4, static_cast<double>(*f));
        } else {
            sqlite3_bind_int(upsert, 2, kTypeString);
            bindText(upsert, 5, std::get<std::string>(value));
        }
        return runOnce(upsert);
    }

    int remove(const std::string& key) {
        bindText(erase, 1, key);
        return runOnce(erase);
    }
};

PrefsStore::PrefsStore(fs::path file) : file_(std::move(file)) {
    if (!file_.empty()) open();  // no file: a store that lives in memory only, on purpose
}

PrefsStore::~PrefsStore() {
    syncFully();
    if (!dirty_.empty()) {
        logf("prefs: {} changed settings could not be saved to {}{}", dirty_.size(), file_.string(),
             folderInUse_ ? " (another game held the save folder)" : "");
    }
    db_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);
}

int PrefsStore::getInt(const std::string& key, int def) const {
    auto it = values_.find(key);
    const int32_t* v = it == values_.end() ? nullptr : std::get_if<int32_t>(&it->second);
    return v ? *v : def;
}

float PrefsStore::getFloat(const std::string& key, float def) const {
    auto it = values_.find(key);
    const float* v = it == values_.end() ? nullptr : std::get_if<float>(&it->second);
    return v ? *v : def;
}

std::string PrefsStore::getString(const std::string& key, const std::string& def) const {
    auto it = values_.find(key);
    const std::string* v = it == values_.end() ? nullptr : std::get_if<std::string>(&it->second);
    return v ? *v : def;
}

void PrefsStore::setInt(const std::string& key, int value) {
    set(key, static_cast<int32_t>(value));
}
void PrefsStore::setFloat(const std::string& key, float value) {
    set(key, value);
}
void PrefsStore::setString(const std::string& key, const std::string& value) {
    set(key, value);
}

void PrefsStore::set(const std::string& key, Value value) {
    auto it = values_.find(key);
    // Menus re-apply settings every frame; unchanged values must not cost a write.
    if (it != values_.end() && sameValue(it->second, value)) return;
    values_.insert_or_assign(key, std::move(value));
    dirty_.insert(key);
}

void PrefsStore::deleteKey(const std::string& key) {
    if (values_.erase(key) > 0) dirty_.insert(key);
}

bool PrefsStore::hasKey(const std::string& key) const {
    return values_.count(key) > 0;
}

uint64_t PrefsStore::fingerprint(const std::vector<std::string>& skip) const {
    // The map's order is not the same from run to run; the keys are sorted first.
    std::vector<const std::string*> keys;
    keys.reserve(values_.size());
    for (const auto& [key, value] : values_) {
        if (std::find(skip.begin(), skip.end(), key) == skip.end()) keys.push_back(&key);
    }
    std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    uint64_t h = 0xcbf29ce484222325ULL;
    auto mix = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ULL;
    };
    for (const std::string* key : keys) {
        const Value& value = values_.at(*key);
        mix(key->data(), key->size() + 1);
        const auto index = uint8_t(value.index());
        mix(&index, 1);
        if (const auto* i = std::get_if<int32_t>(&value)) mix(i, sizeof *i);
        if (const auto* f = std::get_if<float>(&value)) mix(f, sizeof *f);
        if (const auto* str = std::get_if<std::string>(&value)) mix(str->data(), str->size() + 1);
    }
    return h;
}

bool PrefsStore::persistent() const {
    return db_ && !failing_ && !folderInUse_;
}

bool PrefsStore::takeFolderLock(std::string& holder) {
    if (lockFd_ >= 0) return true;
    const fs::path lock = withSuffix(file_, ".lock");
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    // No lock file can be made (a read-only folder): nothing can be saved there either, and opening the
    // store says why.
    if (fd < 0) return true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char text[32] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        const int pid = n > 0 ? std::atoi(text) : 0;
        holder = pid > 0 ? fmt::format(" (process {})", pid) : std::string();
        ::close(fd);
        return false;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // Only the message of a second game would miss the number.
    }
    lockFd_ = fd;
    return true;
}

void PrefsStore::readWithoutWriting() {
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;
    Db reader;
    Db::Rows rows;
    int skipped = 0;
    OpenResult read = reader.connect(file_.string(), SQLITE_OPEN_READONLY);
    if (read.outcome == Outcome::Ok) read = reader.load(rows, skipped);
    if (read.outcome != Outcome::Ok) return;
    for (auto& [key, value] : rows) {
        if (!dirty_.count(key)) values_.insert_or_assign(std::move(key), std::move(value));
    }
}

namespace {

// Why the path cannot hold the store ("" when it can; an absent file is made). A dangling link would make
// SQLite create a store wherever the link points, outside the save folder.
std::string pathProblem(const fs::path& file, std::string& kind) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode) && ::stat(file.c_str(), &st) != 0) {
        kind = "dangling-link";
        std::error_code ec;
        const fs::path target = fs::read_symlink(file, ec);
        return fmt::format(
            "{} is a link to {}, which does not exist; no store is made outside the save folder",
            file.string(), target.string());
    }
    if (S_ISDIR(st.st_mode)) {
        kind = "folder";
        return fmt::format("{} is a folder, not a store file", file.string());
    }
    if (!S_ISREG(st.st_mode)) {
        kind = "not-a-file";
        return fmt::format("{} is a device, pipe or socket, not a store file", file.string());
    }
    return {};
}

// A URI that opens the file as it lies, without its log or locks.
std::string immutableUri(const fs::path& file) {
    std::string out = "file:";
    for (unsigned char c : file.string()) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            out += char(c);
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out + "?immutable=1";
}

}  // namespace

bool PrefsStore::open() {
    std::error_code ec;
    fs::path dir = file_.parent_path();
    if (!dir.empty()) {
        std::vector<fs::path> created;
        for (fs::path p = dir; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
            created.push_back(p);
            if (p == p.parent_path()) break;
        }
        fs::create_directories(dir, ec);
        if (ec) {
            noteFailure("cannot-create-folder",
                        fmt::format("cannot create {}: {}", dir.string(), ec.message()));
            return false;
        }
        for (const fs::path& p : created) dirsToSync_.push_back(directoryOf(p));
    }
    if (std::string kind, problem = pathProblem(file_, kind); !problem.empty()) {
        noteFailure(kind, problem);
        return false;
    }
    if (std::string holder; !takeFolderLock(holder)) {
        // Two games writing one store would each overwrite the other's values frame by frame, and one
        // would lose: the second reads what the first saved and writes nothing, and says so now.
        if (!folderInUse_) {
            folderInUse_ = true;
            failing_ = true;
            loggedSinceRecovery_ = true;
            logf(
                "prefs: the save folder {} is in use by another game{}; this game reads it but saves "
                "nothing while that game runs (what it changes is kept in memory and saved if the "
                "other game quits first)",
                directoryOf(file_).string(), holder);
        }
        readWithoutWriting();
        return false;
    }
    if (folderInUse_) {
        folderInUse_ = false;
        logf("prefs: the save folder {} is free again: the other game quit", directoryOf(file_).string());
    }

    for (int attempt = 0;; ++attempt) {
        const bool existed = fs::exists(file_, ec);
        auto db = std::make_unique<Db>();
        Db::Rows rows;
        int skipped = 0;
        OpenResult result = db->connect(file_.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (result.outcome == Outcome::Ok) result = db->load(rows, skipped);
        bool loaded = result.outcome == Outcome::Ok;
        if (loaded) result = db->prepareForWrites();

        if (result.outcome == Outcome::Unusable && !loaded && existed) {
            // It cannot be opened for writing (a full disk, a read-only folder, a log path that is a folder):
            // read it anyway, so the game plays on with its values instead of defaults it would later save.
            auto reader = std::make_unique<Db>();
            OpenResult read = reader->connect(file_.string(), SQLITE_OPEN_READONLY);
            Db::Rows readRows;
            int readSkipped = 0;
            if (read.outcome == Outcome::Ok) read = reader->load(readRows, readSkipped);
            if (read.outcome == Outcome::Unusable) {
                // Even reading needs the log and its index; the file alone, as of its last checkpoint, is
                // still better than defaults.
                reader = std::make_unique<Db>();
                readRows.clear();
                readSkipped = 0;
                read = reader->connect(immutableUri(file_), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
                if (read.outcome == Outcome::Ok) read = reader->load(readRows, readSkipped);
            }
            if (read.outcome == Outcome::Ok) {
                loaded = true;
                rows = std::move(readRows);
                skipped = readSkipped;
            } else if (read.outcome == Outcome::Damaged) {
                result = read;
            }
        }
        if (result.outcome == Outcome::Damaged) {
            db.reset();
            // One retry: after the move the path is free and the next round creates a fresh file.
            if (attempt == 0 && setAside(result.why)) continue;
            noteFailure("damaged", result.why);
            return false;
        }
        if (skipped > 0 && !reportedSkipped_) {
            reportedSkipped_ = true;
            logf("prefs: ignored {} unreadable entries in {}", skipped, file_.string());
        }
        const bool writable = result.outcome == Outcome::Ok;
        if (writable && (writeAll_ || !existed)) {
            // A fresh file (the old one was damaged, deleted, replaced or cut short): memory is the truth,
            // all of it, and what it wrote is read back once written.
            for (const auto& entry : values_) dirty_.insert(entry.first);
            readBackDue_ = writeAll_ && !values_.empty();
            writeAll_ = false;
        }
        // The file's values for every key the game has not changed since: a run that could not write must
        // not put its defaults over what the file held.
        for (auto& [key, value] : rows) {
            if (!dirty_.count(key)) values_.insert_or_assign(std::move(key), std::move(value));
        }
        if (!writable) {
            noteFailure(result.kind,
                        loaded ? result.why + "; playing on with the values it holds" : result.why);
            return false;
        }
        if (!existed) dirsToSync_.push_back(directoryOf(file_));
        db_ = std::move(db);
        fileIdentity_ = {};
        noteIdentity();
        retryDelay_ = 0;
        return true;
    }
}

void PrefsStore::noteIdentity() {
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0) return;
    if (st.st_dev != fileIdentity_.device || st.st_ino != fileIdentity_.inode) fileIdentity_ = {};
    fileIdentity_.device = st.st_dev;
    fileIdentity_.inode = st.st_ino;
    fileIdentity_.size = std::max(fileIdentity_.size, st.st_size);
    if (!fileIdentity_.headerKnown && db_ && st.st_size >= off_t(kHeaderBytes))
        fileIdentity_.headerKnown = db_->readHeader(fileIdentity_.header);
}

bool PrefsStore::fileStillOurs() {
    struct stat st {};
    const int found = ::stat(file_.c_str(), &st);
    const bool same = found == 0 && S_ISREG(st.st_mode) && st.st_dev == fileIdentity_.device &&
                      st.st_ino == fileIdentity_.inode;
    // The same file may still have lost its contents: cut short (truncated to nothing, or shrunk), or
    // its header written over. SQLite would go on writing its log and copy pages into the remains.
    bool cut = same && st.st_size < fileIdentity_.size;
    if (same && !cut && fileIdentity_.headerKnown) {
        std::array<unsigned char, kHeaderBytes> now{};
        cut = !db_->readHeader(now) || now != fileIdentity_.header;
    }
    if (same && !cut) {
        fileIdentity_.size = std::max(fileIdentity_.size, st.st_size);
        if (!fileIdentity_.headerKnown && st.st_size >= off_t(kHeaderBytes))
            fileIdentity_.headerKnown = db_->readHeader(fileIdentity_.header);
        return true;
    }
    const std::string what =
        found != 0            ? "was deleted"
        : S_ISDIR(st.st_mode) ? "was turned into a folder"
        : !same               ? "was replaced by another file"
        : st.st_size < fileIdentity_.size
            ? fmt::format("was cut short ({} bytes, it had {})", st.st_size, fileIdentity_.size)
            : std::string("had its header written over");
    if (reportedKinds_.insert("lost:" + std::string(same ? "cut" : what)).second) {
        logf("prefs: {} {} while the game ran; writing everything the game holds to a fresh store there",
             file_.string(), what);
    }
    if (same) {
        // What is left of the file and the log over it describe contents that are gone; the game holds
        // every value, so the store is written again whole from memory.
        db_->discardOnClose();
        db_.reset();
        std::error_code ec;
        fs::remove(withSuffix(file_, "-wal"), ec);
        fs::remove(withSuffix(file_, "-shm"), ec);
        if (::truncate(file_.c_str(), 0) != 0) fs::remove(file_, ec);
    } else {
        // Closing writes the old connection's last log into the file it had, wherever that went now.
        db_.reset();
    }
    writeAll_ = true;
    nextRetry_ = {};
    return false;
}

bool PrefsStore::readBack() {
    Db::Rows rows;
    int skipped = 0;
    const OpenResult read = db_->load(rows, skipped);
    std::string wrong;
    if (read.outcome != Outcome::Ok) {
        wrong = read.why;
    } else if (skipped > 0 || rows.size() != values_.size()) {
        wrong = fmt::format("{} entries read back, {} written", rows.size(), values_.size());
    } else {
        for (const auto& [key, value] : rows) {
            auto it = values_.find(key);
            if (it == values_.end() || !sameValue(it->second, value)) {
                wrong = fmt::format("\"{}\" reads back differently", key);
                break;
            }
        }
    }
    if (wrong.empty()) return true;
    noteFailure("read-back", fmt::format("the rewritten store does not read back as written: {}", wrong));
    for (const auto& entry : values_) dirty_.insert(entry.first);
    db_.reset();
    writeAll_ = true;
    return false;
}

bool PrefsStore::setAside(const std::string& reason) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);

    const fs::path base = withSuffix(file_, std::string(".damaged-") + stamp);
    fs::path target = base;
    std::error_code ec;
    for (int n = 1; fs::exists(fs::symlink_status(target, ec)); ++n)
        target = withSuffix(base, fmt::format("-{}", n));
    fs::rename(file_, target, ec);
    if (ec) {
        noteFailure("damaged-kept", fmt::format("{} is damaged ({}) and cannot be moved aside: {}",
                                                file_.string(), reason, ec.message()));
        return false;
    }
    // A leftover log or journal belongs to the damaged file; SQLite would replay it into the fresh one.
    for (const char* side : {"-wal", "-journal"}) {
        if (fs::exists(withSuffix(file_, side), ec))
            fs::rename(withSuffix(file_, side), withSuffix(target, side), ec);
    }
    fs::remove(withSuffix(file_, "-shm"), ec);
    dirsToSync_.push_back(directoryOf(file_));
    logf("prefs: {} is damaged ({}); moved it to {} and {}", file_.string(), reason, target.string(),
         writeAll_ ? "writing everything the game holds into a fresh file" : "starting from defaults");
    return true;
}

void PrefsStore::commit() {
    if (dirty_.empty()) return;
    if (file_.empty()) {
        dirty_.clear();  // memory only: nothing to write, nothing lost
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Every commit: a file lost or cut short under the game is noticed before anything is written into it.
    if (db_) fileStillOurs();
    if (!db_) {
        if (now < nextRetry_) return;
        if (!open()) {
            retryLater(now);
            return;
        }
    }
    if (writeDirty()) {
        dirty_.clear();
        if (readBackDue_) {
            readBackDue_ = false;
            if (!readBack()) {
                retryLater(now);
                return;
            }
        }
        noteRecovered();
    } else {
        retryLater(now);
    }
}

void PrefsStore::keepLogWithinFreeSpace() {
    const int64_t logBytes = int64_t(db_->walPages) * db_->pageSize;
    if (db_->walPages < 4) return;  // a few pages: no need to look
    struct statvfs fs {};
    if (::statvfs(directoryOf(file_).c_str(), &fs) != 0) return;
    const double freeBytes = double(fs.f_bavail) * double(fs.f_frsize);
    if (double(logBytes) <= freeBytes * kLogShareOfFreeSpace) return;
    // Copied while the file can still grow by all of it; the log file is then cut back to nothing.
    if (db_->fullCheckpoint(nullptr) == SQLITE_OK) db_->walPages = 0;
}

void PrefsStore::retryLater(std::chrono::steady_clock::time_point now) {
    retryDelay_ = retryDelay_ <= 0 ? kFirstRetrySeconds : std::min(retryDelay_ * 2, kLongestRetrySeconds);
    nextRetry_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(retryDelay_));
}

int PrefsStore::writeOnce() {
    std::unique_lock<std::mutex> held;
    if (db_->checkpointer) held = std::unique_lock(db_->checkpointer->commits());
    sqlite3* conn = db_->conn;
    int rc = exec(conn, "BEGIN IMMEDIATE");
    // The checkpointer's thread holds parts of the log's index for moments; a lock that stays is another
    // program's, and a failure.
    for (int tries = 0; (rc & 0xff) == SQLITE_BUSY && db_->checkpointer && tries < 20; ++tries) {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        rc = exec(conn, "BEGIN IMMEDIATE");
    }
    if (rc == SQLITE_OK) {
        for (const std::string& key : dirty_) {
            auto it = values_.find(key);
            rc = it == values_.end() ? db_->remove(key) : db_->write(key, it->second);
            if (rc != SQLITE_OK) break;
        }
    }
    if (rc == SQLITE_OK) rc = exec(conn, "COMMIT");
    if (rc != SQLITE_OK) {
        db_->lastError = reasonOf(rc, conn);
        if (!sqlite3_get_autocommit(conn)) exec(conn, "ROLLBACK");
    }
    return rc;
}

bool PrefsStore::writeDirty() {
    int rc = writeOnce();
    if ((rc & 0xff) == SQLITE_FULL) {
        // The log may be what fills the volume: copy it into the file, start it over, and try once more.
        db_->fullCheckpoint(nullptr);
        rc = writeOnce();
    }
    if (rc == SQLITE_OK) {
        // The thread keeps the log short while it gets the processor; when it has fallen this far behind (a
        // starved machine), the writer copies and empties the log itself, so the bound holds whatever the
        // scheduler does.
        if (db_->checkpointer && db_->walPages >= kHardCheckpointPages) {
            db_->fullCheckpoint(nullptr);
            db_->walPages = 0;
        }
        keepLogWithinFreeSpace();
        return true;
    }
    noteFailure(kindOf(rc), (rc & 0xff) == SQLITE_FULL
                                ? std::string("the disk is full")
                                : fmt::format("writing this frame's changes failed: {}", db_->lastError));
    // A connection that failed may never work again (it went read-only, its file vanished or was damaged).
    // The next attempt opens afresh, which also checks the file and moves it aside if it is damaged.
    db_.reset();
    return false;
}

void PrefsStore::syncFully() {
    if (file_.empty()) {
        dirty_.clear();
        return;
    }
    if (db_) fileStillOurs();
    nextRetry_ = {};  // scene loads and quitting always try again
    commit();
    if (!db_) {
        if (!dirty_.empty() || !open()) return;
    }
    if (!dirty_.empty()) return;
    sqlite3* conn = db_->conn;
    int busy = 0;
    const int rc = db_->fullCheckpoint(&busy);
    if (rc != SQLITE_OK || busy) {
        noteFailure(rc != SQLITE_OK ? kindOf(rc) : "busy",
                    rc != SQLITE_OK
                        ? fmt::format("copying the log into the file failed: {}", reasonOf(rc, conn))
                        : std::string("copying the log into the file was blocked by another "
                                      "connection"));
        db_.reset();
        return;
    }
    syncDirectories();
    noteRecovered();
}

void PrefsStore::syncDirectories() {
    for (const fs::path& dir : dirsToSync_) {
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fsync(fd);
        ::close(fd);
    }
    dirsToSync_.clear();
}

void PrefsStore::noteFailure(const std::string& kind, const std::string& what) {
    failing_ = true;
    // Each sort of failure once: a store that fails, recovers and fails again the same way says it once.
    if (!reportedKinds_.insert(kind).second) return;
    loggedSinceRecovery_ = true;
    logf("prefs: cannot save to {} ({}); keeping settings in memory and retrying", file_.string(), what);
}

void PrefsStore::noteRecovered() {
    if (!failing_) return;
    failing_ = false;
    if (loggedSinceRecovery_) logf("prefs: saving to {} works again", file_.string());
    loggedSinceRecovery_ = false;
}

fs::path defaultSaveDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "cinderfront";
    fs::path home;
    if (const char* env = std::getenv("HOME"); env && *env) {
        home = env;
    } else {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir) {
            home = found->pw_dir;
        } else {
            home = ".";
        }
    }
    return home / ".local" / "share" / "cinderfront";
}

}  // namespace cf
