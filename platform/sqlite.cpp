/*
 * Wraps one SQLite connection and one current statement, db_ and stmt_, which the methods share.
 * Open comes first, then Exec for one-off SQL, or Prepare followed by binds and Step to write, or
 * by NextRow and the Column calls to read. Result codes pass through Check, which turns failures
 * into exceptions.
 */
#include "platform/sqlite.h"

#include <sqlite3.h>

#include <charconv>

#include "platform/errors.h"

namespace kx::plat {

SqliteFile::~SqliteFile() {
    // Close can throw, and an exception leaving a destructor would end the program.
    try {
        Close();
    } catch (...) {
    }
}

void SqliteFile::Check(int rc, const char* what) {
    // DONE and ROW are the normal results of sqlite3_step, not errors.
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    const std::string message = std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    KX_THROW(rc == SQLITE_FULL ? errDiskFull : errDeviceIO, message);
}

void SqliteFile::Open(const std::string& path, bool readOnly) {
    Close();
    const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                   readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; its message must be copied
        // before the close frees it.
        const std::string message = path + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        sqlite3_close(db_);
        db_ = nullptr;
        KX_THROW(errDeviceIO, message);
    }
}

void SqliteFile::Exec(const std::string& sql) { Check(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), "sqlite"); }

void SqliteFile::Prepare(const std::string& sql) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    Check(sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &stmt_, nullptr), "sqlite");
}

// Parameters count from 1, while the Column calls count from 0.
void SqliteFile::BindNull(int i) { Check(sqlite3_bind_null(stmt_, i), "sqlite"); }
void SqliteFile::BindReal(int i, double v) { Check(sqlite3_bind_double(stmt_, i, v), "sqlite"); }
void SqliteFile::BindInt(int i, int64_t v) { Check(sqlite3_bind_int64(stmt_, i, sqlite3_int64(v)), "sqlite"); }
void SqliteFile::BindText(int i, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive the call.
    Check(sqlite3_bind_text(stmt_, i, v.data(), int(v.size()), SQLITE_TRANSIENT), "sqlite");
}

void SqliteFile::Step() {
    Check(sqlite3_step(stmt_), "sqlite");
    // A reset keeps the bound values: a parameter not bound again repeats its last one.
    sqlite3_reset(stmt_);
}

bool SqliteFile::NextRow() {
    const int rc = sqlite3_step(stmt_);
    Check(rc, "sqlite");
    return rc == SQLITE_ROW;
}

int SqliteFile::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string SqliteFile::ColumnName(int i) const {
    const char* n = sqlite3_column_name(stmt_, i);
    return n ? n : "";
}

std::string SqliteFile::ColumnText(int i, bool* isNull) const {
    const bool null = sqlite3_column_type(stmt_, i) == SQLITE_NULL;
    if (isNull) *isNull = null;
    if (null) return "";
    // The type is tested before sqlite3_column_text, which may convert the value.
    if (sqlite3_column_type(stmt_, i) == SQLITE_FLOAT) {
        // The shortest text that reads back to the value: 472, not 472.0.
        char b[64];
        const auto r = std::to_chars(b, b + sizeof b, sqlite3_column_double(stmt_, i));
        return std::string(b, r.ptr);
    }
    const unsigned char* t = sqlite3_column_text(stmt_, i);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(stmt_, i))) : "";
}

void SqliteFile::Close() {
    // An unfinalized statement would make sqlite3_close fail with SQLITE_BUSY.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    if (!db_) return;
    const int rc = sqlite3_close(db_);
    db_ = nullptr;
    if (rc != SQLITE_OK) KX_THROW(errDeviceIO, std::string("sqlite: ") + sqlite3_errstr(rc));
}

std::string SqliteFile::Quoted(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        // So a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace kx::plat
