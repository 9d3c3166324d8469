#pragma once
// The player's preferences kept in one SQLite file, with every value also cached in memory.
//
// Reads never touch the disk (the game reads some preferences every frame); every write goes to the
// cache and then to the file in its own transaction, in WAL mode with synchronous=FULL, so a value
// whose set returned has reached the disk as far as SQLite can promise. A write that fails is
// reported once per kind of failure, stays in the cache for the session and is retried with the
// next write. Floats read back bit-identical, except that any NaN comes back as the quiet NaN.
// Not thread-safe: use a store from one thread.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/Prefs.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hr {

// One line for the player or the log, e.g. "prefs: <path> is not a readable preference store ...".
using PrefsReport = std::function<void(const std::string&)>;

struct SqlitePrefsOptions {
    // Open the file without write access even when it is writable. Tests use this to make writes
    // really fail, since as root a chmod'ed file stays writable.
    bool readOnly = false;
    // How long opening, and the last save on closing, wait for another program holding the file.
    int busyTimeoutMs = 5000;
    // How long a write during the game waits for it: a write runs inside a frame. A write that
    // finds the file locked stays queued and is retried (retryPendingWrites), so nothing is lost.
    int writeBusyTimeoutMs = 2;
};

// One step of a write, for logs that must tell which changes reached the file: `Writing` comes
// before a change is written, `Saved` after the transaction carrying it has committed.
struct PrefsWrite {
    enum class Stage { Writing, Saved };
    Stage stage = Stage::Writing;
    bool allKeys = false; // every key deleted at once (key and value unused)
    std::string_view key;
    const PrefValue* value = nullptr; // null: the key is deleted
};
using PrefsWriteListener = std::function<void(const PrefsWrite&)>;

enum class PrefsOpenStatus {
    Opened,         // the file was opened or created and takes writes
    OpenedReadOnly, // the file serves its values but cannot take writes (read-only file, newer schema,
                    // or another game holds it)
    Recovered,      // the file was unusable, has been moved aside, and a fresh store was started
    InMemory,       // no file could be used: the store lives for this session only
};

struct PrefsOpenResult {
    std::unique_ptr<Prefs> prefs; // never null
    PrefsOpenStatus status = PrefsOpenStatus::InMemory;
    std::filesystem::path movedTo; // where an unusable file went (Recovered, or InMemory after a move)
};

class SqlitePrefs : public Prefs {
public:
    // Opens or creates the store at path, creating its folder if missing. Never throws and never
    // returns null: an unusable file (not a database, damaged, wrong schema) is renamed to
    // "<name>.broken-<n>" with its -wal/-shm and a fresh store is started; a file that reads but
    // cannot be written beside (a full disk) serves its values read-only; if no file can be used,
    // the result is an in-memory store. Each of those outcomes sends exactly one line to report (a
    // read-only one, like a write-protected file, when its first write fails).
    // One game per store: the store holds an advisory lock on "<name>.lock" for as long as it is
    // open; a second store opened on the same file (another game) serves its values read-only and
    // says so in one line, so it can never write back values computed from a stale copy.
    // The path is used as given: nothing in it is expanded or interpreted.
    static PrefsOpenResult open(const std::filesystem::path& path, PrefsReport report,
                                const SqlitePrefsOptions& options = {});

    ~SqlitePrefs() override;
    SqlitePrefs(const SqlitePrefs&) = delete;
    SqlitePrefs& operator=(const SqlitePrefs&) = delete;

    int getInt(std::string_view key, int defaultValue = 0) override;
    float getFloat(std::string_view key, float defaultValue = 0.0f) override;
    void setInt(std::string_view key, int value) override;
    void setFloat(std::string_view key, float value) override;
    bool hasKey(std::string_view key) override;
    void deleteKey(std::string_view key) override;
    void deleteAll() override;
    std::map<std::string, PrefValue> all() override;
    void retryPendingWrites() override;
    // Changes made but not yet in the file (a write found it locked); they are retried.
    bool hasPendingWrites() const { return !unsaved_.empty() || unsavedDeleteAll_; }

    const std::filesystem::path& path() const { return path_; }
    // True when the file cannot take writes; changes then live only in memory.
    bool readOnly() const { return readOnly_; }
    void setWriteListener(PrefsWriteListener listener) { listener_ = std::move(listener); }

private:
    struct Statements;
    SqlitePrefs(std::filesystem::path path, PrefsReport report, sqlite3* db, bool readOnly,
                const SqlitePrefsOptions& options);
    friend struct SqlitePrefsOpener;

    void set(std::string_view key, PrefValue value);
    // Writes every pending change in one transaction; on failure keeps them pending.
    void save();
    void reportWriteFailure(int code, const std::string& message);
    void tell(PrefsWrite::Stage stage, bool allKeys, std::string_view key, const PrefValue* value);

    std::filesystem::path path_;
    PrefsReport report_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> statements_;
    bool readOnly_ = false;
    // Why a read-only store cannot write, when the file itself would allow it (a full disk).
    std::string readOnlyReason_;
    PrefsWriteListener listener_;

    std::map<std::string, PrefValue, std::less<>> cache_;
    // Keys changed in the cache but not yet in the file (written, or deleted if absent from cache).
    std::set<std::string, std::less<>> unsaved_;
    bool unsavedDeleteAll_ = false;
    std::set<int> reportedFailures_;
    int closeBusyTimeoutMs_ = 5000;
    int lockFd_ = -1; // the "<name>.lock" this store holds, or -1
    // When a queued write was last tried (a locked file is not asked again every frame).
    std::chrono::steady_clock::time_point lastTry_{};
};

} // namespace hr
