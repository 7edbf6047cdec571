/*
 * Builds and throws the suite's exceptions and translates errno values into its error codes.
 * System call failures are mapped first and then thrown with the source position of the failing
 * statement.
 */
#include "platform/errors.h"

#include <cerrno>

namespace kx {

std::string SuiteError::location() const {
    std::string f = file_ ? file_ : "?";
    auto slash = f.find_last_of('/');
    if (slash != std::string::npos) {
        auto prev = f.find_last_of('/', slash - 1);
        f = f.substr(prev == std::string::npos ? 0 : prev + 1);
    }
    return f + ":" + std::to_string(line_);
}

void ThrowSuiteError(int code, const std::string& what, const char* file, int line) {
    throw SuiteError(code, what, file, line);
}

// Several errno values share one code, so the original cause survives only in the message text.
int ErrorCodeFromErrno(int err) {
    switch (err) {
        case ENOENT: return errFileNotFound;
        case ENOTDIR: return errPathNotFound;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return errDiskFull;
        case ENAMETOOLONG:
        case ELOOP:  // a link where a file is created (never written through)
        case EINVAL: return errBadFileName;
        case EACCES:
        case EPERM:
        case EROFS: return errPermissionDenied;
        case ENODEV:
        case ENXIO:
        case ENOMEDIUM: return errDiskNotReady;
        case EISDIR:
        case EEXIST:
        case EBUSY: return errPathAccess;
        case ENOMEM: return errOutOfMemory;
        case EIO: return errDiskMedia;
        default: return errDeviceIO;
    }
}

}  // namespace kx
