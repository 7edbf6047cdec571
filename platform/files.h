// DOS-style files and paths over the host filesystem. OS failures become
// SuiteError with the suite's code and the OS message ("CUST.DTA: No such
// file or directory"). Every path argument is a suite path: HostPath is
// applied inside, so callers never convert.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mapguard.h"

namespace kx::plat {

// --- paths ---------------------------------------------------------------
// Drive table: letter -> host directory. Unmapped letters are "disk not ready".
void MapDrive(char letter, const std::string& dir);
std::string DriveDir(char letter);  // "" when unmapped
void ClearDrives();

// Turns a suite path ("C:\DATA\CUST.HDR", "data/cust.hdr") into a host path:
// "\" read as "/", drive letters through the drive table, and an existing
// file whose exact name is missing found case-insensitively (each directory
// component too). Where nothing matches, the rest stays as typed so that the
// file can be created. An unmapped drive letter throws 71.
std::string HostPath(const std::string& suitePath);
// HostPath made absolute (the current directory in front of a relative one),
// for names kept where another directory may read them.
std::string AbsoluteHostPath(const std::string& suitePath);
// Directory part of a host path ("." when it has none, "/" for the root).
std::string HostDirectoryOf(const std::string& hostPath);
// True when the name holds a directory part ("\", "/" or ":").
bool HasDirectoryPart(const std::string& name);

bool FileExists(const std::string& path);     // exists and is not a directory
// What a name stands for. Only a regular file (or a link to one) is read
// through to its end; a FIFO or a device may never end, a directory holds
// no records.
enum class PathKind { Missing, Regular, Other };
PathKind KindOfPath(const std::string& path);
// Throws what writing to the existing file would (SuiteError 70 for a
// write-protected one, one without any write permission bit, whoever runs
// the program); the file is opened for writing and closed unchanged.
void CheckWritable(const std::string& path);
int64_t FileLength(const std::string& path);  // -1 when missing
// Both name one existing file (any spelling, links included).
bool SameFile(const std::string& a, const std::string& b);
void DeleteFile(const std::string& path);     // missing file is not an error
void RenameFile(const std::string& from, const std::string& to);
// Renames from over to, from taking the permission bits of the file it
// replaces (a database shared through group rights stays shared).
void ReplaceFile(const std::string& from, const std::string& to);
std::string CurrentDirectory();
void ChangeDirectory(const std::string& dir);
void MakeDirectory(const std::string& dir);
void RemoveDirectory(const std::string& dir);
int64_t FreeSpace(const std::string& dirOrFile);  // bytes free where it lives
// A second name for an existing file (a hard link); the old name stays.
void LinkFile(const std::string& from, const std::string& to);
// Makes the renames and links of a directory last across a crash.
void SyncDirectoryOf(const std::string& path);
// What tells one state of a file from a later one without reading it.
struct FileStamp {
    int64_t size = -1;  // -1: missing
    int64_t modifiedNs = 0;
    uint64_t inode = 0;
    bool operator==(const FileStamp& o) const {
        return size == o.size && modifiedNs == o.modifiedNs && inode == o.inode;
    }
};
FileStamp StampOf(const std::string& path);
// DOS wildcard match of a plain name ("*", "?", case-insensitive).
bool WildcardMatch(const std::string& pattern, const std::string& name);
// Names (not paths) of ordinary files matching a pattern like "dir/*.REP",
// sorted by name. Throws when the directory cannot be read (76 missing).
std::vector<std::string> FindFiles(const std::string& pattern);

// --- fixed-length-record files -------------------------------------------
// Create (and TextWriter's Open without append) never writes through a
// symbolic link: a link at the name is refused (64). Files the user keeps
// are written through a ReplacementFile (replacefile.h).
// Records are numbered from 1. A walk in record order (either way) reads
// through a buffer; other reads come from a guarded mapping of the file as it
// was at the first of them, so that a walk over a sorted index costs no
// system call per record. Writes go through a buffer.
class RecordFile {
public:
    enum Mode { ReadOnly, ReadWrite, Create };
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();
    void Open(const std::string& path, int recordLength, Mode mode);
    void Close();  // flushes; throws on a failed flush
    bool IsOpen() const { return fd_ >= 0; }
    bool Writable() const { return fd_ >= 0 && mode_ != ReadOnly; }
    int RecordLength() const { return recLen_; }
    const std::string& Path() const { return path_; }
    // Number of whole records in the file.
    int64_t RecordCount();
    int64_t ByteLength();
    // Reads record n into buf (recLen bytes). Returns false when the record
    // lies wholly or partly beyond the end of the file (buf is then blank).
    bool Read(int64_t n, char* buf);
    // Hints for a walk that knows what it reads next; neither is a read.
    // Peek: record n as the read buffer or the mapping holds it (null when
    // neither does; pending writes are not seen, a cut file may show zeros).
    // Prefetch: starts bringing record n into the cache when reads come
    // from the mapping.
    const char* Peek(int64_t n) const;
    void Prefetch(int64_t n) const;
    // True when the last read came from the mapping (reads out of order).
    bool ReadsScattered() const { return mappedLast_; }
    // Reads records first..first+count-1 into buf (count x recLen bytes) in
    // one transfer, past the read buffer; those beyond the end of the file
    // are blank. Returns the number read from the file.
    int64_t ReadRecords(int64_t first, int64_t count, char* buf);
    void Write(int64_t n, const char* buf);
    void Flush();
    void Truncate(int64_t records);
    void Sync();
    // Starts the written records on their way to the disk (nothing waits;
    // held writes stay held).
    void StartWriteback();
    // Batch mode: from now on writes stay in memory (reads see them) until
    // Flush, which writes them in record order, neighbours together; so a
    // caller can make a batch's before-images safe before any of it lands.
    void HoldWrites(bool on);
    bool HoldingWrites() const { return hold_; }
    int64_t HeldRecords() const { return int64_t(held_.size()); }
    // Forgets the held writes (a run given up before its batch landed).
    void DropHeldWrites();

private:
    bool ReadMapped(int64_t n, char* buf);
    void FillBuffer(int64_t firstRecord);
    void FlushWrites();
    void FlushGathered();
    void FlushHeld();
    void CheckWritable();
    int fd_ = -1;
    int recLen_ = 0;
    Mode mode_ = ReadOnly;
    int64_t lastRead_ = 0;  // record of the last Read, to tell a walk from random access
    int64_t lastStep_ = 0;  // how far it was from the one before
    bool mappedLast_ = false;
    std::string path_;
    std::vector<char> buf_;
    int64_t bufFirst_ = 0, bufCount_ = 0;  // records cached for reading
    std::vector<char> wbuf_;
    int64_t wFirst_ = 0, wCount_ = 0;      // consecutive records pending write
    int64_t fileLen_ = -1;
    GuardedMapping map_;
    bool mapTried_ = false;  // mapped once already, or could not be
    bool hold_ = false;
    // Held writes in the order made: record, offset in heldBuf_. A bit per
    // record tells a held one at once (most lookups miss); the map from
    // record to its place is built only when a held record is met again.
    std::vector<std::pair<int64_t, size_t>> held_;
    std::vector<uint64_t> heldBits_;
    std::unordered_map<int64_t, size_t> heldAt_;
    bool heldIndexed_ = false;
    bool IsHeld(int64_t n) const {
        const size_t w = size_t(n - 1) / 64;
        return w < heldBits_.size() && (heldBits_[w] >> ((n - 1) % 64) & 1);
    }
    size_t HeldOffset(int64_t n);
    void ForgetHeld();
    std::vector<char> heldBuf_;
};

// --- byte-wise files ------------------------------------------------------
class ByteFile {
public:
    // ReadOnly and ReadWrite need the file; Create truncates or creates;
    // Append creates when missing and keeps what is there.
    enum Mode { ReadOnly, ReadWrite, Create, Append };
    ByteFile() = default;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    ~ByteFile();
    void Open(const std::string& path, Mode mode);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int64_t Length();
    // Reads up to n bytes at pos; returns how many were read.
    size_t ReadAt(int64_t pos, void* data, size_t n);
    void WriteAt(int64_t pos, const void* data, size_t n);
    // Writes at the end. (Not "Append": that name is the open mode.)
    void AppendData(const void* data, size_t n);
    void Truncate(int64_t length);
    // To the disk (data only: the length and contents, fdatasync).
    void Sync();

private:
    int fd_ = -1;
    bool writable_ = false;
    std::string path_;
};

// --- text files by line ---------------------------------------------------
class TextReader {
public:
    TextReader() = default;
    ~TextReader();
    void Open(const std::string& path);
    void Close();
    bool IsOpen() const { return f_ != nullptr; }
    // Next line without its CR LF or LF; false at end of file.
    bool ReadLine(std::string& line);
    bool AtEnd();

private:
    std::FILE* f_ = nullptr;
    std::string path_;
};

class TextWriter {
public:
    TextWriter() = default;
    ~TextWriter();
    void Open(const std::string& path, bool append = false);
    void Close();  // throws on a failed flush (disk full)
    bool IsOpen() const { return f_ != nullptr; }
    void WriteLine(const std::string& line);  // ends with CR LF
    void Write(const std::string& text);      // no line end
    // Hands what is buffered to the system; throws on a failure (disk full).
    void Flush();

private:
    std::FILE* f_ = nullptr;
    std::string path_;
    int failed_ = 0;  // errno of a write failure already reported
};

// Creates a file with a unique name in the temporary directory; returns path.
std::string MakeTempFile(const std::string& prefix);
// The directory MakeTempFile uses: TMPDIR, else /tmp.
std::string TempDirectory();

}  // namespace kx::plat
