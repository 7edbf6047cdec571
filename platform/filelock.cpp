/*
 * Takes and releases a flock lock through one descriptor, which is open exactly while the lock is
 * held. A second TryLock reuses that descriptor and so converts the lock.
 */
#include "platform/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/files.h"

namespace kx::plat {

bool FileLock::TryLock(const std::string& suitePath, Kind kind) {
    int fd = fd_;
    const bool fresh = fd < 0;
    if (fresh) {
        const std::string host = HostPath(suitePath);
        fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // flock does not need write access, so a file that may only be read can still be locked.
        if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // Saved before the message is built, since string work may change errno.
            const int err = errno;
            ThrowSuiteError(ErrorCodeFromErrno(err), suitePath + ": " + std::strerror(err), __FILE__, __LINE__);
        }
    }
    int rc;
    do {
        // LOCK_NB turns a conflict into EWOULDBLOCK instead of waiting.
        rc = ::flock(fd, (kind == Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        // A refused conversion may have let go of the lock held before.
        ::close(fd);
        fd_ = -1;
        if (err == EWOULDBLOCK) return false;
        ThrowSuiteError(ErrorCodeFromErrno(err), suitePath + ": " + std::strerror(err), __FILE__, __LINE__);
    }
    fd_ = fd;
    kind_ = kind;
    return true;
}

void FileLock::Unlock() noexcept {
    if (fd_ < 0) return;
    ::close(fd_);  // releases the lock
    fd_ = -1;
}

}  // namespace kx::plat
