// Reports printed from committed report format files over small databases,
// compared line by line with the expected output; the date is fixed.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "formula/formula.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "fault_sweep.h"
#include "platform/writefault.h"
#include "program_runner.h"
#include "common/suite/program.h"
#include "report/design.h"
#include "report/engine.h"
#include "report/output.h"

using namespace kx;
using namespace kx::rpt;

namespace {

const std::string kSource = KX_PRINT_TEST_DIR;

// Lines of a text ended by CR LF; a last piece without one is kept too.
std::vector<std::string> CrLfLines(const std::string& s) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < s.size()) {
        size_t e = s.find("\r\n", pos);
        if (e == std::string::npos) {
            out.push_back(s.substr(pos) + "<no line end>");
            break;
        }
        out.push_back(s.substr(pos, e - pos));
        pos = e + 2;
    }
    return out;
}

std::string Visible(const std::string& s) {
    std::string v;
    for (unsigned char c : s) {
        if (c < 32) {
            char b[8];
            std::snprintf(b, sizeof b, "<%02X>", c);
            v += b;
        } else {
            v += char(c);
        }
    }
    return v;
}

// Compares line by line and names the first line that differs.
void ExpectSameLines(const std::string& actual, const std::string& expected, const std::string& what) {
    const auto a = CrLfLines(actual), e = CrLfLines(expected);
    for (size_t i = 0; i < std::max(a.size(), e.size()); ++i) {
        const std::string al = i < a.size() ? a[i] : "<missing>";
        const std::string el = i < e.size() ? e[i] : "<missing>";
        if (al != el) {
            ADD_FAILURE() << what << ": line " << i + 1 << " differs\n  actual:   [" << Visible(al)
                          << "]\n  expected: [" << Visible(el) << "]";
            return;
        }
    }
    EXPECT_EQ(actual, expected) << what;  // same lines: the bytes must agree too
}

// Keys that only a wait for a key reads (the polls of the run see none).
void TypeAtNextWait(const std::string& keys) {
    for (char k : keys) {
        plat::HeadlessFeedWait();
        plat::HeadlessFeedKeys(std::string(1, k));
    }
}

// Keys fed after the evaluation of a formula on a chosen record.
std::function<void()> afterEvaluation;
void AfterEvaluation() {
    if (afterEvaluation) afterEvaluation();
}

class Print : public ::testing::Test {
protected:
    kxtest::TempDir temp_{"print"};
    void SetUp() override {
        kxtest::StartHeadlessSuite();
        setenv("KESTRIX_TODAY", "12-05-2026", 1);
        dir_ = temp_.Dir();
        using kxtest::Field;
        kxtest::MakeDatabase(dir_ + "/SALES",
                             {{"REGION", 8, 8, 1}, {"REP", 10, 10, 1}, {"CUSTOMER", 14, 0, 1},
                              {"AMOUNT", 9, 9, 5, 2}, {"QTY", 4, 4, 5}, {"NOTE", 10, 0, 1}},
                             {{"East", "Adams", "Acme Corp", "1200.50", "3", "rush"},
                              {"east", "Adams", "Bolt Inc", "300.00", "1", ""},
                              {"East", "Baker", "Cargo Ltd", "4500.25", "10", ""},
                              {"East", "Baker", "Delta Co", "99.99", "2", "paid"},
                              {"North", "Chen", "Echo LLC", "750.00", "5", ""},
                              {"West", "Diaz", "Fox~Ann", "10000.00", "1", ""},
                              {"West", "Diaz", "Gold Ltd", "2500.00", "4", "rush"},
                              {"West", "Evans", "Hill Co", "12.34", "0", ""}});
        std::vector<std::vector<std::string>> items;
        for (int i = 1; i <= 20; ++i) {
            char code[8], price[16];
            std::snprintf(code, sizeof code, "IT%02d", i);
            std::snprintf(price, sizeof price, "%d.%02d", i * 3, i * 7 % 100);
            items.push_back({code, price});
        }
        kxtest::MakeDatabase(dir_ + "/ITEMS", {{"CODE", 6, 6, 1}, {"PRICE", 7, 7, 5, 2}}, items);
        SetAfterEvaluation(AfterEvaluation);
    }
    void TearDown() override {
        afterEvaluation = nullptr;
        SetAfterEvaluation(nullptr);
        CloseDatabaseFiles();
        unsetenv("KESTRIX_TODAY");
        plat::SetPrinterTarget(0, "");
    }

    // Opens the database and loads the report format.
    void Load(const std::string& database, const std::string& report) {
        CloseDatabaseFiles();
        LoadDatabaseIntoCommonArea(dir_ + "/" + database);
        OpenDatabaseFiles();
        design_ = ReportDesign{};
        ClearDesign(design_);
        LoadDesign(kSource + "/fixtures/" + report + ".REP", design_, ca.fieldCount);
        options_ = PrintSettings{};
        options_.destination = Destination::Disk;
        options_.outputPath = dir_ + "/OUT.TXT";
        options_.rightColumn = design_.paperWidth;
    }
    std::string Run() {
        try {
            summary_ = PrintDesign(design_, options_);
        } catch (const plat::HeadlessKeysExhausted&) {
            ADD_FAILURE() << "the run waited for a key; row 25: " << kxtest::ScreenRow(plat::ScreenAsUtf8(), 25);
        }
        return kxtest::ReadFile(options_.outputPath);
    }
    // Prints and compares with expected/NAME.txt (KX_UPDATE_EXPECTED=1
    // writes the file instead, for a new case to be checked by eye).
    void Check(const std::string& name) {
        const std::string out = Run();
        const std::string path = kSource + "/expected/" + name + ".txt";
        if (std::getenv("KX_UPDATE_EXPECTED")) kxtest::WriteFile(path, out);
        ExpectSameLines(out, kxtest::ReadFile(path), name);
    }

    std::string dir_;
    ReportDesign design_;
    PrintSettings options_;
    PrintSummary summary_;
};

TEST_F(Print, SubtotalsCloseLevelTwoThenLevelOneAndGroupsIgnoreCase) {
    Load("SALES", "SUBTOT");
    Check("subtotals");
    EXPECT_EQ(summary_.printed, 8);
}

TEST_F(Print, NoRecordSelected) {
    // No subtotal block; the grand totals of nothing on a page of their own.
    Load("SALES", "SUBTOT");
    design_.selectionText = "REGION = Nowhere";
    design_.selectAll = ca.falseValue;
    Check("none_selected");
    EXPECT_EQ(summary_.printed, 0);
}

TEST_F(Print, SubtotalsOnlyCarryTheGroupKeys) {
    Load("SALES", "SUBTOT");
    options_.mode = OutputMode::SubtotalsOnly;
    Check("subtotals_only");
}

TEST_F(Print, TotalsOnly) {
    Load("SALES", "SUBTOT");
    options_.mode = OutputMode::TotalsOnly;
    Check("totals_only");
}

TEST_F(Print, TotalsOnlyDesignPrintsTheSameAfterSaveAndLoad) {
    // Grand totals of AMOUNT and QTY, no subtotals: as the totals-only
    // specification leaves it (one level, print switch off) and as a design
    // without any level holds the list.
    for (int levels : {1, 0}) {
        Load("SALES", "SUBTOT");
        design_.level[1].printLevel = ca.falseValue;
        design_.level[2].printLevel = ca.falseValue;
        design_.levelCount = levels;
        design_.totalsOn = ca.trueValue;
        const std::string before = Run();
        EXPECT_NE(before.find("19363.08"), std::string::npos) << Visible(before);
        const std::string path = dir_ + "/KEEP.REP";
        SaveDesign(design_, path);
        ClearDesign(design_);
        LoadDesign(path, design_, ca.fieldCount);
        ExpectSameLines(Run(), before, "after save and load, levels " + std::to_string(levels));
    }
}

TEST_F(Print, FirstOccurrenceOnGroupStartsAndNewPages) {
    Load("SALES", "GROUPPG");
    Check("first_occurrence");
}

TEST_F(Print, TextFieldCountsAndAverages) {
    Load("SALES", "COUNTAVG");
    Check("count_average");
}

TEST_F(Print, SingleRecordGroupsOmitted) {
    Load("SALES", "COUNTAVG");
    ca.omitSingleSubtotals = ca.trueValue;
    Check("single_omitted");
}

TEST_F(Print, FourLineRecordMovedWhenSplittingIsOff) {
    Load("SALES", "SPLIT");
    Check("split_off");
}

TEST_F(Print, BlankLineRemovalKeepsLinesEmptyInTheLayout) {
    Load("SALES", "BLANKS");
    Check("blank_lines");
}

TEST_F(Print, NumbersGrowToTheLeftOverBlanks) {
    Load("SALES", "GROW");
    Check("grow_left");
}

TEST_F(Print, ReportValuesAndControlRequests) {
    // PAGE, LINE, FIRSTLINE, .PREV, .COUNT, .SUBTOTAL and .SUBCOUNT on line 1;
    // a blank-line request makes line 2 one blank, a no-print request drops line 3.
    Load("SALES", "VALUES");
    Check("values");
}

TEST_F(Print, NewPageRequestGivesEachRecordItsPage) {
    Load("SALES", "NEWPAGE");
    Check("new_page");
    EXPECT_EQ(summary_.printed, 8);
}

TEST_F(Print, ControlRequestInsideIfActsOnlyWhereIfTakesIt) {
    // Three of the eight records are West's.
    struct Case {
        const char* formula;
        int pages;
        const char* absent;  // customers left out of the report
    };
    const Case cases[] = {
        {"IF REGION = \"West\" THEN NEWPAGE", 4, ""},
        {"IF REGION <> \"West\" THEN \"\" ELSE NEWPAGE", 4, ""},
        {"IF(REGION = \"West\", NOPRINT, \"\")", 1, "Fox|Gold Ltd|Hill Co"},
        {"IF(REGION = \"West\", IF(QTY > 3, NOPRINT, \"\"), \"\")", 1, "Gold Ltd"},
    };
    for (const Case& c : cases) {
        Load("SALES", "NEWPAGE");
        ca.pageLength = ca.linesPerPage = 20;
        design_.formulas[0].formula = c.formula;
        const std::string out = Run();
        int pages = 0;
        for (size_t at = 0; (at = out.find("One a page", at)) != std::string::npos; ++at) ++pages;
        EXPECT_EQ(pages, c.pages) << c.formula;
        for (const char* name : {"Acme Corp", "Bolt Inc", "Echo LLC", "Fox", "Gold Ltd", "Hill Co"}) {
            const bool absent = std::string("|") + c.absent + "|" != "||" &&
                                (std::string("|") + c.absent + "|").find(std::string("|") + name + "|") !=
                                    std::string::npos;
            EXPECT_EQ(out.find(name) == std::string::npos, absent) << c.formula << ": " << name;
        }
    }
}

TEST_F(Print, FormulaSlotNeverPlacedPrintsNothingAndIsNoError) {
    Load("SALES", "NEWPAGE");
    const std::string expected = Run();
    // A slot the editor kept without a text (its field did not fit) and one
    // whose text would not compile; neither is on a detail line.
    for (const char* text : {"", "AMOUNT +"}) {
        Load("SALES", "NEWPAGE");
        design_.formulas.push_back({FieldName12("LOST"), 10, 1, 0, text});
        ExpectSameLines(Run(), expected, std::string("unplaced formula \"") + text + "\"");
        const std::string path = dir_ + "/KEEP.REP";
        SaveDesign(design_, path);
        ClearDesign(design_);
        LoadDesign(path, design_, ca.fieldCount);
        ASSERT_EQ(design_.FormulaCount(), 2);
        ExpectSameLines(Run(), expected, std::string("loaded, unplaced formula \"") + text + "\"");
    }
}

TEST_F(Print, SecondTitlePushedRight) {
    Load("SALES", "TITLES");
    Check("titles");
}

TEST_F(Print, PageRangeThreeToFour) {
    Load("ITEMS", "PAGES");
    options_.firstPage = 3;
    options_.lastPage = 4;
    Check("pages_3_4");
    EXPECT_TRUE(summary_.pastLastPage);
}

TEST_F(Print, PageRangeFollowsTheStartingPageNumber) {
    Load("ITEMS", "PAGES");
    options_.startingPage = 10;
    options_.firstPage = 11;
    options_.lastPage = 11;
    const std::string out = Run();
    EXPECT_NE(out.find("Page 11\r\n"), std::string::npos) << Visible(out);
    EXPECT_EQ(out.find("Page 10"), std::string::npos);
    EXPECT_EQ(out.find("Page 12"), std::string::npos);
    EXPECT_NE(out.find("IT02 "), std::string::npos);  // the second page holds the second record
    EXPECT_EQ(out.find("IT01"), std::string::npos);
}

// "LAST" is page 32700 on the options screen, but a report printed to its
// last page must not stop there: the pages past it are printed too.
TEST_F(Print, LastMeansTheLastPageEvenPastPage32700) {
    Load("ITEMS", "PAGES");
    options_.startingPage = 32699;  // a record a page, 20 pages
    const std::string out = Run();
    EXPECT_NE(out.find("IT20 "), std::string::npos) << Visible(out);
    EXPECT_FALSE(summary_.pastLastPage);
    options_.lastPage = 32699;
    const std::string first = Run();
    EXPECT_NE(first.find("IT01 "), std::string::npos) << Visible(first);
    EXPECT_EQ(first.find("IT02 "), std::string::npos) << Visible(first);
    EXPECT_TRUE(summary_.pastLastPage);
}

TEST_F(Print, ColumnWindowBehindTheMargin) {
    Load("SALES", "SUBTOT");
    ca.leftMargin = 3;
    const auto full = CrLfLines(Run());
    options_.leftColumn = 10;
    options_.rightColumn = 40;
    const auto window = CrLfLines(Run());
    ASSERT_EQ(window.size(), full.size());
    for (size_t i = 1; i + 1 < full.size(); ++i) {
        // Every line that is not empty: the margin, then columns 10 to 40.
        const std::string& l = full[i];
        const std::string expected = l.empty() ? l : "   " + (l.size() > 12 ? l.substr(12, 31) : std::string());
        EXPECT_EQ(window[i], expected) << "line " << i + 1;
    }
}

TEST_F(Print, AllPagesWithFormFeedsAndPrinterCodes) {
    Load("ITEMS", "PAGES");
    Check("pages_all");
    EXPECT_FALSE(summary_.pastLastPage);
    EXPECT_EQ(summary_.printed, 20);
}

TEST_F(Print, NoFinalEjectLeavesTheLastPageOpen) {
    Load("ITEMS", "PAGES");
    const std::string full = Run();
    options_.noFinalEject = true;
    const std::string open = Run();
    // The same report without the form feed that ends the last page.
    const std::string reset = ca.printerRegularCode + ca.printerSixLpiCode;
    ASSERT_GT(full.size(), reset.size() + 3);
    EXPECT_EQ(full.substr(full.size() - reset.size() - 3), "\f\r\n" + reset);
    EXPECT_EQ(open, full.substr(0, full.size() - reset.size() - 3) + reset);
}

TEST_F(Print, PauseAfterEachPage) {
    Load("ITEMS", "PAGES");
    options_.lastPage = 3;
    const std::string continuous = Run();
    // A pause after pages 1, 2 and 3 (before page 4, which ends the range);
    // the report is the same.
    options_.continuous = false;
    TypeAtNextWait("   ");
    EXPECT_EQ(Run(), continuous);
    EXPECT_EQ(plat::RemainingScriptKeys(), "");
    // Esc at the second pause ends the run after page 2 without another form feed.
    TypeAtNextWait(std::string(" ") + char(27));
    const std::string cancelled = Run();
    EXPECT_TRUE(summary_.cancelled);
    EXPECT_EQ(summary_.printed, 2);
    const size_t page3 = continuous.find("Page 3");
    ASSERT_NE(page3, std::string::npos);
    const size_t cut = continuous.rfind("\f\r\n", page3) + 3;  // page 2 and its form feed
    EXPECT_EQ(cancelled, continuous.substr(0, cut) + ca.printerRegularCode + ca.printerSixLpiCode);
}

TEST_F(Print, FormulaErrorLeavesItsCellBlankAndTheRunGoesOn) {
    Load("SALES", "ERRORS");
    // The error line waits for a key: one is typed when the failing record is reached.
    afterEvaluation = [] {
        static double fed = 0;
        if (ca.recordNumber == 3 && fed != 3) {
            fed = 3;
            plat::HeadlessFeedKeys(" ");
        }
    };
    Check("formula_error");
    EXPECT_EQ(summary_.printed, 8);
}

// A caller without a screen: the base host prints the same bytes, draws
// nothing, reads no key (a waiting one would pause the program's run), is
// told of the formula errors, and an output failure ends the run with its
// error instead of asking.
struct QuietHost : ReportHost {
    std::vector<std::string> errors;
    int64_t lines = 0;
    void FormulaError(const std::string& message) override { errors.push_back(message); }
    void Line(std::string_view) override { ++lines; }
};

TEST_F(Print, WithoutAScreenTheSameBytesNoDrawingNoKeys) {
    const struct {
        const char* report;
        const char* expected;
        size_t errors;
    } cases[] = {{"SUBTOT", "subtotals", 0}, {"ERRORS", "formula_error", 1}};
    for (const auto& c : cases) {
        Load("SALES", c.report);
        plat::ClearScreen();
        const std::string blank = plat::ScreenAsUtf8();
        plat::HeadlessFeedKeys("y");
        QuietHost host;
        summary_ = PrintDesign(design_, options_, host);
        ExpectSameLines(kxtest::ReadFile(options_.outputPath), kxtest::ReadFile(kSource + "/expected/" + c.expected + ".txt"),
                        c.report);
        EXPECT_EQ(summary_.printed, 8) << c.report;
        EXPECT_EQ(host.errors.size(), c.errors) << c.report;
        EXPECT_GT(host.lines, 8) << c.report;
        EXPECT_EQ(plat::ScreenAsUtf8(), blank) << c.report;
        EXPECT_EQ(plat::RemainingScriptKeys(), "y") << c.report;
        plat::HeadlessClearKeys();
    }
    options_.outputPath = dir_ + "/NODIR/OUT.TXT";
    QuietHost host;
    EXPECT_THROW(PrintDesign(design_, options_, host), SuiteError);
    EXPECT_FALSE(plat::FileExists(options_.outputPath));
}

TEST_F(Print, CancelMidReport) {
    Load("SALES", "ERRORS");
    // A key pauses after record 2 is printed; Esc at the pause cancels.
    afterEvaluation = [] {
        static bool fed = false;
        if (ca.recordNumber == 2 && !fed) {
            fed = true;
            plat::HeadlessFeedKeys(std::string(" ") + char(27));
        }
    };
    const std::string out = Run();
    EXPECT_TRUE(summary_.cancelled);
    std::vector<std::string> printed;
    for (const std::string& l : CrLfLines(out))
        if (l.find_first_not_of(' ') != std::string::npos) printed.push_back(l);
    // Two records, then the page ended with blank lines and the reset codes.
    ASSERT_EQ(printed.size(), 3u) << Visible(out);
    EXPECT_EQ(printed[1].substr(0, 8), "Bolt Inc");
    EXPECT_EQ(printed[2], ca.printerRegularCode + ca.printerSixLpiCode + "<no line end>");
    EXPECT_EQ(CrLfLines(out).size(), 67u);  // the page of 66 lines filled
    EXPECT_EQ(summary_.printed, 2);
}

TEST_F(Print, TheScreenShowsTheLastLinesSentAtTheEnd) {
    // Far more lines than the echo's rows and its drawing step; whatever the
    // run drew on the way, the screen ends with the last 23 lines, cut to 79.
    std::vector<std::vector<std::string>> items;
    for (int i = 1; i <= 300; ++i) items.push_back({"C" + std::to_string(i), std::to_string(i) + ".25"});
    kxtest::MakeDatabase(dir_ + "/MANY", {{"CODE", 6, 6, 1}, {"PRICE", 7, 7, 5, 2}}, items);
    Load("MANY", "PAGES");
    ca.useFormFeeds = ca.falseValue;
    std::vector<std::string> lines = CrLfLines(Run());
    ASSERT_GT(lines.size(), 300u);
    lines.pop_back();  // the reset codes, sent without a line end
    for (int r = 1; r <= 23; ++r) {
        std::string shown = lines[lines.size() - 23 + size_t(r - 1)].substr(0, 79);
        shown.resize(80, ' ');
        EXPECT_EQ(kxtest::MemoryRow(r), shown) << "row " << r;
    }
    EXPECT_EQ(kxtest::MemoryRow(24), std::string(80, ' '));
    std::string screen;
    for (int r = 1; r <= 23; ++r) screen += kxtest::MemoryRow(r);
    EXPECT_NE(screen.find("C300"), std::string::npos) << screen;
}

// What the printer receives: the disk report's lines without trailing blanks,
// a form feed alone, each other line ended by the terminator.
std::string AsPrinterBytes(const std::string& disk, const std::string& terminator, size_t lineMax) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t e = disk.find("\r\n", pos);
        if (e == std::string::npos) {
            out += disk.substr(pos);  // the reset codes
            return out;
        }
        std::string line = disk.substr(pos, e - pos);
        pos = e + 2;
        if (line == "\f") {
            out += line;
            continue;
        }
        // Set-up codes come before the first line; they are not part of it.
        std::string codes;
        if (!line.empty() && line[0] == 27) {
            const size_t end = line.find_first_not_of("\x1b@P2", 0);
            codes = line.substr(0, end == std::string::npos ? line.size() : end);
            line.erase(0, codes.size());
        }
        line.erase(line.find_last_not_of(' ') + 1);
        if (line.size() > lineMax) line.resize(lineMax);
        out += codes + line + terminator;
    }
}

TEST_F(Print, SpoolerCommandReceivesThePrinterBytesOnce) {
    Load("ITEMS", "PAGES");
    options_.lastPage = 2;
    const std::string disk = Run();
    const std::string spool = dir_ + "/spool.out";
    plat::SetPrinterTarget(0, "|(echo START; cat) >>'" + spool + "'");
    ca.printerPort = 1;
    options_.destination = Destination::Printer;
    Run();
    EXPECT_FALSE(summary_.printerFault);
    EXPECT_EQ(kxtest::ReadFile(spool), "START\n" + AsPrinterBytes(disk, "\r\n", 255));

    // Carriage returns alone, and lines cut to the printer's width.
    kxtest::WriteFile(spool, "");
    ca.printerCrOnly = ca.trueValue;
    ca.printerLineMax = 12;
    Run();
    EXPECT_EQ(kxtest::ReadFile(spool), "START\n" + AsPrinterBytes(disk, "\r", 12));
}

TEST_F(Print, NoLineFeedRequestOverprintsAndIsNotCounted) {
    Load("SALES", "OVERPRT");
    const std::string printer = dir_ + "/lpt1.out";
    plat::SetPrinterTarget(0, printer);
    ca.printerPort = 1;
    options_.destination = Destination::Printer;
    options_.lastPage = 1;
    Run();
    // Pages of 4 + 1 counted lines hold five records: each name line ends
    // with a carriage return alone and does not count.
    const std::string reset = ca.printerRegularCode + ca.printerSixLpiCode;
    std::string expected = ca.printerRegularCode + ca.printerSixLpiCode;
    for (const char* name : {"Acme Corp", "Bolt Inc", "Cargo Ltd", "Delta Co", "Echo LLC"})
        expected += std::string(name) + "\r______________\r\n";
    expected += "\r\n" + reset;  // the page filled to its 6 lines, then the range ends
    EXPECT_EQ(kxtest::ReadFile(printer), expected);
    EXPECT_EQ(summary_.printed, 5);
}

TEST_F(Print, FailingSpoolerCommandIsReported) {
    Load("ITEMS", "PAGES");
    options_.lastPage = 1;
    plat::SetPrinterTarget(0, "|cat >/dev/null; exit 3");
    options_.destination = Destination::Printer;
    Run();
    EXPECT_TRUE(summary_.printerFault);
}

TEST_F(Print, OutputFileThatCannotBeCreatedIsRetriedUntilEsc) {
    Load("SALES", "SUBTOT");
    options_.outputPath = dir_ + "/missing/OUT.TXT";
    // One retry (any key), then Esc: the menu comes next.
    TypeAtNextWait(std::string("x") + char(27));
    try {
        PrintDesign(design_, options_);
        ADD_FAILURE() << "the run did not go to the menu";
    } catch (const ResumeAt& r) {
        EXPECT_EQ(int(r.where), int(Resume::Menu));
    }
    EXPECT_FALSE(plat::FileExists(options_.outputPath));
    EXPECT_EQ(plat::RemainingScriptKeys(), "");  // both keys were read: the retry happened
}

// Every write, close, sync and rename of a report to disk failing in turn
// as on a full disk: the run goes to the menu after the full disk's message
// (the only one with a beep), the old file of the name is whole and no
// temporary is left; once nothing fails, the report is the one printed
// without faults.
TEST_F(Print, FullDiskGoesToTheMenuAndKeepsTheOldFile) {
    Load("ITEMS", "PAGES");
    std::filesystem::create_directory(dir_ + "/out");
    options_.outputPath = dir_ + "/out/REPORT.TXT";
    const std::string reference = Run();
    ASSERT_FALSE(reference.empty());
    kxtest::FaultSweep sweep;
    sweep.dir = dir_ + "/out";
    sweep.unchanged = {options_.outputPath};
    sweep.prepare = [&] {
        plat::HeadlessClearKeys();
        kxtest::WriteFile(options_.outputPath, "old report");
    };
    sweep.run = [&] {
        plat::HeadlessClearTones();
        TypeAtNextWait("x");
        try {
            summary_ = PrintDesign(design_, options_);
        } catch (const ResumeAt& r) {
            if (r.where == Resume::Menu && kxtest::WarningBeeps(plat::HeadlessTones()) == 1)
                KX_THROW(errDiskFull, "the menu after the full disk's message");
            KX_THROW(errDeviceIO, "another way out");
        }
    };
    sweep.verifyDone = [&] { EXPECT_EQ(kxtest::ReadFile(options_.outputPath), reference); };
    EXPECT_GE(kxtest::SweepWriteFaults(sweep), 4);
}

// A write that fails with a retried error (write-protected disk) goes on
// after the key from where it stopped: the file is complete, nothing twice.
TEST_F(Print, RetriedWriteCompletesTheFile) {
    Load("ITEMS", "PAGES");
    const std::string reference = Run();
    plat::SetWriteFault(1, EROFS);  // the first write
    TypeAtNextWait("x");
    EXPECT_EQ(Run(), reference);
    EXPECT_TRUE(plat::WriteFaultFired());
    plat::ClearWriteFault();
    EXPECT_TRUE(kxtest::TemporariesIn(dir_).empty());
}

// The close, sync or rename of the finished file failing with a retried
// error: the file is lost, so the retry reports the output as failed (the
// run's end shows the file message) instead of as printed, the old file is
// kept and no temporary stays.
TEST_F(Print, FileLostAtItsEndIsNotReportedAsPrinted) {
    for (const char* name : {"OUT.TXT", "OUT.PDF"}) {
        options_.outputPath = dir_ + "/" + name;
        for (int fromEnd : {0, 1, 2}) {  // rename, sync, close
            Load("ITEMS", "PAGES");
            options_.outputPath = dir_ + "/" + name;
            kxtest::WriteFile(options_.outputPath, "old report");
            // A first run opens the database again as every run does (for
            // reading, under its lock); the two counted alike come after it.
            Run();
            kxtest::WriteFile(options_.outputPath, "old report");
            plat::SetWriteFault(1000000, 0);  // counts the points
            Run();
            const int64_t points = plat::WriteFaultPoints();
            plat::ClearWriteFault();
            EXPECT_FALSE(summary_.printerFault);
            kxtest::WriteFile(options_.outputPath, "old report");
            plat::SetWriteFault(points - fromEnd, EROFS);
            TypeAtNextWait("x");
            Run();
            EXPECT_TRUE(plat::WriteFaultFired()) << name << fromEnd;
            plat::ClearWriteFault();
            EXPECT_TRUE(summary_.printerFault) << name << fromEnd << ": a lost file was taken for a printed report";
            EXPECT_EQ(plat::RemainingScriptKeys(), "") << name << fromEnd;  // the retry was asked for
            EXPECT_EQ(kxtest::ReadFile(options_.outputPath), "old report") << name << fromEnd;
            EXPECT_TRUE(kxtest::TemporariesIn(dir_).empty()) << name << fromEnd;
        }
    }
}

TEST_F(Print, DatePageLineFollowsTheFixedDate) {
    EXPECT_EQ(DatePageLine(80, 0, 3), "Dec. 5, 2026" + std::string(59, ' ') + "Page 3");
    setenv("KESTRIX_TODAY", "05-17-1999", 1);
    EXPECT_EQ(DatePageLine(30, 10, 12), "May  17, 1999" + std::string(1, ' ') + "Page 12");
}

}  // namespace
