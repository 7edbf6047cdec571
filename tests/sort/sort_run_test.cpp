// The whole engine on real files: groups merged through the work file, the
// pointers-only mode, the key cache, the rewrite of the index and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "platform/backend.h"
#include "platform/errors.h"
#include "platform/exitfiles.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "sort/sortengine.h"
#include "fault_sweep.h"
#include "sort_fixture.h"

using namespace kx;
using namespace kx::csort;
using kxtest::Level;

namespace {

// NAME text 12 key 6, CITY text 10, AMOUNT numeric 8 key 8.
const std::vector<kxtest::Field> kFields = {{"NAME", 12, 6, 1}, {"CITY", 10, 0, 1}, {"AMOUNT", 8, 8, 5}};

struct Person {
    std::string name, city, amount;
};

std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (c == '~') c = ' ';
    }
    s.resize(12, ' ');
    return s;
}

class SortRun : public ::testing::Test {
protected:
    kxtest::TempDir temp_{"run"};
    void SetUp() override {
        kxtest::UseHeadless();
        dir = temp_.Dir();
        base = dir + "/CUST";
        for (const char* v : {"KESTRIX_SORT_MEMORY", "KESTRIX_SORT_CACHE", "KESTRIX_SORT_DISK"}) plat::SetEnv(v, "");
    }
    void TearDown() override {
        CleanupFiles();
        for (const char* v : {"KESTRIX_SORT_MEMORY", "KESTRIX_SORT_CACHE", "KESTRIX_SORT_DISK"}) plat::SetEnv(v, "");
        plat::ClearDrives();
    }

    void Make(const std::vector<Person>& people, int pointerWidth = 4,
              const std::vector<kxtest::Field>& fields = kFields) {
        std::vector<std::vector<std::string>> rows;
        for (auto& p : people) rows.push_back({p.name, p.city, p.amount});
        kxtest::MakeSortDatabase(base, fields, rows, pointerWidth);
        ca.sortWorkPrefix = dir + "/";
        ca.skipSpaceChecks = ca.falseValue;
    }

    // n people with unique names; amounts repeat.
    static std::vector<Person> People(int n, unsigned seed = 1) {
        std::mt19937 rng(seed);
        std::vector<Person> out;
        std::vector<int> ids(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) ids[size_t(i)] = i;
        std::shuffle(ids.begin(), ids.end(), rng);
        for (int i = 0; i < n; ++i) {
            Person p;
            p.name.push_back(char((i % 2 ? 'a' : 'A') + ids[size_t(i)] % 26));
            p.name.append(std::to_string(ids[size_t(i)]));
            p.city = std::string("C").append(std::to_string(i % 9));
            p.amount = std::to_string(int(rng() % 50) - 25);
            p.amount.append(".5");
            out.push_back(p);
        }
        return out;
    }

    // Record numbers in the order the levels (NAME asc, AMOUNT desc) demand.
    static std::vector<double> Expected(const std::vector<Person>& people) {
        std::vector<double> order;
        for (size_t i = 0; i < people.size(); ++i) order.push_back(double(i + 1));
        std::stable_sort(order.begin(), order.end(), [&](double a, double b) {
            const Person &x = people[size_t(a) - 1], &y = people[size_t(b) - 1];
            if (Upper(x.name) != Upper(y.name)) return Upper(x.name) < Upper(y.name);
            return std::stod(x.amount) > std::stod(y.amount);
        });
        return order;
    }

    bool Sort(const std::string& keys = "") {
        plat::HeadlessClearKeys();
        if (!keys.empty()) plat::HeadlessFeedKeys(keys);
        return kxtest::RunEngine({{1, 1, 12, 1}, {3, 1, 8, 0}});
    }

    bool NoWorkFiles() {
        for (auto& e : std::filesystem::directory_iterator(dir)) {
            std::string n = e.path().filename().string();
            if (n == "INDEX.TMP") return false;
        }
        return kxtest::TemporariesIn(dir).empty();
    }

    std::string dir, base;
};

// Room for about 40 keys of this sort (W = 20): many groups and merges.
constexpr const char* kSmallMemory = "1120";

}  // namespace

TEST_F(SortRun, OneGroupGivesTheLevelsOrder) {
    auto people = People(300);
    Make(people);
    ASSERT_TRUE(Sort());
    EXPECT_EQ(sortState.groupCount, 1);
    EXPECT_EQ(kxtest::Pointers(base), Expected(people));
    // Entries carry the records' index key parts (sort rule) with them.
    auto entries = kxtest::ReadIndex(base);
    size_t r = size_t(entries[0].pointer) - 1;
    std::string amount = people[r].amount;
    amount.resize(8, ' ');
    EXPECT_EQ(entries[0].key, Upper(people[r].name).substr(0, 6) + amount);
    EXPECT_TRUE(NoWorkFiles());
}

TEST_F(SortRun, ManyGroupsMergedThroughTheWorkFileEqualOneGroup) {
    auto people = People(500);
    Make(people);
    ASSERT_TRUE(Sort());
    std::string oneGroup = kxtest::ReadFile(base + ".IDX");

    Make(people);  // index back in record order
    plat::SetEnv("KESTRIX_SORT_MEMORY", kSmallMemory);
    ASSERT_TRUE(Sort("\r"));  // Enter at the drive question
    EXPECT_EQ(sortState.groupCapacity, 40);
    EXPECT_EQ(sortState.groupCount, 13);
    EXPECT_EQ(sortState.groupSize, 39);
    EXPECT_FALSE(sortState.pointersOnly);
    EXPECT_EQ(kxtest::ReadFile(base + ".IDX"), oneGroup);
    EXPECT_EQ(kxtest::Pointers(base), Expected(people));
    EXPECT_TRUE(NoWorkFiles());
}

TEST_F(SortRun, TwoNearlyEqualGroups) {
    auto people = People(77);
    Make(people);
    plat::SetEnv("KESTRIX_SORT_MEMORY", "1400");  // room for 50 keys: 77 records -> 39 + 38
    ASSERT_TRUE(Sort("\r"));
    EXPECT_EQ(sortState.groupCapacity, 39);
    EXPECT_EQ(sortState.groupCount, 2);
    EXPECT_EQ(kxtest::Pointers(base), Expected(people));
}

TEST_F(SortRun, PointersOnlyModeGivesTheSameIndex) {
    auto people = People(500, 3);
    Make(people);
    ASSERT_TRUE(Sort());
    std::string oneGroup = kxtest::ReadFile(base + ".IDX");

    Make(people);
    ca.skipSpaceChecks = ca.trueValue;
    plat::SetEnv("KESTRIX_SORT_MEMORY", kSmallMemory);
    plat::SetEnv("KESTRIX_SORT_DISK", "1000");  // less than even pointers need
    ASSERT_TRUE(Sort("\r"));
    EXPECT_TRUE(sortState.pointersOnly);
    EXPECT_EQ(sortState.workEntryWidth, 4);
    EXPECT_EQ(sortState.blockLength, 64);
    EXPECT_EQ(kxtest::ReadFile(base + ".IDX"), oneGroup);
    EXPECT_TRUE(NoWorkFiles());
}

TEST_F(SortRun, DriveLetterThroughTheDriveTableAndTheDatabaseDrivesExtraSpace) {
    auto people = People(500, 4);
    Make(people);
    plat::MapDrive('W', dir);
    ca.dataDrive = "W";
    plat::SetEnv("KESTRIX_SORT_MEMORY", kSmallMemory);
    // Free 12000 bytes; the new index takes 9000 of them on the same drive, so
    // the 11592 bytes of keyed work entries do not fit, pointers (2048) do.
    plat::SetEnv("KESTRIX_SORT_DISK", "12000");
    ASSERT_TRUE(Sort("w"));  // lower case is accepted
    EXPECT_EQ(sortState.workFileName, "w:INDEX.TMP");
    EXPECT_TRUE(sortState.pointersOnly);
    EXPECT_EQ(kxtest::Pointers(base), Expected(people));
    EXPECT_TRUE(NoWorkFiles());
}

TEST_F(SortRun, SpaceNoticeThenEscCancels) {
    auto people = People(500, 5);
    Make(people);
    std::string before = kxtest::ReadFile(base + ".IDX");
    plat::MapDrive('W', dir);
    ca.dataDrive = "W";
    plat::SetEnv("KESTRIX_SORT_MEMORY", kSmallMemory);
    plat::SetEnv("KESTRIX_SORT_DISK", "10000");  // 1000 left after the index: not even pointers fit
    plat::HeadlessClearKeys();
    plat::HeadlessFeedKeys("w");
    kxtest::SetLevels({{1, 1, 12, 1}, {3, 1, 8, 0}});
    OpenDataFile();
    ASSERT_TRUE(PlanSort());
    EXPECT_THROW(RunGroups(), plat::HeadlessKeysExhausted);  // waiting at the notice
    std::string screen = plat::ScreenAsUtf8();
    EXPECT_NE(screen.find("Disk has only 1K"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Need 3K" + ca.continueText + " to select new drive"), std::string::npos) << screen;
    EXPECT_TRUE(kxtest::InsideFrame(kxtest::ScreenRow(screen, 12), "Need 3K" + ca.continueText + " to select new drive"))
        << screen;

    // A key, the drive question again, Esc there cancels.
    plat::HeadlessFeedKeys(std::string("x\x1b"));
    ASSERT_TRUE(PlanSort());
    plat::HeadlessClearKeys();
    plat::HeadlessFeedKeys(std::string("wx\x1b"));
    EXPECT_FALSE(RunGroups());
    EXPECT_TRUE(sortState.sortCancelled);
    CloseDataFile();
    EXPECT_EQ(kxtest::ReadFile(base + ".IDX"), before);
    EXPECT_TRUE(NoWorkFiles());
}

TEST_F(SortRun, NotEnoughRoomForTheNewIndexChangesNothing) {
    auto people = People(100, 6);
    Make(people);
    std::string before = kxtest::ReadFile(base + ".IDX");
    plat::SetEnv("KESTRIX_SORT_DISK", "1000");  // the new index needs 1800
    EXPECT_FALSE(Sort("x"));                     // a key after the notice
    EXPECT_TRUE(sortState.sortCancelled);
    EXPECT_NE(plat::ScreenAsUtf8().find("Not enough room for the new index" + ca.continueText), std::string::npos);
    EXPECT_TRUE(kxtest::InsideFrame(kxtest::ScreenRow(plat::ScreenAsUtf8(), 11),
                                    "Not enough room for the new index" + ca.continueText))
        << plat::ScreenAsUtf8();
    EXPECT_EQ(kxtest::ReadFile(base + ".IDX"), before);
}

TEST_F(SortRun, EscDuringALaterGroupLeavesTheIndexAsItWas) {
    auto people = People(500, 7);
    Make(people);
    std::string before = kxtest::ReadFile(base + ".IDX");
    plat::SetEnv("KESTRIX_SORT_MEMORY", kSmallMemory);
    // Enter at the drive question; each gap of a 39-entry group polls once
    // (five polls): the Esc comes in the third group, after two runs exist.
    EXPECT_FALSE(Sort("\r" + std::string(10, 'x') + "\x1b"));
    EXPECT_TRUE(sortState.sortCancelled);
    EXPECT_EQ(kxtest::ReadFile(base + ".IDX"), before);
    EXPECT_TRUE(NoWorkFiles());
}

// A link planted where the new index used to be written first (at the old
// fixed temporary name) is not followed: the data file it names stays whole.
TEST_F(SortRun, PlantedLinkAtTheOldTemporaryNameIsNotFollowed) {
    auto people = People(500, 8);
    Make(people);
    const std::string data = kxtest::ReadFile(base + ".DTA");
    plat::SetEnv("KESTRIX_SORT_MEMORY", kSmallMemory);
    std::filesystem::create_symlink(base + ".DTA", base + ".IDX.new");
    ASSERT_TRUE(Sort("\r"));
    CleanupFiles();
    CloseDataFile();
    EXPECT_EQ(kxtest::ReadFile(base + ".DTA"), data);
    EXPECT_EQ(kxtest::Pointers(base), Expected(people));
    EXPECT_TRUE(std::filesystem::is_symlink(base + ".IDX.new"));
    EXPECT_TRUE(NoWorkFiles());
}

// Every write of the sort (work file, new index, its close, sync and rename)
// failing in turn: the error is reported, the database is as it was and no
// work file or unfinished index stays; once no write fails, the index is sorted.
TEST_F(SortRun, EveryWriteFailureLeavesTheDatabaseAsItWas) {
    auto people = People(300, 11);
    for (int err : {ENOSPC, EIO}) {
        kxtest::FaultSweep sweep;
        sweep.dir = dir;
        sweep.unchanged = {base + ".HDR", base + ".DTA", base + ".IDX"};
        sweep.err = err;
        sweep.expectedCode = ErrorCodeFromErrno(err);
        sweep.prepare = [&] {
            Make(people);
            plat::SetEnv("KESTRIX_SORT_MEMORY", kSmallMemory);  // groups merged through INDEX.TMP
        };
        sweep.run = [&] { ASSERT_TRUE(Sort("\r")); };  // Enter at the notice of the work file's space
        sweep.afterFailure = [&] {
            CleanupFiles();
            CloseDataFile();
        };
        sweep.verifyDone = [&] {
            EXPECT_EQ(kxtest::Pointers(base), Expected(people));
            EXPECT_TRUE(NoWorkFiles());
        };
        EXPECT_GT(kxtest::SweepWriteFaults(sweep), 4) << err;
    }
}

// A record count the data file does not hold is a damaged database: the
// sort says so and leaves the index, instead of indexing blank records.
TEST_F(SortRun, ARecordCountBeyondTheDataFileIsAnErrorAndLeavesTheIndex) {
    Make(People(30, 13));
    const std::string before = kxtest::ReadFile(base + ".IDX");
    ca.recordCount = 40;  // the file holds 30 records and the end-of-data record
    try {
        Sort();
        FAIL() << "the missing records were not reported";
    } catch (const SuiteError& e) {
        EXPECT_EQ(e.code(), errBadFormat) << e.what();
        EXPECT_NE(std::string(e.what()).find("record 32 of 40 is not in the file"), std::string::npos) << e.what();
    }
    CleanupFiles();
    CloseDataFile();
    EXPECT_EQ(kxtest::ReadFile(base + ".IDX"), before);
    EXPECT_TRUE(NoWorkFiles());
}

// One reset puts the whole sort back to its start: values, plan, runs and
// open files, whatever a run left.
TEST_F(SortRun, ResetPutsTheWholeStateBack) {
    Make(People(300, 14));
    plat::SetEnv("KESTRIX_SORT_MEMORY", kSmallMemory);
    OpenDataFile();
    kxtest::SetLevels({{1, 1, 12, 1}, {3, 1, 8, 0}});
    ASSERT_TRUE(PlanSort());
    plat::HeadlessFeedKeys("\r");  // Enter at the notice of the work file's space
    ASSERT_TRUE(RunGroups());      // leaves the data file open
    ASSERT_GT(sortState.groupCount, 1);
    ASSERT_TRUE(DataFileOpen());
    ResetSortState();
    EXPECT_FALSE(DataFileOpen());
    EXPECT_TRUE(NoWorkFiles());
    const SortState fresh;
    EXPECT_EQ(sortState.levelCount, fresh.levelCount);
    EXPECT_EQ(sortState.levelField, fresh.levelField);
    EXPECT_EQ(sortState.groupCount, fresh.groupCount);
    EXPECT_EQ(sortState.sortKeyWidth, fresh.sortKeyWidth);
    EXPECT_TRUE(sortState.groupKey.empty());
    EXPECT_TRUE(sortState.cacheTable.empty());
    EXPECT_EQ(sortState.runPlan.runs, 0);
    EXPECT_EQ(sortState.layout.FieldCount(), -1);
    EXPECT_EQ(sortState.indexPosition, fresh.indexPosition);
    EXPECT_EQ(sortState.specLevel, 1);
}

// The index in record-number order is rewritten the same way.
TEST_F(SortRun, EveryWriteFailureOfARecordNumberOrderLeavesTheIndex) {
    auto people = People(40, 12);
    kxtest::FaultSweep sweep;
    sweep.dir = dir;
    sweep.unchanged = {base + ".IDX"};
    sweep.prepare = [&] {
        Make(people);
        // A sorted index first, so that the rewrite changes it.
        ASSERT_TRUE(Sort());
    };
    sweep.run = [&] {
        OpenDataFile();
        IndexRecordNumberOrder();
        CloseDataFile();
    };
    sweep.afterFailure = [&] {
        CleanupFiles();
        CloseDataFile();
    };
    std::vector<double> order;
    for (size_t i = 1; i <= people.size(); ++i) order.push_back(double(i));
    sweep.verifyDone = [&] {
        EXPECT_EQ(kxtest::Pointers(base), order);
        EXPECT_TRUE(NoWorkFiles());
    };
    EXPECT_GE(kxtest::SweepWriteFaults(sweep), 4);
}

// The new index takes the place of the old one with the old one's permissions:
// a database shared through group rights stays shared.
TEST_F(SortRun, RewrittenIndexKeepsThePermissionsOfTheOldOne) {
    namespace fs = std::filesystem;
    Make(People(50, 9));
    const auto shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::group_write | fs::perms::others_read;
    fs::permissions(base + ".IDX", shared);
    ASSERT_TRUE(Sort());
    EXPECT_EQ(fs::status(base + ".IDX").permissions() & fs::perms::mask, shared);
}

// A write-protected index is not replaced behind the user's back: the rewrite
// fails as writing to it would, and the old index stays as it was.
TEST_F(SortRun, ReadOnlyIndexIsNotReplaced) {
    namespace fs = std::filesystem;
    Make(People(50, 10));
    std::string before = kxtest::ReadFile(base + ".IDX");
    // Refused by its permission bits, whoever runs the sort.
    fs::permissions(base + ".IDX", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    try {
        Sort();
        FAIL() << "the read-only index was replaced";
    } catch (const SuiteError& e) {
        EXPECT_EQ(e.code(), errPermissionDenied) << e.what();
    }
    CleanupFiles();
    CloseDataFile();
    EXPECT_EQ(kxtest::ReadFile(base + ".IDX"), before);
    EXPECT_EQ(fs::status(base + ".IDX").permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_TRUE(NoWorkFiles());
    fs::permissions(base + ".IDX", fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(SortRun, KeyCacheSmallerThanTheDatabase) {
    auto people = People(500, 9);
    Make(people);
    ASSERT_TRUE(Sort());
    std::string full = kxtest::ReadFile(base + ".IDX");
    Make(people);
    plat::SetEnv("KESTRIX_SORT_MEMORY", kSmallMemory);
    plat::SetEnv("KESTRIX_SORT_CACHE", "1600");  // 100 of 500 index keys
    ASSERT_TRUE(Sort("\r"));
    EXPECT_EQ(sortState.cacheRecords, 100);
    EXPECT_EQ(kxtest::ReadFile(base + ".IDX"), full);
}

TEST_F(SortRun, EqualKeysAcrossGroupsKeepEveryRecordOnce) {
    std::vector<Person> people;
    for (int i = 0; i < 200; ++i) people.push_back({i % 3 ? "same" : "SAME", "x", "1"});
    Make(people);
    plat::SetEnv("KESTRIX_SORT_MEMORY", kSmallMemory);
    ASSERT_TRUE(Sort("\r"));
    auto ptrs = kxtest::Pointers(base);
    ASSERT_EQ(ptrs.size(), 200u);
    std::sort(ptrs.begin(), ptrs.end());
    for (int i = 0; i < 200; ++i) EXPECT_EQ(ptrs[size_t(i)], i + 1);
}

TEST_F(SortRun, DeletedRecordGoesLastWithANegativePointer) {
    auto people = People(60, 10);
    people[4].name = "~gone";
    people[9].name = "\xFE" "also";
    Make(people);
    ASSERT_TRUE(Sort());
    auto entries = kxtest::ReadIndex(base);
    ASSERT_EQ(entries.size(), 60u);
    EXPECT_EQ(entries[58].pointer, -10);  // by the rest of their keys: "ALSO" < "GONE"
    EXPECT_EQ(entries[59].pointer, -5);
    EXPECT_EQ(uint8_t(entries[59].key[0]), 254);
    for (size_t i = 0; i < 58; ++i) EXPECT_GT(entries[i].pointer, 0) << i;
}

TEST_F(SortRun, TwoBytePointerOfADeletedRecordIsMinusSeven) {
    std::vector<Person> people;
    for (int i = 1; i <= 8; ++i) people.push_back({std::string("N").append(std::to_string(9 - i)), "x", std::to_string(i)});
    people[6].name = "~N2";
    Make(people, 2);
    ASSERT_TRUE(Sort());
    std::string idx = kxtest::ReadFile(base + ".IDX");
    ASSERT_EQ(idx.size(), 8u * 16u);
    EXPECT_EQ(idx.substr(7 * 16 + 14), std::string("\xF9\xFF", 2));  // last entry, -7 low byte first
    EXPECT_EQ(kxtest::Pointers(base), (std::vector<double>{8, 6, 5, 4, 3, 2, 1, -7}));
}

TEST_F(SortRun, RecordNumberOrderWithADeletedRecord) {
    Make({{"b", "x", "1"}, {"~a", "x", "2"}, {"c", "x", "3"}});
    OpenDataFile();
    IndexRecordNumberOrder();
    CloseDataFile();
    EXPECT_EQ(kxtest::Pointers(base), (std::vector<double>{1, -2, 3}));
    EXPECT_EQ(uint8_t(kxtest::ReadIndex(base)[1].key[0]), 254);
    EXPECT_EQ(ca.lastSortField, 0);
    EXPECT_EQ(ca.lastSortOrder, 1);
    EXPECT_TRUE(NoWorkFiles());
}

TEST_F(SortRun, IndexWithoutKeyPartsHoldsOnlyPointers) {
    auto people = People(300, 11);
    people[2].name = "~x";
    Make(people, 4, {{"NAME", 12, 0, 1}, {"CITY", 10, 0, 1}, {"AMOUNT", 8, 0, 5}});
    ASSERT_EQ(ca.indexRecordLength, 4);
    plat::SetEnv("KESTRIX_SORT_MEMORY", kSmallMemory);
    ASSERT_TRUE(Sort("\r"));
    EXPECT_EQ(sortState.cacheRecords, 0);
    auto ptrs = kxtest::Pointers(base);
    ASSERT_EQ(ptrs.size(), 300u);
    EXPECT_EQ(ptrs.back(), -3);  // still told from the record itself
    auto expect = Expected(people);
    expect.erase(std::find(expect.begin(), expect.end(), 3.0));
    ptrs.pop_back();
    EXPECT_EQ(ptrs, expect);
}

TEST_F(SortRun, EmptyDatabaseGivesAnEmptyIndex) {
    Make({});
    ASSERT_EQ(ca.recordCount, 0);
    ASSERT_TRUE(Sort());
    EXPECT_TRUE(kxtest::Exists(base + ".IDX"));
    EXPECT_EQ(kxtest::ReadFile(base + ".IDX"), "");
    OpenDataFile();
    IndexRecordNumberOrder();
    CloseDataFile();
    EXPECT_EQ(kxtest::ReadFile(base + ".IDX"), "");
}

TEST_F(SortRun, NotedFilesGoAtEveryWayOutUnlessKept) {
    std::string work = dir + "/INDEX.TMP", kept = dir + "/KEEP.IDX";
    for (auto& p : {work, kept}) {
        plat::TextWriter w;
        w.Open(p);
        w.WriteLine("x");
        w.Close();
    }
    plat::RemoveAtExit(work);
    plat::KeepAtExit(plat::RemoveAtExit(kept));
    plat::RemoveNotedFiles();  // what ExitProgram and the fatal-signal handler run
    EXPECT_FALSE(kxtest::Exists(work));
    EXPECT_TRUE(kxtest::Exists(kept));
}
