/*
 * Replaces a file by filling a locked temporary beside it and renaming that over the target, so a
 * reader finds either the old contents or the new. Begin checks the target, clears leftovers and
 * creates the temporary; the caller writes to it through Path() and closes its own file; Commit
 * then syncs, copies the mode and renames. CommitAll does this for a group and rolls back the
 * renames already made when one fails. The temporary's name, its descriptor and its exit handle
 * travel together: Done and Discard both reset all three, and a non-empty name marks a replacement
 * as active.
 */
#include "platform/replacefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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
// A macro, so that the file and line in the error are those of the failing check and not of Fail.
#define KX_FAIL(err, name) Fail((err), (name), __FILE__, __LINE__)

// NAME + ".kx-" + six letters or digits + ".new"
constexpr char kTempMark[] = ".kx-";
constexpr char kTempEnd[] = ".new";
constexpr size_t kTempRandom = 6;
constexpr int kNameAttempts = 100;

// The name need not be secret or certain to be unique, because Begin creates the file exclusively
// and tries again on a clash. Each byte picks one of 36 characters by remainder: 255 gives 3,
// which is 'd'.
std::string RandomPart() {
    static const char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kTempRandom];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        static uint64_t counter = 0;
        // Used when the system has no random bytes ready. The counter makes two calls within one
        // clock tick differ, and the process id separates programs running at once.
        uint64_t x = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     (uint64_t(::getpid()) << 32) ^ ++counter * 0x9E3779B97F4A7C15ull;
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(x);
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            b ^= static_cast<unsigned char>(x >> 56);
        }
    }
    std::string s;
    for (unsigned char b : bytes) s += chars[b % (sizeof chars - 1)];
    return s;
}

std::string NameOf(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

// A live replacement holds a lock on its temporary; one that nobody holds
// was left by a program that was killed, and goes.
void RemoveStaleTemporariesOf(const std::string& host) {
    const std::string name = NameOf(host);
    DIR* d = ::opendir(HostDirectoryOf(host).c_str());
    if (!d) return;
    const int dir = ::dirfd(d);
    while (struct dirent* e = ::readdir(d)) {
        if (!ReplacementFile::IsTemporaryOf(e->d_name, name)) continue;
        // Without O_NONBLOCK, a FIFO bearing a matching name could hang the open; the S_ISREG test
        // below then rejects it.
        const int fd = ::openat(dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, now;
        // The order matters: the lock is taken first, then the name is looked up again. If the
        // name now leads to another inode, the entry was renamed or recreated in between, and
        // unlinking it would remove somebody else's file.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dir, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == held.st_dev &&
            now.st_ino == held.st_ino)
            ::unlinkat(dir, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
}

// The target may be replaced: a regular file this user may write and that
// is not write-protected, a link (replaced, not followed), or nothing yet.
void CheckTarget(const std::string& host, const std::string& target) {
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        KX_FAIL(errno, target);
    }
    // A link whose destination is missing passes, since the rename replaces the link itself; one
    // that leads to a directory is refused.
    if (S_ISLNK(st.st_mode)) {
        struct stat to;
        if (::stat(host.c_str(), &to) == 0 && S_ISDIR(to.st_mode)) KX_FAIL(EISDIR, target);
        return;
    }
    if (S_ISDIR(st.st_mode)) KX_FAIL(EISDIR, target);
    if (!S_ISREG(st.st_mode)) KX_FAIL(EINVAL, target);
    // The permission bits decide even for a user the system lets write anything.
    if ((st.st_mode & 0222) == 0) KX_FAIL(EACCES, target);
    // Opened without O_TRUNC, so this asks the system for write access and leaves the contents
    // alone. It catches what the mode bits do not show, such as a read-only file system.
    const int fd = ::open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) KX_FAIL(errno, target);
    ::close(fd);
}

}  // namespace

bool ReplacementFile::IsTemporaryOf(const std::string& entry, const std::string& target) {
    // The sizes leave out the terminating zeros. For the target "A.DAT" an entry must have 5 + 4 +
    // 6 + 4 = 19 characters, and this length check keeps the compares below within range.
    const size_t mark = sizeof kTempMark - 1, end = sizeof kTempEnd - 1;
    if (target.empty() || entry.size() != target.size() + mark + kTempRandom + end) return false;
    if (entry.compare(0, target.size(), target) != 0 || entry.compare(target.size(), mark, kTempMark) != 0 ||
        entry.compare(entry.size() - end, end, kTempEnd) != 0)
        return false;
    for (size_t i = target.size() + mark; i < target.size() + mark + kTempRandom; ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::RemoveStaleTemporaries(const std::string& target) noexcept {
    try {
        const std::string host = HostPath(target);
        if (!host.empty() && host.back() != '/') RemoveStaleTemporariesOf(host);
    } catch (const SuiteError&) {
    }
}

void ReplacementFile::Begin(const std::string& target) {
    // An object may be begun again; a replacement still open in it is dropped first.
    Discard();
    const std::string host = HostPath(target);
    if (host.empty() || host.back() == '/') KX_FAIL(host.empty() ? EINVAL : EISDIR, target);
    CheckTarget(host, target);
    RemoveStaleTemporariesOf(host);
    for (int attempt = 1;; ++attempt) {
        const std::string temp = host + kTempMark + RandomPart() + kTempEnd;
        // Noted first, so that no signal finds it created and not yet noted.
        const int handle = RemoveHostPathAtExit(temp);
        // Exclusive and not through a link: whatever is planted at the name is never written.
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int err = errno;
            // Nothing was created under this name, so its exit note is withdrawn. Otherwise the
            // exit removal could delete a file that belongs to another program.
            KeepAtExit(handle);
            if (err == EEXIST && attempt < kNameAttempts) continue;
            KX_FAIL(err, temp);
        }
        ::flock(fd, LOCK_EX | LOCK_NB);  // a new file: nobody else holds it
        // The fields are set only once the file exists, so a Begin that throws leaves the object
        // inactive.
        fd_ = fd;
        temp_ = temp;
        target_ = host;
        exitHandle_ = handle;
        return;
    }
}

void ReplacementFile::Prepare() {
    if (temp_.empty()) KX_THROW(errDeviceIO, "replacement file not begun");
    try {
        int err = WriteFaultCheck();
        // The caller wrote through another descriptor, but fsync works on the file, so those bytes
        // are covered too. EINVAL means the file does not support syncing and is let pass.
        if (err == 0 && ::fsync(fd_) != 0 && errno != EINVAL) err = errno;
        if (err) KX_FAIL(err, temp_);
        struct stat st;
        // Without an old regular file, the temporary keeps the mode it was created with, 0666 less
        // the umask.
        if (::lstat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd_, st.st_mode & 07777) != 0)
            KX_FAIL(errno, temp_);
    } catch (...) {
        Discard();
        throw;
    }
}

void ReplacementFile::Done() {
    KeepAtExit(exitHandle_);
    exitHandle_ = -1;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    temp_.clear();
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
    // Syncing the directory makes the new name itself survive a power loss; it comes after the
    // rename, when there is nothing left to undo.
    SyncDirectoryOf(target_);
    Done();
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
        // A hard link gives the old contents a second name without copying them, so the rename
        // over the target does not lose them.
        o.kept = ::link(f->target_.c_str(), o.path.c_str()) == 0;
        old.push_back(o);
    }
    // Counts the finished renames, which is also the index of the one that failed. With three
    // files and a failure at the second, done is 1: the first target is rolled back and the other
    // two temporaries are discarded.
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
            // The .old name has been used up by the rename back, so dropOld must not unlink it.
            old[i].kept = false;
            f->Done();  // renamed: nothing left to discard
            ++i;
        }
        dropOld();
        discardAll();
        throw;
    }
    dropOld();
    for (ReplacementFile* f : files) {
        SyncDirectoryOf(f->target_);
        f->Done();
    }
}

void ReplacementFile::Discard() noexcept {
    // Removed while still locked, so that no other writer takes it for stale.
    if (!temp_.empty()) ::unlink(temp_.c_str());
    KeepAtExit(exitHandle_);
    exitHandle_ = -1;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    temp_.clear();
}

// If anything throws before Commit, the destructor of out removes the temporary and the target
// stays as it was.
void ReplaceContents(const std::string& target, std::string_view bytes) {
    ReplacementFile out;
    out.Begin(target);
    ByteFile f;
    f.Open(out.Path(), ByteFile::Create);
    f.WriteAt(0, bytes.data(), bytes.size());
    f.Close();
    out.Commit();
}

}  // namespace kx::plat
