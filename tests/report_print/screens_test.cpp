// The option screens of the report chain, driven in-process with typed keys:
// what each field accepts and stores, and how the keys move between fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "program_runner.h"
#include "report/chain.h"
#include "report/design.h"
#include "report/optscreens.h"
#include "report/output.h"
#include "report/selection_screen.h"

using namespace kx;
using namespace kx::rpt;

namespace {

std::string Ext(int scan) { return std::string{char(0), char(scan)}; }
const std::string kEnter = "\r", kEsc = "\x1b";
const std::string kF10 = Ext(68), kUp = Ext(72), kDown = Ext(80), kAltP = Ext(25), kPgDn = Ext(81), kPgUp = Ext(73);
const std::string kClear = Ext(119);  // Ctrl-Home: clears the field

std::string Times(const std::string& key, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += key;
    return s;
}

class Screens : public ::testing::Test {
protected:
    kxtest::TempDir temp_{"rptscreens"};
    void SetUp() override {
        kxtest::StartHeadlessSuite();
        plat::HeadlessClearKeys();
        dir_ = temp_.Dir();
        std::vector<kxtest::Field> fields;
        for (int i = 1; i <= 12; ++i)
            fields.push_back({"FIELD" + std::to_string(i), i == 3 ? 8 : 10, 0, i == 4 || i == 5 ? 5 : 1});
        kxtest::MakeDatabase(dir_ + "/WIDE", fields, {});
        LoadDatabaseIntoCommonArea(dir_ + "/WIDE");
        ClearDesign(d_);
        d_.detailLineCount = 2;
        d_.reportWidth = 70;
        d_.paperWidth = 80;
    }
    void TearDown() override {
        plat::HeadlessClearKeys();
    }
    static void Type(const std::string& keys) { plat::HeadlessFeedKeys(keys); }
    static std::string RowText(int row, int from = 1, int to = 80) {
        std::string s;
        for (int c = from; c <= to; ++c) s += char(plat::GetCell(row, c).ch);
        return s;
    }
    static bool AllKeysRead() { return plat::RemainingScriptKeys().empty(); }
    static int Beeps() {
        const std::string t = plat::HeadlessTones();
        int n = 0;
        for (size_t at = t.find("700 "); at != std::string::npos; at = t.find("700 ", at + 1)) ++n;
        return n;
    }

    std::string dir_;
    ReportDesign d_;
};

// --- Optional Specifications ---------------------------------------------------

TEST_F(Screens, PaperWidthRefusedOrRaisedToTheReportWidth) {
    // 30 is refused and the field is edited again; 60 is below the 70 columns
    // of the report: 70 is stored and the field edited again.
    Type(kClear + "30" + kEnter + kClear + "60" + kEnter + kF10);
    EXPECT_EQ(OptionalSpecsScreen(d_), ca.keyF10);
    EXPECT_EQ(d_.paperWidth, 70);
    EXPECT_EQ(ca.leftMargin, 0);  // F10 was still on the paper width
    EXPECT_TRUE(AllKeysRead());
    Type(kClear + "120" + kF10);
    EXPECT_EQ(OptionalSpecsScreen(d_), ca.keyF10);
    EXPECT_EQ(d_.paperWidth, 120);
}

TEST_F(Screens, LinesPerPageAtMostThePageLength) {
    // Up from the paper width wraps to the subtotals field; two more Ups
    // reach the lines per page.
    ca.pageLength = 66;
    Type(kUp + kUp + kUp + kClear + "80" + kF10);
    EXPECT_EQ(OptionalSpecsScreen(d_), ca.keyF10);
    EXPECT_EQ(ca.linesPerPage, 66);
    EXPECT_EQ(RowText(20, 65, 67), "66 ");
}

TEST_F(Screens, EscReturnsToPaperWidthOrLeaves) {
    // Esc on the top margin goes back to the paper width; Esc there leaves.
    Type(kEnter + kEnter + kEsc + kEsc);
    EXPECT_EQ(OptionalSpecsScreen(d_), ca.keyEsc);
    EXPECT_TRUE(AllKeysRead());
    // Esc on the page length leaves at once.
    Type(Times(kEnter, 10) + kEsc);
    d_.detailLineCount = 2;
    EXPECT_EQ(OptionalSpecsScreen(d_), ca.keyEsc);
    EXPECT_TRUE(AllKeysRead());
}

TEST_F(Screens, OneLineReportSkipsSplitRecords) {
    // Nine Enters reach the split-records field of a two-line report, the
    // page length of a one-line report.
    d_.detailLineCount = 1;
    ca.pageLength = 66;
    Type(Times(kEnter, 9) + kClear + "30" + kF10);
    EXPECT_EQ(OptionalSpecsScreen(d_), ca.keyF10);
    EXPECT_EQ(ca.pageLength, 30);
    d_.detailLineCount = 2;
    d_.splitRecords = ca.trueValue;
    Type(Times(kEnter, 9) + kClear + "n" + kF10);
    EXPECT_EQ(OptionalSpecsScreen(d_), ca.keyF10);
    EXPECT_FALSE(IsTrue(d_.splitRecords));
    EXPECT_EQ(ca.pageLength, 30);
}

TEST_F(Screens, LetterFieldsAndAltP) {
    struct Case {
        int enters;  // field reached from the paper width
        std::string typed;
        std::function<bool(const ReportDesign&)> stored;
    };
    const std::vector<Case> cases = {
        {3, "c", [](const ReportDesign& d) { return d.printerPitch == 2; }},
        {3, "", [](const ReportDesign& d) { return d.printerPitch == 0; }},
        {4, "8", [](const ReportDesign& d) { return d.lineSpacing == 8; }},
        {4, "", [](const ReportDesign& d) { return d.lineSpacing == 0; }},
        {5, "f", [](const ReportDesign& d) { return d.titleOn == 1; }},
        {6, "", [](const ReportDesign& d) { return d.headingsOn == 2; }},
        {7, "", [](const ReportDesign& d) { return IsTrue(d.removeBlankLines); }},
        {8, "N", [](const ReportDesign& d) { return !IsTrue(d.doubleSpace); }},
        {13, "b", [](const ReportDesign& d) { return IsTrue(d.totalsOn) && IsTrue(d.level[1].printLevel); }},
        {13, "t", [](const ReportDesign& d) { return IsTrue(d.totalsOn) && !IsTrue(d.level[1].printLevel); }},
    };
    for (const Case& c : cases) {
        ClearDesign(d_);
        d_.detailLineCount = 2;
        d_.doubleSpace = ca.trueValue;
        Type(Times(kEnter, c.enters) + kClear + c.typed + kAltP);
        EXPECT_EQ(OptionalSpecsScreen(d_), ca.keyAltP) << c.enters << " " << c.typed;
        EXPECT_TRUE(c.stored(d_)) << c.enters << " " << c.typed;
        EXPECT_TRUE(AllKeysRead());
    }
}

// --- the field list of the Subtotal Specs --------------------------------------

TEST(TotalList, Parsing) {
    kxtest::StartHeadlessSuite();
    ca.fieldCount = 12;
    for (int f = 1; f <= 12; ++f) ca.fieldType[size_t(f)] = f == 4 || f == 5 ? 5 : 1;
    const std::vector<int> used = {1, 4, 5, 10, 12};
    struct Case {
        const char* text;
        std::vector<int> parsed;
    } cases[] = {
        {"1 5 10", {1, 5, 10}},      {"10 1", {10, 1}},          {"4 4 5 4", {4, 5}},
        {"2 3 12", {12}},            {"0 13 999", {}},           {"all", {1, 4, 5, 10, 12}},
        {"ALL#", {4, 5}},            {"/", {}},                  {"  5   1 ", {5, 1}},
        {"0101 12", {10, 12}},       {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseTotalList(c.text, used, 12), c.parsed) << c.text;
    EXPECT_EQ(TotalListText({10, 1, 5}), "10 1 5");
}

// --- Subtotal Specs --------------------------------------------------------------

TEST_F(Screens, TwoLevelsWithTriggerSettings) {
    d_.level[1].printLevel = ca.trueValue;
    const std::vector<int> used = {1, 3, 4, 5};
    // Level 1: list, trigger field 3 (0 refused first), position "5:2",
    // first occurrence N, level 2 wanted; Enter after the last setting goes
    // back to the list, F10 there finishes the level. Level 2: its list, F10.
    Type("4 5 2" + kEnter + kClear + "0" + kEnter + kClear + "3" + kEnter + kClear + "5:2" + kEnter + "n" + "y" +
         kF10 + kClear + "5" + kF10);
    plat::HeadlessClearTones();
    EXPECT_EQ(SubtotalSpecsScreens(d_, used), ca.keyF10);
    EXPECT_TRUE(AllKeysRead());
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(d_.levelCount, 2);
    EXPECT_EQ(d_.level[1].totalFields, (std::vector<int>{4, 5}));
    EXPECT_EQ(d_.level[1].triggerField, 3);
    EXPECT_EQ(d_.level[1].compareStart, 2);
    EXPECT_EQ(d_.level[1].compareLength, 4);
    EXPECT_FALSE(IsTrue(d_.level[1].firstOnly));
    EXPECT_TRUE(IsTrue(d_.level[2].printLevel));
    EXPECT_EQ(d_.level[2].totalFields, (std::vector<int>{5}));
    EXPECT_EQ(RowText(1, 30, 51), "Level 2 Subtotal Specs");
    // Level 2 does not ask for a further level.
    EXPECT_EQ(RowText(22, 7, 20), std::string(14, ' '));
}

TEST_F(Screens, CompareRangeBeyondTheTriggerIsTheWholeField) {
    d_.level[1].printLevel = ca.trueValue;
    // Field 3 is 8 long: 4 to 12 does not fit. An empty position is the whole field too.
    Type(kEnter + kClear + "3" + kEnter + kClear + "4:12" + kF10);
    EXPECT_EQ(SubtotalSpecsScreens(d_, {1, 3}), ca.keyF10);
    EXPECT_EQ(d_.level[1].compareStart, 1);
    EXPECT_EQ(d_.level[1].compareLength, 8);
    Type(kEnter + kEnter + kClear + kF10);
    EXPECT_EQ(SubtotalSpecsScreens(d_, {1, 3}), ca.keyF10);
    EXPECT_EQ(d_.level[1].compareLength, 8);
    EXPECT_EQ(d_.levelCount, 1);
}

TEST_F(Screens, TotalsOnlyAsksForTheListAlone) {
    d_.totalsOn = ca.trueValue;
    // Enter, F10 and Alt-P at the list alike keep it as level 1's, with
    // level 1's print switch off.
    for (const std::string& end : {kEnter, kF10, kAltP}) {
        ClearDesign(d_);
        d_.totalsOn = ca.trueValue;
        Type("ALL#" + end);
        EXPECT_EQ(SubtotalSpecsScreens(d_, {1, 4, 5}), end == kAltP ? ca.keyAltP : ca.keyF10);
        EXPECT_TRUE(AllKeysRead());
        EXPECT_EQ(d_.level[1].totalFields, (std::vector<int>{4, 5}));
        EXPECT_EQ(d_.levelCount, 1);
        EXPECT_FALSE(IsTrue(d_.level[1].printLevel));
    }
    // A second level defined earlier stays.
    d_.levelCount = 2;
    Type("4" + kEnter);
    SubtotalSpecsScreens(d_, {1, 4, 5});
    EXPECT_EQ(d_.levelCount, 2);
    Type(kEsc);
    EXPECT_EQ(SubtotalSpecsScreens(d_, {1, 4, 5}), ca.keyEsc);
}

// --- Report Output Options -------------------------------------------------------

TEST_F(Screens, DiskFileNamesAndTheOverwriteQuestion) {
    ca.dataPath = dir_ + "/";
    PrintSettings o;
    Type("D" + kClear + "REPORT1.TXT" + kEnter + kF10);
    EXPECT_EQ(OutputOptionsScreen(d_, o), ca.keyF10);
    EXPECT_EQ(o.destination, Destination::Disk);
    EXPECT_EQ(o.outputPath, dir_ + "/REPORT1.TXT");
    EXPECT_EQ(o.typedName, "REPORT1.TXT");
    // Shown again on the next visit, the name stands where it was typed.
    EXPECT_EQ(RowText(8, 28, 51), "OUTPUT FILE: REPORT1.TXT");
    Type(kF10);
    EXPECT_EQ(OutputOptionsScreen(d_, o), ca.keyF10);
    EXPECT_EQ(RowText(8, 13, 51), std::string(15, ' ') + "OUTPUT FILE: REPORT1.TXT");
    Type("D" + kClear + "A:OUT.TXT" + kEnter + kF10);
    EXPECT_EQ(OutputOptionsScreen(d_, o), ca.keyF10);
    EXPECT_EQ(o.outputPath, "A:OUT.TXT");
    // An existing file: N asks for the name again, Y takes it.
    kxtest::WriteFile(dir_ + "/OLD.TXT", "x");
    Type("D" + kClear + "OLD.TXT" + kEnter + "n" + kClear + "OLD.TXT" + kEnter + "y" + kF10);
    EXPECT_EQ(OutputOptionsScreen(d_, o), ca.keyF10);
    EXPECT_EQ(o.outputPath, dir_ + "/OLD.TXT");
    EXPECT_TRUE(AllKeysRead());
    // Esc at the name keeps the former destination.
    o.destination = Destination::Screen;
    Type("D" + kEsc + kF10);
    EXPECT_EQ(OutputOptionsScreen(d_, o), ca.keyF10);
    EXPECT_EQ(o.destination, Destination::Screen);
}

TEST_F(Screens, DestinationKeys) {
    PrintSettings o;
    Type("Z" + kF10);
    EXPECT_EQ(OutputOptionsScreen(d_, o), ca.keyF10);
    EXPECT_EQ(o.destination, Destination::Printer);
    EXPECT_TRUE(o.noFinalEject);
    Type("s" + kF10);
    EXPECT_EQ(OutputOptionsScreen(d_, o), ca.keyF10);
    EXPECT_EQ(o.destination, Destination::Screen);
    EXPECT_FALSE(o.noFinalEject);
    plat::HeadlessClearTones();
    Type("Q" + kEsc);
    EXPECT_EQ(OutputOptionsScreen(d_, o), ca.keyEsc);
    EXPECT_EQ(Beeps(), 1);
}

TEST_F(Screens, OutputFieldsInOrder) {
    PrintSettings o;
    d_.paperWidth = 100;
    // Destination kept (Enter); port 2; the mode field is skipped (no
    // subtotals, no totals); left column 5; right column 3 refused, then 90;
    // starting page 0; from page 2; to page "all"; the initialisation string;
    // pause after each page; back at the destination, F10.
    Type(kEnter + "2" + kClear + "5" + kEnter + kClear + "3" + kEnter + kClear + "90" + kEnter + kClear + "0" +
         kEnter + kClear + "2" + kEnter + kClear + "all" + kEnter + kClear + "<ESC>E" + kEnter + "p" + kF10);
    plat::HeadlessClearTones();
    EXPECT_EQ(OutputOptionsScreen(d_, o), ca.keyF10);
    EXPECT_TRUE(AllKeysRead());
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(ca.printerPort, 2);
    EXPECT_EQ(o.leftColumn, 5);
    EXPECT_EQ(o.rightColumn, 90);
    EXPECT_EQ(o.startingPage, 0);
    EXPECT_EQ(o.firstPage, 2);
    EXPECT_EQ(o.lastPage, kLastPage);
    EXPECT_EQ(ca.printerInitText, "<ESC>E");
    EXPECT_EQ(ca.printerInitCodes, "\x1b" "E");
    EXPECT_FALSE(o.continuous);
    EXPECT_EQ(RowText(18, 64, 68), "LAST ");
    EXPECT_EQ(RowText(12, 13, 30), "<E>ntire report   ");
    // The step starts again from an entire, continuous report over the paper width.
    Type(kF10);
    EXPECT_EQ(OutputOptionsScreen(d_, o), ca.keyF10);
    EXPECT_TRUE(o.continuous);
    EXPECT_EQ(o.rightColumn, 100);
}

TEST_F(Screens, OutputModeOnlyWhenTheDesignHasTotals) {
    PrintSettings o;
    d_.totalsOn = ca.trueValue;
    // "S" is refused without subtotals; "T" is taken. Up from the mode field
    // returns to the port, Up again to the destination.
    Type(kEnter + kEnter + "S" + "T" + kUp + kUp + kUp + kF10);
    plat::HeadlessClearTones();
    EXPECT_EQ(OutputOptionsScreen(d_, o), ca.keyF10);
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(o.mode, OutputMode::TotalsOnly);
    EXPECT_EQ(RowText(12, 13, 45), "<E>ntire report or <T>otals only ");
}

// --- Record Selection and the formula error line -------------------------------

TEST_F(Screens, SelectionScreen) {
    ca.dataFileName = "/a/very/long/directory/name/for/the/data/WIDE.DTA";
    std::string text;
    Type(kPgDn + kEnter);
    EXPECT_EQ(ShowSelectionScreen(text), ca.keyEnter);
    EXPECT_EQ(text, "ALL");  // an empty text is offered as ALL
    EXPECT_EQ(RowText(1, 33, 48), "Record Selection");
    const std::string tail = ca.dataFileName.substr(ca.dataFileName.size() - 30);
    EXPECT_NE(RowText(3).find(tail), std::string::npos);
    EXPECT_EQ(RowText(3).find("/a/very"), std::string::npos);
    // The second page of the field window: fields 11 and 12, then blanks.
    EXPECT_EQ(RowText(7, 5, 9), "11 FI");
    EXPECT_EQ(RowText(8, 5, 9), "12 FI");
    EXPECT_EQ(RowText(9, 5, 25), std::string(21, ' '));
    text = "AMOUNT > 5";
    Type(kEsc);
    EXPECT_EQ(ShowSelectionScreen(text), ca.keyEsc);
}

TEST_F(Screens, SelectionFieldWindowKeepsNoCharactersOfAnotherPage) {
    // Field 1's entry is shorter than field 11's in the same row.
    ca.fieldLength[1] = 6;
    std::string text;
    auto window = [] {
        std::vector<std::string> rows;
        for (int row = 7; row <= 16; ++row) rows.push_back(RowText(row, 5, 25));
        return rows;
    };
    Type(kEnter);
    ShowSelectionScreen(text);
    const std::vector<std::string> first = window();
    EXPECT_EQ(first[0], "1 FIELD1       6" + std::string(5, ' '));
    Type(kPgDn + kPgUp + kEnter);
    ShowSelectionScreen(text);
    EXPECT_TRUE(AllKeysRead());
    EXPECT_EQ(window(), first);
}

TEST_F(Screens, FormulaErrorLine) {
    try {
        ShowFormulaError("", 7);
        ADD_FAILURE() << "no wait for a key";
    } catch (const plat::HeadlessKeysExhausted&) {
    }
    const std::string shown = "Formula Error 7," + ca.continueText;
    EXPECT_EQ(RowText(25, 40 - int(shown.size()) / 2, 40 - int(shown.size()) / 2 + int(shown.size()) - 1), shown);
    Type("x");
    ShowFormulaError("Formula error 14 at 104.", 1);
    EXPECT_EQ(RowText(25), std::string(80, ' '));  // blanked after the key
}

}  // namespace
