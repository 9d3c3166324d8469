#include "platform/SqlitePrefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/TextEscape.h"

namespace hr {

namespace fs = std::filesystem;

namespace {

constexpr int kSchemaVersion = 1;

// The CHECKs keep hand edits from storing a value the game could not read back.
constexpr const char* kCreateSchema = R"sql(
CREATE TABLE prefs (
    key TEXT NOT NULL PRIMARY KEY,
    kind TEXT NOT NULL,
    value,
    CHECK (kind IN ('int', 'float')),
    CHECK ((kind = 'int' AND typeof(value) = 'integer' AND value BETWEEN -2147483648 AND 2147483647)
        OR (kind = 'float' AND typeof(value) IN ('real', 'null')))
) WITHOUT ROWID;
)sql";

// What pragma_table_info reports for the table above, as "name:pk" in column order.
const std::vector<std::string> kExpectedColumns = {"key:1", "kind:0", "value:0"};

enum class FailureKind {
    None,
    Unusable,  // the file's contents cannot serve as a store: move it aside
    CannotUse, // the file may be fine but cannot be reached (locked, no permission, I/O): leave it
};

struct Failure {
    FailureKind kind = FailureKind::None;
    std::string reason;
};

Failure classify(int rc, std::string message) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        return {FailureKind::Unusable, std::move(message)};
    return {FailureKind::CannotUse, std::move(message)};
}

// Runs one statement and collects its first column as text.
int queryColumn(sqlite3* db, const char* sql, std::vector<std::string>& rows, std::string& error) {
    rows.clear();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            rows.emplace_back(text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, 0)))
                                   : "");
        }
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return rc;
}

// The prefs table as the file defines it, with every index and trigger on it. A table of the right
// columns can still refuse the game's writes or keep them out of sight (another CHECK, a TEXT
// affinity, a NOCASE key, a trigger), and a store that takes no write loses what the player saves.
int tableDefinition(sqlite3* db, std::vector<std::string>& rows, std::string& error) {
    return queryColumn(db,
                       "SELECT type || ':' || name || ':' || ifnull(sql, '') FROM sqlite_schema "
                       "WHERE tbl_name = 'prefs' COLLATE NOCASE ORDER BY type, name",
                       rows, error);
}

// The definition this game makes, read back from SQLite itself rather than spelt out twice.
const std::vector<std::string>& expectedDefinition() {
    static const std::vector<std::string> rows = [] {
        std::vector<std::string> out;
        std::string error;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) ==
                SQLITE_OK &&
            sqlite3_exec(db, kCreateSchema, nullptr, nullptr, nullptr) == SQLITE_OK)
            tableDefinition(db, out, error);
        sqlite3_close_v2(db);
        return out;
    }();
    return rows;
}

bool sameBits(const PrefValue& a, const PrefValue& b) {
    if (a.index() != b.index()) return false;
    if (const int* i = std::get_if<int>(&a)) return *i == std::get<int>(b);
    return std::bit_cast<std::uint32_t>(std::get<float>(a)) ==
           std::bit_cast<std::uint32_t>(std::get<float>(b));
}

// For a row that did not load: its value's type as a phrase.
const char* describe(int sqliteType) {
    switch (sqliteType) {
    case SQLITE_INTEGER:
        return "an integer (out of range, or not of kind 'int')";
    case SQLITE_FLOAT:
        return "a real number";
    case SQLITE_TEXT:
        return "text";
    case SQLITE_BLOB:
        return "a blob";
    default:
        return "no value";
    }
}

// SQLite treats a file with a -wal beside it as a WAL database and, on closing, checkpoints and
// deletes the -wal and -shm, even when the file itself is garbage. So a file that plainly is not a
// database is caught here, before SQLite touches anything. Damage past the header is SQLite's to find.
Failure checkHeader(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return {};
    const auto size = fs::file_size(file, ec);
    if (ec || size == 0) return {}; // an empty file is a new database
    char header[100] = {};
    std::ifstream in(file, std::ios::binary);
    in.read(header, sizeof header);
    const auto got = static_cast<std::uintmax_t>(in.gcount());
    if (got < std::min<std::uintmax_t>(size, sizeof header)) return {}; // unreadable: let SQLite say why
    if (std::memcmp(header, "SQLite format 3", 16) != 0)
        return {FailureKind::Unusable, "file is not a database"};
    if (size < sizeof header)
        return {FailureKind::Unusable, "truncated: only " + std::to_string(size) + " bytes"};
    return {};
}

fs::path withSuffix(const fs::path& path, const std::string& suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

bool existsOrUnknown(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    return ec ? ec != std::errc::no_such_file_or_directory : fs::exists(status);
}

// Renames the file and its WAL companions to the first free "<name>.broken-<n>". Nothing is deleted.
bool moveAside(const fs::path& path, fs::path& movedTo, std::string& error) {
    static const char* const kCompanions[] = {"-wal", "-shm"};
    for (int n = 1; n < 100000; ++n) {
        const fs::path target = withSuffix(path, ".broken-" + std::to_string(n));
        if (existsOrUnknown(target) || existsOrUnknown(withSuffix(target, "-wal")) ||
            existsOrUnknown(withSuffix(target, "-shm")))
            continue;
        std::error_code ec;
        fs::rename(path, target, ec);
        if (ec) {
            error = ec.message();
            return false;
        }
        movedTo = target;
        // A stale -wal left beside a fresh file would be replayed into it, so its move must succeed too.
        for (const char* companion : kCompanions) {
            const fs::path side = withSuffix(path, companion);
            if (!existsOrUnknown(side)) continue;
            fs::rename(side, withSuffix(target, companion), ec);
            if (ec) {
                error = "moved the file to " + target.string() + " but not its " + companion +
                        " file: " + ec.message();
                return false;
            }
        }
        return true;
    }
    error = "no free .broken-<n> name";
    return false;
}

// The advisory lock that keeps a second game off a store: flock on "<name>.lock", released by the
// kernel when the holder exits however it exits (a killed game leaves no stale lock). -1 and
// `busy` set: another process holds it; -1 alone: no lock file can be made here (a read-only
// folder, where no game can write either).
int takeStoreLock(const fs::path& file, bool& busy) {
    busy = false;
    const int fd = ::open(withSuffix(file, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    busy = errno == EWOULDBLOCK;
    ::close(fd);
    return -1;
}

// A file URI for SQLite: every byte outside the unreserved set is percent-encoded.
std::string fileUri(const fs::path& file, const char* query) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : file.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri + "?" + query;
}

} // namespace

struct SqlitePrefs::Statements {
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;

    ~Statements() {
        for (sqlite3_stmt* stmt : {begin, commit, rollback, upsert, remove, removeAll})
            sqlite3_finalize(stmt);
    }

    int prepare(sqlite3* db) {
        const std::pair<sqlite3_stmt**, const char*> sources[] = {
            {&begin, "BEGIN IMMEDIATE"},
            {&commit, "COMMIT"},
            {&rollback, "ROLLBACK"},
            {&upsert, "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
                      "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value"},
            {&remove, "DELETE FROM prefs WHERE key = ?1"},
            {&removeAll, "DELETE FROM prefs"},
        };
        for (const auto& [stmt, sql] : sources) {
            const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
            if (rc != SQLITE_OK) return rc;
        }
        return SQLITE_OK;
    }
};

// Opening is a few attempts (as found, then fresh after moving a bad file aside); this holds them.
struct SqlitePrefsOpener {
    struct Attempt {
        std::unique_ptr<SqlitePrefs> store;
        Failure failure;
        int newerSchema = 0; // the file's schema version when it is newer than this game's
        int skippedRows = 0;
        std::string firstSkipped;
        // What a store of another table definition held that this game can read: it goes into the
        // fresh store that replaces it.
        std::map<std::string, PrefValue, std::less<>> carried;
    };

    // immutable: read the file as it is, without the shared-memory index a WAL database needs (that
    // index cannot be created beside a read-only file in a read-only folder).
    static Attempt attempt(const fs::path& given, const fs::path& file, const PrefsReport& report,
                           const SqlitePrefsOptions& options, bool readOnly, bool immutable = false) {
        Attempt result;
        sqlite3* db = nullptr;
        int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        std::string name = file.string();
        if (immutable) {
            flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
            name = fileUri(file, "immutable=1");
        }
        int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
        auto fail = [&](int code, std::string message) {
            result.failure = classify(code, std::move(message));
            sqlite3_close_v2(db);
            return std::move(result);
        };
        if (rc != SQLITE_OK) return fail(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, options.busyTimeoutMs);
        // A write-protected file opens read-only even when writing was asked for.
        const bool connectionReadOnly = sqlite3_db_readonly(db, "main") == 1;

        std::vector<std::string> rows;
        std::string error;
        rc = queryColumn(db, "PRAGMA quick_check", rows, error);
        // SQLITE_READONLY_DIRECTORY or _CANTINIT: the index cannot be made here.
        if ((rc & 0xff) == SQLITE_READONLY && !immutable) {
            // Reading without the index is only right when no -wal holds changes the file lacks.
            std::error_code ec;
            const fs::path wal = withSuffix(file, "-wal");
            if (fs::exists(wal, ec) && fs::file_size(wal, ec) != 0)
                return fail(rc, "read-only, and its -wal cannot be read without write access to its folder");
            sqlite3_close_v2(db);
            return attempt(given, file, report, options, true, true);
        }
        // On a full disk the index cannot be made either (it takes 32 KiB), but the file still reads:
        // serve the saved progress rather than a fresh player's defaults.
        const int primary = rc & 0xff;
        if ((primary == SQLITE_IOERR || primary == SQLITE_FULL) && !immutable && !readOnly) {
            std::error_code ec;
            const fs::path wal = withSuffix(file, "-wal");
            if (fs::exists(wal, ec) && fs::file_size(wal, ec) != 0) return fail(rc, error);
            sqlite3_close_v2(db);
            Attempt reading = attempt(given, file, report, options, true, true);
            if (!reading.store) {
                reading.failure = classify(rc, error); // the first error is the one that matters
                return reading;
            }
            reading.store->readOnlyReason_ = "cannot write next to it: " + error;
            return reading;
        }
        if (rc != SQLITE_OK) return fail(rc, error);
        // A row that breaks a CHECK or NOT NULL (a hand edit) is one unreadable entry, which the
        // load skips and reports; only damage to the file's structure makes the store unusable.
        std::erase_if(rows, [](const std::string& r) {
            return r.rfind("CHECK constraint failed in prefs", 0) == 0 ||
                   r.rfind("NULL value in prefs.", 0) == 0;
        });
        if (rows.empty()) rows.push_back("ok");
        if (rows.front() != "ok") return fail(SQLITE_CORRUPT, "damaged: " + rows.front());

        if ((rc = queryColumn(db, "PRAGMA user_version", rows, error)) != SQLITE_OK) return fail(rc, error);
        const int version = rows.empty() ? 0 : std::atoi(rows.front().c_str());
        if ((rc = queryColumn(db, "SELECT name FROM sqlite_schema WHERE type = 'table'", rows, error)) !=
            SQLITE_OK)
            return fail(rc, error);
        const bool empty = rows.empty();
        bool hasTable = false;
        for (const auto& table : rows)
            hasTable = hasTable || table == "prefs";
        if ((rc = queryColumn(db, "SELECT name || ':' || pk FROM pragma_table_info('prefs') ORDER BY cid",
                              rows, error)) != SQLITE_OK)
            return fail(rc, error);
        const bool columnsMatch = rows == kExpectedColumns;
        if ((rc = tableDefinition(db, rows, error)) != SQLITE_OK) return fail(rc, error);
        const bool definitionMatches = rows == expectedDefinition();

        const bool fresh = version == 0 && empty;
        if (!fresh) {
            if (!hasTable) return fail(SQLITE_NOTADB, "wrong schema: it has no prefs table");
            if (!columnsMatch) return fail(SQLITE_NOTADB, "wrong schema: its prefs table has other columns");
            if (version < kSchemaVersion)
                return fail(SQLITE_NOTADB, "wrong schema: unknown schema version " + std::to_string(version));
            // A newer game may define its table otherwise; at this game's version it is this game's
            // table or it is moved aside, its readable values read first (before anything is written
            // into the file, so it is moved aside as it was).
            if (version == kSchemaVersion && !definitionMatches) {
                std::unique_ptr<SqlitePrefs> reading(new SqlitePrefs(given, nullptr, db, true, options));
                load(*reading, result);
                result.carried = std::move(reading->cache_);
                reading.reset(); // closes db
                result.failure = {FailureKind::Unusable,
                                  "wrong schema: its prefs table is not defined as this game defines it"};
                return result;
            }
            if (version > kSchemaVersion) {
                // A newer game's file: read what we understand, write nothing into it.
                if (!readOnly) {
                    sqlite3_close_v2(db);
                    return attempt(given, file, report, options, true, immutable);
                }
                result.newerSchema = version;
            }
        }

        if (!connectionReadOnly) {
            if ((rc = queryColumn(db, "PRAGMA journal_mode = WAL", rows, error)) != SQLITE_OK)
                return fail(rc, error);
            if ((rc = queryColumn(db, "PRAGMA synchronous = FULL", rows, error)) != SQLITE_OK)
                return fail(rc, error);
            if (fresh) {
                const std::string sql = std::string("BEGIN IMMEDIATE;") + kCreateSchema +
                                        "PRAGMA user_version = " + std::to_string(kSchemaVersion) +
                                        ";COMMIT;";
                rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
                if (rc != SQLITE_OK) {
                    error = sqlite3_errmsg(db);
                    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                    return fail(rc, error);
                }
            }
        }

        std::unique_ptr<SqlitePrefs> store(new SqlitePrefs(given, report, db, connectionReadOnly, options));
        // From here the store owns db.
        auto storeFail = [&](int code, std::string message) {
            result.failure = classify(code, std::move(message));
            result.store.reset();
            return std::move(result);
        };
        if (hasTable && (rc = load(*store, result)) != SQLITE_OK) return storeFail(rc, sqlite3_errmsg(db));
        // An empty read-only file has no table to write to: the store just stays empty.
        if (!hasTable && connectionReadOnly) {
            result.store = std::move(store);
            return result;
        }
        store->statements_ = std::make_unique<SqlitePrefs::Statements>();
        if ((rc = store->statements_->prepare(db)) != SQLITE_OK) return storeFail(rc, sqlite3_errmsg(db));
        result.store = std::move(store);
        return result;
    }

    static int load(SqlitePrefs& store, Attempt& result) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(store.db_, "SELECT key, kind, value FROM prefs", -1, &stmt, nullptr);
        if (rc != SQLITE_OK) return rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            // Types first: reading a column as text converts it.
            const int keyType = sqlite3_column_type(stmt, 0);
            const int valueType = sqlite3_column_type(stmt, 2);
            const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            std::string key(keyText ? keyText : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
            const auto* kindText = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            const std::string kind = kindText ? kindText : "";
            if (keyType == SQLITE_TEXT && kind == "int" && valueType == SQLITE_INTEGER) {
                const sqlite3_int64 v = sqlite3_column_int64(stmt, 2);
                if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
                    store.cache_.emplace(std::move(key), static_cast<int>(v));
                    continue;
                }
            } else if (keyType == SQLITE_TEXT && kind == "float" && valueType == SQLITE_FLOAT) {
                store.cache_.emplace(std::move(key), static_cast<float>(sqlite3_column_double(stmt, 2)));
                continue;
            } else if (keyType == SQLITE_TEXT && kind == "float" && valueType == SQLITE_NULL) {
                // SQLite stores NaN as NULL.
                store.cache_.emplace(std::move(key), std::numeric_limits<float>::quiet_NaN());
                continue;
            }
            if (result.skippedRows++ == 0)
                result.firstSkipped = keyType != SQLITE_TEXT ? std::string("a key that is not text")
                                                             : "key '" + key + "' of kind '" + kind +
                                                                   "' holds " + describe(valueType);
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
};

PrefsOpenResult SqlitePrefs::open(const fs::path& path, PrefsReport report,
                                  const SqlitePrefsOptions& options) {
    // SQLite's messages may hold a line break (damage past the first page lists its pages).
    auto say = [&](std::string line) {
        std::replace(line.begin(), line.end(), '\n', ' ');
        if (report) report(oneLine(line));
    };
    auto inMemory = [&](const std::string& why, fs::path movedTo = {}) {
        say(why + "; using in-memory preferences, changes will not be saved");
        return PrefsOpenResult{std::make_unique<MemoryPrefs>(), PrefsOpenStatus::InMemory,
                               std::move(movedTo)};
    };
    const std::string name = path.string();
    if (path.empty()) return inMemory("prefs: no preference file was given");

    // SQLite would read a name starting with "file:" as a URI; an absolute path never does.
    std::error_code ec;
    const fs::path file = fs::absolute(path, ec);
    if (ec) return inMemory("prefs: cannot use " + name + " (" + ec.message() + ")");
    fs::create_directories(file.parent_path(), ec);
    if (ec) return inMemory("prefs: cannot create the folder for " + name + " (" + ec.message() + ")");

    bool lockBusy = false;
    int lockFd = takeStoreLock(file, lockBusy);
    struct LockGuard {
        int& fd;
        ~LockGuard() {
            if (fd >= 0) ::close(fd);
        }
    } lockGuard{lockFd};

    // At most one line: a newer game's file with unreadable rows says both in it.
    auto finish = [&](SqlitePrefsOpener::Attempt& opened, PrefsOpenStatus status, fs::path movedTo,
                      std::string line = {}) {
        if (opened.newerSchema)
            line = "prefs: " + name + " was written by a newer version of the game (schema " +
                   std::to_string(opened.newerSchema) + "); using its values without saving changes";
        if (opened.skippedRows)
            line += (line.empty() ? "prefs: " + name + ": ignored " : "; ignored ") +
                    std::to_string(opened.skippedRows) + " unreadable entr" +
                    (opened.skippedRows == 1 ? "y" : "ies") + " (first: " + opened.firstSkipped + ")";
        if (!line.empty()) say(line);
        if (status == PrefsOpenStatus::Opened && opened.store->readOnly())
            status = PrefsOpenStatus::OpenedReadOnly;
        opened.store->lockFd_ = std::exchange(lockFd, -1);
        return PrefsOpenResult{std::move(opened.store), status, std::move(movedTo)};
    };

    if (lockBusy) {
        // Another game has the store: reading it is safe (SQLite isolates the reads), writing back
        // values computed from this copy would undo what that game saves.
        const std::string inUse = "prefs: " + name + " is in use by another running game";
        SqlitePrefsOpener::Attempt shared;
        shared.failure = checkHeader(file);
        if (shared.failure.kind == FailureKind::None)
            shared = SqlitePrefsOpener::attempt(path, file, report, options, true);
        if (!shared.store) return inMemory(inUse + " and cannot be read (" + shared.failure.reason + ")");
        // Its writes are refused quietly: this line already says they are not saved.
        shared.store->reportedFailures_.insert(SQLITE_READONLY);
        shared.store->readOnly_ = true;
        return finish(shared, PrefsOpenStatus::OpenedReadOnly, {},
                      inUse + "; using its values without saving changes");
    }

    SqlitePrefsOpener::Attempt first;
    first.failure = checkHeader(file);
    if (first.failure.kind == FailureKind::None) {
        first = SqlitePrefsOpener::attempt(path, file, report, options, options.readOnly);
        if (first.store) return finish(first, PrefsOpenStatus::Opened, {});
    }
    if (first.failure.kind == FailureKind::CannotUse)
        return inMemory("prefs: cannot open " + name + " (" + first.failure.reason + ")");

    const std::string broken =
        "prefs: " + name + " is not a readable preference store (" + first.failure.reason + ")";
    fs::path movedTo;
    std::string moveError;
    if (!moveAside(path, movedTo, moveError))
        return inMemory(broken + " and could not be moved aside (" + moveError + ")", movedTo);
    // The fresh file is a new file in a writable folder, so it is opened for writing even if the old
    // one was opened read-only.
    auto fresh = SqlitePrefsOpener::attempt(path, file, report, options, false);
    const std::string moved = broken + "; moved it to " + movedTo.string();
    if (!fresh.store)
        return inMemory(moved + " but could not start a new one (" + fresh.failure.reason + ")", movedTo);
    if (first.carried.empty() && !first.skippedRows) {
        say(moved + " and started with defaults");
    } else {
        // Its readable values go on in the new file; the old one is kept as it was.
        SqlitePrefs& store = *fresh.store;
        const size_t n = first.carried.size();
        for (const auto& entry : first.carried)
            store.unsaved_.insert(entry.first);
        store.cache_ = std::move(first.carried);
        store.save();
        std::string line = n == 0 ? moved + " and started with defaults"
                                  : moved + " and started a new one with its " + std::to_string(n) +
                                        " readable value" + (n == 1 ? "" : "s");
        if (first.skippedRows)
            line += " (ignored " + std::to_string(first.skippedRows) + " unreadable entr" +
                    (first.skippedRows == 1 ? "y" : "ies") + ", first: " + first.firstSkipped + ")";
        say(line);
    }
    return finish(fresh, PrefsOpenStatus::Recovered, movedTo);
}

SqlitePrefs::SqlitePrefs(fs::path path, PrefsReport report, sqlite3* db, bool readOnly,
                         const SqlitePrefsOptions& options)
    : path_(std::move(path)), report_(std::move(report)), db_(db), readOnly_(readOnly),
      closeBusyTimeoutMs_(options.busyTimeoutMs) {
    sqlite3_busy_timeout(db_, options.writeBusyTimeoutMs);
}

SqlitePrefs::~SqlitePrefs() {
    // One last try for changes a failed write left behind, waiting as long as opening does for a
    // program that holds the file (the game is closing: no frame waits); its failure was already
    // reported.
    report_ = nullptr;
    sqlite3_busy_timeout(db_, closeBusyTimeoutMs_);
    if (statements_ && !readOnly_) save();
    statements_.reset();
    sqlite3_close_v2(db_);
    if (lockFd_ >= 0) ::close(lockFd_);
}

void SqlitePrefs::retryPendingWrites() {
    if (readOnly_ || !hasPendingWrites()) return;
    // A file held by another program is asked again a few times a second, not in every frame.
    if (std::chrono::steady_clock::now() - lastTry_ < std::chrono::milliseconds(200)) return;
    save();
}

int SqlitePrefs::getInt(std::string_view key, int defaultValue) {
    const auto it = cache_.find(key);
    if (it == cache_.end()) return defaultValue;
    const int* value = std::get_if<int>(&it->second);
    return value ? *value : defaultValue;
}

float SqlitePrefs::getFloat(std::string_view key, float defaultValue) {
    const auto it = cache_.find(key);
    if (it == cache_.end()) return defaultValue;
    const float* value = std::get_if<float>(&it->second);
    return value ? *value : defaultValue;
}

void SqlitePrefs::setInt(std::string_view key, int value) {
    set(key, value);
}

void SqlitePrefs::setFloat(std::string_view key, float value) {
    set(key, value);
}

bool SqlitePrefs::hasKey(std::string_view key) {
    return cache_.find(key) != cache_.end();
}

void SqlitePrefs::set(std::string_view key, PrefValue value) {
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        // Menus may set the same value every frame; that costs nothing.
        if (sameBits(it->second, value)) return;
        it->second = value;
    } else {
        it = cache_.emplace(std::string(key), value).first;
    }
    unsaved_.insert(it->first);
    tell(PrefsWrite::Stage::Writing, false, it->first, &it->second);
    save();
}

void SqlitePrefs::deleteKey(std::string_view key) {
    const auto it = cache_.find(key);
    if (it == cache_.end()) return;
    const std::string& name = *unsaved_.insert(it->first).first;
    cache_.erase(it);
    tell(PrefsWrite::Stage::Writing, false, name, nullptr);
    save();
}

void SqlitePrefs::deleteAll() {
    cache_.clear();
    unsaved_.clear();
    unsavedDeleteAll_ = true;
    tell(PrefsWrite::Stage::Writing, true, {}, nullptr);
    save();
}

std::map<std::string, PrefValue> SqlitePrefs::all() {
    return {cache_.begin(), cache_.end()};
}

void SqlitePrefs::save() {
    if (unsaved_.empty() && !unsavedDeleteAll_) return;
    // A read-only connection stays read-only; once that is reported there is nothing left to try.
    if (readOnly_ && !reportedFailures_.empty()) return;
    if (!statements_) {
        reportWriteFailure(SQLITE_READONLY, "the file is read-only");
        return;
    }
    Statements& s = *statements_;
    lastTry_ = std::chrono::steady_clock::now();
    std::string message;
    auto step = [&](sqlite3_stmt* stmt) {
        int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) message = sqlite3_errmsg(db_);
        sqlite3_reset(stmt);
        return rc == SQLITE_ROW ? SQLITE_DONE : rc;
    };

    int rc = step(s.begin);
    if (rc == SQLITE_DONE && unsavedDeleteAll_) rc = step(s.removeAll);
    for (auto key = unsaved_.begin(); rc == SQLITE_DONE && key != unsaved_.end(); ++key) {
        const auto found = cache_.find(*key);
        sqlite3_stmt* stmt = found == cache_.end() ? s.remove : s.upsert;
        sqlite3_bind_text64(stmt, 1, key->data(), key->size(), SQLITE_STATIC, SQLITE_UTF8);
        if (found != cache_.end()) {
            if (const int* i = std::get_if<int>(&found->second)) {
                sqlite3_bind_text(stmt, 2, "int", -1, SQLITE_STATIC);
                sqlite3_bind_int64(stmt, 3, *i);
            } else {
                const float f = std::get<float>(found->second);
                sqlite3_bind_text(stmt, 2, "float", -1, SQLITE_STATIC);
                if (std::isnan(f))
                    sqlite3_bind_null(stmt, 3);
                else
                    sqlite3_bind_double(stmt, 3, static_cast<double>(f));
            }
        }
        rc = step(stmt);
    }
    if (rc == SQLITE_DONE) rc = step(s.commit);
    if (rc != SQLITE_DONE) {
        // Some errors roll the transaction back by themselves.
        if (!sqlite3_get_autocommit(db_)) step(s.rollback);
        reportWriteFailure(rc, message);
        return;
    }
    if (listener_) {
        if (unsavedDeleteAll_) tell(PrefsWrite::Stage::Saved, true, {}, nullptr);
        for (const std::string& key : unsaved_) {
            const auto found = cache_.find(key);
            tell(PrefsWrite::Stage::Saved, false, key, found == cache_.end() ? nullptr : &found->second);
        }
    }
    unsaved_.clear();
    unsavedDeleteAll_ = false;
}

void SqlitePrefs::tell(PrefsWrite::Stage stage, bool allKeys, std::string_view key, const PrefValue* value) {
    if (listener_) listener_(PrefsWrite{stage, allKeys, key, value});
}

void SqlitePrefs::reportWriteFailure(int code, const std::string& message) {
    if (!reportedFailures_.insert(code & 0xff).second || !report_) return;
    const int primary = code & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        report_(oneLine("prefs: " + path_.string() + " is locked by another program (" + message +
                        "); changes are queued and saved as soon as it lets go"));
        return;
    }
    std::string text = readOnlyReason_.empty() ? message : readOnlyReason_;
    std::replace(text.begin(), text.end(), '\n', ' ');
    report_(oneLine(
        "prefs: could not save to " + path_.string() + " (" + text +
        (readOnly_ ? "); changes are kept for this session only"
                   : "); changes are kept for this session and saved with the next change that succeeds")));
}

} // namespace hr
