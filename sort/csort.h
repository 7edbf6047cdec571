// CSORT: the index sort program. Module state and procedures of the sort
// specification, the sort keys, the memory and group plan, the work file
// merges and the index rewrite.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/dbfiles.h"

namespace kx::csort {

constexpr int kMaxLevels = 10;
constexpr int kGroupMax = 2000;  // entries of one in-memory group
constexpr int orderAscending = 1;
constexpr int orderDescending = 0;
constexpr const char* kWorkFileName = "INDEX.TMP";

// --- sort levels (1..levelCount) ---
extern int levelCount;
extern std::array<int, kMaxLevels + 1> levelField;      // 0 = record number
extern std::array<int, kMaxLevels + 1> levelFirst;      // first character, from 1
extern std::array<int, kMaxLevels + 1> levelKeyLength;  // bytes in the sort key
extern std::array<int, kMaxLevels + 1> levelOrder;      // 1 ascending, 0 descending
extern std::array<int, kMaxLevels + 1> levelDate;       // whole date field
extern std::array<int, kMaxLevels + 1> levelOffset;     // 1-based place in the sort key
extern const std::array<std::string, kMaxLevels + 1> levelLabel;

// --- comparison segments ---
extern int segmentCount;
extern std::array<int, kMaxLevels + 1> segmentStart;  // 1-based
extern std::array<int, kMaxLevels + 1> segmentWidth;
extern std::array<bool, kMaxLevels + 1> segmentNumeric;

// --- plan values ---
extern int64_t memoryForKeys;   // S
extern int64_t memoryForCache;  // M
extern int indexKeyLength;
extern int sortKeyWidth;  // W
extern int workEntryWidth;  // E
extern int blockEntries;    // B
extern int blockLength;
extern bool pointersOnly;
extern int64_t groupCapacity;  // C
extern int64_t groupSize;      // Z
extern int64_t groupCount;     // G
extern int64_t runCapacity;    // T
extern int64_t indexExtra;     // extra
extern int64_t runStart;
extern int64_t runLength;
extern bool sortCancelled;

// --- the group in memory ---
extern int groupEntries;               // N
extern std::vector<uint8_t> groupKey;  // key of slot s at s * W (slots 0..1999)
extern std::array<int, kGroupMax + 1> groupSlot;  // K(i) is the key in slot groupSlot[i]
extern std::array<double, kGroupMax + 1> groupRecord;  // R(i)
inline const uint8_t* GroupKey(int i) {
    return groupKey.data() + size_t(groupSlot[i]) * size_t(sortKeyWidth);
}

// Where a sort spent its time, for the benchmark.
struct SortStats {
    double loadSeconds = 0, sortSeconds = 0, mergeSeconds = 0, indexSeconds = 0;
    int64_t workBytesRead = 0, workBytesWritten = 0, merges = 0, recordsRead = 0;
};
extern SortStats sortStats;

// --- key cache ---
extern int cacheUnits;           // k, units of 8 bytes per record
extern int64_t cacheRecords;     // Q
extern int64_t cacheBlockRecords;  // R
extern std::vector<std::string> cacheBlock;

// CINT-style rounding: nearest integer, a half to the even neighbour.
int64_t RoundInt(double v);
// The database's record count as a whole number.
int64_t RecordTotal();

// --- sort keys (sortkeys.cpp) ---
// The field table of the common area as a layout (field and key offsets):
// the data file is read and index keys are built through it.
void ComputeFieldStarts();
int FieldStart(int field);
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
// Sorts K/R 1..groupEntries. Returns false when Esc cancelled the sort.
bool SortGroup();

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
int64_t NextGroupEnd(int64_t end, const GroupPlan& plan, int64_t recordCount);
// Group ends in loading order (last one = recordCount).
std::vector<int64_t> GroupEnds(const GroupPlan& plan, int64_t recordCount);
void PlanKeyCache(int64_t recordCount, int64_t m);
// Computes the plan; returns false after "Not enough room for the new index".
bool PlanSort();
void ShowAvailableMemory();
// Free bytes where the directory lives, capped by KESTRIX_SORT_DISK.
int64_t FreeDiskSpace(const std::string& hostDir);
// Drive question and space checks; returns false when cancelled.
bool AskWorkDrive();
// Work-file block layout for keys mode or pointers-only mode.
void SetWorkLayout(bool pointerEntries);
extern std::string workFileName;  // as the suite names it (drive text + INDEX.TMP)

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
// Merges the last group with the run into the new index.
void FinalMerge();
// The run key of a work entry (the stored key, or rebuilt from the record in
// pointers-only mode) into key; returns the record number.
double WorkEntryKey(const uint8_t* entry, uint8_t* key);
// The record number of a work entry.
double WorkEntryRecord(const uint8_t* entry);

// Work file read and written in large sequential pieces; entries are
// numbered from 1 and lie E bytes apart (blocks are B whole entries).
void OpenWorkFile();
void CloseWorkFile();
void RemoveWorkFile();

class WorkReader {
public:
    // bufferEntries 0: the usual transfer size.
    void Start(int64_t firstEntry, size_t bufferEntries = 0);
    const uint8_t* Entry();  // the current entry
    void Advance();
    void Advance(int64_t n);
    // Entries buffered from the current one on (at least 1 after Entry()).
    int64_t Buffered() const { return bufFirst_ + bufCount_ - pos_; }
private:
    std::vector<uint8_t> buf_;
    int64_t bufFirst_ = 0, bufCount_ = 0, pos_ = 0;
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
void PrepareIndex(bool recordNumberOrder);
// Writes the entry for record r at the next position, with progress.
void WriteIndexEntryFor(double r);
// Renames the completed temporary index over the old one.
void CompleteIndex();
// Removes an unfinished temporary index.
void DiscardIndex();
extern int progressColor;
void WriteIndexFromGroup();
void IndexRecordNumberOrder();
void WriteSortInfo();
void NotEnoughRoom();

// Removes the work file and an unfinished index (the platform removes them
// on the other ways out, fatal signals included).
void CleanupFiles();

// --- specification screens and program (sortspec.cpp, csort.cpp) ---
enum class SpecOutcome { Sort, RecordNumberOrder, Finish };
SpecOutcome RunSpecification();
void DrawSortSection();
// Waits for one key through the sort's key reader.
int WaitKey();
// Finish: sort information, "Transferring back to" and the transfer.
[[noreturn]] void Finish();
int SortMain(int argc, char** argv);

}  // namespace kx::csort
