// One lock per database and the rollback journal of every run that changes
// one (NAME.JNL beside its files; the format is in docs/FORMATS.md).
//
// The lock is the system's advisory lock on NAME.LCK, a file that is created
// when missing and never removed: the three database files may be replaced
// by rename (a clone or kx-mkdb onto the name, the sort's new index), which
// would take a lock held on them along, while NAME.LCK keeps its inode. Its
// presence means nothing; only a held lock counts, and a crash releases it.
//
// A writing run, holding the lock exclusively:
//   ChangeJournal j;  j.Begin(base, kind, &data, &index);
//   per batch: j.Protect(file, n) (or j.Protect(file, n, after), which saves
//              only the bytes the write changes) before each write of an existing record
//              (the file holds its writes), then j.CommitBatch(): the
//              before-images reach the disk, then the batch itself;
//   j.Complete(records): files synced, journal marked complete.
// A run cut short leaves the journal active; whoever opens the database
// next rolls it back (RecoverDatabase). The completed journal stays until
// the next writing run, for UndoLastChange.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/filelock.h"
#include "platform/files.h"

namespace kx {

enum class ChangeKind : uint32_t {
    Import = 1,
    Append = 2,
    Replace = 3,
    Delete = 4,
    DuplicatesWithin = 5,
    DuplicatesBetween = 6,
    Sort = 7,
    Clone = 8,
    Create = 9,
};
// "import", "search and replace", ... as the undo offer names the run.
std::string ChangeKindText(ChangeKind kind);

std::string JournalPathOf(const std::string& base);  // base + ".JNL"
std::string LockPathOf(const std::string& base);     // base + ".LCK"
// "CUST" from "/data/CUST" (what messages call the database).
std::string DatabaseNameOf(const std::string& base);

// --- the lock ---
class DatabaseLock {
public:
    // Exclusive, for a writing run: rolls back an interrupted change first.
    // Throws SuiteError(errDatabaseInUse, "NAME is in use by another
    // program") when another program holds the database.
    void ForWriting(const std::string& base);
    // Shared, for a reading run (the same roll-back first, when no one else
    // holds the database).
    void ForReading(const std::string& base);
    void Release() noexcept;
    bool Held() const { return lock_.Held(); }
    ~DatabaseLock() { Release(); }

private:
    void Note(const std::string& path);
    plat::FileLock lock_;
    std::string path_;
};
std::string InUseMessage(const std::string& base);
// True while another program's writing run is at work on base (its journal
// active, its lock held, and not by this process): its files may then end
// in part of a record it is writing.
bool AnotherRunAtWork(const std::string& base);

// --- roll-back at open ---
// "The last change to NAME was interrupted and has been undone."
std::string RolledBackMessage(const std::string& base);
// Where that message goes; stderr until a program with a screen sets its
// own (and puts back the default with an empty function).
void SetRollbackNotifier(std::function<void(const std::string&)> notify);
// Rolls back an interrupted change of base (journal active, no program at
// work on it) and gives the message. True when it rolled one back. Needs
// no lock held by the caller; takes the exclusive one for the while.
bool RecoverDatabase(const std::string& base);

// --- the journal of one run ---
// A run that changes two databases (the duplicate deletion between them)
// keeps a journal in each, naming the other and one run id. The second is
// prepared (everything on the disk) before the first completes, and only
// then completed: a second found prepared stands if the first completed,
// and is rolled back otherwise, so the two are both before or both after.
struct JournalPartner {
    std::string base;  // the other database
    uint64_t runId = 0;
    bool second = false;  // this journal completes after the other
};

class ChangeJournal {
public:
    ChangeJournal() = default;
    ChangeJournal(const ChangeJournal&) = delete;
    ChangeJournal& operator=(const ChangeJournal&) = delete;
    ~ChangeJournal();  // an active journal is left for the next open to roll back

    // Starts the journal of a run on base (lock held exclusively) whose data
    // and index files are open (either may be null). The previous journal and
    // its kept files go. The journal's start is on the disk when this returns.
    void Begin(const std::string& base, ChangeKind kind, plat::RecordFile* data, plat::RecordFile* index,
               const JournalPartner* partner = nullptr);
    bool Active() const { return active_; }
    // The run's list file (host path), already open: a roll-back cuts it back
    // to its length now, so that it names no change the database lacks.
    void SetListFile(const std::string& path);

    // Before record n of file (the data or the index file given to Begin) is
    // written: its bytes as they were at the start, unless saved already or
    // beyond the file's length then. Puts the file into batch mode.
    void Protect(plat::RecordFile& file, int64_t n);
    // The same for a write of after (a whole record) over record n: only
    // the bytes it changes are saved.
    void Protect(plat::RecordFile& file, int64_t n, const char* after);
    // Number of before-images waiting for CommitBatch.
    int64_t PendingImages() const { return pendingImages_; }
    // True when the batch should be committed (memory held by the batch).
    bool BatchFull() const;
    // The before-images to the disk (synced), then the files' held writes.
    void CommitBatch();
    // Only the first half: the images on the disk, the writes still held
    // (the caller flushes each file itself).
    void CommitImages();

    // Whole files the run replaces by rename (clone, kx-mkdb, the sort's
    // index): each existing one gets a second name kept with the journal,
    // so that a roll-back or an undo renames it back; a missing one is
    // noted, so that a roll-back removes what the run put there. Call after
    // Begin, before the first rename.
    void KeepFiles(const std::vector<std::string>& targets);
    // A small file rewritten in place (the sort information file): its
    // contents (or its absence) are kept in the journal.
    void KeepContents(const std::string& path);

    // The run is done: the batch committed, the files synced, the journal
    // marked complete with how many records the run changed.
    void Complete(int64_t records);
    // The second of a pair: all that Complete does but the marking, before
    // the first completes; Complete then marks it.
    void Prepare(int64_t records);
    // Rolls the run back now (after a failure): the files as they were at
    // Begin. Throws when that fails (the journal stays active).
    void Rollback();
    // Lets go without completing (the journal stays active on disk).
    void Abandon() noexcept;

private:
    void AddRecord(uint32_t type, int64_t a, int64_t b, const std::string& payload);
    void AddRecord(uint32_t type, int64_t a, int64_t b, const char* payload, size_t size);
    void WritePending();
    void Finish(int64_t records, const char (&state)[8]);
    bool prepared_ = false;
    void AddImage(int file, int64_t offset, const char* bytes, size_t size);
    void CloseImages();
    static constexpr size_t kNoImages = size_t(-1);
    size_t imagesAt_ = kNoImages;  // the open images record in pending_
    int64_t imageCount_ = 0;
    struct Tracked {
        plat::RecordFile* file = nullptr;
        int64_t lengthBefore = 0;
        int64_t recordsBefore = 0;  // whole ones
        std::vector<uint64_t> saved;  // one bit per record within lengthBefore
    };
    Tracked* TrackedOf(plat::RecordFile& f);
    std::string base_, path_;
    bool active_ = false;
    Tracked data_, index_;
    plat::ByteFile file_;
    int64_t end_ = 0;  // journal length written
    std::string pending_;  // records not yet written to file_
    int64_t batchBytes_ = 0;  // records added since the last sync
    std::string image_;
    int64_t pendingImages_ = 0;
};

// --- undo ---
struct UndoOffer {
    bool available = false;
    std::string reason;  // why not, when not available
    ChangeKind kind = ChangeKind::Import;
    int64_t records = 0;
    int64_t finished = 0;  // seconds since 1970
    // "Undo the last change: import of 5 records, 01-04-2027 11:42"
    std::string description;
};
// What undo would take back (the last completed run), or why it cannot.
UndoOffer LastChange(const std::string& base);
// Takes the last completed run back, byte for byte. Holds the lock for the
// while. Returns "" when done, otherwise why not (nothing changed).
std::string UndoLastChange(const std::string& base);

// CRC-32 (the common polynomial), for the journal's records.
uint32_t Crc32(const void* data, size_t n, uint32_t crc = 0);

}  // namespace kx

namespace kx {

// --- runs on the open database of the common area ---
// DatabaseBaseOf(ca.dataFileName).
std::string CurrentDatabaseBase();
// The start of a run: the lock taken (exclusive for writing; an interrupted
// change rolled back first), the header checked against the field table
// the common area hands over (another program may have replaced the
// database while this one waited at its menu), the files opened again and
// the record count read from them into ca.recordCount. Throws
// SuiteError(errDatabaseInUse) (in use, or replaced meanwhile) with nothing
// changed and no lock held.
void BeginRunOnCurrentDatabase(DatabaseLock& lock, bool writing);

}  // namespace kx
