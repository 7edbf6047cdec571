#include "platform/replacefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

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

void ReplacementFile::Prepare() {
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
    } catch (...) {
        Discard();
        throw;
    }
}


void ReplacementFile::Commit() {
    Prepare();
    try {
        int err = WriteFaultCheck();
        if (err) KX_FAIL(err, temp_);
        if (::rename(temp_.c_str(), target_.c_str()) != 0) KX_FAIL(errno, temp_);
    } catch (...) {
        Discard();
        throw;
    }
    SyncDirectoryOf(target_);
    KeepAtExit(exitHandle_);
    exitHandle_ = -1;
    temp_.clear();
}

void ReplacementFile::CommitAll(std::initializer_list<ReplacementFile*> files) {
    auto discardAll = [&] {
        for (ReplacementFile* f : files) f->Discard();
    };
    try {
        for (ReplacementFile* f : files) f->Prepare();
    } catch (...) {
        discardAll();
        throw;
    }
    // The old contents stay reachable under NAME.old until every rename is done.
    struct Old {
        std::string path;
        bool kept = false;
        int handle = -1;
    };
    std::vector<Old> old;
    auto dropOld = [&] {
        for (Old& o : old) {
            if (o.kept) ::unlink(o.path.c_str());
            KeepAtExit(o.handle);
        }
    };
    for (ReplacementFile* f : files) {
        Old o;
        o.path = f->target_ + ".old";
        ::unlink(o.path.c_str());
        o.handle = RemoveAtExit(o.path);
        o.kept = ::link(f->target_.c_str(), o.path.c_str()) == 0;
        old.push_back(o);
    }
    size_t done = 0;
    try {
        for (ReplacementFile* f : files) {
            int err = WriteFaultCheck();
            if (err) KX_FAIL(err, f->temp_);
            if (::rename(f->temp_.c_str(), f->target_.c_str()) != 0) KX_FAIL(errno, f->temp_);
            ++done;
        }
    } catch (...) {
        size_t i = 0;
        for (ReplacementFile* f : files) {
            if (i >= done) break;
            if (old[i].kept)
                ::rename(old[i].path.c_str(), f->target_.c_str());
            else
                ::unlink(f->target_.c_str());  // there was none before
            old[i].kept = false;
            f->temp_.clear();  // renamed: nothing left to discard
            ++i;
        }
        dropOld();
        discardAll();
        throw;
    }
    dropOld();
    for (ReplacementFile* f : files) {
        SyncDirectoryOf(f->target_);
        KeepAtExit(f->exitHandle_);
        f->exitHandle_ = -1;
        f->temp_.clear();
    }
}

void ReplacementFile::Discard() noexcept {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    KeepAtExit(exitHandle_);
    exitHandle_ = -1;
}

}  // namespace kx::plat
