// Failures travel as exceptions carrying the suite's error code and where they arose.
#pragma once
#include <stdexcept>
#include <string>

namespace kx {

// Error codes the suite's handlers look at.
enum ErrorCode : int {
    errOutOfMemory = 7,
    errSubscriptRange = 9,  // a count or code beyond what a file's reader holds
    errTypeMismatch = 13,   // text where a number is due
    errOutOfStringSpace = 14,
    errFileNotFound = 53,
    errDeviceIO = 57,
    errDiskFull = 61,
    errInputPastEnd = 62,   // a file that ends early
    errBadFileName = 64,
    errPermissionDenied = 70,
    errDiskNotReady = 71,
    errDiskMedia = 72,
    errPathAccess = 75,
    errPathNotFound = 76,
    errBadFormat = 1000,  // malformed database or common-area file; not a suite code
    errDatabaseInUse = 1001,  // another program holds the database's lock; not a suite code
};

class SuiteError : public std::runtime_error {
public:
    SuiteError(int code, std::string what, const char* file, int line)
        : std::runtime_error(std::move(what)), code_(code), file_(file), line_(line) {}
    int code() const { return code_; }
    const char* file() const { return file_; }
    int line() const { return line_; }
    // "file:line" of the failing statement, for the generic error texts.
    std::string location() const;

private:
    int code_;
    const char* file_;
    int line_;
};

[[noreturn]] void ThrowSuiteError(int code, const std::string& what, const char* file, int line);

// Maps an errno value to the suite's code (53, 61, 64, 70, 71, 75, 76, 57 ...).
int ErrorCodeFromErrno(int err);

}  // namespace kx

#define KX_THROW(code, what) ::kx::ThrowSuiteError((code), (what), __FILE__, __LINE__)
