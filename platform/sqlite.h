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

    // Opens (creating) the database file at a host path.
    void Open(const std::string& path);
    void Exec(const std::string& sql);
    // The statement that Bind* and Step run, until the next Prepare.
    void Prepare(const std::string& sql);
    void BindNull(int i);
    void BindReal(int i, double v);
    void BindInt(int i, int64_t v);
    void BindText(int i, std::string_view v);
    // Runs the prepared statement once and resets it for the next binds.
    void Step();
    void Close();

    // "name" with inner quotes doubled: an SQL identifier.
    static std::string Quoted(std::string_view name);

private:
    void Check(int rc, const char* what);
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace kx::plat
