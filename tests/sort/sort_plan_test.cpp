// The memory and group plan, the key cache plan and the work-file layout.
#include <gtest/gtest.h>

#include <numeric>

#include "common/suite/common_area.h"
#include "common/suite/defaults.h"
#include "platform/errors.h"
#include "sort/sortengine.h"

using namespace kx;
using namespace kx::csort;

namespace {

// S for room for `keys` keys of width w (fieldCount small enough not to limit).
int64_t RoomFor(int64_t keys, int w) { return keys * (w + 8); }

std::vector<int64_t> Sizes(const GroupPlan& plan, int64_t n) {
    std::vector<int64_t> ends = GroupEnds(plan, n), sizes;
    int64_t prev = 0;
    for (int64_t e : ends) {
        sizes.push_back(e - prev);
        prev = e;
    }
    return sizes;
}

}  // namespace

TEST(GroupPlan, ThreeThousandRecordsWithRoomFor2500Keys) {
    GroupPlan p = ComputeGroupPlan(RoomFor(2500, 20), 20, 5, 3000);
    EXPECT_EQ(p.capacity, 1501);
    EXPECT_EQ(p.count, 2);
    EXPECT_EQ(p.size, 1501);
    EXPECT_EQ(p.runCapacity, 1501);
    EXPECT_EQ(Sizes(p, 3000), (std::vector<int64_t>{1501, 1499}));
}

TEST(GroupPlan, TenThousandRecords) {
    GroupPlan p = ComputeGroupPlan(RoomFor(50000, 20), 20, 5, 10000);
    EXPECT_EQ(p.capacity, 2000);
    EXPECT_EQ(p.count, 5);
    EXPECT_EQ(p.size, 2000);
    EXPECT_EQ(p.runCapacity, 8000);
    EXPECT_EQ(GroupEnds(p, 10000), (std::vector<int64_t>{2000, 4000, 6000, 8000, 10000}));
    // The first run is written at the end of the run area; each merge moves
    // the start back by one group.
    EXPECT_EQ(p.runCapacity - p.size + 1, 6001);
}

TEST(GroupPlan, NineThousandNineHundredOneRecordsWithCapacity100) {
    GroupPlan p = ComputeGroupPlan(RoomFor(100, 20), 20, 5, 9901);
    EXPECT_EQ(p.capacity, 100);
    EXPECT_EQ(p.count, 100);
    // Z = ceil((9901 - 100) / 99) = 99: 99 groups of 99, then the last 100.
    EXPECT_EQ(p.size, 99);
    EXPECT_EQ(p.runCapacity, 9801);
    std::vector<int64_t> sizes = Sizes(p, 9901);
    ASSERT_EQ(sizes.size(), 100u);
    for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 99) << i;
    EXPECT_EQ(sizes.back(), 100);
    EXPECT_EQ(GroupEnds(p, 9901).back(), 9901);
}

TEST(GroupPlan, CapacityRules) {
    struct {
        int64_t s;
        int w, fields;
        int64_t n;
        int64_t capacity, count, size, run;
    } cases[] = {
        // Everything fits: one group.
        {RoomFor(500, 10), 10, 3, 400, 400, 1, 400, 400},
        // An exact fit still counts as not fitting: two nearly equal groups.
        {RoomFor(400, 10), 10, 3, 400, 201, 2, 201, 201},
        // Below 4000 records but the half does not exceed the capacity: no balancing.
        {RoomFor(1000, 10), 10, 3, 3000, 1000, 3, 1000, 2000},
        // 4000 records and more are never balanced into two.
        {RoomFor(3000, 10), 10, 3, 4000, 2000, 2, 2000, 2000},
        // The number of fields limits too: S / (fieldCount + 9).
        {1000 * 18, 10, 111, 5000, 150, 34, 147, 4851},
        // The 2000-record limit holds whatever the memory.
        {int64_t(1) << 40, 30, 10, 1000000, 2000, 500, 2000, 998000},
    };
    for (auto& c : cases) {
        GroupPlan p = ComputeGroupPlan(c.s, c.w, c.fields, c.n);
        EXPECT_EQ(p.capacity, c.capacity) << c.n;
        EXPECT_EQ(p.count, c.count) << c.n;
        EXPECT_EQ(p.size, c.size) << c.n;
        EXPECT_EQ(p.runCapacity, c.run) << c.n;
        auto sizes = Sizes(p, c.n);
        EXPECT_EQ(int64_t(sizes.size()), p.count) << c.n;
        EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), int64_t(0)), c.n);
        EXPECT_LE(sizes.back(), p.capacity);
    }
}

TEST(GroupPlan, NoRoomForOneKeyIsOutOfMemory) {
    try {
        ComputeGroupPlan(10, 20, 3, 100);
        FAIL() << "expected out of memory";
    } catch (const SuiteError& e) {
        EXPECT_EQ(e.code(), errOutOfMemory);
    }
}

TEST(WorkLayout, BlocksOfWholeEntries) {
    FillCommonDefaults(ca, DefaultsOptions{});
    struct {
        int p, w;
        bool pointersOnly;
        int e, b, length;
    } cases[] = {
        {4, 20, false, 24, 21, 504},
        {2, 10, false, 12, 42, 504},
        {4, 96, false, 100, 1, 100},
        {2, 300, false, 302, 1, 302},
        {4, 20, true, 4, 16, 64},
        {2, 20, true, 2, 32, 64},
    };
    for (auto& c : cases) {
        ca.indexPointerWidth = c.p;
        sortState.sortKeyWidth = c.w;
        SetWorkLayout(c.pointersOnly);
        EXPECT_EQ(sortState.workEntryWidth, c.e);
        EXPECT_EQ(sortState.blockEntries, c.b);
        EXPECT_EQ(sortState.blockLength, c.length);
    }
}

TEST(KeyCache, HoldsAsManyKeysAsTheMemoryAllows) {
    sortState.indexKeyLength = 20;  // k = 3 units of 8 bytes
    PlanKeyCache(1000, 1000 * 24);
    EXPECT_EQ(sortState.cacheUnits, 3);
    EXPECT_EQ(sortState.cacheRecords, 1000);
    EXPECT_EQ(sortState.cacheBlockRecords, 2730);
    EXPECT_EQ(CacheBlocks(), 1);
    EXPECT_EQ(sortState.cacheTable.size(), size_t(1000) * 24);
    PlanKeyCache(100000, 24 * 5000 + 23);
    EXPECT_EQ(sortState.cacheRecords, 5000);
    EXPECT_EQ(CacheBlocks(), 2);
    EXPECT_EQ(sortState.cacheTable.size(), size_t(5000) * 24);
    sortState.indexKeyLength = 0;
    PlanKeyCache(1000, 1 << 20);
    EXPECT_EQ(sortState.cacheRecords, 0);
    EXPECT_EQ(CacheBlocks(), 0);
    EXPECT_TRUE(sortState.cacheTable.empty());
}
