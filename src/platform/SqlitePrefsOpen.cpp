// Opening a store: the attempts (as found, read-only, fresh after moving a bad file aside), the
// rows read into the cache, and the one line that says how it went.
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/SqlitePrefsInternal.h"
#include "platform/TextEscape.h"

namespace hr {

namespace fs = std::filesystem;
using namespace sqliteprefs;

namespace {

// SQLite's messages may hold a line break (damage past the first page lists its pages).
void say(const PrefsReport& report, std::string line) {
    std::replace(line.begin(), line.end(), '\n', ' ');
    if (report) report(oneLine(line));
}

PrefsOpenResult inMemory(const PrefsReport& report, const std::string& why, fs::path movedTo = {}) {
    say(report, why + "; using in-memory preferences, changes will not be saved");
    return PrefsOpenResult{std::make_unique<MemoryPrefs>(), PrefsOpenStatus::InMemory, std::move(movedTo)};
}

std::string unreadableEntries(int n) {
    return std::to_string(n) + " unreadable entr" + (n == 1 ? "y" : "ies");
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

// A row that breaks a CHECK or NOT NULL (a hand edit) is one unreadable entry, which the load
// skips and reports; only damage to the file's structure makes the store unusable.
int quickCheck(sqlite3* db, std::string& error) {
    std::vector<std::string> rows;
    const int rc = queryColumn(db, "PRAGMA quick_check", rows, error);
    if (rc != SQLITE_OK) return rc;
    std::erase_if(rows, [](const std::string& r) {
        return r.rfind("CHECK constraint failed in prefs", 0) == 0 || r.rfind("NULL value in prefs.", 0) == 0;
    });
    if (rows.empty() || rows.front() == "ok") return SQLITE_OK;
    error = "damaged: " + rows.front();
    return SQLITE_CORRUPT;
}

// The lock taken before opening; a store that opens takes it over.
struct StoreLock {
    int fd = -1;
    ~StoreLock() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

// One opening of one file: the attempts it makes and how their outcome is told.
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

    const fs::path& given; // the path as the caller wrote it
    const fs::path& file;  // the same made absolute
    const PrefsReport& report;
    const SqlitePrefsOptions& options;

    // immutable: read the file as it is, without the shared-memory index a WAL database needs (that
    // index cannot be created beside a read-only file in a read-only folder).
    Attempt attempt(bool readOnly, bool immutable = false) const {
        Attempt result;
        sqlite3* db = nullptr;
        int rc = connect(readOnly, immutable, db);
        if (rc != SQLITE_OK) return failed(result, db, rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        // A write-protected file opens read-only even when writing was asked for.
        const bool connectionReadOnly = sqlite3_db_readonly(db, "main") == 1;

        std::string error;
        rc = quickCheck(db, error);
        const int primary = rc & 0xff;
        // SQLITE_READONLY_DIRECTORY or _CANTINIT: the index cannot be made here.
        if (primary == SQLITE_READONLY && !immutable) {
            // Reading without the index is only right when no -wal holds changes the file lacks.
            if (walHoldsChanges(file))
                return failed(result, db, rc,
                              "read-only, and its -wal cannot be read without write access to its folder");
            sqlite3_close_v2(db);
            return attempt(true, true);
        }
        if ((primary == SQLITE_IOERR || primary == SQLITE_FULL) && !immutable && !readOnly)
            return readWithoutRoom(result, db, rc, error);
        if (rc != SQLITE_OK) return failed(result, db, rc, error);

        SchemaFacts schema;
        if ((rc = readSchema(db, schema, error)) != SQLITE_OK) return failed(result, db, rc, error);
        const bool fresh = schema.version == 0 && schema.empty;
        if (!fresh) {
            if (!schema.hasTable)
                return failed(result, db, SQLITE_NOTADB, "wrong schema: it has no prefs table");
            if (!schema.columnsMatch)
                return failed(result, db, SQLITE_NOTADB, "wrong schema: its prefs table has other columns");
            if (schema.version < kSchemaVersion)
                return failed(result, db, SQLITE_NOTADB,
                              "wrong schema: unknown schema version " + std::to_string(schema.version));
            // A newer game may define its table otherwise; at this game's version it is this game's
            // table or it is moved aside.
            if (schema.version == kSchemaVersion && !schema.definitionMatches) return carryAway(result, db);
            if (schema.version > kSchemaVersion) {
                // A newer game's file: read what we understand, write nothing into it.
                if (!readOnly) {
                    sqlite3_close_v2(db);
                    return attempt(true, immutable);
                }
                result.newerSchema = schema.version;
            }
        }
        if (!connectionReadOnly && (rc = prepareConnection(db, fresh, error)) != SQLITE_OK)
            return failed(result, db, rc, error);
        return makeStore(result, db, connectionReadOnly, schema.hasTable);
    }

    int connect(bool readOnly, bool immutable, sqlite3*& db) const {
        int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        std::string name = file.string();
        if (immutable) {
            flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
            name = fileUri(file, "immutable=1");
        }
        const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
        if (rc != SQLITE_OK) return rc;
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, options.busyTimeoutMs);
        return rc;
    }

    // Closes db; the attempt keeps why it failed.
    static Attempt failed(Attempt& result, sqlite3* db, int code, std::string message) {
        result.failure = classify(code, std::move(message));
        sqlite3_close_v2(db);
        return std::move(result);
    }

    // On a full disk the index cannot be made either (it takes 32 KiB), but the file still reads:
    // serve the saved progress rather than a fresh player's defaults.
    Attempt readWithoutRoom(Attempt& result, sqlite3* db, int rc, const std::string& error) const {
        if (walHoldsChanges(file)) return failed(result, db, rc, error);
        sqlite3_close_v2(db);
        Attempt reading = attempt(true, true);
        if (!reading.store) {
            reading.failure = classify(rc, error); // the first error is the one that matters
            return reading;
        }
        reading.store->readOnlyReason_ = "cannot write next to it: " + error;
        return reading;
    }

    // A table defined otherwise at this game's version: its readable values are read before
    // anything is written into the file, so that it is moved aside as it was.
    Attempt carryAway(Attempt& result, sqlite3* db) const {
        std::unique_ptr<SqlitePrefs> reading(new SqlitePrefs(given, nullptr, db, true, options));
        load(*reading, result);
        result.carried = std::move(reading->cache_);
        reading.reset(); // closes db
        result.failure = {FailureKind::Unusable,
                          "wrong schema: its prefs table is not defined as this game defines it"};
        return std::move(result);
    }

    Attempt makeStore(Attempt& result, sqlite3* db, bool connectionReadOnly, bool hasTable) const {
        std::unique_ptr<SqlitePrefs> store(new SqlitePrefs(given, report, db, connectionReadOnly, options));
        // From here the store owns db.
        auto storeFail = [&](int code, std::string message) {
            result.failure = classify(code, std::move(message));
            result.store.reset();
            return std::move(result);
        };
        int rc = SQLITE_OK;
        if (hasTable && (rc = load(*store, result)) != SQLITE_OK) return storeFail(rc, sqlite3_errmsg(db));
        // An empty read-only file has no table to write to: the store just stays empty.
        if (!hasTable && connectionReadOnly) {
            result.store = std::move(store);
            return std::move(result);
        }
        store->statements_ = std::make_unique<SqlitePrefs::Statements>();
        if ((rc = store->statements_->prepare(db)) != SQLITE_OK) return storeFail(rc, sqlite3_errmsg(db));
        result.store = std::move(store);
        return std::move(result);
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

    // At most one line: a newer game's file with unreadable rows says both in it.
    PrefsOpenResult finish(Attempt& opened, PrefsOpenStatus status, fs::path movedTo, int& lockFd,
                           std::string line = {}) const {
        const std::string name = given.string();
        if (opened.newerSchema)
            line = "prefs: " + name + " was written by a newer version of the game (schema " +
                   std::to_string(opened.newerSchema) + "); using its values without saving changes";
        if (opened.skippedRows)
            line += (line.empty() ? "prefs: " + name + ": ignored " : "; ignored ") +
                    unreadableEntries(opened.skippedRows) + " (first: " + opened.firstSkipped + ")";
        if (!line.empty()) say(report, line);
        if (status == PrefsOpenStatus::Opened && opened.store->readOnly())
            status = PrefsOpenStatus::OpenedReadOnly;
        opened.store->lockFd_ = std::exchange(lockFd, -1);
        return PrefsOpenResult{std::move(opened.store), status, std::move(movedTo)};
    }

    // Another game has the store: reading it is safe (SQLite isolates the reads), writing back
    // values computed from this copy would undo what that game saves.
    PrefsOpenResult openShared(int& lockFd) const {
        const std::string inUse = "prefs: " + given.string() + " is in use by another running game";
        Attempt shared;
        shared.failure = checkHeader(file);
        if (shared.failure.kind == FailureKind::None) shared = attempt(true);
        if (!shared.store)
            return inMemory(report, inUse + " and cannot be read (" + shared.failure.reason + ")");
        // Its writes are refused quietly: this line already says they are not saved.
        shared.store->reportedFailures_.insert(SQLITE_READONLY);
        shared.store->readOnly_ = true;
        return finish(shared, PrefsOpenStatus::OpenedReadOnly, {}, lockFd,
                      inUse + "; using its values without saving changes");
    }

    // The file cannot serve as a store: it is moved aside and a fresh one started.
    PrefsOpenResult recover(Attempt& first, int& lockFd) const {
        const std::string broken =
            "prefs: " + given.string() + " is not a readable preference store (" + first.failure.reason + ")";
        fs::path movedTo;
        std::string moveError;
        if (!moveAside(given, movedTo, moveError))
            return inMemory(report, broken + " and could not be moved aside (" + moveError + ")", movedTo);
        // The fresh file is a new file in a writable folder, so it is opened for writing even if the
        // old one was opened read-only.
        Attempt fresh = attempt(false);
        const std::string moved = broken + "; moved it to " + movedTo.string();
        if (!fresh.store)
            return inMemory(report, moved + " but could not start a new one (" + fresh.failure.reason + ")",
                            movedTo);
        if (first.carried.empty() && !first.skippedRows)
            say(report, moved + " and started with defaults");
        else
            carryInto(*fresh.store, first, moved);
        return finish(fresh, PrefsOpenStatus::Recovered, movedTo, lockFd);
    }

    // Its readable values go on in the new file; the old one is kept as it was.
    void carryInto(SqlitePrefs& store, Attempt& first, const std::string& moved) const {
        const size_t n = first.carried.size();
        for (const auto& entry : first.carried)
            store.unsaved_.insert(entry.first);
        store.cache_ = std::move(first.carried);
        store.save();
        std::string line = n == 0 ? moved + " and started with defaults"
                                  : moved + " and started a new one with its " + std::to_string(n) +
                                        " readable value" + (n == 1 ? "" : "s");
        if (first.skippedRows)
            line +=
                " (ignored " + unreadableEntries(first.skippedRows) + ", first: " + first.firstSkipped + ")";
        say(report, line);
    }
};

PrefsOpenResult SqlitePrefs::open(const fs::path& path, PrefsReport report,
                                  const SqlitePrefsOptions& options) {
    const std::string name = path.string();
    if (path.empty()) return inMemory(report, "prefs: no preference file was given");

    // SQLite would read a name starting with "file:" as a URI; an absolute path never does.
    std::error_code ec;
    const fs::path file = fs::absolute(path, ec);
    if (ec) return inMemory(report, "prefs: cannot use " + name + " (" + ec.message() + ")");
    fs::create_directories(file.parent_path(), ec);
    if (ec)
        return inMemory(report, "prefs: cannot create the folder for " + name + " (" + ec.message() + ")");

    bool lockBusy = false;
    StoreLock lock{takeStoreLock(file, lockBusy)};
    const SqlitePrefsOpener opener{path, file, report, options};
    if (lockBusy) return opener.openShared(lock.fd);

    SqlitePrefsOpener::Attempt first;
    first.failure = checkHeader(file);
    if (first.failure.kind == FailureKind::None) {
        first = opener.attempt(options.readOnly);
        if (first.store) return opener.finish(first, PrefsOpenStatus::Opened, {}, lock.fd);
    }
    if (first.failure.kind == FailureKind::CannotUse)
        return inMemory(report, "prefs: cannot open " + name + " (" + first.failure.reason + ")");
    return opener.recover(first, lock.fd);
}

} // namespace hr
