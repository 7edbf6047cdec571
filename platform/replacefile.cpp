#include "platform/replacefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/exitfiles.h"
#include "platform/files.h"
#include "platform/writefault.h"

namespace kx::plat {

namespace {

[[noreturn]] void Fail(int err, const std::string& name, const char* file, int line) {
    ThrowSuiteError(ErrorCodeFromErrno(err), name + ": " + std::strerror(err), file, line);
}
#define KX_FAIL(err, name) Fail((err), (name), __FILE__, __LINE__)

std::string DirectoryOf(const std::string& host) {
    size_t slash = host.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : host.substr(0, slash);
}

}  // namespace

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Begin(const std::string& target) {
    Discard();
    const std::string host = HostPath(target);
    struct stat st;
    if (::stat(host.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) KX_FAIL(EISDIR, target);
        int fd = ::open(host.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) KX_FAIL(errno, target);
        ::close(fd);
    }
    const std::string temp = host + ".new";
    const int handle = RemoveAtExit(temp);
    // Follows what is there (a stale temporary is emptied).
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        int err = errno;
        KeepAtExit(handle);
        KX_FAIL(err, temp);
    }
    ::close(fd);
    target_ = host;
    temp_ = temp;
    exitHandle_ = handle;
}

void ReplacementFile::Commit() {
    if (temp_.empty()) KX_THROW(errDeviceIO, "replacement file not begun");
    try {
        int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) KX_FAIL(errno, temp_);
        int err = WriteFaultCheck();
        if (err == 0 && ::fsync(fd) != 0 && errno != EINVAL) err = errno;
        ::close(fd);
        if (err) KX_FAIL(err, temp_);
        struct stat st;
        if (::stat(target_.c_str(), &st) == 0 && ::chmod(temp_.c_str(), st.st_mode & 07777) != 0)
            KX_FAIL(errno, temp_);
        if ((err = WriteFaultCheck()) != 0) KX_FAIL(err, temp_);
        if (::rename(temp_.c_str(), target_.c_str()) != 0) KX_FAIL(errno, temp_);
    } catch (...) {
        Discard();
        throw;
    }
    // The rename lasts across a crash once the directory is on disk too.
    int dir = ::open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    KeepAtExit(exitHandle_);
    exitHandle_ = -1;
    temp_.clear();
}

void ReplacementFile::Discard() noexcept {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    KeepAtExit(exitHandle_);
    exitHandle_ = -1;
}

}  // namespace kx::plat
