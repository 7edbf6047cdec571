// The report design model and its report format file: exact file text,
// round trips, refused files, the report width and the used-field list.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "fault_sweep.h"
#include "platform/errors.h"
#include "program_runner.h"
#include "report/design.h"

using namespace kx;
using namespace kx::rpt;

namespace {

// NAME 20, CITY 12, AMOUNT numeric 10: three database fields.
class Design : public ::testing::Test {
protected:
    kxtest::TempDir temp_{"design"};
    // ca lives outside the fixture and loading a report writes to it, so it is rebuilt from
    // defaults before each test; otherwise margins or formula fields from one test would reach the
    // next.
    void SetUp() override {
        ca = CommonArea{};
        FillCommonDefaults(ca, DefaultsOptions{});
        ca.fieldCount = 3;
        const char* names[] = {"NAME", "CITY", "AMOUNT"};
        const int lengths[] = {20, 12, 10};
        for (int i = 1; i <= 3; ++i) {
            ca.fieldName[size_t(i)] = FieldName12(names[i - 1]);
            ca.fieldLength[size_t(i)] = lengths[i - 1];
            // Field numbers start at 1 while the two arrays start at 0. AMOUNT gets type 5, the
            // same type the numeric formula fields below use; NAME and CITY get type 1.
            ca.fieldType[size_t(i)] = i == 3 ? 5 : 1;
        }
        ca.leftMargin = 5;
        // The margins, page length and lines per page reappear as 5, 66, 60 and 3 among the
        // thirteen options that FileItemsInOrder expects, so changing them here breaks that exact
        // text.
        ca.topMargin = 3;
        ca.pageLength = 66;
        ca.linesPerPage = 60;
        ca.useFormFeeds = ca.falseValue;
        ca.printerInitText = "<ESC>@";
        ClearDesign(d);
        dir = temp_.Dir();
    }

    // Writes one character code per cell from a 1-based column. The cast to unsigned char keeps
    // bytes above 127 positive; a negative code would be refused when the file is read back.
    static void Put(GridRow& row, int column, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i) row[size_t(column) + i] = int16_t(static_cast<unsigned char>(text[i]));
    }
    // Lays out a field as the grid stores it: the start code in the first cell, then width - 1
    // continuation cells. Code 1003 with width 3 gives 1003, 254, 254 in the file. Codes from 1001
    // name database fields, codes from 2001 formula fields, and 1000 is the record number.
    static void Place(GridRow& row, int column, int code, int width) {
        row[size_t(column)] = int16_t(code);
        for (int k = 1; k < width; ++k) row[size_t(column + k)] = kCellContinuation;
    }
    // A design with titles, headings, fields and formula fields on three
    // lines (the second empty), two subtotal levels.
    void Rich() {
        d.title1 = "Customer list";
        d.title2 = "by city";
        d.detailLineCount = 3;
        Put(d.heading[2], 1, "Name");
        Put(d.heading[2], 25, "City");
        Put(d.heading[3], 1, std::string(20, '-'));
        Place(d.detail[1], 1, 1001, 20);
        Place(d.detail[1], 25, 1002, 12);
        // This field covers columns 40 to 47 and is the rightmost item of the design, so the
        // computed report width is 47.
        Place(d.detail[1], 40, 2001, 8);
        Put(d.detail[3], 3, "Total:");
        Place(d.detail[3], 10, 1003, 10);
        Place(d.detail[3], 22, 2002, 6);
        Place(d.detail[3], 30, 1000, 5);
        // The values are name, length, type, decimals and formula text. With three database
        // fields, DOUBLE becomes field 4 and TAX field 5, the numbers the total lists below refer
        // to.
        d.formulas = {{FieldName12("DOUBLE"), 8, 5, 2, "AMOUNT * 2"}, {FieldName12("TAX"), 6, 5, 0, "AMOUNT / 10"}};
        d.totalsOn = ca.trueValue;
        d.levelCount = 2;
        // Levels are counted from 1. The first value is the trigger field, here CITY, the third
        // the compare length, then come the first-occurrence and print switches and the fields to
        // total.
        d.level[1] = {2, 1, 12, ca.trueValue, ca.trueValue, {3, 4}};
        d.level[2] = {1, 1, 5, ca.falseValue, ca.trueValue, {5}};
        d.selectionText = "CITY = \"Paris\"";
        d.selectAll = ca.falseValue;
        d.doubleSpace = ca.trueValue;
        // Has to come after all the cells are set: heading cells beyond the report width are not
        // saved, so a stale width would make the round trips lose text.
        ComputeReportWidth(d);
    }
    // Ends each line with CR LF, the last one included, just as the report file does, so the
    // result can be compared with or parsed as a whole file.
    std::string Lines(const std::vector<std::string>& lines) {
        std::string s;
        for (const auto& l : lines) s += l + "\r\n";
        return s;
    }

    ReportDesign d;
    std::string dir;
};

TEST_F(Design, FileItemsInOrder) {
    d.title1 = "Short";
    d.detailLineCount = 2;
    Put(d.heading[1], 1, "AB");
    // The last used column of this line is 3, so its length is written as 3 even though the report
    // width is set to 5 below.
    Place(d.detail[1], 1, 1003, 3);
    d.totalsOn = ca.trueValue;
    d.levelCount = 1;
    d.level[1] = {2, 0, 1, ca.trueValue, ca.trueValue, {3}};
    d.formulas = {{FieldName12("F"), 4, 5, 1, "AMOUNT+1"}};
    d.selectionText = "ALL";
    d.selectAll = ca.trueValue;
    // The width is set by hand and decides how many heading codes are written: three heading lines
    // of 5 columns make the 15 codes expected below, starting with 65 and 66 for AB.
    d.reportWidth = 5;
    // A level's field count stands with the level's settings near the top, but the list itself
    // follows the selection text much later. Flags are written as -1 and 0. The empty second
    // detail line still takes two items, a blank line and a zero length.
    const std::string expected = Lines({
        "Kestrix Report 4.0", "Short", "", "2", "5", "-1", "1",
        "1", "2", "0", "1", "-1", "-1",                                     // level 1
        "0", "2", "2", "1", "6", "5", "80", "1", "66", "60", "3", "-1", "0",  // thirteen options
        "<ESC>@",                                                            // printer text
        "65", "66", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",  // headings
        "ALL", "-1", "3",                                                    // selection, level list
        " ", "3", "1003", "254", "254", " ", "0",                            // detail lines
        "F           ", "4", "5", "1", "AMOUNT+1",                           // formula field
        "0",                                                                 // double space
    });
    EXPECT_EQ(FormatReportFile(d), expected);
}

TEST_F(Design, RoundTripsKeepEveryByte) {
    Rich();
    const std::string path = dir + "/RICH.REP";
    SaveDesign(d, path);
    const std::string written = kxtest::ReadFile(path);
    EXPECT_EQ(written, FormatReportFile(d));

    ReportDesign back;
    ClearDesign(back);
    // The last argument is the number of database fields. It decides where formula fields start in
    // the numbering, so it must match the database the design was made for.
    LoadDesign(path, back, 3);
    EXPECT_EQ(back.title1, d.title1);
    EXPECT_EQ(back.title2, d.title2);
    EXPECT_EQ(back.detail, d.detail);
    EXPECT_EQ(back.heading, d.heading);
    EXPECT_EQ(back.level[1].totalFields, (std::vector<int>{3, 4}));
    EXPECT_EQ(back.level[2].compareLength, 5);
    EXPECT_EQ(back.formulas.size(), 2u);
    EXPECT_EQ(back.doubleSpace, ca.trueValue);

    // Saving the loaded design over the same file must give identical bytes. This also catches
    // items that the field comparisons above do not look at.
    SaveDesign(back, path);
    EXPECT_EQ(kxtest::ReadFile(path), written);
}

TEST_F(Design, TotalsOnlyListIsKeptAsOneLevelWithoutSubtotals) {
    // Grand totals without subtotals: level 1's list, no level defined.
    Place(d.detail[1], 1, 1003, 10);
    d.totalsOn = ca.trueValue;
    d.levelCount = 0;
    d.level[1].totalFields = {3};
    ComputeReportWidth(d);
    const std::string text = FormatReportFile(d);
    // The file states one level although levelCount is 0; that is how a grand total list without
    // subtotals finds a place in the format. The print switch of 0 marks it as such.
    EXPECT_NE(text.find("\r\n-1\r\n1\r\n1\r\n0\r\n0\r\n0\r\n-1\r\n0\r\n"), std::string::npos)
        << "totals on, one level: one field, no trigger, first occurrence on, print switch off";
    ReportDesign back;
    ClearDesign(back);
    ParseReportFile(text, back, 3);
    EXPECT_EQ(back.level[1].totalFields, (std::vector<int>{3}));
    EXPECT_EQ(back.levelCount, 1);
    EXPECT_FALSE(IsTrue(back.level[1].printLevel));
    EXPECT_TRUE(IsTrue(back.totalsOn));
    // The loaded design has levelCount 1 where the original had 0, yet both must produce the same
    // text, so repeated saving does not change the file.
    EXPECT_EQ(FormatReportFile(back), text);

    // Subtotals wanted but no level finished: nothing is made up.
    d.level[1].printLevel = ca.trueValue;
    // Here back still holds one level with field 3 from the first parse. Parsing must replace
    // that, not add to it, for the level count and the list to end up empty.
    ParseReportFile(FormatReportFile(d), back, 3);
    EXPECT_EQ(back.levelCount, 0);
    EXPECT_TRUE(back.level[1].totalFields.empty());
}

TEST_F(Design, EmptyDetailLineWritesBlankLineAndZeroLength) {
    Rich();
    const std::string text = FormatReportFile(d);
    // Line 1 ends in a continuation code; line 2 is the blank line and 0;
    // line 3 holds 34 codes.
    EXPECT_NE(text.find("\r\n254\r\n \r\n0\r\n \r\n34\r\n"), std::string::npos) << text;
}

TEST_F(Design, HeadingBeyondReportWidthIsNotSaved) {
    // With a width of 4, the characters 0 to 3 in columns 1 to 4 survive. Column 5 and beyond come
    // back as 0, the code of an unused cell.
    Put(d.heading[1], 1, "0123456789");
    d.reportWidth = 4;
    ReportDesign back;
    ClearDesign(back);
    ParseReportFile(FormatReportFile(d), back, 3);
    EXPECT_EQ(back.heading[1][4], '3');
    EXPECT_EQ(back.heading[1][5], 0);
    EXPECT_EQ(back.heading[1][10], 0);
}

TEST_F(Design, LoadingSetsTheCommonAreaAndFormulaFields) {
    Rich();
    // The leading blanks and the all-blank name of the next formula are there for the first-letter
    // checks at the end: the first gives T, the second the stand-alone code ~.
    d.formulas[1].name = FieldName12("  tax");
    d.formulas.push_back({std::string(12, ' '), 3, 1, 0, "\"x\""});
    const std::string text = FormatReportFile(d);
    // Cleared after the text is made, so that the values checked below can come from nowhere but
    // the parsed file.
    ca.leftMargin = 0;
    ca.topMargin = 0;
    ca.printerInitText.clear();
    ca.printerInitCodes.clear();
    ReportDesign back;
    ClearDesign(back);
    ParseReportFile(text, back, 3);
    EXPECT_EQ(ca.leftMargin, 5);
    EXPECT_EQ(ca.topMargin, 3);
    EXPECT_EQ(ca.printerInitText, "<ESC>@");
    // The file holds just the readable text. Loading also translates it, turning <ESC> into the
    // byte 27 and leaving the @ as it is.
    EXPECT_EQ(ca.printerInitCodes, "\x1b@");
    EXPECT_EQ(ca.fieldCount, 3);  // the database's count is left alone
    // Formula fields are put in the field table right after the three database fields, so
    // formulas[0] is found at 4, formulas[1] at 5 and the blank-named one at 6.
    EXPECT_EQ(ca.fieldName[4], "DOUBLE      ");
    EXPECT_EQ(ca.fieldFormula[4], "AMOUNT * 2");
    EXPECT_EQ(ca.fieldLength[5], 6);
    EXPECT_EQ(ca.fieldInitial[4], 'D');
    EXPECT_EQ(ca.fieldInitial[5], 'T');
    EXPECT_EQ(ca.fieldInitial[6], '~');
}

TEST_F(Design, FileWithoutLastItemKeepsDoubleSpacing) {
    Rich();
    std::string text = FormatReportFile(d);
    // Rich sets double spacing on, so the last item is -1 and a line end, four bytes. If Rich
    // turned it off, this would cut into the item before it.
    text.resize(text.size() - std::string("-1\r\n").size());
    // Both starting values are tried, since with one alone a parser that simply set a default
    // could pass.
    for (int before : {ca.trueValue, ca.falseValue}) {
        ReportDesign back;
        ClearDesign(back);
        back.doubleSpace = before;
        ParseReportFile(text, back, 3);
        EXPECT_EQ(back.doubleSpace, before);
        EXPECT_EQ(back.formulas.size(), 2u);
    }
}

TEST_F(Design, BlanksAroundNumbersAndLineFeedsAlone) {
    d.title1 = "T";
    d.reportWidth = 1;
    std::string text = FormatReportFile(d);
    std::string loose;
    for (size_t i = 0; i < text.size(); ++i) {
        // Turns each CR LF pair into a single LF; the extra step of i passes over the LF of the
        // pair.
        if (text.compare(i, 2, "\r\n") == 0) {
            loose += "\n";
            ++i;
        } else {
            loose += text[i];
        }
    }
    // The line ends in the search text make it match a whole item, here the paper width of 80, and
    // not digits inside a longer number.
    size_t at = loose.find("\n80\n");
    ASSERT_NE(at, std::string::npos);
    loose.replace(at, 4, "\n 132 \n");
    ReportDesign back;
    ClearDesign(back);
    ParseReportFile(loose, back, 3);
    EXPECT_EQ(back.paperWidth, 132);
    EXPECT_EQ(back.title1, "T");
}

TEST_F(Design, EveryEarlyEndIsRefused) {
    Rich();
    const std::string text = FormatReportFile(d);
    const std::string lastItem = "-1\r\n";
    const size_t withoutLast = text.size() - lastItem.size();
    // Every cut before the last (optional) item.
    for (size_t end = text.find("\r\n"); end != std::string::npos && end + 2 < withoutLast;
         end = text.find("\r\n", end + 2)) {
        ReportDesign back;
        ClearDesign(back);
        try {
            ParseReportFile(text.substr(0, end + 2), back, 3);
            ADD_FAILURE() << "accepted a file cut after byte " << end + 2;
        } catch (const SuiteError& e) {
            EXPECT_EQ(e.code(), errInputPastEnd) << e.what();
        }
    }
    ReportDesign back;
    ClearDesign(back);
    EXPECT_NO_THROW(ParseReportFile(text.substr(0, withoutLast), back, 3));
    EXPECT_THROW(ParseReportFile("", back, 3), SuiteError);
}

struct BadCase {
    const char* what;
    int line;  // 1-based line of the small file to replace
    const char* replacement;
    int code;
};

TEST_F(Design, CorruptFilesAreRefusedAndChangeNothing) {
    // The small file of FileItemsInOrder, plus a second line with codes.
    d.title1 = "Short";
    d.detailLineCount = 2;
    Place(d.detail[1], 1, 1003, 3);
    Place(d.detail[2], 1, 2001, 2);
    d.totalsOn = ca.trueValue;
    d.levelCount = 1;
    d.level[1] = {2, 0, 1, ca.trueValue, ca.trueValue, {3}};
    d.formulas = {{FieldName12("F"), 4, 5, 1, "AMOUNT+1"}};
    d.reportWidth = 2;
    const std::string good = FormatReportFile(d);
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < good.size();) {
        size_t e = good.find("\r\n", pos);
        lines.push_back(good.substr(pos, e - pos));
        pos = e + 2;
    }
    // Line numbers of the small file: 4 detail lines, 5 width, 6 totals,
    // 7 levels, 8 level 1's count, 9 trigger, 12 first only, 20 paper width,
    // 21 formula count, 26 form feeds, 28..33 heading codes, 35 select all,
    // 36 level list, 38.. detail line 1 (length, codes), 43.. line 2,
    // 46.. formula field (name, length, type, decimals, text), 51 double space.
    ASSERT_EQ(lines[37], "3");
    ASSERT_EQ(lines[43], "2001");
    ASSERT_EQ(lines.size(), 51u);
    // Text that is not a number gives a type mismatch; a number outside its range gives a
    // subscript error, even one too large for any integer type. The limits follow from the small
    // file: three database fields and one formula make a table of 4, so field 5 is refused, as are
    // codes 1004 and 2002. 138 formulas with 3 database fields would make 141, one above 140.
    const BadCase cases[] = {
        {"text for the detail count", 4, "two", errTypeMismatch},
        {"empty number", 5, "", errTypeMismatch},
        {"trailing text", 5, "2x", errTypeMismatch},
        {"sign alone", 5, "-", errTypeMismatch},
        {"56 detail lines", 4, "56", errSubscriptRange},
        {"no detail line", 4, "0", errSubscriptRange},
        {"report width 251", 5, "251", errSubscriptRange},
        {"three levels", 7, "3", errSubscriptRange},
        {"a flag of 1", 6, "1", errSubscriptRange},
        {"141 total fields in a level", 8, "141", errSubscriptRange},
        {"trigger beyond the field table", 9, "5", errSubscriptRange},
        {"a number past 16 bits", 20, "99999999999999999999", errSubscriptRange},
        {"paper width 30", 20, "30", errSubscriptRange},
        {"formula fields beyond 140 in all", 21, "138", errSubscriptRange},
        {"heading code 1001", 28, "1001", errSubscriptRange},
        {"total field beyond the table", 36, "5", errSubscriptRange},
        {"total field 0", 36, "0", errSubscriptRange},
        {"detail length 251", 38, "251", errSubscriptRange},
        {"database field beyond the table", 39, "1004", errSubscriptRange},
        {"code between characters and fields", 39, "300", errSubscriptRange},
        {"negative code", 39, "-5", errSubscriptRange},
        {"formula field 0", 44, "2000", errSubscriptRange},
        {"formula field beyond the count", 44, "2002", errSubscriptRange},
        {"text for a formula length", 47, "wide", errTypeMismatch},
        {"text for the double space flag", 51, "yes", errTypeMismatch},
    };
    for (const BadCase& c : cases) {
        std::vector<std::string> bad = lines;
        bad[size_t(c.line - 1)] = c.replacement;
        ReportDesign before;
        ClearDesign(before);
        before.title1 = "kept";
        before.formulas = {{FieldName12("OLD"), 5, 1, 0, "NAME"}};
        before.reportWidth = 7;
        // The design starts with recognisable old values and the common area is copied, so a
        // partial load shows. Some cases fail as late as the last line, so the parser must check
        // the whole file before it stores anything.
        ReportDesign back = before;
        const CommonArea caBefore = ca;
        try {
            ParseReportFile(Lines(bad), back, 3);
            // Records the failure without throwing, so the catch below does not see it and the
            // remaining checks and cases still run.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const SuiteError& e) {
            EXPECT_EQ(e.code(), c.code) << c.what << ": " << e.what();
        }
        EXPECT_EQ(back.title1, "kept") << c.what;
        EXPECT_EQ(back.reportWidth, 7) << c.what;
        EXPECT_EQ(back.formulas.size(), 1u) << c.what;
        EXPECT_EQ(ca.fieldName, caBefore.fieldName) << c.what;
        EXPECT_EQ(ca.leftMargin, caBefore.leftMargin) << c.what;
    }
    // The unchanged lines read.
    ReportDesign back;
    ClearDesign(back);
    // Confirms that splitting and joining the lines does no harm, so the refusals above are due to
    // the replaced line.
    EXPECT_NO_THROW(ParseReportFile(Lines(lines), back, 3));
}

TEST_F(Design, FormulaFieldsMustFitTheFieldTable) {
    d.reportWidth = 1;
    d.formulas.assign(20, FormulaField{FieldName12("X"), 1, 1, 0, "1"});
    const std::string text = FormatReportFile(d);
    ReportDesign back;
    ClearDesign(back);
    // The count passed in is what matters, not ca.fieldCount, which is 3 here: 120 + 20 just fills
    // the table of 140, while 121 + 20 is one too many.
    EXPECT_NO_THROW(ParseReportFile(text, back, 120));  // 140 fields in all
    EXPECT_EQ(back.formulas.size(), 20u);
    // Empties the formulas of the successful parse, so that the last check can tell whether the
    // refused one stored any.
    ClearDesign(back);
    EXPECT_THROW(ParseReportFile(text, back, 121), SuiteError);
    EXPECT_TRUE(back.formulas.empty());
}

struct WidthCase {
    int lastColumn;  // of a detail line
    int paperBefore;
    int width;
    int paperAfter;
};

TEST_F(Design, ReportWidthRaisesThePaperWidth) {
    // The paper width goes up to the smallest of 80, 132 and 220 that holds the report: 45 on 40
    // gives 80, 81 on 80 gives 132. It is not lowered when the report is narrow (30 on 220), and
    // stays at 220 for a report of 250.
    const WidthCase cases[] = {
        {45, 40, 45, 80},   {133, 80, 133, 220}, {133, 40, 133, 220}, {81, 80, 81, 132},
        {80, 80, 80, 80},   {41, 40, 41, 80},    {40, 40, 40, 40},    {100, 132, 100, 132},
        {30, 220, 30, 220}, {90, 85, 90, 132},   {250, 220, 250, 220}, {0, 80, 1, 80},
    };
    for (const WidthCase& c : cases) {
        ClearDesign(d);
        // A last column of 0 stands for an empty design, whose report width is 1 and not 0.
        if (c.lastColumn > 0) d.detail[1][size_t(c.lastColumn)] = 'x';
        d.paperWidth = c.paperBefore;
        ComputeReportWidth(d);
        EXPECT_EQ(d.reportWidth, c.width) << c.lastColumn << " on " << c.paperBefore;
        EXPECT_EQ(d.paperWidth, c.paperAfter) << c.lastColumn << " on " << c.paperBefore;
    }
}

TEST_F(Design, ReportWidthCountsTitlesHeadingsAndLinesInUse) {
    d.detailLineCount = 2;
    // The width is the largest last column among titles, headings and the detail lines in use.
    // Each step below adds something wider than what is already there, so each source is seen to
    // count by itself.
    d.detail[1][10] = 'a';
    d.detail[1][11] = kCellBlank;  // blanks do not count
    d.detail[3][200] = 'z';        // beyond the lines in use
    ComputeReportWidth(d);
    EXPECT_EQ(d.reportWidth, 10);
    d.heading[3][30] = '-';
    ComputeReportWidth(d);
    EXPECT_EQ(d.reportWidth, 30);
    d.title2 = std::string(35, 't');
    ComputeReportWidth(d);
    EXPECT_EQ(d.reportWidth, 35);
    // Continuation cells count too: a field at column 40 with width 20 ends at 40 + 20 - 1 = 59.
    Place(d.detail[2], 40, 1001, 20);
    ComputeReportWidth(d);
    EXPECT_EQ(d.reportWidth, 59);
}

TEST_F(Design, UsedFieldsInOrderOfFirstAppearance) {
    d.detailLineCount = 3;
    Place(d.detail[1], 1, 1003, 10);
    Place(d.detail[1], 15, 2002, 4);
    Place(d.detail[1], 20, 1000, 4);  // the record number is no field
    Place(d.detail[2], 1, 1001, 20);
    Place(d.detail[2], 25, 1003, 10);
    Place(d.detail[3], 1, 2001, 5);
    Place(d.detail[4], 1, 1002, 5);  // not in use
    // Formula codes are numbered after the database fields, so 2002 becomes 3 + 2 = 5 and 2001
    // becomes 4. The second 1003 adds nothing, as field 3 is already listed.
    EXPECT_EQ(UsedFields(d, 3), (std::vector<int>{3, 5, 1, 4}));
}

TEST_F(Design, CellCodesAndPlacements) {
    // The second argument is the number of database fields. Record number gives 0, formula codes
    // continue after the database fields, and -1 means the cell starts no field. FieldStartCode is
    // the way back: field 4 of 3 database fields is formula 1, code 2001.
    EXPECT_EQ(CellFieldNumber(1000, 3), 0);
    EXPECT_EQ(CellFieldNumber(1002, 3), 2);
    EXPECT_EQ(CellFieldNumber(2001, 3), 4);
    EXPECT_EQ(CellFieldNumber('A', 3), -1);
    EXPECT_EQ(FieldStartCode(4, 3), 2001);
    EXPECT_EQ(FieldStartCode(3, 3), 1003);
    EXPECT_EQ(FieldStartCode(0, 3), 1000);
    GridRow row{};
    Place(row, 5, 1001, 6);
    EXPECT_EQ(PlacementWidth(row, 5), 6);
    // Six cells from column 245 end exactly at 250, the last report column, so the extra
    // continuation cell tests the limit for both functions below.
    Place(row, 245, 1002, 6);
    row[251] = kCellContinuation;  // past column 250: not counted
    EXPECT_EQ(PlacementWidth(row, 245), 6);
    EXPECT_EQ(LastUsedColumn(row), 250);
}

TEST_F(Design, FirstLetterCodes) {
    // Leading blanks are skipped, letters are made upper case and other characters are kept. A
    // blank name gives ~, which sorts after all ASCII letters.
    EXPECT_EQ(FirstLetterCode("amount      "), 'A');
    EXPECT_EQ(FirstLetterCode("   zip"), 'Z');
    EXPECT_EQ(FirstLetterCode("#count"), '#');
    EXPECT_EQ(FirstLetterCode("            "), '~');
    // Ten fields fit on one list page and 13 need two. A box page holds fewer: 13 fields take
    // three.
    EXPECT_EQ(FieldListPages(13), 2);
    EXPECT_EQ(FieldBoxPages(13), 3);
    EXPECT_EQ(FieldListPages(10), 1);
    EXPECT_EQ(FieldBoxPages(5), 1);
}

// Every write, close, sync and rename of a save failing in turn: the error
// is the full disk's, the old format is whole and nothing is left beside it.
TEST_F(Design, FailedSaveLeavesTheOldFile) {
    Rich();
    const std::string path = dir + "/KEEP.REP";
    // A missing directory must be reported as a suite error, not passed over.
    EXPECT_THROW(SaveDesign(d, dir + "/missing/X.REP"), SuiteError);
    kxtest::FaultSweep sweep;
    sweep.dir = dir;
    sweep.unchanged = {path};
    sweep.prepare = [&] { kxtest::WriteFile(path, "old contents"); };
    sweep.run = [&] { SaveDesign(d, path); };
    // The count ties the sweep to the steps of a save; if SaveDesign gains or loses one, this
    // number has to change with it.
    EXPECT_EQ(kxtest::SweepWriteFaults(sweep), 4);  // write, close, sync, rename
    EXPECT_EQ(kxtest::ReadFile(path), FormatReportFile(d));
    // Counts the directory entries: with the format file as the sole entry, no temporary file has
    // been left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

// A link planted where the save used to put its temporary, or at the format
// itself, is not written through: the data file it names stays as it was.
TEST_F(Design, SaveWritesThroughNoLink) {
    Rich();
    kxtest::WriteFile(dir + "/CUST.DTA", "records");
    // The link target is relative, so it resolves inside the test directory, to the data file
    // written above.
    ASSERT_EQ(::symlink("CUST.DTA", (dir + "/R1.REP.new").c_str()), 0);
    ASSERT_EQ(::symlink("CUST.DTA", (dir + "/R2.REP").c_str()), 0);
    SaveDesign(d, dir + "/R1.REP");
    SaveDesign(d, dir + "/R2.REP");
    EXPECT_EQ(kxtest::ReadFile(dir + "/CUST.DTA"), "records");
    EXPECT_EQ(kxtest::ReadFile(dir + "/R1.REP"), FormatReportFile(d));
    EXPECT_EQ(kxtest::ReadFile(dir + "/R2.REP"), FormatReportFile(d));
    // The link itself must have been replaced by a regular file, which is what a rename onto its
    // name does.
    EXPECT_FALSE(std::filesystem::is_symlink(dir + "/R2.REP"));
}

// A write-protected format is refused as the export refuses its targets.
TEST_F(Design, WriteProtectedFormatIsNotReplaced) {
    Rich();
    const std::string path = dir + "/KEEP.REP";
    kxtest::WriteFile(path, "old contents");
    // On POSIX systems a rename needs write permission for the directory, not for the file it
    // replaces, so mode 0444 alone would not stop the save; the refusal has to come from a check
    // of the old file.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    try {
        SaveDesign(d, path);
        ADD_FAILURE() << "the write-protected format was replaced";
    } catch (const SuiteError& e) {
        EXPECT_EQ(e.code(), errPermissionDenied) << e.what();
    }
    EXPECT_EQ(kxtest::ReadFile(path), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

}  // namespace
