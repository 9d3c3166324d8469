// The table this game makes and how a file's own schema is read against it.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/SqlitePrefsInternal.h"

namespace hr::sqliteprefs {

namespace {

// What pragma_table_info reports for the table this game makes, as "name:pk" in column order.
const std::vector<std::string> kExpectedColumns = {"key:1", "kind:0", "value:0"};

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

} // namespace

Failure classify(int rc, std::string message) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        return {FailureKind::Unusable, std::move(message)};
    return {FailureKind::CannotUse, std::move(message)};
}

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

int readSchema(sqlite3* db, SchemaFacts& facts, std::string& error) {
    std::vector<std::string> rows;
    int rc = queryColumn(db, "PRAGMA user_version", rows, error);
    if (rc != SQLITE_OK) return rc;
    facts.version = rows.empty() ? 0 : std::atoi(rows.front().c_str());
    if ((rc = queryColumn(db, "SELECT name FROM sqlite_schema WHERE type = 'table'", rows, error)) !=
        SQLITE_OK)
        return rc;
    facts.empty = rows.empty();
    facts.hasTable = false;
    for (const auto& table : rows)
        facts.hasTable = facts.hasTable || table == "prefs";
    if ((rc = queryColumn(db, "SELECT name || ':' || pk FROM pragma_table_info('prefs') ORDER BY cid", rows,
                          error)) != SQLITE_OK)
        return rc;
    facts.columnsMatch = rows == kExpectedColumns;
    if ((rc = tableDefinition(db, rows, error)) != SQLITE_OK) return rc;
    facts.definitionMatches = rows == expectedDefinition();
    return SQLITE_OK;
}

int prepareConnection(sqlite3* db, bool fresh, std::string& error) {
    std::vector<std::string> rows;
    int rc = queryColumn(db, "PRAGMA journal_mode = WAL", rows, error);
    if (rc != SQLITE_OK) return rc;
    if ((rc = queryColumn(db, "PRAGMA synchronous = FULL", rows, error)) != SQLITE_OK) return rc;
    if (!fresh) return SQLITE_OK;
    const std::string sql = std::string("BEGIN IMMEDIATE;") + kCreateSchema +
                            "PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";COMMIT;";
    rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return rc;
}

} // namespace hr::sqliteprefs
