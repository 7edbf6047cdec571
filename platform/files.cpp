/*
 * Gives the suite its files: names in DOS style are turned into host paths, and records, bytes and
 * text lines are read and written with failures thrown as SuiteError. Nearly every call that takes
 * a name passes through HostPath, which applies the drive table and then looks for the spelling on
 * disk. RecordFile puts several layers between caller and disk: held writes, gathered writes, a
 * read buffer and a mapping. Its reads ask them in that order, and its flushes keep them in
 * agreement with the file.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/errors.h"
#include "platform/writefault.h"

namespace kx::plat {

namespace {

// Thrown by RecordFile::Write for a number below 1 or one whose byte offset would overflow.
constexpr int kBadRecordNumber = 63;
// Read ahead once reads run in sequence; for records of 100 bytes this is 2621 records.
constexpr size_t kReadAheadBytes = 256 * 1024;
// A read that does not continue a walk fetches only this much, so random
// access by record pointer does not drag in 256 KiB per record.
constexpr size_t kRandomReadBytes = 512;
// Writes to consecutive records are collected up to this size and go out in one call.
constexpr size_t kWriteGatherBytes = 256 * 1024;
// Held writes: the most bytes of unchanged records a span writes back, and
// a span's most bytes.
constexpr size_t kHeldGapBytes = 4 * 1024;
constexpr size_t kHeldSpanBytes = 1024 * 1024;
// Limits only what is reserved ahead, 64 MiB; a larger batch still fits, growing the buffer as it
// goes.
constexpr int64_t kHeldReserveBytes = 64 << 20;

[[noreturn]] void ThrowErrno(int err, const std::string& name, const char* file, int line) {
    ThrowSuiteError(ErrorCodeFromErrno(err), name + ": " + std::strerror(err), file, line);
}
#define KX_THROW_ERRNO(err, name) ThrowErrno((err), (name), __FILE__, __LINE__)

// Folds ASCII letters only, whatever the locale, so bytes above 127 must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Names that differ only in case fall back to byte order, so that sorting has one definite result:
// "A.TXT" comes before "a.txt".
bool LessNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = Lower(a[i]), y = Lower(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

bool PathPresent(const std::string& p) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as present and no other spelling is
    // searched for.
    return ::lstat(p.c_str(), &st) == 0;
}

// The directory entry whose name equals `name` ignoring case; the first in
// name order when several do. "" when none.
std::string FindNoCase(const std::string& dir, const std::string& name) {
    // A directory that cannot be opened gives the same answer as one without a match.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string best;
    while (struct dirent* e = ::readdir(d)) {
        std::string entry = e->d_name;
        // Keeping the smallest name makes the choice independent of the order in which readdir
        // delivers entries.
        if (EqualNoCase(entry, name) && (best.empty() || entry < best)) best = entry;
    }
    ::closedir(d);
    return best;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// Finds each missing component case-insensitively; from the first component
// that matches nothing, the rest is kept as typed.
std::string ResolveCase(const std::string& path) {
    // A path that exists exactly as typed wins over other spellings. Otherwise "/data/db.hdr"
    // becomes "/data/DB.HDR" if that is what the directory holds.
    if (path.empty() || PathPresent(path)) return path;
    std::string out = path[0] == '/' ? "/" : "";
    size_t pos = 0;
    while (pos < path.size()) {
        size_t slash = path.find('/', pos);
        size_t end = slash == std::string::npos ? path.size() : slash;
        std::string comp = path.substr(pos, end - pos);
        pos = end + 1;
        if (comp.empty()) continue;
        std::string exact = JoinPath(out, comp);
        if (PathPresent(exact)) {
            out = exact;
            continue;
        }
        // Dot components are never searched for; if they do not exist, the rest of the path is
        // kept as typed.
        std::string found = (comp == "." || comp == "..") ? "" : FindNoCase(out, comp);
        if (found.empty()) {
            out = exact;
            // The remainder starts with its slash, so it can be appended directly.
            if (end < path.size()) out += path.substr(end);
            return out;
        }
        out = JoinPath(out, found);
    }
    // The loop drops empty components and with them a closing slash, which is put back here.
    if (path.back() == '/' && out.back() != '/') out += '/';
    return out;
}

// Index 0 is drive A; an empty string means the letter is not mapped.
struct DriveTable {
    std::string dir[26];
};
DriveTable& Drives() {
    // Built on first use, so the table is ready even for code that runs during static
    // initialisation.
    static DriveTable t;
    return t;
}

// Opens a file by suite name and returns a descriptor the caller owns. O_CLOEXEC keeps it from
// being inherited by programs started later.
int OpenFile(const std::string& path, int flags) {
    if (path.empty()) KX_THROW(errBadFileName, "(no name): bad file name");
    std::string host = HostPath(path);
    int fd = ::open(host.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) KX_THROW_ERRNO(errno, path);
    // A directory can be opened for reading without an error, so it is recognised here and refused
    // as EISDIR, which becomes errPathAccess.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        KX_THROW_ERRNO(err, path);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        KX_THROW_ERRNO(EISDIR, path);
    }
    return fd;
}

std::FILE* OpenStream(const std::string& path, int flags, const char* mode) {
    int fd = OpenFile(path, flags);
    // On success the stream owns the descriptor; on failure it is still ours to close.
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) {
        int err = errno;
        ::close(fd);
        KX_THROW_ERRNO(err, path);
    }
    return f;
}

int64_t FdLength(int fd, const std::string& name) {
    struct stat st;
    if (::fstat(fd, &st) != 0) KX_THROW_ERRNO(errno, name);
    return st.st_size;
}

// Reads until n bytes or end of file.
size_t PreadAll(int fd, char* p, size_t n, int64_t pos, const std::string& name) {
    // pread may deliver less than asked, so a result below n means end of file and not a short
    // read. The file position is neither used nor moved.
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, p + got, n - got, pos + int64_t(got));
        if (r < 0) {
            if (errno == EINTR) continue;
            KX_THROW_ERRNO(errno, name);
        }
        if (r == 0) break;
        got += size_t(r);
    }
    return got;
}

// A write that stops short is a full disk, never success.
void PwriteAll(int fd, const char* p, size_t n, int64_t pos, const std::string& name) {
    // A nonzero result is treated as the errno of a failed write, before a byte is written.
    if (int err = WriteFaultCheck()) KX_THROW_ERRNO(err, name);
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pwrite(fd, p + done, n - done, pos + int64_t(done));
        if (r < 0) {
            if (errno == EINTR) continue;
            KX_THROW_ERRNO(errno, name);
        }
        if (r == 0) KX_THROW_ERRNO(ENOSPC, name);
        done += size_t(r);
    }
}

// Closing a written file is where some file systems report a full disk.
void CloseFd(int& fd, const std::string& name, bool written) {
    // The caller's descriptor is cleared before anything can throw, so a later Close or the
    // destructor does not close the same number twice.
    int f = fd;
    fd = -1;
    if (f < 0) return;
    if (written) {
        if (int err = WriteFaultCheck()) {
            ::close(f);
            KX_THROW_ERRNO(err, name);
        }
    }
    // After EINTR the descriptor is already released on Linux; closing again could hit a file
    // opened since.
    if (::close(f) != 0 && errno != EINTR) KX_THROW_ERRNO(errno, name);
}

// Closing a written stream is where a full disk often shows first.
void CloseStream(std::FILE*& f, const std::string& name, bool written) {
    std::FILE* s = f;
    f = nullptr;
    if (!s) return;
    if (!written) {
        std::fclose(s);
        return;
    }
    // The stream is flushed, checked and then closed in any case, and the first error found is the
    // one reported. ferror sets no errno, so EIO stands in when there is none.
    int err = WriteFaultCheck();
    errno = 0;
    if (err == 0 && (std::fflush(s) != 0 || std::ferror(s))) err = errno ? errno : EIO;
    if (std::fclose(s) != 0 && err == 0) err = errno ? errno : EIO;
    if (err) KX_THROW_ERRNO(err, name);
}

// Nowhere to report from a destructor; callers that care call Close.
template <typename File>
void CloseQuietly(File& f) noexcept {
    try {
        f.Close();
    } catch (...) {
    }
}

// Matches the pattern from p against the name from n, ignoring ASCII case. It calls itself where a
// wildcard can take differing lengths.
bool WildMatch(const char* p, const char* n) {
    for (;;) {
        switch (*p) {
            case '\0':
                return *n == '\0';
            case '*':
                // Tries every tail of the name, the empty one included, until the rest of the
                // pattern fits.
                for (const char* s = n;; ++s) {
                    if (WildMatch(p + 1, s)) return true;
                    if (*s == '\0') return false;
                }
            case '?':
                // DOS: a "?" also matches nothing before the dot or the end.
                if ((*n == '\0' || *n == '.') && WildMatch(p + 1, n)) return true;
                if (*n == '\0') return false;
                ++p, ++n;
                break;
            case '.':
                if (*n == '.') {
                    ++p, ++n;
                    break;
                }
                // "NAME.*" and "*.*" take names without an extension too.
                if (*n == '\0') {
                    // With the name used up, only wildcards may follow the dot: "NAME.*" takes
                    // "NAME", while "NAME.D*" does not.
                    for (const char* q = p + 1; *q; ++q)
                        if (*q != '*' && *q != '?') return false;
                    return true;
                }
                return false;
            default:
                if (Lower(*p) != Lower(*n)) return false;
                ++p, ++n;
        }
    }
}

}  // namespace

// --- paths ---------------------------------------------------------------

void MapDrive(char letter, const std::string& dir) {
    char u = Upper(letter);
    if (u < 'A' || u > 'Z') KX_THROW(errBadFileName, std::string(1, letter) + ": bad drive letter");
    // An empty directory unmaps the letter, because HostPath treats an empty entry as not mapped.
    Drives().dir[u - 'A'] = dir;
}

std::string DriveDir(char letter) {
    char u = Upper(letter);
    if (u < 'A' || u > 'Z') return {};
    return Drives().dir[u - 'A'];
}

void ClearDrives() {
    for (auto& d : Drives().dir) d.clear();
}

// With C mapped to "/data", "C:\SUB\X.DAT" becomes "/data/SUB/X.DAT", and each part is then
// matched to the spelling on disk. An unmapped letter throws errDiskNotReady, so callers that
// otherwise only answer yes or no can throw as well.
std::string HostPath(const std::string& suitePath) {
    std::string p = suitePath;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.size() >= 2 && p[1] == ':' && Upper(p[0]) >= 'A' && Upper(p[0]) <= 'Z') {
        std::string dir = DriveDir(p[0]);
        if (dir.empty())
            KX_THROW(errDiskNotReady, suitePath + ": disk not ready (drive " + Upper(p[0]) + ": not mapped)");
        std::string rest = p.substr(2);
        // Slashes after the colon are skipped: "C:\X" and "C:X" both mean X in the mapped
        // directory, and a bare "C:" means that directory itself.
        size_t skip = rest.find_first_not_of('/');
        rest = skip == std::string::npos ? "" : rest.substr(skip);
        p = rest.empty() ? dir : JoinPath(dir, rest);
    }
    return ResolveCase(p);
}

bool HasDirectoryPart(const std::string& name) {
    return name.find_first_of("\\/:") != std::string::npos;
}

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    struct stat st;
    // stat follows links, so a link to a file counts. Devices count too; only directories are
    // excluded.
    return ::stat(HostPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

PathKind KindOfPath(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(HostPath(path).c_str(), &st) != 0) return PathKind::Missing;
    return S_ISREG(st.st_mode) ? PathKind::Regular : PathKind::Other;
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    struct stat sa, sb;
    if (::stat(HostPath(a).c_str(), &sa) != 0 || ::stat(HostPath(b).c_str(), &sb) != 0) return false;
    // Device and inode identify the file, so two names joined by a hard or symbolic link are the
    // same. If either is missing the answer is false.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int64_t FileLength(const std::string& path) {
    // -1 stands for a missing file, which keeps it apart from an empty one with length 0.
    if (path.empty()) return -1;
    struct stat st;
    if (::stat(HostPath(path).c_str(), &st) != 0) return -1;
    return st.st_size;
}

void CheckWritable(const std::string& path) {
    const int fd = OpenFile(path, O_WRONLY);
    struct stat st;
    // The owner bits alone would not do: the file counts as protected only if nobody at all has
    // write permission.
    const bool protectedFile = ::fstat(fd, &st) == 0 && (st.st_mode & 0222) == 0;
    ::close(fd);
    // As the replacement file decides: the permission bits, whoever runs the program.
    if (protectedFile) KX_THROW_ERRNO(EACCES, path);
}

void DeleteFile(const std::string& path) {
    if (path.empty()) return;
    // A file that is already gone is no error, so cleaning up twice does no harm.
    if (::unlink(HostPath(path).c_str()) != 0 && errno != ENOENT) KX_THROW_ERRNO(errno, path);
}

void RenameFile(const std::string& from, const std::string& to) {
    if (::rename(HostPath(from).c_str(), HostPath(to).c_str()) != 0) KX_THROW_ERRNO(errno, from);
}

// Puts from in the place of to by a rename, which swaps the name in one step. The permissions are
// copied before that, so the new file never appears under the name with other ones. Without an
// existing target, from keeps its own.
void ReplaceFile(const std::string& from, const std::string& to) {
    const std::string src = HostPath(from), dst = HostPath(to);
    struct stat st;
    if (::stat(dst.c_str(), &st) == 0 && ::chmod(src.c_str(), st.st_mode & 07777) != 0) KX_THROW_ERRNO(errno, from);
    if (::rename(src.c_str(), dst.c_str()) != 0) KX_THROW_ERRNO(errno, from);
}

std::string CurrentDirectory() {
    std::vector<char> buf(4096);
    while (!::getcwd(buf.data(), buf.size())) {
        // ERANGE only means the buffer is too short; it is doubled and the call repeated.
        if (errno != ERANGE) KX_THROW_ERRNO(errno, ".");
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

namespace {
// For a directory operation a missing name is a path not found, not a file.
[[noreturn]] void ThrowDirError(int err, const std::string& dir, const char* file, int line) {
    if (err == ENOENT) ThrowSuiteError(errPathNotFound, dir + ": " + std::strerror(err), file, line);
    ThrowErrno(err, dir, file, line);
}
}  // namespace
#define KX_THROW_DIR(err, dir) ThrowDirError((err), (dir), __FILE__, __LINE__)

void ChangeDirectory(const std::string& dir) {
    if (::chdir(HostPath(dir).c_str()) != 0) KX_THROW_DIR(errno, dir);
}

void MakeDirectory(const std::string& dir) {
    if (::mkdir(HostPath(dir).c_str(), 0777) != 0) KX_THROW_DIR(errno, dir);
}

void RemoveDirectory(const std::string& dir) {
    if (::rmdir(HostPath(dir).c_str()) != 0) KX_THROW_DIR(errno, dir);
}

// "/d/a" gives "/d", "/a" gives "/" and a bare "a" gives ".".
std::string HostDirectoryOf(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return hostPath.substr(0, slash);
}

int64_t FreeSpace(const std::string& dirOrFile) {
    std::string host = HostPath(dirOrFile.empty() ? std::string(".") : dirOrFile);
    struct statvfs vs;
    if (::statvfs(host.c_str(), &vs) != 0) {
        // A file not yet created: ask about the directory that will hold it.
        if (errno != ENOENT) KX_THROW_ERRNO(errno, dirOrFile);
        if (::statvfs(HostDirectoryOf(host).c_str(), &vs) != 0) KX_THROW_ERRNO(errno, dirOrFile);
    }
    // f_bavail counts the blocks an ordinary user may still take, in units of f_frsize.
    return int64_t(vs.f_bavail) * int64_t(vs.f_frsize);
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    return WildMatch(pattern.c_str(), name.c_str());
}

std::vector<std::string> FindFiles(const std::string& pattern) {
    // The cut falls after the separator, so a "C:" in front stays whole and HostPath can map it.
    size_t cut = pattern.find_last_of("\\/:");
    std::string dirPart = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
    std::string namePart = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    std::string dir = dirPart.empty() ? "." : HostPath(dirPart);
    DIR* d = ::opendir(dir.c_str());
    if (!d) KX_THROW_DIR(errno, dirPart.empty() ? "." : dirPart);
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || !WildcardMatch(namePart, name)) continue;
        struct stat st;
        // Only regular files are returned, links to them included. An entry that vanishes between
        // readdir and stat is passed over.
        if (::stat(JoinPath(dir, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(), LessNoCase);
    return names;
}

// --- fixed-length-record files -------------------------------------------

RecordFile::~RecordFile() { CloseQuietly(*this); }

// Closes the file held so far, which may flush it and throw. The members are set only after
// opening and measuring have succeeded, so a failure leaves the object closed.
void RecordFile::Open(const std::string& path, int recordLength, Mode mode) {
    Close();
    if (recordLength <= 0) KX_THROW(errBadFormat, path + ": record length " + std::to_string(recordLength));
    // Creating empties an existing file but refuses to go through a symbolic link.
    int flags = mode == ReadOnly ? O_RDONLY : mode == ReadWrite ? O_RDWR : (O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW);
    int fd = OpenFile(path, flags);
    try {
        fileLen_ = FdLength(fd, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    fd_ = fd;
    recLen_ = recordLength;
    mode_ = mode;
    path_ = path;
    // Buffers and the walk state belong to the file before; left standing, they would answer for
    // the new one.
    bufFirst_ = bufCount_ = 0;
    wFirst_ = wCount_ = 0;
    lastRead_ = lastStep_ = 0;
    mappedLast_ = mapTried_ = false;
}

// Writes out what is pending and closes. If that write fails the descriptor is closed all the same
// and the error passed on, so the destructor finds nothing left to flush.
void RecordFile::Close() {
    map_.Unmap();
    if (fd_ < 0) return;
    try {
        FlushWrites();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
    CloseFd(fd_, path_, mode_ != ReadOnly);
}

// An incomplete record at the end does not count: 250 bytes in records of 100 make 2. The divisor
// 1 covers an object that was never opened.
int64_t RecordFile::RecordCount() { return ByteLength() / (recLen_ > 0 ? recLen_ : 1); }

// The length kept in memory already includes gathered and held records that have not reached the
// disk.
int64_t RecordFile::ByteLength() { return fd_ >= 0 ? fileLen_ : 0; }

// Fetches record n, counted from 1. The newest copy must win, so held and gathered writes are
// asked before the buffer, the mapping and the disk. A record that does not exist fills buf with
// blanks and returns false.
bool RecordFile::Read(int64_t n, char* buf) {
    if (fd_ < 0 || n < 1 || n > fileLen_ / recLen_) {
        if (recLen_ > 0) std::memset(buf, ' ', size_t(recLen_));
        return false;
    }
    const size_t len = size_t(recLen_);
    // After reads of 5 and 6, reading 7 repeats the step of 1 and counts as a walk; a jump to 40
    // does not.
    const int64_t step = n - lastRead_;
    // Two steps the same way make a walk, which the read buffer serves with
    // fewer page-table changes than the mapping; anything else is mapped.
    const bool walking = lastRead_ > 0 && (step == 1 || step == -1) && step == lastStep_;
    lastStep_ = step;
    mappedLast_ = false;
    if (!held_.empty() && IsHeld(n)) {
        {
            std::memcpy(buf, heldBuf_.data() + HeldOffset(n), len);
            lastRead_ = n;
            return true;
        }
    }
    if (wCount_ > 0 && n >= wFirst_ && n < wFirst_ + wCount_) {
        // Gathered records are not on the disk yet, so neither the buffer nor the mapping can be
        // relied on for them.
        std::memcpy(buf, wbuf_.data() + size_t(n - wFirst_) * len, len);
    } else if (bufCount_ > 0 && n >= bufFirst_ && n < bufFirst_ + bufCount_) {
        std::memcpy(buf, buf_.data() + size_t(n - bufFirst_) * len, len);
    } else if (!walking && ReadMapped(n, buf)) {
        mappedLast_ = true;
    } else {
        FillBuffer(n);
        if (n >= bufFirst_ + bufCount_) {
            // The file is shorter than we believed (cut by another process).
            std::memset(buf, ' ', len);
            return false;
        }
        std::memcpy(buf, buf_.data() + size_t(n - bufFirst_) * len, len);
    }
    lastRead_ = n;
    return true;
}

// Copies the record from the mapping, which is made on the first such read. False sends the caller
// to FillBuffer.
bool RecordFile::ReadMapped(int64_t n, char* buf) {
    if (!map_.IsMapped()) {
        if (mapTried_) return false;
        // Set before the attempt, so a file that cannot be mapped is tried once per Open and not
        // on every read.
        mapTried_ = true;
        if (!map_.Map(fd_, size_t(fileLen_))) return false;
    }
    const size_t len = size_t(recLen_), at = size_t(n - 1) * len;
    if (at + len > map_.Length()) return false;  // written since it was mapped
    // The check for a cut comes after the copy, because the file may shrink while the bytes are
    // being read; only then is it known whether they count.
    std::memcpy(buf, map_.Data() + at, len);
    if (!map_.WasCut()) return true;
    // Another program cut the file: from now on the file itself answers.
    map_.Unmap();
    return false;
}

// Gives a pointer to the record if the read buffer or mapping has it, without touching the file.
// Null means only that it is not at hand, not that it does not exist. The pointer holds until the
// buffer is refilled or the mapping dropped.
const char* RecordFile::Peek(int64_t n) const {
    if (n < 1) return nullptr;
    const size_t len = size_t(recLen_);
    if (bufCount_ > 0 && n >= bufFirst_ && n < bufFirst_ + bufCount_) return buf_.data() + size_t(n - bufFirst_) * len;
    if (!map_.IsMapped() || uint64_t(n) > map_.Length() / len) return nullptr;
    return map_.Data() + size_t(n - 1) * len;
}

void RecordFile::Prefetch(int64_t n) const {
    // Only where reads come from the mapping: a walk's buffer needs no help.
    if (!mappedLast_ || !map_.IsMapped() || n < 1 || uint64_t(n) > map_.Length() / size_t(recLen_)) return;
    constexpr uintptr_t kLine = 64;
    const uintptr_t first = reinterpret_cast<uintptr_t>(map_.Data() + size_t(n - 1) * size_t(recLen_));
    const uintptr_t last = first + uintptr_t(recLen_) - 1;
    // Starts at the cache line holding the first byte. A record of 100 bytes at offset 130 ends at
    // 229 and touches the lines at 128 and 192.
    for (uintptr_t a = first & ~(kLine - 1); a <= last; a += kLine) __builtin_prefetch(reinterpret_cast<const void*>(a));
}

// Reads a block of records straight into buf and returns how many were there; the places of the
// others are blanked.
int64_t RecordFile::ReadRecords(int64_t first, int64_t count, char* buf) {
    if (count <= 0) return 0;
    const size_t len = size_t(recLen_);
    int64_t got = 0;
    if (fd_ < 0 || first < 1 || !held_.empty()) {
        // Held writes are looked up record by record.
        for (int64_t i = 0; i < count; ++i)
            if (Read(first + i, buf + size_t(i) * len)) ++got;
        return got;
    }
    // The read below bypasses the gather buffer, so its records must be in the file first.
    FlushGathered();
    // Limits the request to existing records: in a file of 10, asking for 5 from record 8 leaves
    // 3.
    const int64_t inFile = std::clamp<int64_t>(fileLen_ / recLen_ - first + 1, 0, count);
    if (inFile > 0) got = int64_t(PreadAll(fd_, buf, size_t(inFile) * len, (first - 1) * recLen_, path_) / len);
    std::memset(buf + size_t(got) * len, ' ', size_t(count - got) * len);
    mappedLast_ = false;
    if (got > 0) {
        // Leaves the state of a forward walk, so a Read of the next record uses the large buffer.
        lastRead_ = first + got - 1;
        lastStep_ = 1;  // a walk forwards
    }
    return got;
}

// Loads the read buffer so that it contains n, placing the window by the direction of the last
// step. May leave fewer records than asked for, which Read checks.
void RecordFile::FillBuffer(int64_t n) {
    // Pending writes go out first so that what is cached matches the disk
    // (held ones are looked up before the cache).
    FlushGathered();
    const int64_t len = recLen_;
    const int64_t bigCap = std::max<int64_t>(1, int64_t(kReadAheadBytes) / len);
    int64_t cap, first;
    if (lastRead_ > 0 && n == lastRead_ + 1) {
        cap = bigCap, first = n;
    } else if (lastRead_ > 0 && n == lastRead_ - 1) {
        // Going backwards, n becomes the last record of the window. With room for 2621 records and
        // n at 5000 it starts at 2380.
        cap = bigCap, first = std::max<int64_t>(1, n - cap + 1);
    } else {
        // A jump reads few records: 5 of 100 bytes, and at least one however long it is.
        cap = std::max<int64_t>(1, int64_t(kRandomReadBytes) / len), first = n;
    }
    if (buf_.size() < size_t(cap * len)) buf_.resize(size_t(cap * len));
    // Emptied before the read, so that a failure leaves no count that vouches for half-replaced
    // bytes.
    bufCount_ = 0;
    size_t got = PreadAll(fd_, buf_.data(), size_t(cap * len), (first - 1) * len, path_);
    bufFirst_ = first;
    bufCount_ = int64_t(got) / len;
}

void RecordFile::CheckWritable() {
    if (fd_ < 0) KX_THROW(errDeviceIO, path_ + ": file not open");
    if (mode_ == ReadOnly) KX_THROW(errPermissionDenied, path_ + ": opened for reading only");
}

// Stores the record in memory; the disk sees it at a flush. While holding is on it joins the held
// batch, otherwise the gathered run. A disk failure may therefore surface in a later call.
void RecordFile::Write(int64_t n, const char* buf) {
    CheckWritable();
    if (n < 1 || n > INT64_MAX / recLen_) KX_THROW(kBadRecordNumber, path_ + ": bad record number " + std::to_string(n));
    const size_t len = size_t(recLen_);
    const int64_t cap = std::max<int64_t>(1, int64_t(kWriteGatherBytes) / recLen_);
    if (hold_) {
        size_t at;
        if (IsHeld(n)) {
            at = HeldOffset(n);
        } else {
            // One bit per record tells quickly whether it is held: record 130 is bit 1 of word 2.
            const size_t w = size_t(n - 1) / 64;
            if (w >= heldBits_.size()) heldBits_.resize(std::max(w + 1, heldBits_.size() * 2), 0);
            heldBits_[w] |= uint64_t(1) << ((n - 1) % 64);
            at = heldBuf_.size();
            // Each held record has one slot in heldBuf_, and writing it again reuses that slot.
            // held_ pairs the number with the slot's offset.
            held_.emplace_back(n, at);
            // The index is kept up only once HeldOffset has built it; a batch that never looks a
            // record up saves the cost.
            if (heldIndexed_) heldAt_.emplace(n, held_.size() - 1);
            heldBuf_.resize(at + len);
        }
        std::memcpy(heldBuf_.data() + at, buf, len);
    } else if (wCount_ > 0 && n >= wFirst_ && n < wFirst_ + wCount_) {
        std::memcpy(wbuf_.data() + size_t(n - wFirst_) * len, buf, len);
    } else {
        // The gathered run must stay consecutive and within its size, so any other record sends it
        // out first.
        if (wCount_ > 0 && (n != wFirst_ + wCount_ || wCount_ >= cap)) FlushWrites();
        if (wCount_ == 0) wFirst_ = n;
        if (wbuf_.size() < size_t(wCount_ + 1) * len) wbuf_.resize(size_t(cap) * len);
        std::memcpy(wbuf_.data() + size_t(wCount_) * len, buf, len);
        ++wCount_;
    }
    // Keeps the read buffer in step, since it may hold the old contents of this record.
    if (bufCount_ > 0 && n >= bufFirst_ && n < bufFirst_ + bufCount_)
        std::memcpy(buf_.data() + size_t(n - bufFirst_) * len, buf, len);
    // The file counts as longer at once, so an appended record can be read before it is flushed.
    fileLen_ = std::max(fileLen_, n * recLen_);
}

void RecordFile::FlushWrites() {
    FlushGathered();
    FlushHeld();
}

// Switching holding off writes the batch out; if that throws, holding stays on.
void RecordFile::HoldWrites(bool on) {
    if (!on) {
        FlushHeld();
    } else {
        // Earlier gathered records must reach the file before the batch starts, or they could
        // later overwrite newer held ones.
        FlushGathered();
        // Room for a batch at once: growing it would copy what it holds and
        // fault in fresh pages at each step (untouched room costs nothing).
        if (!hold_) heldBuf_.reserve(size_t(std::min<int64_t>(fileLen_, kHeldReserveBytes)));
    }
    hold_ = on;
}

void RecordFile::DropHeldWrites() {
    if (held_.empty()) return;
    ForgetHeld();
    heldBuf_.clear();
    bufCount_ = 0;  // the cache may hold what was dropped
    struct stat st;
    // Records that existed only in the batch no longer count, so the length is taken from the disk
    // again.
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0) fileLen_ = st.st_size;
}

// Finds the slot of a held record. The caller must have asked IsHeld first, as the lookup throws
// for any other number.
size_t RecordFile::HeldOffset(int64_t n) {
    if (!heldIndexed_) {
        heldAt_.reserve(held_.size() * 2);
        for (size_t i = 0; i < held_.size(); ++i) heldAt_.emplace(held_[i].first, i);
        heldIndexed_ = true;
    }
    return held_[heldAt_.at(n)].second;
}

void RecordFile::ForgetHeld() {
    held_.clear();
    // The bits are cleared but the room is kept for the next batch.
    std::fill(heldBits_.begin(), heldBits_.end(), 0);
    heldAt_.clear();
    heldIndexed_ = false;
}

// Writes the batch in record order, joined into spans. Held records 1, 2 and 5 of 100 bytes go out
// as one span of five, with 3 and 4 read from the disk first.
void RecordFile::FlushHeld() {
    if (fd_ < 0 || held_.empty()) return;
    std::vector<std::pair<int64_t, size_t>> order;
    // The batch is taken off the object before writing, so a failure cannot cause it to be written
    // a second time.
    order.swap(held_);
    ForgetHeld();
    // An append holds its records in order already.
    if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());
    const size_t len = size_t(recLen_);
    // Records a few apart go out as one span, the ones between read from
    // the disk and written back unchanged: scattered changes (a fifth of a
    // file's records) cost a few calls a megabyte, not one a record.
    struct stat st;
    const int64_t onDisk = ::fstat(fd_, &st) == 0 ? int64_t(st.st_size) / recLen_ : 0;
    const int64_t gapMax = std::max<int64_t>(0, int64_t(kHeldGapBytes) / recLen_);
    const int64_t spanMax = std::max<int64_t>(1, int64_t(kHeldSpanBytes) / recLen_);
    std::vector<char> run;
    try {
        for (size_t i = 0; i < order.size();) {
            const int64_t first = order[i].first;
            size_t j = i + 1;
            bool gaps = false;
            while (j < order.size()) {
                const int64_t next = order[j].first, last = order[j - 1].first;
                // Bounds the span by its record numbers, gaps included, and so the size of the run
                // buffer.
                if (next - first >= spanMax) break;
                if (next != last + 1) {
                    // Only a gap wholly on the disk can be read back.
                    if (next - last - 1 > gapMax || next - 1 > onDisk) break;
                    gaps = true;
                }
                ++j;
            }
            const int64_t count = order[j - 1].first - first + 1;
            // Held in the order of the file (an append): written from where they are.
            bool inPlace = !gaps;
            for (size_t k = i + 1; inPlace && k < j; ++k) inPlace = order[k].second == order[k - 1].second + len;
            if (inPlace) {
                PwriteAll(fd_, heldBuf_.data() + order[i].second, size_t(count) * len, (first - 1) * recLen_, path_);
                i = j;
                continue;
            }
            run.resize(size_t(count) * len);
            if (gaps) {
                const size_t got = PreadAll(fd_, run.data(), run.size(), (first - 1) * recLen_, path_);
                // The span may reach past the end of the file; the part not read starts as blanks
                // and the held records are laid over it.
                if (got < run.size()) std::memset(run.data() + got, ' ', run.size() - got);
            }
            for (size_t k = i; k < j; ++k)
                std::memcpy(run.data() + size_t(order[k].first - first) * len, heldBuf_.data() + order[k].second, len);
            PwriteAll(fd_, run.data(), run.size(), (first - 1) * recLen_, path_);
            i = j;
        }
    } catch (...) {
        // The rest of the batch is lost. The read buffer may show records that were never written,
        // so it is emptied and the length read anew.
        heldBuf_.clear();
        bufCount_ = 0;
        if (::fstat(fd_, &st) == 0) fileLen_ = st.st_size;
        throw;
    }
    heldBuf_.clear();
    // The list's room serves the next batch.
    order.clear();
    held_.swap(order);
}

void RecordFile::FlushGathered() {
    if (fd_ < 0 || wCount_ == 0) return;
    int64_t first = wFirst_, count = wCount_;
    // Cleared before the write, so that a failed run is not tried again by Close or the
    // destructor.
    wCount_ = 0;
    try {
        PwriteAll(fd_, wbuf_.data(), size_t(count * recLen_), (first - 1) * recLen_, path_);
    } catch (...) {
        // What did not reach the disk is gone; the length and cache follow the disk again.
        bufCount_ = 0;
        struct stat st;
        if (::fstat(fd_, &st) == 0) fileLen_ = st.st_size;
        throw;
    }
}

void RecordFile::Flush() { FlushWrites(); }

void RecordFile::Truncate(int64_t records) {
    CheckWritable();
    if (records < 0) records = 0;
    // Pending records must go out first; flushed afterwards, they could lengthen the file again.
    FlushWrites();
    if (::ftruncate(fd_, records * recLen_) != 0) KX_THROW_ERRNO(errno, path_);
    fileLen_ = records * recLen_;
    // Drops buffered records past the new end: with 10 to 14 buffered and 12 records left, 3
    // remain.
    if (bufCount_ > 0) bufCount_ = std::clamp<int64_t>(records - bufFirst_ + 1, 0, bufCount_);
}

// Held writes are not sent and nothing is promised about the data being on the disk; only Sync
// does that.
void RecordFile::StartWriteback() {
    if (fd_ < 0 || mode_ == ReadOnly) return;
    FlushGathered();
#ifdef __linux__
    // Asks for the written pages to go to the disk now, without waiting,
    // so that the Sync at the end of a long run waits for little.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void RecordFile::Sync() {
    if (fd_ < 0) return;
    FlushWrites();
    if (mode_ == ReadOnly) return;
    if (int err = WriteFaultCheck()) KX_THROW_ERRNO(err, path_);
    // EINVAL means the file does not support syncing, as with some devices, and is not counted as
    // a failure.
    if (::fdatasync(fd_) != 0 && errno != EINVAL) KX_THROW_ERRNO(errno, path_);
}

// --- byte-wise files ------------------------------------------------------

ByteFile::~ByteFile() { CloseQuietly(*this); }

void ByteFile::Open(const std::string& path, Mode mode) {
    Close();
    // The last mode creates a missing file but keeps the contents of an existing one, unlike
    // Create.
    int flags = mode == ReadOnly    ? O_RDONLY
                : mode == ReadWrite ? O_RDWR
                : mode == Create    ? (O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW)
                                    : (O_RDWR | O_CREAT);
    fd_ = OpenFile(path, flags);
    writable_ = mode != ReadOnly;
    path_ = path;
}

void ByteFile::Close() { CloseFd(fd_, path_, writable_); }

int64_t ByteFile::Length() { return fd_ >= 0 ? FdLength(fd_, path_) : 0; }

size_t ByteFile::ReadAt(int64_t pos, void* data, size_t n) {
    // A closed file or negative position reads as nothing. Otherwise the result falls below n only
    // at the end of the file.
    if (fd_ < 0 || pos < 0) return 0;
    return PreadAll(fd_, static_cast<char*>(data), n, pos, path_);
}

void ByteFile::WriteAt(int64_t pos, const void* data, size_t n) {
    if (fd_ < 0) KX_THROW(errDeviceIO, path_ + ": file not open");
    if (!writable_) KX_THROW(errPermissionDenied, path_ + ": opened for reading only");
    if (pos < 0) KX_THROW(errBadFileName, path_ + ": bad position " + std::to_string(pos));
    PwriteAll(fd_, static_cast<const char*>(data), n, pos, path_);
}

void ByteFile::AppendData(const void* data, size_t n) { WriteAt(Length(), data, n); }

void ByteFile::Truncate(int64_t length) {
    if (fd_ < 0) KX_THROW(errDeviceIO, path_ + ": file not open");
    // A negative length is taken as 0.
    if (::ftruncate(fd_, std::max<int64_t>(length, 0)) != 0) KX_THROW_ERRNO(errno, path_);
}

void ByteFile::Sync() {
    if (fd_ < 0 || !writable_) return;
    if (int err = WriteFaultCheck()) KX_THROW_ERRNO(err, path_);
    if (::fdatasync(fd_) != 0 && errno != EINVAL) KX_THROW_ERRNO(errno, path_);
}

std::string AbsoluteHostPath(const std::string& suitePath) {
    const std::string host = HostPath(suitePath);
    if (!host.empty() && host[0] == '/') return host;
    // Joined to the present directory, so the name stays right after a later ChangeDirectory. Dots
    // and links are left in it.
    return JoinPath(CurrentDirectory(), host);
}

void LinkFile(const std::string& from, const std::string& to) {
    // Unlike a rename, this fails when the new name already exists, so it never replaces a file.
    if (::link(HostPath(from).c_str(), HostPath(to).c_str()) != 0) KX_THROW_ERRNO(errno, to);
}

// Makes a new or renamed entry in the directory last through a crash. Failures are ignored on
// purpose of the void result: callers learn nothing of them.
void SyncDirectoryOf(const std::string& path) {
    int dir = ::open(HostDirectoryOf(HostPath(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Size, time and inode together show whether a file was changed or replaced. A missing file gives
// the default stamp.
FileStamp StampOf(const std::string& path) {
    FileStamp s;
    struct stat st;
    if (::stat(HostPath(path).c_str(), &st) != 0) return s;
    s.size = st.st_size;
    s.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.inode = uint64_t(st.st_ino);
    return s;
}

// --- text files by line ---------------------------------------------------

TextReader::~TextReader() { CloseQuietly(*this); }

void TextReader::Open(const std::string& path) {
    Close();
    f_ = OpenStream(path, O_RDONLY, "rb");
    path_ = path;
}

void TextReader::Close() { CloseStream(f_, path_, false); }

// Returns the next line without its LF or CR LF. "A", CR, LF, "B" gives "A" and "B", then false.
// An empty line gives true, which is how it differs from the end.
bool TextReader::ReadLine(std::string& line) {
    line.clear();
    if (!f_) return false;
    int c;
    bool any = false;
    while ((c = getc_unlocked(f_)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(char(c));
    }
    if (c == EOF && std::ferror(f_)) KX_THROW_ERRNO(errno ? errno : EIO, path_);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

bool TextReader::AtEnd() {
    if (!f_) return true;
    // The end shows only on reading, so one character is taken and put back.
    int c = std::getc(f_);
    if (c == EOF) return true;
    std::ungetc(c, f_);
    return false;
}

TextWriter::~TextWriter() { CloseQuietly(*this); }

void TextWriter::Open(const std::string& path, bool append) {
    Close();
    // Appending follows no link either: the one appended file (SCREEN.DMP)
    // has a fixed name in the data directory, where a planted link would
    // send the dump into any file the user can write.
    f_ = OpenStream(path, O_WRONLY | O_CREAT | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC), append ? "ab" : "wb");
    path_ = path;
    // A failure belongs to the file before and must not block the new one.
    failed_ = 0;
}

// After a failure that was reported, closing only lets go of the file.
void TextWriter::Close() { CloseStream(f_, path_, failed_ == 0); }

// The first failure is remembered and thrown again on each later call, so output with a gap in it
// is never continued.
void TextWriter::Write(const std::string& text) {
    if (!f_) KX_THROW(errDeviceIO, path_ + ": file not open");
    if (failed_) KX_THROW_ERRNO(failed_, path_);
    if (int err = WriteFaultCheck()) {
        failed_ = err;
        KX_THROW_ERRNO(failed_, path_);
    }
    // A short fwrite need not set errno, so an old value must not pass for the cause.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) {
        failed_ = errno ? errno : EIO;
        KX_THROW_ERRNO(failed_, path_);
    }
}

void TextWriter::Flush() {
    if (!f_) KX_THROW(errDeviceIO, path_ + ": file not open");
    if (failed_) KX_THROW_ERRNO(failed_, path_);
    errno = 0;
    if (std::fflush(f_) != 0) {
        failed_ = errno ? errno : EIO;
        KX_THROW_ERRNO(failed_, path_);
    }
}

void TextWriter::WriteLine(const std::string& line) {
    Write(line);
    // Lines end in CR LF; ReadLine takes both off again.
    Write("\r\n");
}

std::string TempDirectory() {
    const char* env = std::getenv("TMPDIR");
    return (env && *env) ? env : "/tmp";
}

// Creates an empty file readable by its owner alone and returns its name. The caller opens it
// again and has to remove it.
std::string MakeTempFile(const std::string& prefix) {
    std::string tmpl = JoinPath(TempDirectory(), prefix + "XXXXXX");
    // mkstemp writes the chosen name over the X's, so it needs a buffer of its own that ends in a
    // zero byte.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) KX_THROW_ERRNO(errno, tmpl);
    ::fchmod(fd, 0600);
    ::close(fd);
    return name.data();
}

}  // namespace kx::plat
