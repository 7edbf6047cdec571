// Groups: loading, the work file and its run, and merging a group into it.
#include <algorithm>
#include <cstring>

#include "common/allsubs.h"
#include "common/common_area.h"
#include "common/dbfiles.h"
#include "platform/errors.h"
#include "platform/exitfiles.h"
#include "platform/files.h"
#include "sort/csort.h"

namespace kx::csort {

namespace {

plat::RecordFile dataFile;
std::string record;

plat::ByteFile workFile;
std::string workHostPath;
int workExitHandle = -1;

// Transfers to and from the work file move this many bytes at a time.
constexpr size_t kTransferBytes = 256 * 1024;

size_t TransferEntries() { return std::max<size_t>(1, kTransferBytes / size_t(workEntryWidth)); }

int64_t RecordTotal() { return RoundInt(ca.recordCount); }

}  // namespace

void OpenDataFile() {
    if (dataFile.IsOpen()) dataFile.Close();
    dataFile.Open(ca.dataFileName, ca.dataRecordLength, plat::RecordFile::ReadOnly);
    record.assign(size_t(std::max(ca.dataRecordLength, 1)), ' ');
}

void CloseDataFile() {
    if (dataFile.IsOpen()) dataFile.Close();
}

const char* ReadDataRecord(int64_t r) {
    if (!dataFile.Read(r, record.data())) std::fill(record.begin(), record.end(), ' ');
    return record.data();
}

// --- work file ---

void OpenWorkFile() {
    workHostPath = plat::HostPath(workFileName);
    workExitHandle = plat::RemoveAtExit(workHostPath);
    workFile.Open(workHostPath, plat::ByteFile::Create);
}

void CloseWorkFile() {
    if (workFile.IsOpen()) workFile.Close();
}

void RemoveWorkFile() {
    CloseWorkFile();
    if (!workHostPath.empty()) {
        try {
            plat::DeleteFile(workHostPath);
        } catch (const SuiteError&) {
            // a work file that cannot be removed does not stop the sort
        }
        workHostPath.clear();
    }
    plat::KeepAtExit(workExitHandle);
    workExitHandle = -1;
}


void WorkReader::Start(int64_t firstEntry) {
    buf_.resize(TransferEntries() * size_t(workEntryWidth));
    pos_ = firstEntry;
    bufFirst_ = bufCount_ = 0;
}

const uint8_t* WorkReader::Entry() {
    if (pos_ < bufFirst_ || pos_ >= bufFirst_ + bufCount_) {
        size_t got = workFile.ReadAt((pos_ - 1) * workEntryWidth, buf_.data(), buf_.size());
        bufFirst_ = pos_;
        bufCount_ = int64_t(got / size_t(workEntryWidth));
        if (bufCount_ == 0) KX_THROW(errDeviceIO, "work file ends before its run");
    }
    return buf_.data() + size_t(pos_ - bufFirst_) * size_t(workEntryWidth);
}

void WorkReader::Advance() { ++pos_; }

void WorkWriter::Start(int64_t firstEntry) {
    buf_.resize(TransferEntries() * size_t(workEntryWidth));
    pos_ = bufFirst_ = firstEntry;
    bufCount_ = 0;
}

void WorkWriter::Put(const uint8_t* key, double recordNumber) {
    uint8_t* out = buf_.data() + size_t(bufCount_) * size_t(workEntryWidth);
    int p = ca.indexPointerWidth;
    if (!pointersOnly) {
        std::memcpy(out, key, size_t(sortKeyWidth));
        out += sortKeyWidth;
    }
    EncodePointer(recordNumber, reinterpret_cast<char*>(out), p);
    ++pos_;
    if (size_t(++bufCount_) * size_t(workEntryWidth) == buf_.size()) Flush();
}

void WorkWriter::PutEntry(const uint8_t* entry) {
    std::memcpy(buf_.data() + size_t(bufCount_) * size_t(workEntryWidth), entry, size_t(workEntryWidth));
    ++pos_;
    if (size_t(++bufCount_) * size_t(workEntryWidth) == buf_.size()) Flush();
}

void WorkWriter::Flush() {
    if (bufCount_ > 0)
        workFile.WriteAt((bufFirst_ - 1) * workEntryWidth, buf_.data(), size_t(bufCount_) * size_t(workEntryWidth));
    bufFirst_ += bufCount_;
    bufCount_ = 0;
}

void WorkWriter::Finish() { Flush(); }

// --- groups ---

double WorkEntryKey(const uint8_t* entry, uint8_t* key) {
    int p = ca.indexPointerWidth;
    if (pointersOnly) {
        double r = DecodePointer(reinterpret_cast<const char*>(entry), p);
        BuildSortKey(ReadDataRecord(RoundInt(r)), r, key);
        return r;
    }
    std::memcpy(key, entry, size_t(sortKeyWidth));
    return DecodePointer(reinterpret_cast<const char*>(entry + sortKeyWidth), p);
}

const uint8_t* RunKey(const uint8_t* entry, uint8_t* scratch) {
    if (pointersOnly) {
        WorkEntryKey(entry, scratch);
        return scratch;
    }
    return entry;
}

void LoadGroup(int64_t first, int64_t last) {
    groupEntries = int(last - first + 1);
    ClearScreenNormal();
    ShowAvailableMemory();
    SortBox(11, 21, 36, 6, ca.colorHighlight);
    PrintAt(12, 30, "Loading next group...", ca.colorHighlight);
    PrintAt(15, 37, "       ", ca.colorHighlight);
    std::string range = SignedNumber(double(first)) + " thru" + SignedNumber(double(last));
    PrintAt(14, 40 - int(range.size()) / 2, range, ca.colorHighlight);
    size_t w = size_t(sortKeyWidth);
    if (groupKey.size() < size_t(groupEntries) * w) groupKey.resize(size_t(groupEntries) * w);
    int i = 0;
    for (int64_t r = first; r <= last; ++r) {
        const char* rec = ReadDataRecord(r);
        ++i;
        groupRecord[i] = double(r);
        groupSlot[i] = i - 1;
        BuildSortKey(rec, double(r), groupKey.data() + size_t(i - 1) * w);
        if (r <= cacheRecords) CacheIndexKey(r, rec);
    }
}

namespace {

void WriteFirstRun() {
    OpenWorkFile();
    PrintAt(15, 37, "       ", ca.colorHighlight);
    WorkWriter writer;
    writer.Start(runStart);
    for (int i = 1; i <= groupEntries; ++i) writer.Put(GroupKey(i), groupRecord[i]);
    writer.Finish();
    runLength = groupEntries;
}

void MergeGroupIntoRun() {
    int n = groupEntries;
    WorkReader reader;
    WorkWriter writer;
    reader.Start(runStart);
    int64_t newStart = runStart - groupSize;
    writer.Start(newStart);
    int64_t count = 1;
    int i = 1;
    PrintAt(12, 23, "     Merging files to disk...      ", ca.colorHighlight);
    PrintAt(15, 37, "       ", ca.colorHighlight);
    std::vector<uint8_t> scratch(static_cast<size_t>(sortKeyWidth));
    const uint8_t* runKey = RunKey(reader.Entry(), scratch.data());
    bool groupDone = false;
    for (;;) {
        int c = CompareKeys(GroupKey(i), runKey);
        if (c < 0) {
            writer.Put(GroupKey(i), groupRecord[i]);
            if (++i > n) { groupDone = true; break; }
            continue;
        }
        // Equal keys: the group's entry goes first.
        if (c == 0) {
            writer.Put(GroupKey(i), groupRecord[i]);
            ++i;
        }
        writer.PutEntry(reader.Entry());
        reader.Advance();
        ++count;
        if (i > n) { groupDone = true; break; }
        if (count > runLength) break;
        runKey = RunKey(reader.Entry(), scratch.data());
    }
    if (groupDone) {
        // With a full group the writer has caught up with the reader, and the
        // rest of the run already lies where it belongs.
        if (writer.Position() != runStart + count - 1) {
            while (count <= runLength) {
                writer.PutEntry(reader.Entry());
                reader.Advance();
                ++count;
            }
        }
    } else {
        for (; i <= n; ++i) writer.Put(GroupKey(i), groupRecord[i]);
    }
    writer.Finish();
    runStart = newStart;
    runLength = runCapacity - runStart + 1;
}

}  // namespace

bool RunGroups() {
    int64_t n = RecordTotal();
    if (n <= 0) {
        progressColor = ca.colorHighlight;
        PrepareIndex(false);
        CompleteIndex();
        return true;
    }
    if (n > groupSize && !AskWorkDrive()) return false;
    GroupPlan plan;
    plan.capacity = groupCapacity;
    plan.size = groupSize;
    plan.count = groupCount;
    plan.runCapacity = runCapacity;
    groupKey.assign(size_t(std::min<int64_t>(groupCapacity, kGroupMax)) * size_t(sortKeyWidth), 0);
    int64_t next = 1, end = std::min(groupSize, n);
    bool haveRun = false;
    for (;;) {
        LoadGroup(next, end);
        next = end + 1;
        if (!SortGroup()) {
            sortCancelled = true;
            RemoveWorkFile();
            return false;
        }
        if (end >= n) {
            if (haveRun)
                FinalMerge();
            else
                WriteIndexFromGroup();
            return true;
        }
        if (haveRun)
            MergeGroupIntoRun();
        else
            WriteFirstRun();
        haveRun = true;
        end = NextGroupEnd(end, plan, n);
    }
}

}  // namespace kx::csort
