// Groups: loading them, the work file, and the group loop.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/db/records.h"
#include "platform/errors.h"
#include "platform/exitfiles.h"
#include "platform/files.h"
#include "sort/sortengine.h"
#include "sort/sortruns.h"
#include "sort/sortthreads.h"

namespace kx::csort {

namespace {

// Sorts the data file group by group: a single group goes straight into the index, while several
// are stored as sorted runs in a work file and merged once the last is loaded. RunGroups drives
// this, on this thread or through RunGroupsOnThreads. Work entries have a fixed width, the sort
// key (left out with pointersOnly) followed by the record pointer, and are numbered from 1.
// WorkWriter and WorkReader buffer access to the one work file, which OpenWorkFile must create
// first and RemoveWorkFile drops, also when the sort is cancelled.
double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

DataFile dataFile;

plat::ByteFile workFile;

// Transfers to and from the work file move this many bytes at a time.
constexpr size_t kTransferBytes = 256 * 1024;

// Whole entries only, and at least one even if an entry is wider than a transfer: 40-byte entries
// give 6553.
size_t TransferEntries() { return std::max<size_t>(1, kTransferBytes / size_t(sortState.workEntryWidth)); }

}  // namespace

void OpenDataFile() {
    if (dataFile.IsOpen()) dataFile.Close();
    // The layout must be current before Open, which is given it.
    ComputeFieldStarts();
    dataFile.Open(ca.dataFileName, RecordLayout(), plat::RecordFile::ReadOnly);
}

void CloseDataFile() {
    if (dataFile.IsOpen()) dataFile.Close();
}

bool DataFileOpen() { return dataFile.IsOpen(); }

// The result points into the data file's own buffer, so the next read overwrites it; copy what
// must last longer.
const char* ReadDataRecord(int64_t r) {
    dataFile.Read(r);  // blank beyond the end
    ++sortState.sortStats.recordsRead;
    return dataFile.Buffer().data();
}

// --- work file ---

void OpenWorkFile() {
    sortState.workHostPath = plat::HostPath(sortState.workFileName);
    // Registered before the file is created, so there is no moment when an exit would leave it
    // behind.
    sortState.workExitHandle = plat::RemoveAtExit(sortState.workHostPath);
    workFile.Open(sortState.workHostPath, plat::ByteFile::Create);
}

bool WorkFileOpen() { return workFile.IsOpen(); }

void WriteWorkEntries(int64_t first, const uint8_t* entries, int64_t n) {
    // Entry 11 with a width of 40 starts at byte 400.
    workFile.WriteAt((first - 1) * sortState.workEntryWidth, entries, size_t(n) * size_t(sortState.workEntryWidth));
}

void MakeWorkEntry(const uint8_t* key, double record, uint8_t* out) {
    // With pointersOnly the entry is just the pointer, and WorkEntryKey rebuilds the key from the
    // data record.
    if (!sortState.pointersOnly) {
        std::memcpy(out, key, size_t(sortState.sortKeyWidth));
        out += sortState.sortKeyWidth;
    }
    EncodePointer(record, reinterpret_cast<char*>(out), ca.indexPointerWidth);
}

void CloseWorkFile() {
    if (workFile.IsOpen()) workFile.Close();
}

void RemoveWorkFile() {
    try {
        CloseWorkFile();
    } catch (const SuiteError&) {
        // what was not written to a file about to go does not matter
    }
    // An empty path means that no work file was opened or that it has already been dealt with, so
    // repeated calls delete nothing.
    if (!sortState.workHostPath.empty()) {
        try {
            plat::DeleteFile(sortState.workHostPath);
        } catch (const SuiteError&) {
            // a work file that cannot be removed does not stop the sort
        }
        sortState.workHostPath.clear();
    }
    plat::KeepAtExit(sortState.workExitHandle);
    sortState.workExitHandle = -1;
}

void WorkReader::Start(int64_t firstEntry, size_t bufferEntries, int64_t* bytesRead) {
    // The shared total is a plain integer, so readers on different threads each need a counter of
    // their own.
    bytesRead_ = bytesRead ? bytesRead : &sortState.sortStats.workBytesRead;
    buf_.resize((bufferEntries > 0 ? bufferEntries : TransferEntries()) * size_t(sortState.workEntryWidth));
    pos_ = firstEntry;
    // An empty window makes the first Entry call read from the file.
    bufFirst_ = bufCount_ = 0;
}

const uint8_t* WorkReader::Entry() {
    // The buffer covers bufCount_ entries from bufFirst_: with 1 and 100, positions 1 to 100 are
    // served from it and 101 causes a read.
    if (pos_ < bufFirst_ || pos_ >= bufFirst_ + bufCount_) {
        // Fills the whole buffer, possibly past the end of the run into the next one, so the
        // caller must keep count of where its run ends.
        size_t got = workFile.ReadAt((pos_ - 1) * sortState.workEntryWidth, buf_.data(), buf_.size());
        bufFirst_ = pos_;
        bufCount_ = int64_t(got / size_t(sortState.workEntryWidth));
        *bytesRead_ += int64_t(got);
        // Without a whole entry there is nothing to return, so a short file ends in an error, not
        // in stale bytes.
        if (bufCount_ == 0) KX_THROW(errDeviceIO, "work file ends before its run");
    }
    return buf_.data() + size_t(pos_ - bufFirst_) * size_t(sortState.workEntryWidth);
}

// Moves the position only; the file is read by the next Entry call, so stepping past the last
// entry of a run does no harm.
void WorkReader::Advance() { ++pos_; }
void WorkReader::Advance(int64_t n) { pos_ += n; }

void WorkWriter::Start(int64_t firstEntry) {
    buf_.resize(TransferEntries() * size_t(sortState.workEntryWidth));
    pos_ = bufFirst_ = firstEntry;
    bufCount_ = 0;
}

void WorkWriter::Put(const uint8_t* key, double recordNumber) {
    MakeWorkEntry(key, recordNumber, buf_.data() + size_t(bufCount_) * size_t(sortState.workEntryWidth));
    ++pos_;
    // The buffer holds a whole number of entries, so this equality is met exactly and there is
    // always room for the next one.
    if (size_t(++bufCount_) * size_t(sortState.workEntryWidth) == buf_.size()) Flush();
}

void WorkWriter::PutEntry(const uint8_t* entry) {
    std::memcpy(buf_.data() + size_t(bufCount_) * size_t(sortState.workEntryWidth), entry, size_t(sortState.workEntryWidth));
    ++pos_;
    if (size_t(++bufCount_) * size_t(sortState.workEntryWidth) == buf_.size()) Flush();
}

void WorkWriter::PutEntries(const uint8_t* entries, int64_t n) {
    size_t e = size_t(sortState.workEntryWidth);
    while (n > 0) {
        // Never 0, as a full buffer is flushed at once. With room for 100 entries and 70 held, 250
        // more go in as 30, 100, 100 and 20.
        int64_t room = int64_t(buf_.size() / e) - bufCount_;
        int64_t take = std::min(n, room);
        std::memcpy(buf_.data() + size_t(bufCount_) * e, entries, size_t(take) * e);
        bufCount_ += take;
        pos_ += take;
        entries += size_t(take) * e;
        n -= take;
        if (size_t(bufCount_) * e == buf_.size()) Flush();
    }
}

void WorkWriter::Flush() {
    if (bufCount_ > 0) {
        workFile.WriteAt((bufFirst_ - 1) * sortState.workEntryWidth, buf_.data(), size_t(bufCount_) * size_t(sortState.workEntryWidth));
        sortState.sortStats.workBytesWritten += bufCount_ * sortState.workEntryWidth;
    }
    // The next buffer continues where this one ended, so a run lies in the file without gaps.
    bufFirst_ += bufCount_;
    bufCount_ = 0;
}

// Must be called after the last entry, or a partly filled buffer is lost.
void WorkWriter::Finish() { Flush(); }

// --- groups ---

double WorkEntryRecord(const uint8_t* entry) {
    int off = sortState.pointersOnly ? 0 : sortState.sortKeyWidth;
    return DecodePointer(reinterpret_cast<const char*>(entry + off), ca.indexPointerWidth);
}

double WorkEntryKey(const uint8_t* entry, uint8_t* key) {
    double r = WorkEntryRecord(entry);
    // Rebuilding the key costs a read of the data record and replaces the contents of the data
    // file's buffer.
    if (sortState.pointersOnly)
        BuildSortKey(ReadDataRecord(RoundInt(r)), r, key);
    else
        std::memcpy(key, entry, size_t(sortState.sortKeyWidth));
    return r;
}

size_t DataRecordLength() { return dataFile.Buffer().size(); }

// Here i counts from 1 within the range while r is the record number. The record pointer is valid
// only during the call, because the walk reuses the buffer.
void ReadGroupRecords(int64_t first, int64_t last, const std::function<void(int i, int64_t r, const char* record)>& take) {
    int i = 0;
    WalkOptions inOrder;
    inOrder.order = WalkOrder::RecordNumber;
    inOrder.first = first;
    inOrder.last = last;
    for (RecordWalk walk(dataFile, nullptr, RecordTotal(), inOrder); walk.NextSelected();) {
        ++sortState.sortStats.recordsRead;
        take(++i, walk.RecordNumber(), dataFile.Buffer().data());
    }
}

void ReadGroupRecordsInto(int64_t first, int64_t last, char* out) {
    const int64_t n = last - first + 1;
    const size_t length = DataRecordLength();
    // One read for the whole range; out must hold n records of DataRecordLength bytes. If fewer
    // arrive, the walk starts again from first and does its own counting.
    if (dataFile.File().ReadRecords(first, n, out) == n) {
        sortState.sortStats.recordsRead += n;
        return;
    }
    // A file shorter than its record count: the walk reports it.
    ReadGroupRecords(first, last, [&](int i, int64_t, const char* rec) { std::memcpy(out + size_t(i - 1) * length, rec, length); });
}

void LoadGroup(int64_t first, int64_t last) {
    sortState.groupEntries = int(last - first + 1);
    Host().LoadingGroup(first, last);
    size_t w = size_t(sortState.sortKeyWidth);
    // Only ever grows, so a smaller last group reuses the memory.
    if (sortState.groupKey.size() < size_t(sortState.groupEntries) * w) sortState.groupKey.resize(size_t(sortState.groupEntries) * w);
    ReadGroupRecords(first, last, [w](int i, int64_t r, const char* rec) {
        sortState.groupRecord[i] = double(r);
        // Sorting permutes the slots, so each group starts again with entry i in slot i - 1, where
        // its key is stored.
        sortState.groupSlot[i] = i - 1;
        BuildSortKey(rec, double(r), sortState.groupKey.data() + size_t(i - 1) * w);
        // The record is in memory now; caching its index key here saves reading it again when the
        // index is written.
        if (r <= sortState.cacheRecords) CacheIndexKey(r, rec);
    });
}

// Expects a sorted group, as the entries go out in the order of the group arrays.
void WriteGroupAsRun(int64_t firstEntry) {
    WorkWriter writer;
    writer.Start(firstEntry);
    for (int i = 1; i <= sortState.groupEntries; ++i) writer.Put(GroupKey(i), sortState.groupRecord[i]);
    writer.Finish();
}

bool RunGroups() {
    int64_t n = RecordTotal();
    // An empty database still gets a new index without entries, which replaces the old one.
    if (n <= 0) {
        PrepareIndex(IndexFrom::OneGroup);
        CompleteIndex();
        return true;
    }
    // A work file is needed only when the records do not fit in one group. A refusal here ends the
    // sort before anything is loaded.
    if (n > sortState.groupSize && !AskWorkDrive()) return false;
    const GroupPlan plan = PlannedGroups();
    sortState.groupKey.assign(size_t(std::min<int64_t>(sortState.groupCapacity, kGroupMax)) * size_t(sortState.sortKeyWidth), 0);
    // Groups before the last, each written as a run.
    int64_t runs = int64_t(GroupEnds(plan, n).size()) - 1;
    int64_t next = 1, end = std::min(sortState.groupSize, n);
    bool haveRun = false;
    sortState.sortStats = SortStats{};
    int threads = 1;
    sortState.mergeThreads = 1;
    // SortThreads is asked only when there are runs to write; a single group is sorted on this
    // thread.
    if (runs > 0 && (threads = SortThreads()) > 1) {
        sortState.mergeThreads = threads;
        if (RunGroupsOnThreads(n, runs, plan, threads)) return true;
        sortState.sortCancelled = true;
        RemoveWorkFile();
        return false;
    }
    for (;;) {
        double t0 = Seconds();
        LoadGroup(next, end);
        next = end + 1;
        double t1 = Seconds();
        bool sorted = SortGroup();
        double t2 = Seconds();
        sortState.sortStats.loadSeconds += t1 - t0;
        sortState.sortStats.sortSeconds += t2 - t1;
        // The host stopped the sort between passes, so the runs stored so far are dropped.
        if (!sorted) {
            sortState.sortCancelled = true;
            RemoveWorkFile();
            return false;
        }
        // The last group is not stored as a run: alone it becomes the index directly, otherwise it
        // is still in memory when the final merge starts.
        if (end >= n) {
            if (!haveRun)
                WriteIndexFromGroup();
            else
                FinalMultiWayMerge();
            sortState.sortStats.indexSeconds += Seconds() - t2;
            return true;
        }
        // The merge count doubles as the run number, starting at 1 because the statistics were
        // reset above.
        StoreRun(++sortState.sortStats.merges, runs);
        sortState.sortStats.mergeSeconds += Seconds() - t2;
        haveRun = true;
        end = NextGroupEnd(end, plan, n);
    }
}

}  // namespace kx::csort
