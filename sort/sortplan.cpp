// Memory plan, group plan, key cache plan, work drive and disk space checks.
#include <algorithm>
#include <cstdlib>

#include "common/suite/common_area.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "sort/sortengine.h"
#include "sort/sortruns.h"

namespace kx::csort {

namespace {

// Sizes an index sort and leaves the figures in sortState for the steps that follow. PlanSort caps
// the free memory, checks that the disk can hold the new index, then turns the record count into a
// group plan and a key cache. AskWorkDrive has to run after it, because it weighs the drive's free
// space against the runCapacity, block layout and indexExtra that PlanSort stored. GroupEnds and
// NextGroupEnd turn a plan into the record numbers where groups end.
constexpr int64_t kCacheCeiling = int64_t(1) << 30;
// The multi-way merge's run buffers together.
constexpr int64_t kMergeMemory = int64_t(16) << 20;

// A byte count from the environment; -1 when unset or not a number.
int64_t EnvBytes(const char* name) {
    std::string v = plat::GetEnv(name);
    if (v.empty()) return -1;
    char* end = nullptr;
    long long n = std::strtoll(v.c_str(), &end, 10);
    if (end == v.c_str() || n < 0) return -1;
    return int64_t(n);
}

// The variable can only lower the value: 0 gives 0, while an unset or negative one leaves the
// value as it was.
int64_t Capped(int64_t value, const char* env) {
    int64_t cap = EnvBytes(env);
    return cap >= 0 ? std::min(value, cap) : value;
}

}  // namespace

int DriveNumberOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
    if (c >= 'a' && c <= 'z') return c - 'a' + 1;
    return 0;
}

int64_t RecordTotal() { return RoundInt(ca.recordCount); }

void MeasureMemory() {
    int64_t avail = plat::AvailableMemory();
    sortState.memoryForKeys = Capped(avail, "KESTRIX_SORT_MEMORY");
    // The cache takes at most half of what is free, so the groups, the
    // transfer buffers and the rest of the system keep room.
    sortState.memoryForCache = Capped(std::min(avail / 2, kCacheCeiling), "KESTRIX_SORT_CACHE");
    sortState.mergeMemory = Capped(kMergeMemory, "KESTRIX_SORT_MERGE_MEMORY");
}

int64_t FreeDiskSpace(const std::string& hostDir) {
    return Capped(plat::FreeSpace(hostDir), "KESTRIX_SORT_DISK");
}

// s is the memory in bytes, w the key width and n the record count, which must be at least 1: with
// n = 0 the capacity becomes 0 and this throws.
GroupPlan ComputeGroupPlan(int64_t s, int w, int fieldCount, int64_t n) {
    GroupPlan p;
    int64_t c = s / (w + 8);
    if (c > n) {
        c = n;
    } else {
        c = std::min<int64_t>(c, kGroupMax);
        // A small sort that needs two groups is split almost evenly: n = 3000 with c = 2000 gives
        // c = 1501, so groups of 1501 and 1499.
        if (n < 4000 && n < 2 * c) c = n / 2 + 1;
    }
    // The branch for c > n has not applied kGroupMax yet, so the limit is repeated here along with
    // the per-field memory bound.
    c = std::min({c, s / (fieldCount + 9), int64_t(kGroupMax)});
    if (c < 1) KX_THROW(errOutOfMemory, "no memory for a sort group");
    p.capacity = c;
    p.count = (n + c - 1) / c;
    if (p.count > 2) {
        // The last group may fill the capacity and the earlier ones share the rest evenly, rounded
        // up. With n = 10000 and c = 4000, count is 3, size 3000 and runCapacity 6000.
        p.size = (n - c + p.count - 2) / (p.count - 1);
        p.runCapacity = p.size * (p.count - 1);
    } else {
        p.size = c;
        p.runCapacity = c;
    }
    return p;
}

GroupPlan PlannedGroups() {
    GroupPlan p;
    p.capacity = sortState.groupCapacity;
    p.size = sortState.groupSize;
    p.count = sortState.groupCount;
    p.runCapacity = sortState.runCapacity;
    return p;
}

int64_t NextGroupEnd(int64_t end, const GroupPlan& plan, int64_t n) {
    // Once the remainder fits the capacity it becomes the last group: in the 10000-record example
    // the ends are 3000, 6000 and 10000.
    return n - plan.capacity > end ? end + plan.size : n;
}

std::vector<int64_t> GroupEnds(const GroupPlan& plan, int64_t n) {
    std::vector<int64_t> ends;
    if (n <= 0) return ends;
    // The size must be at least 1 when n is positive, or the loop would never reach n.
    int64_t end = std::min(plan.size, n);
    for (;;) {
        ends.push_back(end);
        if (end >= n) break;
        end = NextGroupEnd(end, plan, n);
    }
    return ends;
}

void PlanKeyCache(int64_t n, int64_t m) {
    sortState.cacheUnits = (sortState.indexKeyLength + 7) / 8;
    sortState.cacheTable = {};
    if (sortState.cacheUnits == 0 || n <= 0) {
        sortState.cacheRecords = 0;
        sortState.cacheBlockRecords = 0;
        return;
    }
    int64_t bytes = int64_t(sortState.cacheUnits) * 8;
    // A table too big for m holds fewer records: a 13-byte key takes 2 units, so 100 records with
    // m = 1000 give 62 cached.
    sortState.cacheRecords = n * bytes <= m ? n : m / bytes;
    sortState.cacheBlockRecords = std::max(8190 / sortState.cacheUnits, 1);
    sortState.cacheTable.length = size_t(sortState.cacheRecords * bytes);
    sortState.cacheTable.bytes = plat::AllocateLargeTable(sortState.cacheTable.length);
}

void SetWorkLayout(bool pointerEntries) {
    int p = ca.indexPointerWidth;
    sortState.pointersOnly = pointerEntries;
    if (pointerEntries) {
        sortState.workEntryWidth = p;
        // The block stays 64 bytes even if p does not divide it: p = 3 gives 21 entries and one
        // spare byte.
        sortState.blockEntries = 64 / p;
        sortState.blockLength = 64;
        return;
    }
    sortState.workEntryWidth = p + sortState.sortKeyWidth;
    if (sortState.workEntryWidth >= 100) {
        sortState.blockEntries = 1;
        sortState.blockLength = sortState.workEntryWidth;
    } else {
        // Here the block shrinks to whole entries: a width of 30 gives 17 entries in 510 bytes.
        sortState.blockEntries = 512 / sortState.workEntryWidth;
        sortState.blockLength = sortState.blockEntries * sortState.workEntryWidth;
    }
}

bool PlanSort() {
    Host().Planning();
    MeasureMemory();
    CountIndexKeyLength();
    int64_t n = RecordTotal();

    // The new index is written beside the old one and replaces it only when
    // complete, so it needs its whole size while the old one still exists.
    int64_t newSize = int64_t(ca.indexPointerWidth + sortState.indexKeyLength) * n;
    std::string hostIndex = plat::HostPath(ca.indexFileName);
    sortState.indexExtra = newSize;
    if (newSize > 0 && !IsTrue(ca.skipSpaceChecks) && FreeDiskSpace(plat::HostDirectoryOf(hostIndex)) < sortState.indexExtra) {
        Host().NotEnoughRoom();
        sortState.sortCancelled = true;
        return false;
    }

    AdjustKeyLengths();
    FormSegments();
    // Full-key entries are provisional; AskWorkDrive may still switch to pointers only.
    SetWorkLayout(false);
    if (n > 0) {
        GroupPlan plan = ComputeGroupPlan(sortState.memoryForKeys, sortState.sortKeyWidth, ca.fieldCount, n);
        sortState.groupCapacity = plan.capacity;
        sortState.groupSize = plan.size;
        sortState.groupCount = plan.count;
        sortState.runCapacity = plan.runCapacity;
    } else {
        sortState.groupCapacity = sortState.groupSize = sortState.groupCount = sortState.runCapacity = 0;
    }
    PlanKeyCache(n, sortState.memoryForCache);
    Host().Planned();
    return true;
}

bool AskWorkDrive() {
    int p = ca.indexPointerWidth;
    for (;;) {
        std::string driveText;
        int driveNumber = 0;
        if (!Host().AskWorkDrive(driveText, driveNumber)) {
            sortState.sortCancelled = true;
            return false;
        }
        std::string hostWork = plat::HostPath(driveText + kWorkFileName);
        int64_t freeBytes = FreeDiskSpace(plat::HostDirectoryOf(hostWork));
        int dbDrive = ca.dataDrive.empty() ? 0 : DriveNumberOf(ca.dataDrive[0]);
        // The new index will take its space from this same drive, so the work file cannot count on
        // it.
        if (sortState.indexExtra > 0 && driveNumber == dbDrive) freeBytes -= sortState.indexExtra;
        // The extra block covers a partly filled last one: 6000 entries at 17 per block need 353
        // blocks.
        int64_t need = (sortState.runCapacity / sortState.blockEntries + 1) * sortState.blockLength;
        if (need <= freeBytes) {
            SetWorkLayout(false);
        } else {
            // Dropping the keys shrinks the file: with p = 4, 6000 entries need 47 units of 512
            // bytes.
            int64_t need2 = (sortState.runCapacity / (512 / p) + 1) * 512;
            if (freeBytes < need2 && !IsTrue(ca.skipSpaceChecks)) {
                if (Host().WorkSpaceShort(freeBytes, need2)) continue;
                sortState.sortCancelled = true;
                return false;
            }
            SetWorkLayout(true);
        }
        // Entry numbers start at 1, so the first run sits at the very end of the work area: 6000 -
        // 3000 + 1 = 3001.
        sortState.runStart = sortState.runCapacity - sortState.groupSize + 1;
        Host().WorkDriveTaken();
        sortState.workFileName = driveText + kWorkFileName;
        return true;
    }
}

}  // namespace kx::csort
