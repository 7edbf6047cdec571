#include "reference_merge.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sort/sortengine.h"

namespace kxtest {

namespace {

using namespace kx::csort;

// Merges group entries i..groupEntries with run entries count..runEnd, a
// group entry first on equal keys, until one side runs out; true when the
// group did. putGroup(i) takes group entry i, putRun(entry, record) the
// current run entry.
template <class PutGroup, class PutRun>
bool MergeEntryByEntry(WorkReader& reader, int64_t& count, int64_t runEnd, int& i, PutGroup putGroup,
                       PutRun putRun) {
    const int n = sortState.groupEntries;
    std::vector<uint8_t> runKey(static_cast<size_t>(sortState.sortKeyWidth));
    double runRecord = WorkEntryKey(reader.Entry(), runKey.data());
    for (;;) {
        const int c = CompareKeys(GroupKey(i), runKey.data());
        if (c < 0) {
            putGroup(i);
            if (++i > n) return true;
            continue;
        }
        if (c == 0) putGroup(i++);
        putRun(reader.Entry(), runRecord);
        reader.Advance();
        ++count;
        if (i > n) return true;
        if (count > runEnd) return false;
        runRecord = WorkEntryKey(reader.Entry(), runKey.data());
    }
}

// The first group at the end of the run area.
void WriteFirstRun() {
    OpenWorkFile();
    Host().WritingFirstRun();
    WriteGroupAsRun(sortState.runStart);
    sortState.runLength = sortState.groupEntries;
}

// The group and the run into a new run Z entries before the old one: the
// writer never passes an entry the reader has not read.
void MergeGroupIntoRun() {
    const int n = sortState.groupEntries;
    WorkReader reader;
    WorkWriter writer;
    reader.Start(sortState.runStart);
    const int64_t newStart = sortState.runStart - sortState.groupSize;
    writer.Start(newStart);
    int64_t count = 1;
    int i = 1;
    Host().MergingToDisk();
    const bool groupDone = MergeEntryByEntry(
        reader, count, sortState.runLength, i, [&](int g) { writer.Put(GroupKey(g), sortState.groupRecord[g]); },
        [&](const uint8_t* entry, double) { writer.PutEntry(entry); });
    if (groupDone) {
        for (; count <= sortState.runLength; ++count) {
            writer.PutEntry(reader.Entry());
            reader.Advance();
        }
    } else {
        for (; i <= n; ++i) writer.Put(GroupKey(i), sortState.groupRecord[i]);
    }
    writer.Finish();
    sortState.runStart = newStart;
    sortState.runLength = sortState.runCapacity - sortState.runStart + 1;
}

void FinalMerge() {
    PrepareIndex(IndexFrom::Merge);
    WorkReader reader;
    reader.Start(1);
    int64_t count = 1;
    int i = 1;
    const bool groupDone = MergeEntryByEntry(
        reader, count, sortState.runCapacity, i, [](int g) { WriteIndexEntryFor(sortState.groupRecord[g]); },
        [](const uint8_t*, double record) { WriteIndexEntryFor(record); });
    if (groupDone) {
        for (; count <= sortState.runCapacity; ++count) {
            WriteIndexEntryFor(WorkEntryRecord(reader.Entry()));
            reader.Advance();
        }
    } else {
        for (; i <= sortState.groupEntries; ++i) WriteIndexEntryFor(sortState.groupRecord[i]);
    }
    CompleteIndex();
    RemoveWorkFile();
}

}  // namespace

bool RunGroupsPairwise() {
    const int64_t n = RecordTotal();
    // Without a second group nothing is merged.
    if (n <= sortState.groupSize) return RunGroups();
    if (!AskWorkDrive()) return false;
    const GroupPlan plan = PlannedGroups();
    sortState.groupKey.assign(size_t(std::min<int64_t>(sortState.groupCapacity, kGroupMax)) * size_t(sortState.sortKeyWidth), 0);
    sortState.sortStats = SortStats{};
    int64_t next = 1, end = std::min(sortState.groupSize, n);
    for (bool haveRun = false;; haveRun = true) {
        LoadGroup(next, end);
        next = end + 1;
        if (!SortGroup()) {
            sortState.sortCancelled = true;
            RemoveWorkFile();
            return false;
        }
        if (end >= n) {
            FinalMerge();
            return true;
        }
        if (haveRun)
            MergeGroupIntoRun();
        else
            WriteFirstRun();
        ++sortState.sortStats.merges;
        end = NextGroupEnd(end, plan, n);
    }
}

}  // namespace kxtest
