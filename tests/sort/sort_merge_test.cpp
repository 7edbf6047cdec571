// The multi-way merge against the merge of every group into one growing run
// (reference_merge.h): the same index, byte for byte, ties
// included, on databases full of equal keys; the run layout with passes; the
// work file written once; one record read per run entry in pointers-only mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "common/suite/common_area.h"
#include "common/db/dates.h"
#include "platform/backend.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "sort/sortengine.h"
#include "sort/sortruns.h"
#include "sort_fixture.h"

using namespace kx;
using namespace kx::csort;
using kxtest::Level;

namespace {

const char* const kEnv[] = {"KESTRIX_SORT_MEMORY", "KESTRIX_SORT_CACHE", "KESTRIX_SORT_DISK",
                            "KESTRIX_SORT_MERGE_MEMORY", "KESTRIX_SORT_THREADS"};

// STATE text 2 key 2, CITY text 10, NAME text 8 key 4, AMOUNT numeric 8 key 8, WHEN date 8.
const std::vector<kxtest::Field> kFields = {
    {"STATE", 2, 2, 1}, {"CITY", 10, 0, 1}, {"NAME", 8, 4, 1}, {"AMOUNT", 8, 8, 5}, {"WHEN", 8, 0, 2}};
constexpr int kState = 1, kCity = 2, kName = 3, kAmount = 4, kWhen = 5;

using Rows = std::vector<std::vector<std::string>>;

// Records with few distinct values in every field, so that every level has
// large classes of equal keys spread over all groups; a few deleted ones.
Rows FewValues(int n, unsigned seed, int states = 50) {
    std::mt19937 rng(seed);
    Rows rows;
    for (int i = 0; i < n; ++i) {
        int s = int(rng() % unsigned(states));
        std::string state{char('A' + s / 26), char((s % 2 ? 'a' : 'A') + s % 26)};
        std::string name = std::string("n").append(std::to_string(rng() % 7));
        if (rng() % 97 == 0) name = "~" + name;  // deleted
        std::string amount = std::to_string(int(rng() % 5) - 2);
        if (rng() % 3 == 0) amount.append(".5");
        std::string when = "0" + std::to_string(1 + rng() % 3) + "/15/8" + std::to_string(rng() % 2);
        rows.push_back({state, "Same city", name, amount, when});
    }
    return rows;
}

// Records already in NAME order, three to a name: each run holds a narrow
// piece of the keys, so the last merge's key ranges miss most runs whole.
Rows InNameOrder(int n) {
    Rows rows = FewValues(n, 3);
    for (int i = 0; i < n; ++i) rows[size_t(i)][2] = "n" + std::to_string(100000 + i / 3).substr(1);
    return rows;
}

struct Case {
    const char* name;
    int records;
    std::vector<Level> levels;
    std::function<Rows(int)> rows;
    const char* memory = nullptr;       // KESTRIX_SORT_MEMORY: the group size
    const char* mergeMemory = nullptr;  // KESTRIX_SORT_MERGE_MEMORY: passes
    bool pointersOnly = false;
    int pointerWidth = 4;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Level kStateAsc{kState, 1, 2, 1}, kCityAsc{kCity, 1, 10, 1};

std::vector<Case> Cases() {
    auto few = [](int n) { return FewValues(n, unsigned(n)); };
    return {
        {"StateOnly200000", 200000, {kStateAsc}, few},
        {"ConstantField", 20000, {kCityAsc}, few, "1120"},
        {"ConstantFieldInPasses", 20000, {kCityAsc}, few, "1120", "6000"},
        {"ConstantFieldPointersOnly", 6000, {kCityAsc}, few, "1120", nullptr, true},
        {"DescendingLevels", 8000, {{kName, 1, 8, 0}, {kAmount, 1, 8, 0}, {kState, 2, 1, 0}}, few, "1120"},
        {"DateAndNumber", 8000, {{kWhen, 1, 8, 1}, {kAmount, 1, 8, 1}}, few, "1120"},
        {"RecordNumberSecond", 8000, {kCityAsc, {0, 1, 4, 0}}, few, "1120"},
        {"RecordNumberFirst", 8000, {{0, 1, 4, 0}}, few, "1120"},
        {"PointersOnlyInPasses", 8000, {{kName, 1, 8, 1}, kStateAsc}, few, "1120", "3000", true},
        {"TwoBytePointers", 9000, {{kName, 1, 2, 1}, {kAmount, 1, 8, 1}}, few, "1120", nullptr, false, 2},
        // Groups of 99, the last of 100: 9901 records, C = 100.
        {"ShorterGroupsThanTheLast", 9901, {kStateAsc, {kName, 1, 2, 0}}, [](int n) { return FewValues(n, 5, 3); },
         "1200"},
        {"EveryKeyDistinct", 5000, {{0, 1, 4, 1}, kCityAsc}, few, "1120", "6000"},
        {"AlreadyInOrder", 9000, {{kName, 1, 8, 1}}, InNameOrder, "1120"},
        {"AgainstTheOrder", 9000, {{kName, 1, 8, 0}, kStateAsc}, InNameOrder, "1120"},
    };
}

class SortMerge : public ::testing::TestWithParam<Case> {
protected:
    kxtest::TempDir temp_{"merge"};
    void SetUp() override {
        kxtest::UseHeadless();
        dir = temp_.Dir();
        base = dir + "/BIG";
        ClearEnv();
    }
    void TearDown() override {
        CleanupFiles();
        ClearEnv();
    }
    static void ClearEnv() {
        for (const char* v : kEnv) plat::SetEnv(v, "");
    }

    // Sorts a fresh copy of the database by the case's rules, through the
    // reference merge or the sort's own; the new index. threads:
    // KESTRIX_SORT_THREADS (nullptr: as the machine gives).
    std::string SortBy(const Case& c, const Rows& rows, bool pairwise, const char* threads = nullptr) {
        kxtest::MakeSortDatabase(base, kFields, rows, c.pointerWidth);
        ca.sortWorkPrefix = dir + "/";
        ca.skipSpaceChecks = ca.falseValue;
        ClearEnv();
        if (threads) plat::SetEnv("KESTRIX_SORT_THREADS", threads);
        if (c.memory) plat::SetEnv("KESTRIX_SORT_MEMORY", c.memory);
        if (c.mergeMemory) plat::SetEnv("KESTRIX_SORT_MERGE_MEMORY", c.mergeMemory);
        if (c.pointersOnly) {
            ca.skipSpaceChecks = ca.trueValue;
            plat::SetEnv("KESTRIX_SORT_DISK", "100");
        }
        plat::HeadlessClearKeys();
        plat::HeadlessFeedKeys("\r");  // the drive question
        EXPECT_TRUE(kxtest::RunEngine(c.levels, pairwise));
        // The reference merged every group but the last into its run.
        if (pairwise) {
            EXPECT_EQ(sortState.sortStats.merges, sortState.groupCount - 1);
        }
        EXPECT_EQ(sortState.pointersOnly, c.pointersOnly);
        screen = plat::ScreenAsUtf8();
        return kxtest::ReadFile(base + ".IDX");
    }

    std::string dir, base, screen;
};

TEST_P(SortMerge, SameIndexAsMergingEveryGroupIntoOneRun) {
    const Case& c = GetParam();
    Rows rows = c.rows(c.records);
    std::string reference = SortBy(c, rows, true);
    std::string referenceScreen = screen;
    ASSERT_EQ(reference.size(), size_t(c.records) * size_t(ca.indexRecordLength));
    // One thread, a few (fewer than the groups, so that jobs are reused
    // while others still sort) and as the machine gives.
    for (const char* threads : {"1", "3", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(threads ? threads : "default threads");
        std::string multiWay = SortBy(c, rows, false, threads);
        EXPECT_EQ(screen, referenceScreen);
        ASSERT_GT(sortState.groupCount, 2);
        if (c.mergeMemory) {
            RunPlan plan = PlanRuns(sortState.groupCount - 1, sortState.groupSize, MergeFanIn());
            EXPECT_FALSE(plan.passes.empty()) << "fan-in " << plan.fanIn;
        }
        if (reference != multiWay) {
            size_t len = size_t(ca.indexRecordLength), at = 0;
            while (reference[at] == multiWay[at]) ++at;
            ADD_FAILURE() << "entries differ from entry " << at / len + 1 << " of " << c.records;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EqualKeys, SortMerge, ::testing::ValuesIn(Cases()),
                         [](const auto& test) { return std::string(test.param.name); });

// Where the runs go: every run in its own place within runs x Z entries; a
// pass finds its runs just before the place it writes to and the base right
// after, and merges no more than fanIn sources; so does the last merge.
TEST(SortRunPlan, RunsFitTheWorkAreaAndPassesNeverOverwriteUnreadEntries) {
    for (int64_t runs : {1, 2, 3, 5, 9, 10, 11, 17, 40, 333}) {
        for (int fanIn : {4, 5, 7, 12, 1000}) {
            const int64_t z = 3;
            RunPlan p = PlanRuns(runs, z, fanIn);
            SCOPED_TRACE(testing::Message() << runs << " runs, fan-in " << fanIn);
            for (int64_t g = 1; g <= runs; ++g) {
                int64_t s = p.start[size_t(g)];
                EXPECT_GE(s, 1);
                EXPECT_LE(s + z - 1, runs * z);
                EXPECT_EQ((s - 1) % z, 0);
            }
            // Runs read by the same merge lie apart (earlier ones may reuse
            // the room of runs a pass has read).
            auto apart = [&](int64_t from, int64_t to) {
                std::set<int64_t> starts;
                for (int64_t g = from; g <= to; ++g) starts.insert(p.start[size_t(g)]);
                EXPECT_EQ(int64_t(starts.size()), to - from + 1);
            };
            if (runs + 1 <= fanIn) {
                apart(1, runs);
                EXPECT_TRUE(p.passes.empty());
                EXPECT_EQ(p.baseGroups, 0);
                continue;
            }
            EXPECT_FALSE(p.passes.empty());
            int64_t merged = 1, baseStart = p.start[1];
            EXPECT_EQ(baseStart, runs * z - z + 1);
            for (auto& pass : p.passes) {
                EXPECT_EQ(pass.firstRun, merged + 1);
                EXPECT_EQ(pass.baseStart, baseStart);
                int64_t q = pass.lastRun - pass.firstRun + 1;
                apart(pass.firstRun, pass.lastRun);
                EXPECT_GE(q, 1);
                EXPECT_LE(q + 1, fanIn);
                EXPECT_EQ(pass.newStart, baseStart - q * z);
                for (int64_t g = pass.firstRun; g <= pass.lastRun; ++g) {
                    EXPECT_LT(p.start[size_t(g)] + z - 1, pass.newStart);
                    // Written before the pass; nothing that is still to be read lies there.
                    EXPECT_GE(p.start[size_t(g)], pass.newStart - q * z);
                }
                merged = pass.lastRun;
                baseStart = pass.newStart;
            }
            EXPECT_EQ(p.baseGroups, merged);
            EXPECT_EQ(p.baseStart, baseStart);
            EXPECT_LE(runs - merged + 2, fanIn);
            apart(merged + 1, runs);
            for (int64_t g = merged + 1; g <= runs; ++g) EXPECT_LT(p.start[size_t(g)], baseStart);
        }
    }
}

// Whole dates sort by the calendar across 1999/2000 in both merges, with the
// century of a two-digit year from the window.
class SortDates : public SortMerge {
protected:
    void TearDown() override {
        SetCenturyStart(kDefaultCenturyStart);
        SortMerge::TearDown();
    }
};

TEST_F(SortDates, ChronologicalAcrossTheCenturyInBothMergesAndBothOrders) {
    struct Window {
        int start;
        std::vector<std::string> order;  // the dates in ascending order
    };
    const Window windows[] = {
        {1940, {"  /  /  ", "06/15/40", "12/31/98", "12/31/99", "01/01/00", "02/29/00", "01/05/03", "07/04/39"}},
        {1900, {"  /  /  ", "01/01/00", "02/29/00", "01/05/03", "07/04/39", "06/15/40", "12/31/98", "12/31/99"}},
        {1999, {"  /  /  ", "12/31/99", "01/01/00", "02/29/00", "01/05/03", "07/04/39", "06/15/40", "12/31/98"}},
    };
    const std::vector<std::string> mixed = {"01/05/03", "12/31/99", "02/29/00", "06/15/40",
                                            "07/04/39", "01/01/00", "  /  /  ", "12/31/98"};
    Rows rows;
    for (int i = 0; i < 3000; ++i)
        rows.push_back({"NY", "Same city", "n" + std::to_string(i % 7), "1", mixed[size_t(i * 5 % 8)]});
    for (const Window& w : windows) {
        SetCenturyStart(w.start);
        for (int order : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "window " << w.start << (order ? " ascending" : " descending"));
            Case c{"dates", int(rows.size()), {{kWhen, 1, 8, order}}, nullptr, "1120"};
            const std::string reference = SortBy(c, rows, true);
            const std::string multiWay = SortBy(c, rows, false);
            EXPECT_GT(sortState.groupCount, 2);
            EXPECT_TRUE(reference == multiWay);
            int lastRank = order ? -1 : 99;
            for (double p : kxtest::Pointers(base)) {
                const std::string& when = rows[size_t(p) - 1][4];
                const int rank = int(std::find(w.order.begin(), w.order.end(), when) - w.order.begin());
                if (order)
                    ASSERT_GE(rank, lastRank) << when;
                else
                    ASSERT_LE(rank, lastRank) << when;
                lastRank = rank;
            }
        }
    }
}

class SortMergeCost : public SortMerge {};

// The work file is written once (each run), and read once by the merge;
// in pointers-only mode every entry taken from a run reads one record.
TEST_F(SortMergeCost, WorkFileWrittenOnceAndOneRecordReadPerRunEntry) {
    Case c{"cost", 6000, {kCityAsc, {kAmount, 1, 8, 1}}, [](int n) { return FewValues(n, 9); }, "1120"};
    Rows rows = c.rows(c.records);
    SortBy(c, rows, false);
    int64_t t = (sortState.groupCount - 1) * sortState.groupSize;
    ASSERT_GT(sortState.groupCount, 50);
    EXPECT_EQ(sortState.sortStats.workBytesWritten, t * sortState.workEntryWidth);
    EXPECT_GE(sortState.sortStats.workBytesRead, t * sortState.workEntryWidth);
    EXPECT_LT(sortState.sortStats.workBytesRead, 2 * t * sortState.workEntryWidth);

    c.pointersOnly = true;
    SortBy(c, rows, false);
    ASSERT_EQ(sortState.cacheRecords, c.records);  // the index entries need no record read
    EXPECT_EQ(sortState.sortStats.recordsRead, c.records + t);
}

}  // namespace

namespace {

class SortWithoutScreen : public SortMerge {};

// The engine under the base host draws nothing and reads no key (one would
// throw: the keys are used up), and writes the index it writes under
// kx-sort's screens, work file and threads included.
TEST_F(SortWithoutScreen, TheBaseHostSortsInProcessWithNoScreenOrKey) {
    Case c{"quiet", 6000, {kCityAsc, {kAmount, 1, 8, 0}}, [](int n) { return FewValues(n, 9); }, "1120"};
    const Rows rows = c.rows(c.records);
    const std::string shown = SortBy(c, rows, false);
    ASSERT_GT(sortState.groupCount, 2);
    kxtest::MakeSortDatabase(base, kFields, rows);
    ca.sortWorkPrefix = dir + "/";
    plat::SetEnv("KESTRIX_SORT_MEMORY", c.memory);
    SetSortHost(nullptr);
    plat::ClearScreen();
    const std::string blank = plat::ScreenAsUtf8();
    plat::HeadlessClearKeys();
    EXPECT_TRUE(kxtest::RunEngine(c.levels));
    EXPECT_EQ(plat::ScreenAsUtf8(), blank);
    EXPECT_TRUE(kxtest::ReadFile(base + ".IDX") == shown);
    EXPECT_FALSE(kxtest::Exists(dir + "/" + kWorkFileName));
}

class SortMergeThreads : public SortMerge {};

// The main thread makes the group sort's polls for the workers, as many per
// group as the sort makes passes: keys waiting at the keyboard are used up
// and Esc cancels at the same poll, with the same runs stored, as on one
// thread; the work file goes.
TEST_F(SortMergeThreads, EscCancelsAtTheSamePollAsOnOneThread) {
    const Rows rows = FewValues(8000, 4);
    std::vector<int64_t> stored;
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(threads);
        kxtest::MakeSortDatabase(base, kFields, rows);
        ca.sortWorkPrefix = dir + "/";
        ClearEnv();
        plat::SetEnv("KESTRIX_SORT_MEMORY", "1120");
        plat::SetEnv("KESTRIX_SORT_THREADS", threads);
        plat::HeadlessClearKeys();
        plat::HeadlessFeedKeys("\r" + std::string(40, 'x') + "\x1b");
        EXPECT_FALSE(kxtest::RunEngine({kCityAsc}));
        EXPECT_TRUE(sortState.sortCancelled);
        ASSERT_GT(sortState.groupCount, 10);
        ASSERT_GT(GroupPasses(int(sortState.groupSize)), 3);
        stored.push_back(sortState.sortStats.merges);
        EXPECT_FALSE(kxtest::Exists(dir + "/" + kWorkFileName));
    }
    EXPECT_GT(stored[0], 1);
    EXPECT_EQ(stored[0], stored[1]);
}

}  // namespace
