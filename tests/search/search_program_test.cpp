// kx-srch as a whole program, started from kx-main and driven by key
// scripts: the questions, the decision screen, the record display, the list
// outputs, the results and the ways back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "common/db/dbfiles.h"
#include "program_runner.h"

using kxtest::RunProgram;
using kxtest::ScreenRow;

namespace {

using kxtest::Contains;

// Characters col .. col + len - 1 (from 1) of a row of a screen text.
std::string At(const std::string& screen, int row, int col, int len) {
    return kxtest::ScreenColumns(screen, row, col, len);
}

std::string Pad(std::string s, size_t n) {
    // resize cuts as well as pads: a string longer than n loses its end.
    s.resize(n, ' ');
    return s;
}

class SearchProgram : public ::testing::Test {
protected:
    void SetUp() override { dir = temp.Dir(); }

    // NAME 20 key 6, STATE 2, AMOUNT 8 key 8 (numeric).
    void Make(const std::vector<std::vector<std::string>>& rows, const std::string& name = "CUST") {
        // A record is 20 + 2 + 8 = 30 bytes, so STATE starts at offset 20. Index entries follow
        // the order of the rows, not of the names, so a test can choose an index that is out of
        // order.
        kxtest::MakeDatabase(dir + "/" + name, {{"NAME", 20, 6, 1}, {"STATE", 2, 0, 1}, {"AMOUNT", 8, 8, 5}}, rows);
    }
    // Starts one function through kx-main with the sound off; tests that look at beeps call
    // RunProgram themselves, without --no-sound. A script normally runs out while the program
    // still waits for a key, so the screen returned is the one at that prompt, and status 3 is
    // what the tests expect of such an end.
    kxtest::RunResult Run(const std::string& function, const std::string& keys,
                          const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"--no-sound"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"--run", function, "CUST"});
        return RunProgram("kx-main", args, keys, dir);
    }
    std::string File(const std::string& name) { return kxtest::ReadFile(dir + "/" + name); }
    std::string Row(const kxtest::RunResult& r, int row) { return ScreenRow(r.screen, row); }
    // The default entry of 18 bytes is Make's key parts, 6 of NAME and 8 of AMOUNT, and a 4-byte
    // pointer. A database of another shape needs its own entry and width, as OTHER does with 6 and
    // 2. A deleted record shows as a negative pointer; its entry stays in place.
    std::vector<double> Pointers(const std::string& name = "CUST", int entry = 18, int width = 4) {
        std::string idx = File(name + ".IDX");
        std::vector<double> out;
        for (size_t p = 0; p + size_t(entry) <= idx.size(); p += size_t(entry))
            out.push_back(kx::DecodePointer(idx.data() + p + entry - width, width));
        return out;
    }
    // gtest builds a new fixture object for each test, so no test sees the files of another.
    kxtest::TempDir temp{"srchprog"};
    std::string dir;
};

// Comparison on NAME (whole field), then output, list fields, delete.
const std::string kOnName = "1<ENTER><ENTER><F10>";

// With one record there is no pair to compare. The space after SAN answers the ready notice, and
// the script must then run out at the question on row 11 rather than at a results notice.
TEST_F(SearchProgram, OneRecordDatabaseEndsWithoutAResultsNotice) {
    Make({{"Smith", "NY", "1"}});
    auto r = Run("dup-within", kOnName + "SAN ");
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(Row(r, 11), "More comparisons <Y>es or <N>o N")) << r.screen;
}

TEST_F(SearchProgram, ReadyNoticeHoldsItsTextInsideTheBox) {
    Make({{"Adams", "CA", "1"}, {"Smith", "NY", "2"}});
    // The keys stop before the space that would answer the notice, so the notice is still on the
    // screen when it is read.
    for (const char* output : {"S", "P"}) {  // to the printer the box has a second line
        auto r = Run("dup-within", kOnName + output + "AN");
        EXPECT_TRUE(kxtest::InsideFrame(Row(r, 11), "Ready to start checking File" + kxtest::ContinueText()))
            << r.screen;
    }
}

// Names compare without regard to case, so records 2, 3 and 4 are one group. The count is of the
// records in groups, 3, not of the 2 that repeat the first.
TEST_F(SearchProgram, GroupOfThreeToTheListFile) {
    Make({{"Adams", "CA", "1"}, {"Smith", "NY", "2"}, {"smith", "TX", "3"}, {"SMITH", "NY", "4"}});
    auto r = Run("dup-within", kOnName + "DCN <WAIT>");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(At(r.screen, 11, 25, 31), "Found 3 duplicates in  1 groups") << r.screen;
    EXPECT_TRUE(Contains(Row(r, 12), "Search for duplicates is complete  Press any key "));
    EXPECT_TRUE(kxtest::InsideFrame(Row(r, 12), "Search for duplicates is complete" + kxtest::ContinueText()))
        << r.screen;
    // With C, for the compared fields alone, the list shows the name in capitals however the
    // record spells it. Each line has the record number right-aligned in 8 columns and a space
    // before the name; a line with a single blank closes the group.
    const std::string smith = Pad("SMITH", 20);
    EXPECT_EQ(File("CUST.D1"), "       2 " + smith + "\r\n       3 " + smith + "\r\n       4 " + smith +
                                   "\r\n \r\nFound 3 duplicates in 1 groups\r\n");
}

TEST_F(SearchProgram, ResultsNoticeWarnsOfAnIndexOutOfTheComparedOrder) {
    // The warning is 72 characters long; with a space and a frame character on either side it
    // takes 76 columns, 3 to 78 of the 80, which is the range read from row 13 below.
    const std::string warning = "Index not in order of these fields: duplicates may be missed, sort first";
    // In index order Smith, Adams, Smith: the pair apart is not found.
    Make({{"Smith", "NY", "1"}, {"Adams", "CA", "2"}, {"Smith", "TX", "3"}});
    // Only neighbours in the index are compared: Smith with Adams, then Adams with Smith. Hence 0
    // duplicates although two names are equal, and hence the need for the warning.
    auto r = Run("dup-within", kOnName + "DCN <WAIT>");
    EXPECT_TRUE(Contains(Row(r, 11), "Found 0 duplicates in  0 groups")) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 12), "Search for duplicates is complete")) << r.screen;
    // The box widened to hold it, its frame whole.
    EXPECT_EQ(At(r.screen, 13, 3, 76), "║ " + warning + " ║") << r.screen;
    // Sorted on NAME: no warning, the box as before.
    Make({{"Adams", "CA", "2"}, {"Smith", "NY", "1"}, {"Smith", "TX", "3"}});
    r = Run("dup-within", kOnName + "DCN <WAIT>");
    EXPECT_TRUE(Contains(Row(r, 11), "Found 2 duplicates in  1 groups")) << r.screen;
    EXPECT_FALSE(Contains(r.screen, "Index not in order")) << r.screen;
}

// The results notice is drawn over the run's screen: the last lines listed
// there stay readable around it.
TEST_F(SearchProgram, ResultsNoticeLeavesTheScreenListInSight) {
    // The list goes to the screen here (S), and record 4 is the last one listed, so its line must
    // still stand on row 23 after the notice is drawn on rows 11 and 12.
    Make({{"Adams", "CA", "1"}, {"Smith", "NY", "2"}, {"smith", "TX", "3"}, {"SMITH", "NY", "4"}});
    auto r = Run("dup-within", kOnName + "SCN <WAIT>");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(At(r.screen, 11, 25, 31), "Found 3 duplicates in  1 groups") << r.screen;
    EXPECT_EQ(At(r.screen, 23, 1, 14), "       4 SMITH") << r.screen;
}

TEST_F(SearchProgram, TwoFieldKeysOfThreeAndTwoCharacters) {
    // The compared key is 3 characters of NAME and 2 of STATE. Records 1 and 2 both give SMI and
    // NY once case is ignored; record 3 gives SMY and falls out. Output with A lists whole records
    // as they are stored, so the file shows "ny" in small letters.
    Make({{"Smithson", "NY", "1"}, {"SMITH", "ny", "2"}, {"Smythe", "NY", "3"}});
    auto r = Run("dup-within", "1<ENTER>3<DELETE><ENTER>2<ENTER>2<ENTER><F10>DAN <WAIT>");
    EXPECT_TRUE(Contains(Row(r, 11), "Found 2 duplicates in  1 groups")) << r.screen;
    EXPECT_TRUE(Contains(File("CUST.D1"), "       2 SMITH               ny       2\r\n"));
}

TEST_F(SearchProgram, ComparisonFieldDialogue) {
    Make({{"A", "", "1"}, {"B", "", "2"}});
    // F10 at the first field beeps and asks again; 9 is no field; a length
    // above the field's is refused.
    auto r = RunProgram("kx-main", {"--run", "dup-within", "CUST"}, "<F10>9<ENTER>2<ENTER>5<ENTER>", dir);
    EXPECT_EQ(r.status, 3);
    // One beep each for F10, for field 9 and for the length 5 on STATE, which has 2 characters.
    // After the last the length question must still be open, with STATE marked in the list of
    // fields.
    EXPECT_EQ(kxtest::WarningBeeps(r.tones), 3) << r.tones;
    EXPECT_TRUE(Contains(Row(r, 22), "Enter length to compare")) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 8), "2  STATE            2  X")) << r.screen;
    // Esc at the first field ends the run.
    r = Run("dup-within", "<ESC>");
    EXPECT_TRUE(Contains(Row(r, 11), "More comparisons")) << r.screen;
}

TEST_F(SearchProgram, DecisionScreenAndDeletingTheLowerRecord) {
    Make({{"Smith", "NY", "1"}, {"Smith", "CA", "2"}, {"Smith", "TX", "3"}});
    // S lists to the screen, A takes whole records, Y asks for deletion and C has each pair
    // confirmed. The space answers the ready notice, and the script then stops at the first
    // decision, records 1 and 2.
    const std::string upTo = kOnName + "SAYC <WAIT>";
    auto r = Run("dup-within", upTo);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(At(r.screen, 1, 1, 80), "╔════════════════Lower═════════════════╗╔═══════════════Upper══════════════════╗")
        << r.screen;
    EXPECT_EQ(At(r.screen, 2, 18, 8), "1═══════");
    EXPECT_EQ(At(r.screen, 2, 57, 8), "2═══════");
    // The two panes are 40 columns wide each, so the left one is read from column 1 and the right
    // one from column 41.
    EXPECT_EQ(At(r.screen, 3, 1, 40), "║NAME         Smith                    ║");
    EXPECT_EQ(At(r.screen, 4, 41, 40), "║STATE        CA                       ║");
    EXPECT_EQ(At(r.screen, 23, 1, 2), "╚═");
    EXPECT_EQ(At(r.screen, 24, 19, 4), "Left");
    EXPECT_EQ(At(r.screen, 24, 58, 5), "Right");
    EXPECT_EQ(At(r.screen, 25, 2, 78),
              "DELETE <L>eft, <R>ight, <B>oth, <N>either or <A>utomatic (always right)  <Esc>");
    // L drops the group; the next pair (2, 3) is asked about; N keeps it.
    r = Run("dup-within", upTo + "L<WAIT>N<WAIT>");
    // The count covers all three records, although record 1 is deleted by then: a deletion does
    // not lower it.
    EXPECT_TRUE(Contains(Row(r, 11), "Found 3 duplicates in  1 groups")) << r.screen;
    // Deleting record 1 leaves two marks: its index pointer turns from 1 to -1, and the first byte
    // of its data record becomes 254. Both files have to change for the record to be gone.
    EXPECT_EQ(Pointers(), (std::vector<double>{-1, 2, 3}));
    EXPECT_EQ(uint8_t(File("CUST.DTA")[0]), 254);
}

TEST_F(SearchProgram, AutomaticAfterA) {
    Make({{"Jones", "", "1"}, {"Jones", "", "2"}, {"Kim", "", "3"}, {"Kim", "", "4"}, {"Kim", "", "5"}});
    // A is answered once, at the pair 1 and 2, and holds for the rest of the run: the script has
    // no answer for a later pair.
    auto r = Run("dup-within", kOnName + "SAYC <WAIT>A<WAIT>");
    EXPECT_TRUE(Contains(Row(r, 11), "Found 5 duplicates in  2 groups")) << r.screen;
    // The right record of a pair goes and the left one stays to meet the next. Record 3 is kept
    // against 4 and then against 5, so each group keeps its first record.
    EXPECT_EQ(Pointers(), (std::vector<double>{1, -2, 3, -4, -5}));
}

TEST_F(SearchProgram, PrinterLinesCutTo79AndTheFileWhole) {
    std::string longName(20, 'x');
    kxtest::MakeDatabase(dir + "/CUST", {{"NAME", 20, 6, 1}, {"NOTES", 90, 0, 1}},
                         {{"Smith", std::string(90, 'n')}, {"Smith", std::string(90, 'm')}});
    // The comparison is on NAME alone, so the two records match although their NOTES differ.
    auto r = Run("dup-within", kOnName + "PAN <WAIT>", {"--lpt1", dir + "/printer.out"});
    EXPECT_TRUE(Contains(Row(r, 12), "Be sure printer is ready") || Contains(Row(r, 11), "Found")) << r.screen;
    const std::string printed = File("printer.out");
    // The number and its space take 9 columns and NAME takes 20, which leaves 50 of the 90 NOTES
    // characters within 79. The 81 characters compared below are this line and its CR LF.
    const std::string line1 = ("       1 " + Pad("Smith", 20) + std::string(90, 'n')).substr(0, 79);
    EXPECT_EQ(printed.substr(0, 81), line1 + "\r\n") << printed;
    EXPECT_TRUE(Contains(printed, "\r\nFound 2 duplicates in 1 groups\r\n"));
    // The same list sent to disk is not cut: the line keeps all 90 characters of NOTES.
    r = Run("dup-within", kOnName + "DAN <WAIT>");
    EXPECT_TRUE(Contains(File("CUST.D1"), "       1 " + Pad("Smith", 20) + std::string(90, 'n') + "\r\n"));
}

TEST_F(SearchProgram, ListFileThatCannotBeWrittenLeavesTheDatabaseAlone) {
    Make({{"Jones", "", "1"}, {"Jones", "", "2"}});
    // Taken before the run, because the script asks for automatic deletion: if the list cannot be
    // written, no record may have been marked in either file.
    const std::string idx = File("CUST.IDX"), dta = File("CUST.DTA");
    // The first write of kx-srch, the list's first line, finds the disk full.
    auto r = RunProgram("kx-main", {"--no-sound", "--run", "dup-within", "CUST"}, kOnName + "DAYA <WAIT>", dir,
                        {"KESTRIX_WRITE_FAULT=kx-srch:1:" + std::to_string(ENOSPC)});
    EXPECT_TRUE(Contains(Row(r, 25), "Sorry, the Data Disk is full, can't save" + kxtest::ContinueText()))
        << r.screen;
    EXPECT_EQ(File("CUST.IDX"), idx);
    EXPECT_EQ(File("CUST.DTA"), dta);
    // After the message the run ends as any: its question, then kx-main.
    r = Run("dup-within", kOnName + "DAYA <WAIT>x");
    EXPECT_TRUE(Contains(Row(r, 11), "More comparisons <Y>es or <N>o")) << r.screen;
    r = Run("dup-within", kOnName + "DAYA <WAIT>xN");
    EXPECT_TRUE(Contains(r.screen, "Kestrix Utilities")) << r.screen;
}

// Row 25 of a run shows the position of its last step however far apart
// the steps' screen updates lie: at the end of a walk, at a pause, for the
// walk within (its one position) and between (left, then right).
TEST_F(SearchProgram, RunScreenShowsThePositionOfTheLastStep) {
    // Names are numbered with leading zeros, so the order in which the rows are written is also
    // their sorted order, and 2500 steps are enough to separate the last step from the first.
    std::vector<std::vector<std::string>> left, right;
    char name[16];
    for (int i = 1; i <= 2500; ++i) {
        std::snprintf(name, sizeof name, "A%05d", i);
        left.push_back({name, "NY", "1"});
        std::snprintf(name, sizeof name, "B%05d", i);
        right.push_back({name, "NY", "1"});
    }
    Make(left);
    Make(right, "OTHER");
    // The answers are the second database's name, the field in the first file, the field in the
    // second, the offered length, and F10 to end the fields.
    const std::string between = "OTHER<ENTER>1<ENTER>1<ENTER><ENTER><F10>";
    struct Case {
        std::string function, keys, row25;
    } cases[] = {
        {"dup-within", kOnName + "DAN <WAIT>", "2500 "},
        // A space at the first step pauses there; the script ends at the prompt.
        {"dup-within", kOnName + "DAN  ", "2    "},
        // Every A name sorts before every B name: the left side runs to its
        // end and then the right one.
        {"dup-between", between + "DAN <WAIT>", "2500      2500 "},
        {"dup-between", between + "DAN  ", "1         1    "},
    };
    // Positions start at column 5 of row 25, and the right one stands 10 columns further on. The
    // blanks after a number are compared too, so digits left over from a longer number would fail
    // the test.
    for (const Case& c : cases) {
        auto r = Run(c.function, c.keys);
        EXPECT_EQ(r.status, 3) << c.function << " " << c.keys;
        EXPECT_EQ(At(r.screen, 25, 5, int(c.row25.size())), c.row25) << c.function << " " << c.keys << "\n" << r.screen;
    }
}

// --- between ---

class SearchBetweenProgram : public SearchProgram {
protected:
    // OTHER differs from CUST in field lengths, key length and pointer width: its index entry is 4
    // key characters and a 2-byte pointer, 6 bytes against 18. Code that used one database's
    // layout for the other's index would therefore misread it.
    void SetUp() override {
        SearchProgram::SetUp();
        Make({{"Adams", "CA", "1"}, {"Smith", "NY", "2"}, {"Young", "TX", "3"}});
        kxtest::MakeDatabase(dir + "/OTHER", {{"LAST", 25, 4, 1}, {"ZIP", 5, 0, 1}},
                             {{"Smith", "10001"}, {"Young", "20002"}}, 2);
        // Kept so that a test can show that the second database was left byte for byte as it was.
        otherIdx = File("OTHER.IDX");
        otherDta = File("OTHER.DTA");
    }
    std::string otherIdx, otherDta;
};

TEST_F(SearchBetweenProgram, NamingTheSecondDatabase) {
    kxtest::WriteFile(dir + "/OLD.HDR", "KESTRIX 3.0\r\n1 2\r\n");
    // The name is typed as "old" below and finds OLD.HDR, so what is entered need not match the
    // case of the file. Each failed name gives its own message: a missing file, a header of
    // another format, or a header with a bad value and the place of it.
    auto r = Run("dup-between", "NOSUCH<ENTER>");
    EXPECT_TRUE(Contains(Row(r, 19), "File not found  Press any key ")) << r.screen;
    EXPECT_TRUE(kxtest::InsideFrame(Row(r, 19), "File not found" + kxtest::ContinueText())) << r.screen;
    r = Run("dup-between", "old<ENTER>");
    EXPECT_TRUE(Contains(Row(r, 11), "This Header File is not in the correct format.  Please")) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 14), "new format."));
    EXPECT_TRUE(kxtest::InsideFrame(Row(r, 15), kxtest::ContinueText())) << r.screen;
    // Decimals the field cannot hold: refused, with the header's line.
    kxtest::WriteFile(dir + "/WIDE.HDR", kxtest::WithFirstFieldDecimals(File("OTHER.HDR"), "26"));
    // The first field of OTHER, LAST, has 25 characters, so 26 is the first value above the range
    // that the message gives.
    r = Run("dup-between", "wide<ENTER>");
    EXPECT_TRUE(Contains(Row(r, 11), "This Header File is not in the correct format.  Please")) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 19), "line 6: field 1: decimals 26 is outside 0..25")) << r.screen;
    // The space dismisses the message, and the name is asked for again without leaving the run;
    // the valid name then leads to the field question, with OTHER's fields listed.
    r = Run("dup-between", "old<ENTER> OTHER<ENTER>");
    EXPECT_TRUE(Contains(Row(r, 21), "Enter field number to check in first file")) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 3), "OTHER.DTA"));
    EXPECT_TRUE(Contains(Row(r, 7), "1  LAST            25"));
}

TEST_F(SearchBetweenProgram, CompareLengthCappedAndSecondFilesUntouched) {
    // 30 for fields of 20 and 25 becomes 20: "Smith" padded to 20 and to 25
    // then compare equal.
    auto r = Run("dup-between", "OTHER<ENTER>1<ENTER>1<ENTER>30<ENTER><F10>DAYC <WAIT>L<WAIT>L<WAIT>");
    // Smith and Young each match once. Between two databases a matching pair counts as one, where
    // the search within a database counts each record of a group.
    EXPECT_TRUE(Contains(Row(r, 11), "Found 2 duplicates")) << r.screen;
    // Left is the current database, so answering L twice marks CUST's records 2 and 3 and must
    // leave OTHER as it was.
    EXPECT_EQ(Pointers(), (std::vector<double>{1, -2, -3}));
    EXPECT_EQ(File("OTHER.IDX"), otherIdx);
    EXPECT_EQ(File("OTHER.DTA"), otherDta);
    EXPECT_TRUE(Contains(File("CUST.D2"), "    1 " + Pad("Smith", 25) + "10001\r\n"));
}

TEST_F(SearchBetweenProgram, RightDeletesInTheSecondDatabase) {
    // The last A asks for automatic deletion, which takes the right record without a question.
    // Right is the second database, so OTHER loses both its records and CUST keeps its three
    // pointers.
    auto r = Run("dup-between", "OTHER<ENTER>1<ENTER>1<ENTER><ENTER><F10>SAYA <WAIT>");
    EXPECT_TRUE(Contains(Row(r, 11), "Found 2 duplicates")) << r.screen;
    EXPECT_EQ(Pointers("OTHER", 6, 2), (std::vector<double>{-1, -2}));
    EXPECT_EQ(Pointers(), (std::vector<double>{1, 2, 3}));
}

// --- replace and delete ---

class ReplaceProgram : public SearchProgram {
protected:
    void SetUp() override {
        SearchProgram::SetUp();
        Make({{"Adams", "CA", "10"}, {"Baker", "NY", "20"}, {"Clark", "CA", "30"}});
        // The files as they were before the run, for the tests in which nothing may be written.
        idx = File("CUST.IDX");
        dta = File("CUST.DTA");
    }
    std::string idx, dta;
};

TEST_F(ReplaceProgram, AutomaticReplaceToTheListFile) {
    // The keys select all records, choose field 2 with the formula "ZZ", end the fields with F10,
    // then ask for automatic replacement and a list on disk.
    auto r = Run("replace", "all<ENTER>2<ENTER>\"ZZ\"<ENTER><F10>AD <WAIT>");
    EXPECT_TRUE(Contains(Row(r, 11), "Made replacements in 3 records  Press any key ")) << r.screen;
    EXPECT_TRUE(kxtest::InsideFrame(Row(r, 11), "Made replacements in 3 records" + kxtest::ContinueText()));
    EXPECT_EQ(File("CUST.RPL"), " 1 - Replaced\r\n 2 - Replaced\r\n 3 - Replaced\r\nMade replacements in 3 records\r\n");
    // STATE lies behind the 20 characters of NAME in the first record.
    EXPECT_EQ(File("CUST.DTA").substr(20, 2), "ZZ");
    // One more space answers the results notice, which must lead to the question about additional
    // fields.
    r = Run("replace", "all<ENTER>2<ENTER>\"ZZ\"<ENTER><F10>AD <WAIT> ");
    EXPECT_TRUE(Contains(Row(r, 17), "Compare additional fields <Y>es or <N>o N")) << r.screen;
}

// A replacement that would end the data at its record is not made; the end
// of the run counts those records and the list names them.
TEST_F(ReplaceProgram, EndOfDataMarkFirstInFieldOneIsCountedNotWritten) {
    // The formula is a backslash and X. A backslash as the first character of a record, which is
    // where field 1 begins, marks the end of the data, so writing it would cut off the records
    // from there on.
    auto r = Run("replace", "all<ENTER>1<ENTER>\"\\X\"<ENTER><F10>AD <WAIT>");
    EXPECT_TRUE(kxtest::InsideFrame(Row(r, 11), "Made replacements in 0 records")) << r.screen;
    EXPECT_TRUE(kxtest::InsideFrame(Row(r, 12), "Not replaced in 3 records: field 1 would begin with \\")) << r.screen;
    // On a row of its own the prompt is shown without the blanks that set it off from a text
    // before it, so they are taken off here.
    const std::string more = kxtest::ContinueText();
    EXPECT_TRUE(kxtest::InsideFrame(Row(r, 13), more.substr(more.find_first_not_of(' ')))) << r.screen;
    EXPECT_EQ(File("CUST.DTA"), dta);
    EXPECT_EQ(File("CUST.RPL"), " 1 - Not replaced: field 1 would begin with \\\r\n"
                                " 2 - Not replaced: field 1 would begin with \\\r\n"
                                " 3 - Not replaced: field 1 would begin with \\\r\n"
                                "Made replacements in 0 records\r\n"
                                "Not replaced in 3 records: field 1 would begin with \\\r\n");
}

TEST_F(ReplaceProgram, NoMatchBeepsAndSaysSo) {
    auto r = Run("replace", "STATE = \"WA\"<ENTER>1<ENTER>\"X\"<ENTER><F10>AS <WAIT>");
    EXPECT_TRUE(Contains(Row(r, 11), "No Matching Records in this File  Press any key ")) << r.screen;
    EXPECT_TRUE(kxtest::InsideFrame(Row(r, 11), "No Matching Records in this File" + kxtest::ContinueText()));
    EXPECT_EQ(File("CUST.DTA"), dta);
    // Run again without --no-sound, because the tones of the beep are what is checked: 700, then
    // 400.
    r = RunProgram("kx-main", {"--run", "replace", "CUST"}, "STATE = \"WA\"<ENTER>1<ENTER>\"X\"<ENTER><F10>AS <WAIT>",
                   dir);
    EXPECT_TRUE(Contains(r.tones, "700 1\n400 1\n")) << r.tones;
}

TEST_F(ReplaceProgram, EscAtTheSecondFieldChoiceStartsTheListAgain) {
    auto r = Run("replace", "all<ENTER>1<ENTER>\"X\"<ENTER><ESC>");
    EXPECT_TRUE(Contains(Row(r, 22), "Choose first field to replace")) << r.screen;
    EXPECT_FALSE(Contains(r.screen, "\"X\""));
    // Esc drops the choice already made for field 1, so only the second choice takes effect: Adams
    // must still be in NAME, and STATE must hold QQ.
    r = Run("replace", "all<ENTER>1<ENTER>\"X\"<ENTER><ESC>2<ENTER>\"QQ\"<ENTER><F10>AS <WAIT>");
    EXPECT_TRUE(Contains(Row(r, 11), "Made replacements in 3 records")) << r.screen;
    const std::string d = File("CUST.DTA");
    EXPECT_EQ(d.substr(0, 22), Pad("Adams", 20) + "QQ");
}

TEST_F(ReplaceProgram, FormulaErrorsAtEntry) {
    // Formulas are checked when they are entered, so an error shows before a record is read for
    // it. RECORD NUMBER is refused as a replacement value in the same way.
    auto r = Run("replace", "FOO(3)<ENTER>");
    EXPECT_TRUE(Contains(Row(r, 25), "FOO is not a valid function.  Press any key ")) << r.screen;
    // The entry comes back with the text to mend.
    r = Run("replace", "FOO(3)<ENTER> ");
    EXPECT_TRUE(Contains(Row(r, 24), "Select all records where: FOO(3)")) << r.screen;
    r = Run("replace", "all<ENTER>1<ENTER>RECORD NUMBER<ENTER>");
    EXPECT_TRUE(Contains(Row(r, 24), "RECORD NUMBER is not permitted here.  Press any key ")) << r.screen;
}

TEST_F(ReplaceProgram, ConfirmModeRecordDisplayAndAnswerN) {
    // CA selects records 1 and 3, and C asks about each of them. The script stops at the first
    // question.
    const std::string upTo = "STATE = \"CA\"<ENTER>1<ENTER>\"Zed\"<ENTER><F10>CS <WAIT>";
    auto r = Run("replace", upTo);
    EXPECT_EQ(At(r.screen, 1, 24, 35), "Making replacements in current file") << r.screen;
    // The display already shows the new value, Zed, while the count of changed records is still 0:
    // the record is shown as it would become, and the file is written only after a Y.
    EXPECT_EQ(At(r.screen, 3, 1, 9), "NAME Zed ");
    EXPECT_EQ(At(r.screen, 4, 1, 9), "STATE CA ");
    EXPECT_EQ(At(r.screen, 24, 9, 66), "Would you like to replace this record <Y>es, <N>o or <A>utomatic Y");
    EXPECT_TRUE(Contains(Row(r, 25), "Records changed:  0"));
    EXPECT_TRUE(Contains(Row(r, 25), "<Spacebar> - pause"));
    r = Run("replace", upTo + "N<WAIT>N<WAIT>");
    // Two records matched, but both were refused with N. The notice goes by the changes made, so
    // it is the one for no match.
    EXPECT_TRUE(Contains(Row(r, 11), "No Matching Records in this File")) << r.screen;
    EXPECT_EQ(File("CUST.DTA"), dta);
    // NAME is also a key field, so a replacement that was written would have changed the index as
    // well as the data.
    EXPECT_EQ(File("CUST.IDX"), idx);
}

TEST_F(SearchProgram, RecordDisplayPagesThroughTheEntryForm) {
    // 25 fields: page 1 holds fields 1-20, page 2 fields 21-25 (rows 3-7).
    std::vector<kxtest::Field> fields;
    std::vector<std::string> row;
    for (int i = 1; i <= 25; ++i) {
        fields.push_back({"F" + std::to_string(i), 6, 0, 1});
        row.push_back("v" + std::to_string(i));
    }
    kxtest::MakeDatabase(dir + "/CUST", fields, {row});
    const std::string upTo = "all<ENTER>1<ENTER>\"x\"<ENTER><F10>CS <WAIT>";
    auto r = Run("replace", upTo);
    // Field 1 is on row 3 and field 20 on row 22; on page 2 field 21 is on row 3 again and field
    // 25 on row 7.
    EXPECT_EQ(At(r.screen, 3, 1, 5), "F1 x ") << r.screen;
    EXPECT_EQ(At(r.screen, 22, 1, 8), "F20 v20 ");
    r = Run("replace", upTo + "<PGDN>");
    EXPECT_EQ(At(r.screen, 3, 1, 8), "F21 v21 ") << r.screen;
    EXPECT_EQ(At(r.screen, 7, 1, 8), "F25 v25 ");
    // Page 2 has 5 fields where page 1 had 20, so the rows below them must have been cleared.
    EXPECT_FALSE(Contains(r.screen, "F20"));
    // No third page: a beep, page 2 stays; PgUp (or Up) goes back.
    r = RunProgram("kx-main", {"--run", "replace", "CUST"}, upTo + "<PGDN><DOWN>", dir);
    EXPECT_EQ(kxtest::WarningBeeps(r.tones), 1) << r.tones;
    EXPECT_EQ(At(r.screen, 3, 1, 8), "F21 v21 ");
    r = Run("replace", upTo + "<DOWN><UP>");
    EXPECT_EQ(At(r.screen, 3, 1, 5), "F1 x ") << r.screen;
}

TEST_F(ReplaceProgram, SearchAndDeleteWritesTheDelFile) {
    // NY selects Baker, record 2. The deletion negates that pointer alone, and the list in
    // CUST.DEL names the same record.
    auto r = Run("delete", "STATE = \"NY\"<ENTER>AD <WAIT>");
    EXPECT_TRUE(Contains(Row(r, 11), "Deleted 1 records")) << r.screen;
    EXPECT_EQ(File("CUST.DEL"), " 2 - Deleted\r\nDeleted 1 records\r\n");
    EXPECT_EQ(Pointers(), (std::vector<double>{1, -2, 3}));
}

TEST_F(ReplaceProgram, ReachedFromTheMainMenu) {
    // Each menu key must reach its own function, told apart by the text of its first screen.
    for (auto [key, text] : {std::pair<std::string, std::string>{"7", "Enter comparison field number"},
                             {"8", "Enter name of second database to compare"},
                             {"9", "Search and Replace"},
                             {"0", "Search and Delete"}}) {
        auto r = RunProgram("kx-main", {"--no-sound", "CUST"}, key, dir);
        EXPECT_TRUE(Contains(r.screen, text)) << key << "\n" << r.screen;
    }
    // Esc at the selection goes back to the main menu.
    auto r = RunProgram("kx-main", {"--no-sound", "CUST"}, "0<ESC>", dir);
    EXPECT_TRUE(Contains(r.screen, "Kestrix Utilities")) << r.screen;
}

// --- list files and second databases that must not be written ---

const std::string kReplaceToDisk = "all<ENTER>2<ENTER>\"ZZ\"<ENTER><F10>AD";

// A list file that is one of the database's files, by a link or a second
// name, is refused at the output question, which comes again.
TEST_F(ReplaceProgram, ListFileThatIsADatabaseFileIsRefused) {
    namespace fs = std::filesystem;
    for (const char* file : {"CUST.DTA", "CUST.IDX", "CUST.HDR"}) {
        for (bool hard : {false, true}) {
            // Creating a link fails when the name is taken, so the link of the round before is
            // removed first. That takes away the name only, not the database file behind it.
            fs::remove(dir + "/CUST.RPL");
            if (hard)
                fs::create_hard_link(dir + "/" + file, dir + "/CUST.RPL");
            else
                fs::create_symlink(file, dir + "/CUST.RPL");
            auto r = Run("replace", kReplaceToDisk);
            EXPECT_TRUE(
                Contains(Row(r, 25), std::string("File name can't be the same as current file") + kxtest::ContinueText()))
                << file << hard << r.screen;
            // The x answers the message; the output question must then come back, with both files
            // still as they were.
            r = Run("replace", kReplaceToDisk + "x");
            EXPECT_TRUE(Contains(Row(r, 6), "Send list to: <S>creen, <P>rinter, or <D>isk?")) << r.screen;
            EXPECT_EQ(File("CUST.DTA"), dta) << file << hard;
            EXPECT_EQ(File("CUST.IDX"), idx) << file << hard;
        }
    }
}

// A list file that cannot be written says why and changes nothing; the
// output question comes again.
TEST_F(ReplaceProgram, UnwritableListFileSaysWhyAndChangesNothing) {
    namespace fs = std::filesystem;
    struct Case {
        const char* why;
        std::function<void()> make;
        bool needsUser;  // only a user the system holds to permissions sees it
    };
    // The first case is a file without write permission, the second a directory in the place of
    // the list, the third a database directory in which nothing can be created. The message must
    // give the reason that fits each.
    const std::vector<Case> cases = {
        {"write protected",
         [&] {
             kxtest::WriteFile(dir + "/CUST.RPL", "old");
             fs::permissions(dir + "/CUST.RPL", fs::perms::owner_read);
         },
         false},
        {"bad file name", [&] { fs::create_directory(dir + "/CUST.RPL"); }, false},
        {"write protected", [&] { fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec); }, true},
    };
    for (const Case& c : cases) {
        // Root is not held to the permissions of a directory, so the third case could not fail as
        // expected there.
        if (c.needsUser && geteuid() == 0) continue;
        c.make();
        auto r = Run("replace", kReplaceToDisk);
        EXPECT_TRUE(Contains(Row(r, 25), std::string("Can't write list file CUST.RPL: ") + c.why)) << r.screen;
        r = Run("replace", kReplaceToDisk + "x");
        EXPECT_TRUE(Contains(Row(r, 6), "Send list to: <S>creen, <P>rinter, or <D>isk?")) << r.screen;
        EXPECT_EQ(File("CUST.DTA"), dta) << c.why;
        EXPECT_EQ(File("CUST.IDX"), idx) << c.why;
        // The permissions come back before the clean-up: in a directory without write permission
        // CUST.RPL could not be removed, nor could the next case be set up.
        fs::permissions(dir, fs::perms::owner_all);
        if (fs::is_directory(dir + "/CUST.RPL")) fs::remove(dir + "/CUST.RPL");
        if (fs::exists(dir + "/CUST.RPL")) {
            fs::permissions(dir + "/CUST.RPL", fs::perms::owner_all);
            // The refused list file must keep its old contents, not be emptied by the attempt.
            EXPECT_EQ(File("CUST.RPL"), "old");
            fs::remove(dir + "/CUST.RPL");
        }
    }
}

// The current database named as the second one, however it is spelt: refused,
// and the name is asked for again; nothing is deleted.
TEST_F(SearchProgram, CurrentDatabaseAsTheSecondOneIsRefused) {
    namespace fs = std::filesystem;
    Make({{"Adams", "CA", "1"}, {"Smith", "NY", "2"}});
    const std::string idx = File("CUST.IDX"), dta = File("CUST.DTA");
    // sub/LINKED reaches the three files of CUST by links under another name, so comparing the
    // names as typed would not find that they are the same.
    fs::create_directory(dir + "/sub");
    for (const char* ext : {".HDR", ".DTA", ".IDX"})
        fs::create_symlink(dir + "/CUST" + ext, dir + "/sub/LINKED" + ext);
    for (const char* name : {"CUST", "cust", "./CUST", "CUST.DTA", "sub/LINKED", "sub/../cust"}) {
        const std::string keys = std::string(name) + "<ENTER>";
        auto r = RunProgram("kx-main", {"--no-sound", "--run", "dup-between", "CUST"}, keys, dir);
        EXPECT_TRUE(kxtest::InsideFrame(Row(r, 19),
                                        std::string("File name can't be the same as current file") + kxtest::ContinueText()))
            << name << "\n" << r.screen;
        // The key starts the naming again; automatic deletion never comes.
        r = RunProgram("kx-main", {"--no-sound", "--run", "dup-between", "CUST"},
                       keys + "x1<ENTER>1<ENTER><ENTER><F10>SAYA <WAIT>", dir);
        EXPECT_FALSE(Contains(r.screen, "Found")) << name << "\n" << r.screen;
        EXPECT_EQ(File("CUST.DTA"), dta) << name;
        EXPECT_EQ(File("CUST.IDX"), idx) << name;
    }
}

}  // namespace
