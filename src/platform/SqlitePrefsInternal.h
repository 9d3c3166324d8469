#pragma once
// What the preference store's files (SqlitePrefs*.cpp) share: the table this game makes and how a
// file is judged against it, the files kept beside a store, and the prepared write statements.
// Engine-layer only; nothing outside them includes it.
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/SqlitePrefs.h"

namespace hr {

namespace sqliteprefs {

inline constexpr int kSchemaVersion = 1;

// The CHECKs keep hand edits from storing a value the game could not read back.
inline constexpr const char* kCreateSchema = R"sql(
CREATE TABLE prefs (
    key TEXT NOT NULL PRIMARY KEY,
    kind TEXT NOT NULL,
    value,
    CHECK (kind IN ('int', 'float')),
    CHECK ((kind = 'int' AND typeof(value) = 'integer' AND value BETWEEN -2147483648 AND 2147483647)
        OR (kind = 'float' AND typeof(value) IN ('real', 'null')))
) WITHOUT ROWID;
)sql";

enum class FailureKind {
    None,
    Unusable,  // the file's contents cannot serve as a store: move it aside
    CannotUse, // the file may be fine but cannot be reached (locked, no permission, I/O): leave it
};

struct Failure {
    FailureKind kind = FailureKind::None;
    std::string reason;
};

Failure classify(int rc, std::string message);

// Runs one statement and collects its first column as text.
int queryColumn(sqlite3* db, const char* sql, std::vector<std::string>& rows, std::string& error);

// What a file's schema says about it, read before anything is written into it.
struct SchemaFacts {
    int version = 0;       // PRAGMA user_version
    bool empty = true;     // no table at all
    bool hasTable = false; // a table named prefs
    bool columnsMatch = false;
    bool definitionMatches = false; // the table, its indexes and triggers are this game's
};
int readSchema(sqlite3* db, SchemaFacts& facts, std::string& error);

// WAL with synchronous=FULL, and this game's table in a fresh file. Only for a writable connection.
int prepareConnection(sqlite3* db, bool fresh, std::string& error);

// SQLite treats a file with a -wal beside it as a WAL database and, on closing, checkpoints and
// deletes the -wal and -shm, even when the file itself is garbage. So a file that plainly is not a
// database is caught here, before SQLite touches anything. Damage past the header is SQLite's to find.
Failure checkHeader(const std::filesystem::path& file);

std::filesystem::path withSuffix(const std::filesystem::path& path, const std::string& suffix);

// True when a -wal beside the file holds changes the file itself lacks.
bool walHoldsChanges(const std::filesystem::path& file);

// Renames the file and its WAL companions to the first free "<name>.broken-<n>". Nothing is deleted.
bool moveAside(const std::filesystem::path& path, std::filesystem::path& movedTo, std::string& error);

// The advisory lock that keeps a second game off a store: flock on "<name>.lock", released by the
// kernel when the holder exits however it exits (a killed game leaves no stale lock). -1 and
// `busy` set: another process holds it; -1 alone: no lock file can be made here (a read-only
// folder, where no game can write either).
int takeStoreLock(const std::filesystem::path& file, bool& busy);

// A file URI for SQLite: every byte outside the unreserved set is percent-encoded.
std::string fileUri(const std::filesystem::path& file, const char* query);

} // namespace sqliteprefs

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

    int prepare(sqlite3* db);
};

} // namespace hr
