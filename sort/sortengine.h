// The index sort's engine (CSORT): its state, the sort keys, the memory and
// group plan, the work file, the merges and the index rewrite. It draws
// nothing and reads no key: what the user sees and answers goes through a
// SortHost. The screens of the specification and the program are in
// sortscreens.h.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "platform/memory.h"

namespace kx::csort {

constexpr int kMaxLevels = 10;
constexpr int kGroupMax = 2000;  // entries of one in-memory group
constexpr int orderAscending = 1;
constexpr int orderDescending = 0;
constexpr const char* kWorkFileName = "INDEX.TMP";

// Where a sort spent its time, for the benchmark.
struct SortStats {
    double loadSeconds = 0, sortSeconds = 0, mergeSeconds = 0, indexSeconds = 0;
    int64_t workBytesRead = 0, workBytesWritten = 0, merges = 0, recordsRead = 0;
};

// Where the new index's entries come from, as the host shows it.
enum class IndexFrom { OneGroup, Merge, RecordNumberOrder };

// Index entries written between two IndexProgress reports.
constexpr int kProgressEvery = 20;

// What a sort tells its user and asks of it, in the order the run meets it.
// kx-sort's host (ScreenSortHost, sortscreens.h) draws the sort's boxes and
// counters and reads the keyboard; the base shows nothing and asks nothing:
// the work file goes where sortWorkPrefix says, a work drive too small ends
// the sort, and nothing cancels it. Only the thread running the sort calls
// it, never a worker.
class SortHost {
public:
    virtual ~SortHost() = default;
    // The plan is being made, and is made (memoryForCache measured).
    virtual void Planning() {}
    virtual void Planned() {}
    // The new index does not fit beside the old one: the sort ends cancelled.
    virtual void NotEnoughRoom() {}
    // The drive of the work file: its text before INDEX.TMP ("" the current
    // directory) and its number (0 the current drive, 1 A, ...); false cancels.
    virtual bool AskWorkDrive(std::string& driveText, int& driveNumber) {
        driveText = ca.sortWorkPrefix;
        driveNumber = 0;
        return true;
    }
    // The chosen drive has too little room even for record pointers: true
    // asks for the drive again, false cancels.
    virtual bool WorkSpaceShort(int64_t freeBytes, int64_t need) {
        (void)freeBytes;
        (void)need;
        return false;
    }
    virtual void WorkDriveTaken() {}
    // Records first..last are read as the next group.
    virtual void LoadingGroup(int64_t first, int64_t last) {
        (void)first;
        (void)last;
    }
    virtual void SortingGroup() {}
    // A pass of the group sort begins (pass counts down to 1): false cancels.
    virtual bool PassBegins(int pass) {
        (void)pass;
        return true;
    }
    // The first group goes to the work file as its first run; later ones are
    // merged there.
    virtual void WritingFirstRun() {}
    virtual void MergingToDisk() {}
    virtual void IndexBegins(IndexFrom from) { (void)from; }
    // Every kProgressEvery-th index entry written: its position. The last
    // merge on threads reports as it goes, every 20 ms, ending with the
    // position one thread reports last.
    virtual void IndexProgress(int64_t position) { (void)position; }
};
// The host every sort reports to until another is set (nullptr: the base).
void SetSortHost(SortHost* host);
SortHost& Host();

// Where each run lies in the work file and which runs are merged in passes
// before the last merge, when there are more runs than the merge's memory
// reads at once. A pass merges the base (groups 1..firstRun-1, at
// baseStart..end) with runs firstRun..lastRun into newStart..end; the runs of
// a pass lie just before newStart, so the writer never reaches an entry not
// yet read. The work file never holds more than runs x groupSize entries.
struct RunPlan {
    struct Pass {
        int64_t firstRun = 0, lastRun = 0, baseStart = 0, newStart = 0;
    };
    int64_t runs = 0;            // groups before the last
    int64_t groupSize = 0;       // entries of each run
    int fanIn = 0;               // runs read at once, the base and the last group included
    std::vector<int64_t> start;  // start[g]: first entry of group g's run (g from 1)
    std::vector<Pass> passes;    // in order; pass k follows the storing of its lastRun
    int64_t baseGroups = 0;      // groups in the base at the last merge (0: no base)
    int64_t baseStart = 0;
};

// Index entries waiting to be written (QueueIndexEntryFor), oldest at first.
struct IndexQueue {
    static constexpr int kDepth = 16;
    std::array<double, kDepth> record{};
    int first = 0, count = 0;
};

// The sort's whole state but its open files: a run starts from it, and tests
// reset it as a whole (ResetSortState).
struct SortState {
    // --- sort levels (1..levelCount) ---
    int levelCount = 0;
    std::array<int, kMaxLevels + 1> levelField{};      // 0 = record number
    std::array<int, kMaxLevels + 1> levelFirst{};      // first character, from 1
    std::array<int, kMaxLevels + 1> levelKeyLength{};  // bytes in the sort key
    std::array<int, kMaxLevels + 1> levelOrder{};      // 1 ascending, 0 descending
    std::array<int, kMaxLevels + 1> levelDate{};       // whole date field
    std::array<int, kMaxLevels + 1> levelOffset{};     // 1-based place in the sort key

    // --- the specification dialogue ---
    int specLevel = 1;                                     // level being entered
    std::array<std::string, kMaxFields + 1> fieldSortText;  // row text from column 23, for redrawing
    // The order the index really has: the dialogue stores the first level in
    // lastSortField and lastSortOrder as it is entered, so a sort that does
    // not rewrite the index puts these back.
    int indexSortField = 0;
    int indexSortOrder = orderAscending;

    // --- comparison segments ---
    int segmentCount = 0;
    std::array<int, kMaxLevels + 1> segmentStart{};  // 1-based
    std::array<int, kMaxLevels + 1> segmentWidth{};
    std::array<bool, kMaxLevels + 1> segmentNumeric{};

    // --- the field table of the database being sorted ---
    DbLayout layout;

    // --- plan values ---
    int64_t memoryForKeys = 0;   // bytes free for the groups' keys (KESTRIX_SORT_MEMORY caps it)
    int64_t memoryForCache = 0;  // M
    int indexKeyLength = 0;
    int sortKeyWidth = 0;    // W
    int workEntryWidth = 0;  // E
    int blockEntries = 0;    // B
    int blockLength = 0;
    bool pointersOnly = false;
    int64_t groupCapacity = 0;  // C
    int64_t groupSize = 0;      // records in each group but the last, which takes the rest
    int64_t groupCount = 0;     // G
    int64_t runCapacity = 0;    // T
    int64_t indexExtra = 0;     // extra
    int64_t runStart = 0;
    int64_t runLength = 0;
    bool sortCancelled = false;
    std::string workFileName;  // as the suite names it (drive text + INDEX.TMP)
    std::string workHostPath;
    int workExitHandle = -1;

    // --- the group in memory ---
    int groupEntries = 0;                         // N
    std::vector<uint8_t> groupKey;                // key of slot s at s * W (slots 0..1999)
    std::array<int, kGroupMax + 1> groupSlot{};   // the i-th key in sorted order is in slot groupSlot[i]
    std::array<double, kGroupMax + 1> groupRecord{};  // R(i)
    std::vector<uint8_t> groupForm;               // comparison form of slot s at s * FormWidth()

    // --- key cache ---
    int cacheUnits = 0;             // k, units of 8 bytes per record
    int64_t cacheRecords = 0;       // Q
    int64_t cacheBlockRecords = 0;  // R
    // The blocks lie one after another in one table: the merge looks keys up
    // in output order, all over it, and finds a key without a division.
    struct CacheTable {
        // Not filled beforehand: every record's slot is written as its group
        // loads, before the index is written; so its pages are first touched
        // by the threads building the keys.
        plat::LargeTable bytes;
        size_t length = 0;
        char* data() { return bytes.get(); }
        size_t size() const { return length; }
        bool empty() const { return length == 0; }
    } cacheTable;

    // --- runs and the multi-way merge ---
    int64_t mergeMemory = int64_t(16) << 20;  // bytes for the merge's run buffers
    RunPlan runPlan;
    size_t nextPass = 0;
    // Threads the last merge may use (1: the merge on this thread alone).
    int mergeThreads = 1;
    // For the last merge on threads: the form of every fenceSpacing-th entry
    // of each run (from its first), fencesPerRun a run, kept as the runs are
    // stored; 0: none kept.
    int64_t fenceSpacing = 0, fencesPerRun = 0;
    std::vector<uint8_t> runFences;

    // --- the new index ---
    std::string indexEntry;
    int64_t indexPosition = 0;
    IndexQueue indexQueue;

    SortStats sortStats;
};
extern SortState sortState;
// Closes and removes the sort's files and puts every value back to its start.
void ResetSortState();

extern const std::array<std::string, kMaxLevels + 1> levelLabel;

inline const uint8_t* GroupKey(int i) {
    return sortState.groupKey.data() + size_t(sortState.groupSlot[i]) * size_t(sortState.sortKeyWidth);
}

// Blocks of R records the key cache's table holds.
inline int64_t CacheBlocks() {
    return sortState.cacheBlockRecords > 0 ? (sortState.cacheRecords + sortState.cacheBlockRecords - 1) / sortState.cacheBlockRecords : 0;
}

// CINT-style rounding: nearest integer, a half to the even neighbour.
int64_t RoundInt(double v);
// The database's record count as a whole number.
int64_t RecordTotal();

// --- sort keys (sortkeys.cpp) ---
// The field table of the common area as a layout (field and key offsets):
// the data file is read and index keys are built through it.
void ComputeFieldStarts();
const DbLayout& RecordLayout();
// Turns the portion lengths into key lengths (record number 4, numeric 8,
// whole date 6), sets the date flags, the offsets and sortKeyWidth.
void AdjustKeyLengths();
void FormSegments();
// Sort key of the record held in record (data-record bytes) with number r.
void BuildSortKey(const char* record, double r, uint8_t* key);
// < 0, 0, > 0.
int CompareKeys(const uint8_t* a, const uint8_t* b);
// Two 8-byte MBF numbers of sort keys by value: < 0, 0, > 0.
int CompareMbf8(const uint8_t* a, const uint8_t* b);
// Pass number shown for a gap.
int PassNumber(int64_t gap);
// Sorts the group's slot order (groupSlot) and records (groupRecord)
// 1..groupEntries. Returns false when the host cancelled the sort.
bool SortGroup();
// The group sort on given buffers: entries 1..n of slot and record, the key
// of slot s at keys + s x sortKeyWidth; forms receives each slot's
// comparison form. beforePass(gap) runs before each pass, and false from it
// ends the sort (returning false). Touches no screen, file or key, so that
// a worker thread can run it.
bool SortEntries(int n, const uint8_t* keys, uint8_t* forms, int* slot, double* record,
                 const std::function<bool(int)>& beforePass);
// Passes of the group sort over n entries (the polls of Esc it makes).
int GroupPasses(int n);

// --- index keys (sortindex.cpp) ---
// Index key parts of the record by the sort rule; the first byte becomes the
// deletion mark for a deleted record. Returns true for a deleted record.
bool BuildIndexKey(const char* record, char* out);
// Stores the index key of record r (r <= cacheRecords) in the key cache.
void CacheIndexKey(int64_t r, const char* record);
// indexKeyLength: the key widths of all fields.
void CountIndexKeyLength();

// --- memory and group plan (sortplan.cpp) ---
void MeasureMemory();
struct GroupPlan {
    int64_t capacity = 0, size = 0, count = 0, runCapacity = 0;
};
GroupPlan ComputeGroupPlan(int64_t s, int w, int fieldCount, int64_t recordCount);
// The group plan PlanSort made.
GroupPlan PlannedGroups();
int64_t NextGroupEnd(int64_t end, const GroupPlan& plan, int64_t recordCount);
// Group ends in loading order (last one = recordCount).
std::vector<int64_t> GroupEnds(const GroupPlan& plan, int64_t recordCount);
void PlanKeyCache(int64_t recordCount, int64_t m);
// Computes the plan; returns false when the new index does not fit.
bool PlanSort();
// Free bytes where the directory lives, capped by KESTRIX_SORT_DISK.
int64_t FreeDiskSpace(const std::string& hostDir);
// The work drive from the host and its space checks; false when cancelled.
bool AskWorkDrive();
// A drive letter's number (A 1 .. Z 26, either case); 0 for any other character.
int DriveNumberOf(char c);
// Work-file block layout for keys mode or pointers-only mode.
void SetWorkLayout(bool pointerEntries);

// --- groups and merges (sortmerge.cpp) ---
// The data file, read record by record.
void OpenDataFile();
void CloseDataFile();
bool DataFileOpen();
// Data record r (blank beyond the end of the file).
const char* ReadDataRecord(int64_t r);
// Loads, sorts and merges all groups and writes the index. Returns false
// when cancelled.
bool RunGroups();
void LoadGroup(int64_t first, int64_t last);
// Reads records first..last in order, giving each to take (i from 1).
void ReadGroupRecords(int64_t first, int64_t last, const std::function<void(int i, int64_t r, const char* record)>& take);
// The same, straight into out, records one after another.
void ReadGroupRecordsInto(int64_t first, int64_t last, char* out);
size_t DataRecordLength();
// Writes the sorted group in memory to the work file from entry firstEntry on.
void WriteGroupAsRun(int64_t firstEntry);
// The run key of a work entry (the stored key, or rebuilt from the record in
// pointers-only mode) into key; returns the record number.
double WorkEntryKey(const uint8_t* entry, uint8_t* key);
// The record number of a work entry.
double WorkEntryRecord(const uint8_t* entry);

// Work file read and written in large sequential pieces; entries are
// numbered from 1 and lie E bytes apart (blocks are B whole entries).
void OpenWorkFile();
bool WorkFileOpen();
void CloseWorkFile();
// Writes n whole entries from entry first on in one transfer; several
// threads may write different entries at once. Not counted in the
// statistics.
void WriteWorkEntries(int64_t first, const uint8_t* entries, int64_t n);
// A work entry of key (ignored when pointersOnly) and record into out.
void MakeWorkEntry(const uint8_t* key, double record, uint8_t* out);
void RemoveWorkFile();

class WorkReader {
public:
    // bufferEntries 0: the usual transfer size. The bytes read are counted
    // in bytesRead (null: the sort's statistics).
    void Start(int64_t firstEntry, size_t bufferEntries = 0, int64_t* bytesRead = nullptr);
    const uint8_t* Entry();  // the current entry
    void Advance();
    void Advance(int64_t n);
    // Entries buffered from the current one on (at least 1 after Entry()).
    int64_t Buffered() const { return bufFirst_ + bufCount_ - pos_; }
private:
    std::vector<uint8_t> buf_;
    int64_t bufFirst_ = 0, bufCount_ = 0, pos_ = 0;
    int64_t* bytesRead_ = nullptr;
};
class WorkWriter {
public:
    void Start(int64_t firstEntry);
    void Put(const uint8_t* key, double record);  // key ignored when pointersOnly
    void PutEntry(const uint8_t* entry);
    void PutEntries(const uint8_t* entries, int64_t n);
    int64_t Position() const { return pos_; }
    void Finish();
private:
    void Flush();
    std::vector<uint8_t> buf_;
    int64_t bufFirst_ = 0, bufCount_ = 0, pos_ = 0;
};

// --- index rewrite and ending (sortindex.cpp) ---
// Opens the new index as a temporary file beside the old one.
void PrepareIndex(IndexFrom from);
// Writes the entry for record r at the next position, with progress.
void WriteIndexEntryFor(double r);
// The same, a few entries later: the cached index keys, looked up in output
// order all over the cache, are fetched meanwhile. FlushIndexEntries writes
// what is still queued.
void QueueIndexEntryFor(double r);
void FlushIndexEntries();
// The index written in pieces by several threads at once, each piece at its
// place: only when the key cache holds every record's index key, so that no
// record is read (IndexEntriesCached).
bool IndexEntriesCached();
class IndexPieceWriter {
public:
    // The piece's first entry goes to position first (from 1); written
    // counts the entries written, for the progress shown.
    IndexPieceWriter(int64_t first, std::atomic<int64_t>& written);
    // The entry for record r, a few entries later (as QueueIndexEntryFor).
    void Put(double r);
    void Finish();
private:
    void Flush();
    std::vector<char> buf_;
    int64_t first_, count_ = 0;
    IndexQueue queue_;
    std::atomic<int64_t>& written_;
};
// The entry number the single-threaded writing would show last after
// `written` entries.
void ShowIndexProgress(int64_t written);
// After the pieces: the position at the end of the index.
void IndexPiecesDone(int64_t written);
// Renames the completed temporary index over the old one.
void CompleteIndex();
// Removes an unfinished temporary index.
void DiscardIndex();
void WriteIndexFromGroup();
void IndexRecordNumberOrder();
void WriteSortInfo();

// The run's hold on the database: the lock taken exclusively before the
// records are read (the new index must match the data it was built from)
// and the record count read again. The first PrepareIndex starts the
// journal, which keeps the old index and sort information file for a
// roll-back or an undo.
void TakeDatabase();
// After the sort information file: the journal complete, the lock released.
void CompleteSortRun();
// The run taken back (a cancel or a failure after the index was replaced),
// the lock released. Never throws: a roll-back that fails is left to the
// next program that opens the database.
void AbandonSortRun() noexcept;

// Removes the work file and an unfinished index (the platform removes them
// on the other ways out, fatal signals included).
void CleanupFiles();

}  // namespace kx::csort
