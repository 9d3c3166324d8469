#pragma once
// The store tests' kit: a fixture with a store file in a fresh folder that collects the reported
// lines, and byte and SQL access to the file from outside the store, as another program has it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/SqlitePrefs.h"
#include "support/TempDir.h"

namespace hr::test {

namespace fs = std::filesystem;

inline std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline fs::path withSuffix(fs::path path, const std::string& suffix) {
    path += suffix;
    return path;
}

// Runs SQL on the file through a connection of its own, as another program would.
inline void execSql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in: " << sql;
    sqlite3_free(error);
    sqlite3_close(db);
}

// The first column of a query, read through a connection of its own.
inline std::set<std::string> queryColumn(const fs::path& file, const char* sql) {
    std::set<std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        rows.emplace(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                     static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

inline std::set<std::string> storedKeys(const fs::path& file) {
    return queryColumn(file, "SELECT key FROM prefs");
}

// Values with floats as bit patterns, so -0.0 and 0.0 (or two NaNs) are told apart.
inline std::map<std::string, std::pair<char, std::uint32_t>>
bits(const std::map<std::string, PrefValue>& values) {
    std::map<std::string, std::pair<char, std::uint32_t>> out;
    for (const auto& [key, value] : values) {
        if (const int* i = std::get_if<int>(&value))
            out[key] = {'i', static_cast<std::uint32_t>(*i)};
        else
            out[key] = {'f', std::bit_cast<std::uint32_t>(std::get<float>(value))};
    }
    return out;
}

class PrefsFile : public ::testing::Test {
protected:
    PrefsFile() { file = dir / "prefs.sqlite"; }

    PrefsOpenResult open(const SqlitePrefsOptions& options = {}) { return open(file, options); }
    PrefsOpenResult open(const fs::path& path, const SqlitePrefsOptions& options = {}) {
        return SqlitePrefs::open(
            path, [this](const std::string& line) { reports.push_back(line); }, options);
    }

    test::TempDir temp{"prefs-test"}; // removed after the test, permissions given back first
    fs::path dir = temp.path();
    fs::path file;
    std::vector<std::string> reports;
};

} // namespace hr::test
