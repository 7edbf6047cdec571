// kx-sort as a whole program: the Sort Section dialogue, the transfer from
// kx-main and back, cancel, failures and the ways out that leave no files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_runner.h"
#include "common/suite/common_area.h"
#include "sort_fixture.h"

using kxtest::RunProgram;
using kxtest::ScreenRow;

namespace {

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// NAME 24 key 10, CITY 16, BORN date 8, AMOUNT numeric 10 key 6.
class SortProgram : public ::testing::Test {
protected:
    kxtest::TempDir temp_{"prog"};
    void SetUp() override {
        dir = temp_.Dir();
        base = dir + "/CUST";
        std::vector<std::vector<std::string>> rows;
        for (int i = 1; i <= n; ++i) {
            std::string name = std::string(1, char('A' + (i * 7) % 26)).append("person").append(std::to_string(i));
            if (i == 5) name = "~deleted";
            rows.push_back({name, std::string("City").append(std::to_string(i % 4)), "01/02/90",
                            std::to_string(i % 13)});
        }
        kxtest::MakeSortDatabase(base, {{"NAME", 24, 10, 1}, {"CITY", 16, 0, 1}, {"BORN", 8, 0, 2}, {"AMOUNT", 10, 6, 5}},
                               rows);
        original = kxtest::ReadFile(base + ".IDX");
    }

    kxtest::RunResult Sort(const std::string& keys, const std::vector<std::string>& env = {}) {
        return RunProgram("kx-sort", {"--db", "CUST"}, keys, dir, env);
    }
    bool NoWorkFiles() {
        for (auto& e : std::filesystem::directory_iterator(dir)) {
            std::string f = e.path().filename().string();
            if (f == "INDEX.TMP") return false;
        }
        return kxtest::TemporariesIn(dir).empty();
    }
    std::string Row(const kxtest::RunResult& r, int row) { return ScreenRow(r.screen, row); }
    // kx-sort started by a transfer whose common area names the program to
    // return to.
    kxtest::RunResult SortWithReturnTo(const std::string& program, const std::string& keys,
                                       const std::vector<std::string>& env = {}) {
        kx::ca.returnProgram = program;
        kx::ca.suiteActive = kx::ca.trueValue;
        kx::ca.soundOn = kx::ca.trueValue;
        std::string common = dir + "/common.kx";
        kx::SaveCommonArea(kx::ca, common);
        return RunProgram("kx-sort", {"--common", common}, keys, dir, env);
    }

    int n = 300;
    std::string dir, base, original;
};

const char* const kSmallMemory = "KESTRIX_SORT_MEMORY=1000";  // about 30 keys: ten groups

}  // namespace

TEST_F(SortProgram, SortSectionScreen) {
    auto r = Sort("");
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_EQ(Row(r, 1).substr(35, 12), "Sort Section");
    EXPECT_EQ(Row(r, 2), "   fields           sort level          position            type                ");
    EXPECT_EQ(Row(r, 3).substr(0, 16), "  1 NAME        ");
    EXPECT_EQ(Row(r, 6).substr(0, 16), "  4 AMOUNT      ");
    EXPECT_EQ(Row(r, 25).substr(19, 42), "First   Field number to sort on           ");
}

struct DialogueCase {
    const char* keys;
    int row;
    int column;
    const char* shown;
};

TEST_F(SortProgram, DialogueSteps) {
    const DialogueCase cases[] = {
        {"1<ENTER>", 25, 15, "Portion of field to sort (example  1:10)"},
        {"1<ENTER>", 25, 57, "1:24"},
        {"1<ENTER>10:3<ENTER>", 3, 40, " 3 thru 10"},
        {"1<ENTER>5:40<ENTER>", 3, 40, " 5 thru 24"},
        {"1<ENTER>0:5 <ENTER>", 3, 40, " 1 thru 5 "},
        {"3<ENTER>12:15<ENTER>", 5, 40, " 1 thru 4"},
        {"1<ENTER><ENTER>", 25, 18, "Sort into <A>scending or <D>escending order?"},
        {"1<ENTER><ENTER>", 3, 23, "First          "},
        {"1<ENTER><ENTER>d", 3, 59, "Descending"},
        {"1<ENTER><ENTER>A", 25, 20, "Second  Field number to sort on           or <F10>"},
        {"1<ENTER><ENTER><ESC>", 25, 15, "Portion of field to sort"},   // back to the portion
        {"4<ENTER>", 6, 40, " 1 thru 10"},                                 // numeric: no portion
        {"4<ENTER><ESC>", 25, 20, "First   Field number to sort on"},       // numeric: a new specification
        {"4<ENTER><ESC>", 6, 23, "               "},
        {"1<ENTER><ENTER>A2<ENTER><ENTER>A<ESC>", 25, 20, "First   Field number"},  // Esc at level 2
        {"9<ENTER>", 25, 20, "First   Field number to sort on"},      // no field 9: asked again
        {"<F10>", 25, 20, "First   Field number to sort on"},
        {"<PGDN>", 1, 36, "Sort Section"},                            // one page only
    };
    for (const auto& c : cases) {
        auto r = Sort(c.keys);
        ASSERT_EQ(r.status, 3) << c.keys << "\n" << r.stderrText;
        std::string text = Row(r, c.row);
        EXPECT_EQ(text.substr(size_t(c.column - 1), std::string(c.shown).size()), c.shown)
            << c.keys << "\n" << r.screen;
    }
}

TEST_F(SortProgram, RefusedKeysBeep) {
    auto r = Sort("<F10>");
    EXPECT_TRUE(Contains(r.tones, "700 1")) << r.tones;
    r = Sort("9<ENTER>");
    EXPECT_TRUE(Contains(r.tones, "700 1")) << r.tones;
    r = Sort("1<ENTER><ENTER>x");
    EXPECT_TRUE(Contains(r.tones, "700 1")) << r.tones;
}

TEST_F(SortProgram, FromKxMainAndBack) {
    auto r = RunProgram("kx-main", {"CUST", "--run", "sort"}, "1<ENTER><ENTER>A4<ENTER>D<F10><ENTER>", dir,
                        {kSmallMemory});
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(r.screen, "Kestrix Utilities")) << r.screen;
    EXPECT_TRUE(Contains(r.screen, "Last sorted on NAME (ascending)")) << r.screen;
    EXPECT_EQ(kxtest::ReadFile(base + ".SRT"), " 1  1 \r\n");
    auto entries = kxtest::ReadIndex(base);
    ASSERT_EQ(entries.size(), size_t(n));
    for (size_t i = 1; i + 1 < entries.size(); ++i) EXPECT_LE(entries[i - 1].key, entries[i].key) << i;
    EXPECT_EQ(entries.back().pointer, -5);
    EXPECT_TRUE(NoWorkFiles());
}

TEST_F(SortProgram, CancelDuringAGroupLeavesTheIndexByteIdentical) {
    // Enter at the work-drive question, then Esc while the first group sorts.
    auto r = SortWithReturnTo("KX-DUMP", "1<ENTER><ENTER>A<F10><ENTER><ESC>", {kSmallMemory});
    EXPECT_TRUE(Contains(Row(r, 10), "║              Cancelled...")) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 11), "║   Transferring back to KX-DUMP")) << r.screen;
    EXPECT_TRUE(kxtest::ReadFile(base + ".IDX") == original);
    EXPECT_FALSE(kxtest::Exists(base + ".SRT"));
    EXPECT_TRUE(NoWorkFiles());
}

TEST_F(SortProgram, EscAtTheDriveQuestionCancels) {
    auto r = Sort("1<ENTER><ENTER>A<F10>", {kSmallMemory});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(Contains(Row(r, 12), "Enter drive for sort workspace")) << r.screen;
    r = SortWithReturnTo("KX-DUMP", "1<ENTER><ENTER>A<F10><ESC>", {kSmallMemory});
    EXPECT_TRUE(Contains(Row(r, 10), "Cancelled...")) << r.screen;
    EXPECT_TRUE(kxtest::ReadFile(base + ".IDX") == original);
}

TEST_F(SortProgram, FailedRewriteShowsTheErrorAndKeepsTheOldIndex) {
    // One group, no work file: the first write is the journal's, before the
    // new index (the message then waits for the key the sort's polls would
    // have taken).
    auto r = Sort("1<ENTER><ENTER>A<F10>", {"KESTRIX_WRITE_FAULT=kx-sort:1:" + std::to_string(ENOSPC)});
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(Row(r, 25), " Error  61 in ")) << r.screen;
    EXPECT_TRUE(kxtest::ReadFile(base + ".IDX") == original);
    EXPECT_TRUE(NoWorkFiles());
}

// Links planted at the old temporary name of the index and at the sort
// information file: nothing is written through them.
TEST_F(SortProgram, PlantedLinksAreNotFollowed) {
    const std::string data = kxtest::ReadFile(base + ".DTA");
    std::filesystem::create_symlink("CUST.DTA", base + ".IDX.new");
    std::filesystem::create_symlink("CUST.DTA", base + ".SRT");
    auto r = SortWithReturnTo("KX-DUMP", "1<ENTER><ENTER>D<F10>");
    EXPECT_TRUE(Contains(Row(r, 11), "Transferring back to KX-DUMP")) << r.screen;
    EXPECT_EQ(kxtest::ReadFile(base + ".DTA"), data);
    EXPECT_FALSE(kxtest::ReadFile(base + ".IDX") == original);
    EXPECT_EQ(kxtest::ReadIndex(base).front().pointer, -5);  // descending: the deleted record first
    EXPECT_FALSE(std::filesystem::is_symlink(base + ".SRT"));
    EXPECT_TRUE(NoWorkFiles());
}

// An index without any write permission bit is write protected whoever
// runs the sort (the rewrite would refuse it): said so before any work.
TEST_F(SortProgram, WriteProtectedIndexIsSaidSoBeforeTheSort) {
    namespace fs = std::filesystem;
    fs::permissions(base + ".IDX", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto r = Sort("1<ENTER><ENTER>A<F10>");
    EXPECT_TRUE(Contains(Row(r, 25), " The database is write protected")) << r.screen;
    EXPECT_FALSE(Contains(r.screen, "Rebuilding New Index")) << r.screen;
    fs::permissions(base + ".IDX", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(kxtest::ReadFile(base + ".IDX") == original);
    EXPECT_TRUE(NoWorkFiles());
}

TEST_F(SortProgram, EscAtTheFirstLevelWritesTheSortInformation) {
    // kx-dump stands in for the program to return to: it leaves the screen
    // the sort showed when it transferred.
    auto r = SortWithReturnTo("KX-DUMP", "<ESC>");
    EXPECT_FALSE(Contains(r.screen, "Cancelled...")) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 11), "║   Transferring back to KX-DUMP")) << r.screen;
    EXPECT_EQ(kxtest::ReadFile(base + ".SRT"), " 0  1 \r\n");
    EXPECT_TRUE(kxtest::ReadFile(base + ".IDX") == original);
}

// A sort information file that cannot be written is reported, and the sort
// still ends: otherwise every way out, Esc at the first level included,
// would fail again and the program could not be left.
// The sort goes back with it: an index sorted on what the sort information
// does not say would be shown as sorted otherwise.
TEST_F(SortProgram, UnwritableSortInformationIsReportedAndTheSortStillEnds) {
    std::filesystem::create_directory(base + ".SRT");
    // The group sort drops a waiting key at each of its passes; the last x
    // answers the message.
    for (std::string keys : {"1<ENTER><ENTER>D<F10>" + std::string(12, 'x'), std::string("<ESC>x")}) {
        auto r = SortWithReturnTo("KX-DUMP", keys);
        EXPECT_TRUE(Contains(Row(r, 11), "Transferring back to KX-DUMP")) << keys << r.screen;
        EXPECT_TRUE(Contains(r.tones, "700 1\n400 1\n")) << keys << r.tones;
        EXPECT_TRUE(NoWorkFiles());
    }
    EXPECT_TRUE(kxtest::ReadFile(base + ".IDX") == original);
}

// A key in the script is seen by the sort's polls and cancels it; after a
// <WAIT> the polls see nothing and the sort runs to its end.
TEST_F(SortProgram, WaitInTheScriptKeepsKeysFromThePolls) {
    auto r = SortWithReturnTo("KX-DUMP", "1<ENTER><ENTER>D<F10><ESC>");
    EXPECT_TRUE(Contains(Row(r, 10), "Cancelled...")) << r.screen;
    EXPECT_TRUE(kxtest::ReadFile(base + ".IDX") == original);
    r = SortWithReturnTo("KX-DUMP", "1<ENTER><ENTER>D<F10><WAIT><ESC>");
    EXPECT_FALSE(Contains(Row(r, 10), "Cancelled...")) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 11), "Transferring back to KX-DUMP")) << r.screen;
    auto entries = kxtest::ReadIndex(base);
    ASSERT_EQ(entries.size(), size_t(n));
    EXPECT_EQ(entries.front().pointer, -5);  // descending: the deleted record first
}

TEST_F(SortProgram, TransferBackThatFailsAsksForTheDisk) {
    auto r = SortWithReturnTo("KX-GONE", "<ESC>");
    EXPECT_EQ(r.status, 3) << r.stderrText;
    // 59 characters centred on column 41: from column 12 (11.5 taken to the even neighbour).
    std::string message = "Please insert the disk with KX-GONE program  Press any key ";
    EXPECT_EQ(Row(r, 24), std::string(11, ' ') + message + std::string(80 - 11 - message.size(), ' ')) << r.screen;
    EXPECT_EQ(Row(r, 11), std::string(80, ' ')) << r.screen;  // on a cleared screen
    EXPECT_TRUE(r.tones.size() >= 12 && r.tones.substr(r.tones.size() - 12) == "700 1\n400 1\n") << r.tones;
    // Any other key repeats the ending: the sort information again, the notice.
    r = SortWithReturnTo("KX-GONE", "<ESC>x");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(Contains(Row(r, 24), "Please insert the disk with KX-GONE program")) << r.screen;
}

TEST_F(SortProgram, ErrorAfterAFailedTransferStillSortsFromTheData) {
    // The common-area file for the transfer cannot be made: the generic error,
    // a new specification, and a sort that must still read the records.
    kxtest::WriteTextFile(dir + "/notadir", "x");
    auto r = Sort("<ESC>x1<ENTER><ENTER>A<F10>", {"TMPDIR=" + dir + "/notadir"});
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(Row(r, 25), " Error  76 in ")) << r.screen;
    auto entries = kxtest::ReadIndex(base);
    ASSERT_EQ(entries.size(), size_t(n));
    for (size_t i = 1; i + 1 < entries.size(); ++i) EXPECT_LE(entries[i - 1].key, entries[i].key) << i;
    EXPECT_EQ(entries.front().key.substr(0, 7), "APERSON");
    EXPECT_EQ(entries.back().pointer, -5);
}

TEST_F(SortProgram, DataFileThatCannotBeOpenedIsAnErrorNotAnEnd) {
    kx::ca.dataFileName = dir + "/GONE.DTA";
    auto r = SortWithReturnTo("KX-GONE", "");
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(Row(r, 25), " A file of the database is missing")) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 24), "<Esc> to go back")) << r.screen;
    // Another key tries again; Esc goes back to the program that called.
    r = SortWithReturnTo("KX-GONE", "x");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(Contains(Row(r, 25), " A file of the database is missing")) << r.screen;
    r = SortWithReturnTo("KX-GONE", "x<ESC>");
    EXPECT_TRUE(Contains(Row(r, 24), "Please insert the disk with KX-GONE program")) << r.screen;
    EXPECT_TRUE(kxtest::ReadFile(base + ".IDX") == original);
}

TEST_F(SortProgram, SortThatDoesNotRewriteTheIndexKeepsTheLastSortOrder) {
    // Cancelled at the drive question: kx-main still knows no sort order.
    auto r = RunProgram("kx-main", {"CUST", "--run", "sort"}, "2<ENTER><ENTER>D<F10><ESC>", dir, {kSmallMemory});
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(r.screen, "Kestrix Utilities")) << r.screen;
    EXPECT_FALSE(Contains(r.screen, "Last sorted on")) << r.screen;
    EXPECT_TRUE(kxtest::ReadFile(base + ".IDX") == original);
    // A specification started over (Esc at the second level), then Esc at
    // the first level: the sort information holds the order the index has.
    r = Sort("2<ENTER><ENTER>D<ESC><ESC>");
    EXPECT_EQ(kxtest::ReadFile(base + ".SRT"), " 0  1 \r\n");
    // Not enough room for the new index.
    r = RunProgram("kx-main", {"CUST", "--run", "sort"}, "4<ENTER>D<F10>x", dir, {"KESTRIX_SORT_DISK=100"});
    EXPECT_FALSE(Contains(r.screen, "Last sorted on")) << r.screen;
    // A completed sort does change it.
    r = RunProgram("kx-main", {"CUST", "--run", "sort"}, "4<ENTER>D<F10>", dir);
    EXPECT_TRUE(Contains(r.screen, "Last sorted on AMOUNT (descending)")) << r.screen;
}

TEST_F(SortProgram, ZeroAtTheFirstLevelIndexesInRecordNumberOrder) {
    auto r = Sort("4<ENTER>D<F10>");  // first into another order
    ASSERT_NE(kxtest::Pointers(base)[0], 1);
    r = Sort("0<ENTER>");
    EXPECT_EQ(r.status, 3);
    auto entries = kxtest::ReadIndex(base);
    ASSERT_EQ(entries.size(), size_t(n));
    for (int i = 1; i <= n; ++i) EXPECT_EQ(entries[size_t(i - 1)].pointer, i == 5 ? -5 : i);
    EXPECT_EQ(entries[4].key.substr(0, 8), "\xFE" "DELETED");  // the sort rule marks the entry
    EXPECT_EQ(entries[0].key, "HPERSON1  1     ");
    EXPECT_EQ(kxtest::ReadFile(base + ".SRT"), " 0  1 \r\n");
}

// kx-main gives the record number the width of its list column (5 digits
// with 2-byte record pointers, 8 with 4-byte ones); as a sort level it still
// sorts on the number itself.
TEST_F(SortProgram, RecordNumberLevelAfterAFieldForBothPointerWidths) {
    for (int width : {2, 4}) {
        std::string sub = dir + "/w" + std::to_string(width);
        std::filesystem::create_directory(sub);
        std::vector<std::vector<std::string>> rows;
        for (int i = 1; i <= 40; ++i) rows.push_back({std::string("City").append(std::to_string(i % 3))});
        kxtest::MakeSortDatabase(sub + "/TOWN", {{"CITY", 8, 8, 1}}, rows, width);  // entry layout into ca

        auto r = RunProgram("kx-sort", {"--db", "TOWN"}, "1<ENTER><ENTER>A0<ENTER>", sub);
        ASSERT_EQ(r.status, 3) << r.stderrText;
        EXPECT_EQ(Row(r, 23).substr(39, 9), width == 2 ? " 1 thru 5" : " 1 thru 8") << r.screen;

        r = RunProgram("kx-main", {"TOWN", "--run", "sort"}, "1<ENTER><ENTER>A0<ENTER>D", sub);
        EXPECT_TRUE(Contains(r.screen, "Last sorted on CITY (ascending)")) << r.screen;
        auto entries = kxtest::ReadIndex(sub + "/TOWN");
        ASSERT_EQ(entries.size(), size_t(40));
        for (size_t i = 1; i < entries.size(); ++i) {
            const std::string& a = entries[i - 1].key;
            const std::string& b = entries[i].key;
            ASSERT_LE(a, b) << width << " at " << i;
            if (a == b) {
                EXPECT_GT(entries[i - 1].pointer, entries[i].pointer) << width << " at " << i;
            }
        }
        EXPECT_EQ(entries.front().pointer, 39);  // City0, the highest record number first
    }
}

TEST_F(SortProgram, StartedOnItsOwnEndsAtOnceWithoutOutput) {
    auto r = RunProgram("kx-sort", {}, "", dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.screen, "");
    EXPECT_EQ(r.stderrText, "");
}

TEST(SortProgramPages, FieldOnAnotherPageMovesTheScreen) {
    kxtest::TempDir temp("pages");
    std::string dir = temp.Dir();
    std::vector<kxtest::Field> fields;
    for (int i = 1; i <= 60; ++i) fields.push_back({std::string("F").append(std::to_string(i)), 4, i == 1 ? 4 : 0, 1});
    kxtest::MakeSortDatabase(dir + "/WIDE", fields, {{"a"}, {"b"}});
    auto r = RunProgram("kx-sort", {"--db", "WIDE"}, "45<ENTER>", dir);
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_EQ(ScreenRow(r.screen, 3).substr(0, 8), " 41 F41 ") << r.screen;
    EXPECT_EQ(ScreenRow(r.screen, 7).substr(22, 7), "First  ") << r.screen;
    r = RunProgram("kx-sort", {"--db", "WIDE"}, "<PGDN><PGDN>", dir);
    EXPECT_EQ(ScreenRow(r.screen, 22).substr(0, 8), " 60 F60 ") << r.screen;
}

namespace {

// kx-sort on DIR/CUST in the background, killed by SIGTERM as soon as a
// file `waitFor` (a shell pattern) names exists. Returns the exit status the shell saw (143 for
// SIGTERM), or -1 when the file never appeared.
int SortAndKill(const std::string& dir, const std::string& keys, const std::string& memory,
                const std::string& waitFor) {
    kxtest::WriteFile(dir + "/keys.txt", keys);
    std::remove((dir + "/seen.txt").c_str());
    std::remove((dir + "/rc.txt").c_str());
    std::string script = "cd '" + dir + "' && { env KESTRIX_KEYS=keys.txt KESTRIX_SCREEN=/dev/null KESTRIX_SORT_MEMORY=" +
                         memory + " '" + KX_BIN_DIR + "/kx-sort' --db CUST </dev/null >/dev/null 2>stderr.txt & pid=$!; " +
                         "i=0; while set -- " + waitFor + "; [ ! -e \"$1\" ] && [ $i -lt 3000000 ]; do i=$((i+1)); done; " +
                         "[ -e \"$1\" ] && echo seen > seen.txt; " +
                         "kill -TERM $pid; wait $pid; echo $? > rc.txt; }";
    if (std::system(script.c_str()) != 0 && !kxtest::Exists(dir + "/rc.txt")) return -2;
    if (!kxtest::Exists(dir + "/seen.txt")) return -1;
    return std::stoi(kxtest::ReadFile(dir + "/rc.txt"));
}

// n records of NAME 12 key 6 and AMOUNT 8 key 8 in an order far from sorted.
void MakeShuffledDatabase(const std::string& base, int n) {
    std::vector<std::vector<std::string>> rows;
    uint32_t x = 12345;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        rows.push_back({"n" + std::to_string(x % 1000000), std::to_string(i % 100)});
    }
    kxtest::MakeSortDatabase(base, {{"NAME", 12, 6, 1}, {"AMOUNT", 8, 8, 5}}, rows);
}

}  // namespace

TEST(SortSignal, TerminatedWhileMergingLeavesNoWorkFileAndTheOldIndex) {
    kxtest::TempDir temp("signal");
    std::string dir = temp.Dir();
    MakeShuffledDatabase(dir + "/CUST", 60000);
    std::string before = kxtest::ReadFile(dir + "/CUST.IDX");
    // Groups of 20 records: thousands of merges, killed after the first run.
    int status = SortAndKill(dir, "1<ENTER><ENTER>A<F10><ENTER>", "400", "INDEX.TMP");
    ASSERT_EQ(status, 143) << kxtest::ReadFile(dir + "/stderr.txt");
    EXPECT_FALSE(kxtest::Exists(dir + "/INDEX.TMP"));
    EXPECT_TRUE(kxtest::TemporariesIn(dir).empty());
    EXPECT_TRUE(kxtest::ReadFile(dir + "/CUST.IDX") == before);
}

TEST(SortSignal, TerminatedWhileWritingTheNewIndexLeavesTheOldIndex) {
    kxtest::TempDir temp("signal");
    std::string dir = temp.Dir();
    const size_t n = 100000;
    MakeShuffledDatabase(dir + "/CUST", int(n));
    // The old index in reverse record order, so that it differs from the new one.
    std::string original = kxtest::ReadFile(dir + "/CUST.IDX");
    ASSERT_EQ(original.size() % n, 0u);
    const size_t entry = original.size() / n;
    std::string before;
    for (size_t i = n; i-- > 0;) before += original.substr(i * entry, entry);
    // Indexing into record-number order writes 100000 entries; the kill comes
    // as soon as the unfinished index exists. Should it come only after the
    // rename, or after the sort has ended (a loaded machine may not run the
    // watcher in time), the index is the complete new one: try again.
    bool killedBeforeTheRename = false;
    for (int attempt = 0; attempt < 20 && !killedBeforeTheRename; ++attempt) {
        kxtest::WriteTextFile(dir + "/CUST.IDX", before);
        int status = SortAndKill(dir, "0<ENTER>", "0", "CUST.IDX.kx-*.new");
        std::string now = kxtest::ReadFile(dir + "/CUST.IDX");
        EXPECT_TRUE(kxtest::TemporariesIn(dir).empty());
        ASSERT_EQ(now.size(), before.size());  // never a partial index
        if (status != 143) {
            // Not killed while sorting: it ended on its own with the new index.
            ASSERT_TRUE(status == 0 || status == -1) << status << kxtest::ReadFile(dir + "/stderr.txt");
            if (status == 0) {
                EXPECT_EQ(now, original);
            }
            continue;
        }
        killedBeforeTheRename = now == before;
        if (!killedBeforeTheRename) {
            EXPECT_EQ(now, original);  // killed after the rename
        }
    }
    EXPECT_TRUE(killedBeforeTheRename);
}
