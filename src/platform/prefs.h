#pragma once
// Saved preferences: a small typed key-value store kept in memory and persisted to an SQLite file.
// Reads never touch the disk; writes are batched into one transaction per frame by commit().
// The main loop owns the store; only the log's checkpoints run on a thread of their own.
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace cf {

class PrefsStore {
  public:
    // Opens or creates the file (and its parent directories). Never throws: a file that cannot be written
    // leaves the store running from memory, and a damaged one is moved aside and replaced by a fresh file.
    // An empty path makes a store that lives in memory only (tests, runs without a save folder).
    explicit PrefsStore(std::filesystem::path file);
    // Commits and syncs fully.
    ~PrefsStore();

    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    // A key that is absent, or holds another type, reads as the default.
    int getInt(const std::string& key, int def = 0) const;
    float getFloat(const std::string& key, float def = 0.0f) const;
    std::string getString(const std::string& key, const std::string& def = "") const;

    // A key holds one type at a time: writing another type replaces the value.
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);
    void deleteKey(const std::string& key);
    bool hasKey(const std::string& key) const;
    // Every key with its type and value, in key order, hashed: the same values give the same figure. Keys
    // in `skip` are left out.
    uint64_t fingerprint(const std::vector<std::string>& skip = {}) const;

    // Called at the end of every frame: writes this frame's changes in one transaction (durable against
    // a crash of the game); does nothing when nothing changed. Failed writes stay pending; a store that
    // cannot be written is tried again after growing waits, not every frame.
    void commit();
    // Called at scene loads and on quit: always tries a failing store again, checks the file is still the
    // one it opened, commits, then checkpoints and syncs so the file survives power loss.
    void syncFully();

    // False while writes cannot reach the disk (or another game holds the save folder).
    bool persistent() const;
    // Another game holds the save folder: this one reads it and writes nothing until that game quits.
    bool folderInUse() const { return folderInUse_; }
    const std::filesystem::path& file() const { return file_; }

  private:
    struct Db;  // the SQLite connection and its prepared statements
    using Value = std::variant<int32_t, float, std::string>;

    // What says the path still holds the file the store writes: the same file, no shorter than it was,
    // with the header it had.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;  // the largest size seen: the store only ever grows its file
        std::array<unsigned char, 24> header{};
        bool headerKnown = false;
    };

    void set(const std::string& key, Value value);
    bool open();
    bool setAside(const std::string& reason);
    // One game per save folder: the lock file beside the store, held while the store lives. False when
    // another game holds it (`holder` says which process, when it wrote itself in).
    bool takeFolderLock(std::string& holder);
    // The file's values for the keys the game has not changed, read without writing anything.
    void readWithoutWriting();
    bool readBack();
    void keepLogWithinFreeSpace();
    void noteIdentity();
    // False (and the connection closed) when the path no longer names the file the store writes.
    bool fileStillOurs();
    int writeOnce();
    bool writeDirty();
    void retryLater(std::chrono::steady_clock::time_point now);
    void syncDirectories();
    void noteFailure(const std::string& kind, const std::string& what);
    void noteRecovered();

    std::filesystem::path file_;
    std::unordered_map<std::string, Value> values_;
    std::unordered_set<std::string> dirty_;  // keys whose memory value (or absence) is not on disk yet
    std::unique_ptr<Db> db_;
    bool failing_ = false;  // a failure happened and no write has succeeded since
    bool loggedSinceRecovery_ = false;
    bool reportedSkipped_ = false;
    bool writeAll_ = false;     // the next file opened is fresh: everything in memory goes into it
    bool readBackDue_ = false;  // the file was rewritten from memory: read it back after the next commit
    int lockFd_ = -1;           // the save folder's lock, held (or -1: not taken, or another game's)
    bool folderInUse_ = false;  // another game holds the folder: nothing is written until it lets go
    std::unordered_set<std::string> reportedKinds_;
    FileIdentity fileIdentity_;
    std::chrono::steady_clock::time_point nextRetry_{};
    double retryDelay_ = 0;  // seconds; 0 after a success
    // Directories whose entries changed (a created file or directory, a file moved aside): a full sync
    // fsyncs them too, or a power loss could forget the file ever existed.
    std::vector<std::filesystem::path> dirsToSync_;
};

// $XDG_DATA_HOME/cinderfront if XDG_DATA_HOME is set and absolute, else $HOME/.local/share/cinderfront.
std::filesystem::path defaultSaveDir();
inline constexpr const char* kPrefsFileName = "prefs.db";

}  // namespace cf
