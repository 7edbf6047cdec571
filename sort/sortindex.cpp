// The new index: index keys and their cache, writing the entries into a
// temporary file that replaces the old index only when complete,
// record-number order and the sort information file.
#include <algorithm>
#include <cstring>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/replacefile.h"
#include "sort/sortengine.h"

namespace kx::csort {

namespace {

// Writes the new index beside the old one and swaps it in only once every entry is written.
// PrepareIndex opens the replacement; entries then go in one after another through newIndex, or in
// pieces at computed offsets through newIndexPieces, and CompleteIndex closes both and commits.
// Keys come from the cache in sortState where it covers the record, otherwise from the data
// record. The lock and the journal enclose a run: TakeDatabase takes the lock, PrepareIndex starts
// the journal under it, and CompleteSortRun or AbandonSortRun ends both.
plat::RecordFile newIndex;
// The same file, for the pieces written by several threads.
plat::ByteFile newIndexPieces;
plat::ReplacementFile replacement;
DatabaseLock runLock;
ChangeJournal runJournal;

void StartJournal() {
    // A journal that is already active is kept, so a second index in the same run joins it.
    // Without the lock no journal is started.
    if (runJournal.Active() || !runLock.Held()) return;
    runJournal.Begin(CurrentDatabaseBase(), ChangeKind::Sort, nullptr, nullptr);
    runJournal.KeepFiles({ca.indexFileName});
    if (!ca.sortInfoFileName.empty()) runJournal.KeepContents(ca.sortInfoFileName);
}

// Records count from 1 and slots from 0: with cacheUnits 2 a slot takes 16 bytes, so record 3
// starts at byte 32. There is no range check here, so callers must keep r within 1 to
// cacheRecords.
char* CacheSlot(int64_t r) {
    return sortState.cacheTable.data() + size_t(r - 1) * size_t(sortState.cacheUnits) * 8;
}

// The entry of record r (rec, cached) from the key cache; the bytes between
// the key parts and the pointer are left as they are.
void CachedIndexEntry(double r, int64_t rec, char* entry) {
    std::memcpy(entry, CacheSlot(rec), size_t(sortState.indexKeyLength));
    const bool deleted = IsDeletedMark(entry[0], ca.deleteMark);
    const int p = ca.indexPointerWidth;
    // The sign of the pointer carries the deletion: record 7 is stored as 7, or as -7 when
    // deleted. It fills the last p bytes of the entry.
    EncodePointer(deleted ? -r : r, entry + ca.indexRecordLength - p, p);
}

void PrefetchCacheSlot(double r) {
    const int64_t rec = RoundInt(r);
    // The range test keeps the address inside the cache table, since records beyond it have no
    // slot.
    if (rec >= 1 && rec <= sortState.cacheRecords && sortState.indexKeyLength > 0) __builtin_prefetch(CacheSlot(rec));
}

// Entries of an index piece (64 KB of them).
size_t PieceEntries() { return std::max<size_t>(1, (size_t(64) << 10) / size_t(ca.indexRecordLength)); }

}  // namespace

bool BuildIndexKey(const char* record, char* out) {
    return BuildIndexKeySort(RecordLayout(), record, out, ca.deleteMark, ca.typeNumeric);
}

// Keeps the key while the record is in memory, so that WriteIndexEntryFor need not read the record
// again.
void CacheIndexKey(int64_t r, const char* record) { BuildIndexKey(record, CacheSlot(r)); }

void CountIndexKeyLength() {
    sortState.indexKeyLength = 0;
    for (int f = 1; f <= ca.fieldCount; ++f) sortState.indexKeyLength += ca.fieldKeyWidth[f];
}

void PrepareIndex(IndexFrom from) {
    Host().IndexBegins(from);
    StartJournal();
    replacement.Begin(ca.indexFileName);
    newIndex.Open(replacement.Path(), std::max(ca.indexRecordLength, 1), plat::RecordFile::Create);
    newIndexPieces.Open(replacement.Path(), plat::ByteFile::ReadWrite);
    // Blanks fill the gap between key parts and pointer. The buffer is reused for each entry and
    // CachedIndexEntry leaves those bytes alone, so they must be set here.
    sortState.indexEntry.assign(size_t(std::max(ca.indexRecordLength, 1)), ' ');
    sortState.indexPosition = 0;
    sortState.indexQueue = IndexQueue{};
}

void WriteIndexEntryFor(double r) {
    int64_t rec = RoundInt(r);
    if (rec <= sortState.cacheRecords && sortState.indexKeyLength > 0) {
        CachedIndexEntry(r, rec, sortState.indexEntry.data());
    } else {
        bool recordDeleted = BuildIndexKey(ReadDataRecord(rec), sortState.indexEntry.data());
        // Without key parts the record itself tells a deleted record.
        bool deleted = sortState.indexKeyLength > 0 ? IsDeletedMark(sortState.indexEntry[0], ca.deleteMark) : recordDeleted;
        int p = ca.indexPointerWidth;
        EncodePointer(deleted ? -r : r, sortState.indexEntry.data() + ca.indexRecordLength - p, p);
    }
    newIndex.Write(++sortState.indexPosition, sortState.indexEntry.data());
    if (sortState.indexPosition % kProgressEvery == 0) Host().IndexProgress(sortState.indexPosition);
}

// A ring that delays each entry until kDepth later ones have been queued, giving its prefetch time
// to work. Entries leave in the order they came; the last ones stay queued until
// FlushIndexEntries.
void QueueIndexEntryFor(double r) {
    IndexQueue& q = sortState.indexQueue;
    if (q.count == IndexQueue::kDepth) {
        WriteIndexEntryFor(q.record[q.first]);
        q.first = (q.first + 1) % IndexQueue::kDepth;
        --q.count;
    }
    PrefetchCacheSlot(r);
    // With a depth of 8, first 6 and count 3, the record goes to place 1.
    q.record[(q.first + q.count) % IndexQueue::kDepth] = r;
    ++q.count;
}

void FlushIndexEntries() {
    IndexQueue& q = sortState.indexQueue;
    for (; q.count > 0; --q.count) {
        WriteIndexEntryFor(q.record[q.first]);
        q.first = (q.first + 1) % IndexQueue::kDepth;
    }
    q.first = 0;
}

// Piece writers take keys from the cache alone, so they need every record cached and at least one
// key part.
bool IndexEntriesCached() { return sortState.indexKeyLength > 0 && sortState.cacheRecords >= RecordTotal(); }

// The buffer holds whole entries, so the test for a full buffer meets its end exactly: entries of
// 20 bytes give 3276 of them, 65520 bytes.
IndexPieceWriter::IndexPieceWriter(int64_t first, std::atomic<int64_t>& written)
    : buf_(PieceEntries() * size_t(ca.indexRecordLength), ' '), first_(first), written_(written) {}

void IndexPieceWriter::Put(double r) {
    IndexQueue& q = queue_;
    if (q.count == IndexQueue::kDepth) {
        const double oldest = q.record[q.first];
        CachedIndexEntry(oldest, RoundInt(oldest), buf_.data() + size_t(count_) * size_t(ca.indexRecordLength));
        if (size_t(++count_) * size_t(ca.indexRecordLength) == buf_.size()) Flush();
        q.first = (q.first + 1) % IndexQueue::kDepth;
        --q.count;
    }
    PrefetchCacheSlot(r);
    q.record[(q.first + q.count) % IndexQueue::kDepth] = r;
    ++q.count;
}

// Must end every writer, or the queued entries and a partly filled buffer never reach the file.
void IndexPieceWriter::Finish() {
    IndexQueue& q = queue_;
    for (; q.count > 0; --q.count) {
        const double r = q.record[q.first];
        CachedIndexEntry(r, RoundInt(r), buf_.data() + size_t(count_) * size_t(ca.indexRecordLength));
        if (size_t(++count_) * size_t(ca.indexRecordLength) == buf_.size()) Flush();
        q.first = (q.first + 1) % IndexQueue::kDepth;
    }
    Flush();
}

void IndexPieceWriter::Flush() {
    if (count_ == 0) return;
    const int64_t length = ca.indexRecordLength;
    // The offset follows from the entry number alone: entry 101 of length 20 starts at byte 2000.
    // Writers with separate ranges therefore never overlap.
    newIndexPieces.WriteAt((first_ - 1) * length, buf_.data(), size_t(count_ * length));
    first_ += count_;
    written_ += count_;
    count_ = 0;
}

void ShowIndexProgress(int64_t written) {
    if (written >= kProgressEvery) Host().IndexProgress(written - written % kProgressEvery);
}

void IndexPiecesDone(int64_t written) {
    sortState.indexPosition = written;
    ShowIndexProgress(written);
}

// Both handles close before the commit; if a close throws, the commit is not reached.
void CompleteIndex() {
    newIndexPieces.Close();
    newIndex.Close();
    replacement.Commit();
}

void DiscardIndex() {
    if (newIndexPieces.IsOpen()) {
        try {
            newIndexPieces.Close();
        } catch (const SuiteError&) {
            // the file goes anyway
        }
    }
    if (newIndex.IsOpen()) {
        try {
            newIndex.Close();
        } catch (const SuiteError&) {
            // the file goes anyway
        }
    }
    replacement.Discard();
}

void CleanupFiles() {
    RemoveWorkFile();
    DiscardIndex();
    AbandonSortRun();
}

void TakeDatabase() {
    runLock.Release();
    CloseDataFile();
    BeginRunOnCurrentDatabase(runLock, true);
    // The sort reads through its own data file.
    CloseDatabaseFiles();
    OpenDataFile();
}

void CompleteSortRun() {
    runJournal.Complete(RecordTotal());
    runLock.Release();
}

// Nothing may escape a noexcept function, so a failing rollback falls back to Abandon, and the
// lock is released either way.
void AbandonSortRun() noexcept {
    try {
        runJournal.Rollback();
    } catch (...) {
        runJournal.Abandon();
    }
    runLock.Release();
}

SortState sortState;

namespace {
SortHost quietHost;
SortHost* host = nullptr;
}  // namespace

// Only the pointer is kept, so the host must outlive its use; null brings back the quiet host.
void SetSortHost(SortHost* h) { host = h; }
SortHost& Host() { return host ? *host : quietHost; }

void ResetSortState() {
    // Comes before the state is cleared, because RemoveWorkFile needs the path and exit handle
    // held there.
    CleanupFiles();
    CloseDataFile();
    sortState = SortState{};
}

void WriteIndexFromGroup() {
    PrepareIndex(IndexFrom::OneGroup);
    for (int p = 1; p <= sortState.groupEntries; ++p) WriteIndexEntryFor(sortState.groupRecord[p]);
    CompleteIndex();
}

void IndexRecordNumberOrder() {
    ComputeFieldStarts();
    CountIndexKeyLength();
    PlanKeyCache(0, 0);
    PrepareIndex(IndexFrom::RecordNumberOrder);
    int64_t n = RecordTotal();
    for (int64_t p = 1; p <= n; ++p) WriteIndexEntryFor(double(p));
    CompleteIndex();
    // Set after the commit, so an exception on the way leaves the previous order recorded. Field 0
    // means record number, as in BuildSortKey.
    ca.lastSortField = 0;
    ca.lastSortOrder = orderAscending;
}

void WriteSortInfo() {
    if (ca.sortInfoFileName.empty()) return;
    plat::ReplaceContents(ca.sortInfoFileName, IntegerLine({ca.lastSortField, ca.lastSortOrder}) + "\r\n");
}

}  // namespace kx::csort
