// The store at run time: the cache, the crash-safe write path and its failure reports.
#include "platform/SqlitePrefs.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "platform/SqlitePrefsInternal.h"
#include "platform/TextEscape.h"

namespace hr {

namespace fs = std::filesystem;

namespace {

// Floats are compared by bit pattern, not with ==. So 0.0f and -0.0f count as different and get
// written, while a NaN set again with the same bits counts as unchanged.
bool sameBits(const PrefValue& a, const PrefValue& b) {
    if (a.index() != b.index()) return false;
    if (const int* i = std::get_if<int>(&a)) return *i == std::get<int>(b);
    return std::bit_cast<std::uint32_t>(std::get<float>(a)) ==
           std::bit_cast<std::uint32_t>(std::get<float>(b));
}

} // namespace

// Compiles each statement once for reuse in save() and stops at the first error, returning its
// code. The prefs table must already exist, or the statements naming it fail to compile. BEGIN
// IMMEDIATE takes the write lock up front, so a file held by another program is noticed before any
// change is made.
int SqlitePrefs::Statements::prepare(sqlite3* db) {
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
    // Statements go before the connection they belong to. The lock goes last, so that no other
    // store can take it before this one has closed the file.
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

// A key stored as the other type counts as absent: after setFloat("x", 2), getInt("x", 7) returns
// 7.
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
    // Only the key is queued; save() reads the value from the cache. Three sets of one key while
    // the file is locked end as one row write with the latest value.
    unsaved_.insert(it->first);
    tell(PrefsWrite::Stage::Writing, false, it->first, &it->second);
    save();
}

void SqlitePrefs::deleteKey(std::string_view key) {
    const auto it = cache_.find(key);
    if (it == cache_.end()) return;
    // The name must come from unsaved_: the cache's own key dies with the erase, and the caller's
    // key may be a view of it.
    const std::string& name = *unsaved_.insert(it->first).first;
    cache_.erase(it);
    tell(PrefsWrite::Stage::Writing, false, name, nullptr);
    save();
}

// Dropping the queued keys loses nothing, since the whole-table delete covers them. Keys set later
// are queued again and written after that delete.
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
    // Runs one statement and folds SQLITE_ROW into SQLITE_DONE, so callers test a single success
    // code. The error text is copied before another SQLite call can replace it, and the reset lets
    // the statement be bound and run again.
    auto step = [&](sqlite3_stmt* stmt) {
        int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) message = sqlite3_errmsg(db_);
        sqlite3_reset(stmt);
        return rc == SQLITE_ROW ? SQLITE_DONE : rc;
    };

    int rc = step(s.begin);
    if (rc == SQLITE_DONE && unsavedDeleteAll_) rc = step(s.removeAll);
    // The cache decides what each key needs: present means upsert, absent means delete. As the
    // whole-table delete ran first, a queued deleteAll() followed by setInt("a", 1) leaves just
    // that one row.
    for (auto key = unsaved_.begin(); rc == SQLITE_DONE && key != unsaved_.end(); ++key) {
        const auto found = cache_.find(*key);
        sqlite3_stmt* stmt = found == cache_.end() ? s.remove : s.upsert;
        // SQLITE_STATIC makes SQLite read the key's bytes in place, which holds because unsaved_
        // stays unchanged until the step is done.
        sqlite3_bind_text64(stmt, 1, key->data(), key->size(), SQLITE_STATIC, SQLITE_UTF8);
        if (found != cache_.end()) {
            if (const int* i = std::get_if<int>(&found->second)) {
                sqlite3_bind_text(stmt, 2, "int", -1, SQLITE_STATIC);
                sqlite3_bind_int64(stmt, 3, *i);
            } else {
                const float f = std::get<float>(found->second);
                sqlite3_bind_text(stmt, 2, "float", -1, SQLITE_STATIC);
                // SQLite cannot store a NaN, so it is written as NULL with kind "float". Other
                // floats widen to double exactly and lose no bits.
                if (std::isnan(f))
                    sqlite3_bind_null(stmt, 3);
                else
                    sqlite3_bind_double(stmt, 3, static_cast<double>(f));
            }
        }
        rc = step(stmt);
    }
    if (rc == SQLITE_DONE) rc = step(s.commit);
    // If BEGIN itself failed, autocommit is still on and there is nothing to roll back. The queue
    // is left whole for the next save().
    if (rc != SQLITE_DONE) {
        // Some errors roll the transaction back by themselves.
        if (!sqlite3_get_autocommit(db_)) step(s.rollback);
        reportWriteFailure(rc, message);
        return;
    }
    if (listener_) {
        if (unsavedDeleteAll_) tell(PrefsWrite::Stage::Saved, true, {}, nullptr);
        // The listener gets views into unsaved_ and the cache, so it must not change the store
        // during this loop or keep them afterwards.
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
    // The low byte is the primary code, so an extended one such as 517 (SQLITE_BUSY_SNAPSHOT)
    // counts as 5, SQLITE_BUSY. The kind is recorded even with no report function, because save()
    // uses this set to stop trying on a read-only store.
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
