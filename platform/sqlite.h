// An SQLite database file written through the SQLite library: statements
// and one prepared insert at a time. Errors are SuiteError(errDeviceIO)
// with SQLite's message (errDiskFull when the disk is full).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kx::plat {

class SqliteFile {
public:
    SqliteFile() = default;
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    // Opens (creating) the database file at a host path; readOnly opens an
    // existing one only.
    void Open(const std::string& path, bool readOnly = false);
    void Exec(const std::string& sql);
    // The statement that Bind* and Step run, until the next Prepare.
    void Prepare(const std::string& sql);
    void BindNull(int i);
    void BindReal(int i, double v);
    void BindInt(int i, int64_t v);
    void BindText(int i, std::string_view v);
    // Runs the prepared statement once and resets it for the next binds.
    void Step();
    // Reading: the next row of the prepared statement (false at the end),
    // its columns as text (UTF-8; a real number in the shortest form that
    // reads back to it), NULL as isNull.
    bool NextRow();
    int ColumnCount() const;
    std::string ColumnName(int i) const;
    std::string ColumnText(int i, bool* isNull = nullptr) const;
    void Close();

    // "name" with inner quotes doubled: an SQL identifier.
    static std::string Quoted(std::string_view name);

private:
    void Check(int rc, const char* what);
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace kx::plat
