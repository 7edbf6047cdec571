/*
 * Converts a report design to the text of a report format file and back, and answers questions
 * about its grids of cell codes. Writing and reading walk the same unnamed items in the same
 * order, one per line, so a change to one side needs the same change on the other. Reading fills
 * copies first; the design and the common area are replaced after the last item has passed its
 * checks, and the formula fields are then installed in the field table. Several page and printer
 * settings live in the common area, so saving and loading touch it as well as the design.
 */
#include "report/design.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/ui/keynames.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/replacefile.h"

namespace kx::rpt {

// The formula test must come first, because formula codes are also above kCellField. With 20
// database fields, 2003 gives 23, 1007 gives 7 and 1000 gives 0, the record number.
int CellFieldNumber(int code, int dbFieldCount) {
    if (code >= kCellFormula) return dbFieldCount + (code - kCellFormula);
    if (code >= kCellField) return code - kCellField;
    return -1;
}

// The inverse of CellFieldNumber: with 20 database fields, 23 gives 2003, 20 gives 1020 and 0
// gives 1000.
int FieldStartCode(int f, int dbFieldCount) {
    return f > dbFieldCount ? kCellFormula + (f - dbFieldCount) : kCellField + f;
}

// Counting starts at 1 for the cell at c itself, whose code is not looked at. At column 250 the
// bound ends the loop before a cell is read.
int PlacementWidth(const GridRow& row, int c) {
    int w = 1;
    while (c + w <= kMaxColumns && row[size_t(c + w)] == kCellContinuation) ++w;
    return w;
}

// Searches from the right and treats a typed blank like an unwritten cell, so trailing blanks add
// nothing to the report width or to a saved line.
int LastUsedColumn(const GridRow& row) {
    for (int c = kMaxColumns; c >= 1; --c)
        if (!IsBlankCell(row[size_t(c)])) return c;
    return 0;
}

// Does nothing when the cell at column is no continuation, so callers may pass the column after a
// change without testing it first.
void ClearContinuations(GridRow& row, int column) {
    for (int c = column; c <= kMaxColumns && row[size_t(c)] == kCellContinuation; ++c) row[size_t(c)] = kCellNone;
}

void ClearGrids(ReportDesign& d) {
    for (auto& r : d.detail) r.fill(0);
    for (auto& r : d.heading) r.fill(0);
}

// The name and path are put aside because assigning a fresh ReportDesign empties them too. The
// flags are then set from the common area's true and false values, not from the struct's zero
// defaults.
void ClearDesign(ReportDesign& d) {
    const std::string name = d.reportName, file = d.reportFile;
    d = ReportDesign{};
    d.reportName = name;
    d.reportFile = file;
    d.totalsOn = ca.falseValue;
    for (int l = 1; l <= kMaxLevels; ++l) {
        d.level[size_t(l)].firstOnly = Flag(l == 1);
        d.level[size_t(l)].printLevel = ca.falseValue;
    }
    d.removeBlankLines = ca.falseValue;
    d.splitRecords = ca.trueValue;
    d.selectAll = ca.falseValue;
    d.doubleSpace = ca.falseValue;
}

void ComputeReportWidth(ReportDesign& d) {
    int w = std::max(int(d.title1.size()), int(d.title2.size()));
    // Lines beyond detailLineCount do not count, whatever their cells hold.
    for (int i = 1; i <= d.detailLineCount; ++i) w = std::max(w, LastUsedColumn(d.detail[size_t(i)]));
    for (int r = 1; r <= kHeadingRows; ++r) w = std::max(w, LastUsedColumn(d.heading[size_t(r)]));
    // At least 1, because a width of 0 means that no report is in memory; an empty but finished
    // design must not look like that.
    d.reportWidth = std::max(w, 1);
    // Picks the paper size by the report's width: 95 columns on 80-column paper give a paper width
    // of 132.
    if (d.reportWidth > d.paperWidth) {
        if (d.reportWidth > 132)
            d.paperWidth = 220;
        else if (d.reportWidth > 80)
            d.paperWidth = 132;
        else if (d.reportWidth > 40)
            d.paperWidth = 80;
    }
}

// Scans line by line from left to right, so the order of the result is the reading order of the
// layout.
std::vector<int> UsedFields(const ReportDesign& d, int dbFieldCount) {
    std::vector<int> used;
    for (int i = 1; i <= d.detailLineCount; ++i)
        for (int c = 1; c <= kMaxColumns; ++c) {
            const int f = CellFieldNumber(d.detail[size_t(i)][size_t(c)], dbFieldCount);
            // The test for 1 or more drops both the record number (0) and cells that start no
            // field (-1). The search keeps a field placed twice from being listed twice.
            if (f >= 1 && std::find(used.begin(), used.end(), f) == used.end()) used.push_back(f);
        }
    return used;
}

// The unsigned loop variable keeps codes above 127 positive. Letters a to z are folded by
// subtracting 32, so "  beta" gives 66, the code of B.
int FirstLetterCode(const std::string& name) {
    for (unsigned char ch : name) {
        if (ch == ' ') continue;
        return (ch >= 'a' && ch <= 'z') ? ch - 32 : ch;
    }
    return '~';
}

void InstallFormulaFields(const ReportDesign& d, int dbFieldCount) {
    // Formula m goes to slot dbFieldCount + m, above the database fields, which stay untouched.
    // The second condition keeps the index inside the field table; ParseReportFile limits the
    // formula count so that a loaded design fits.
    for (int m = 1; m <= d.FormulaCount() && dbFieldCount + m < kFieldSlots; ++m) {
        const FormulaField& f = d.formulas[size_t(m - 1)];
        const size_t n = size_t(dbFieldCount + m);
        ca.fieldName[n] = FieldName12(f.name);
        ca.fieldLength[n] = f.length;
        ca.fieldType[n] = f.type;
        ca.fieldDecimals[n] = f.decimals;
        ca.fieldFormula[n] = f.formula;
        ca.fieldKeyWidth[n] = 0;
        ca.fieldInitial[n] = FirstLetterCode(f.name);
        // The buffer is made as long as the field and filled with blanks. The max keeps a negative
        // length from turning into a huge size_t.
        ca.fieldBuffer[n].assign(size_t(std::max(f.length, 0)), ' ');
    }
}

// Rounds up to whole pages: 20 fields need 2 list pages and 21 need 3, while the five-a-page box
// below needs 4 and 5.
int FieldListPages(int totalFields) { return (totalFields + 9) / 10; }
int FieldBoxPages(int totalFields) { return (totalFields + 4) / 5; }

// --- writing ---------------------------------------------------------------

namespace {

// Collects the file's text in memory, so the caller has the whole text before anything is written
// to disk.
class FileText {
public:
    // One item is one line. An item must not contain a line feed, or ItemReader would take its
    // rest as the next item and all later items would shift.
    void Line(const std::string& s) { out_ += s + "\r\n"; }
    void Number(int n) { Line(std::to_string(n)); }
    // Flags are written as -1 and 0 whatever the run's true value is.
    void FlagItem(int flag) { Number(IsTrue(flag) ? -1 : 0); }
    // Moves the text out, so it is the last call on the object.
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

}  // namespace

// The items carry no names: ParseReportFile knows them by position alone. A new item belongs at
// the end, handled there like the double-space flag, if older files are to stay readable.
std::string FormatReportFile(const ReportDesign& d) {
    // Level 1's list serves the grand totals without subtotals too; the file
    // holds it as one level whose print switch is off.
    const int levels =
        d.levelCount == 0 && !d.level[1].totalFields.empty() && !IsTrue(d.level[1].printLevel) ? 1 : d.levelCount;
    FileText f;
    f.Line("Kestrix Report 4.0");
    f.Line(d.title1);
    f.Line(d.title2);
    f.Number(d.detailLineCount);
    f.Number(d.reportWidth);
    f.FlagItem(d.totalsOn);
    f.Number(levels);
    // Only the number of total fields is written here. The field numbers follow much later, after
    // the selection text, and the loader keeps the counts until then.
    for (int l = 1; l <= levels; ++l) {
        const SubtotalLevel& v = d.level[size_t(l)];
        f.Number(int(v.totalFields.size()));
        f.Number(v.triggerField);
        f.Number(v.compareStart);
        f.Number(v.compareLength);
        f.FlagItem(v.firstOnly);
        f.FlagItem(v.printLevel);
    }
    f.FlagItem(d.removeBlankLines);
    f.Number(d.headingsOn);
    f.Number(d.titleOn);
    f.Number(d.printerPitch);
    f.Number(d.lineSpacing);
    // The margins, page lengths, form feeds and printer text come from the common area, so the
    // file records the settings in force at the time of saving.
    f.Number(ca.leftMargin);
    f.Number(d.paperWidth);
    f.Number(d.FormulaCount());
    f.Number(ca.pageLength);
    f.Number(ca.linesPerPage);
    f.Number(ca.topMargin);
    f.FlagItem(d.splitRecords);
    f.FlagItem(ca.useFormFeeds);
    f.Line(ca.printerInitText);
    // Heading rows have no length of their own; the reader uses the report width written above. A
    // width of 80 gives 240 numbers here.
    for (int r = 1; r <= kHeadingRows; ++r)
        for (int c = 1; c <= d.reportWidth; ++c) f.Number(d.heading[size_t(r)][size_t(c)]);
    f.Line(d.selectionText);
    f.FlagItem(d.selectAll);
    for (int l = 1; l <= levels; ++l)
        for (int n : d.level[size_t(l)].totalFields) f.Number(n);
    // A detail line is a separator line, its length and that many codes. An empty line has length
    // 0 and no codes. Cells after the length need no entry, because the loader starts from cleared
    // grids.
    for (int i = 1; i <= d.detailLineCount; ++i) {
        const GridRow& row = d.detail[size_t(i)];
        const int len = LastUsedColumn(row);
        f.Line(" ");
        f.Number(len);
        for (int c = 1; c <= len; ++c) f.Number(row[size_t(c)]);
    }
    for (const FormulaField& m : d.formulas) {
        f.Line(m.name);
        f.Number(m.length);
        f.Number(m.type);
        f.Number(m.decimals);
        f.Line(m.formula);
    }
    f.FlagItem(d.doubleSpace);
    return f.Take();
}

// --- reading ---------------------------------------------------------------

namespace {

// The file's lines one by one; every fault names the line it is on.
class ItemReader {
public:
    // Keeps a reference, not a copy, so the text must outlive the reader.
    explicit ItemReader(const std::string& text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }

    // A text that is too long is refused, not cut. Callers pass SIZE_MAX where any length will do.
    std::string Text(size_t maxLength, const char* what) {
        std::string s = NextLine(what);
        if (s.size() > maxLength) Fail(errSubscriptRange, std::string(what) + " longer than " + std::to_string(maxLength));
        return s;
    }

    // Accepts blanks around the number, but nothing else beside it. The value is checked as a long
    // and narrowed to int only after it has passed the range test.
    int Number(int lo, int hi, const char* what) {
        const std::string s = NextLine(what);
        size_t b = s.find_first_not_of(' ');
        size_t e = s.find_last_not_of(' ');
        long v = 0;
        bool ok = b != std::string::npos;
        if (ok) {
            const char* first = s.data() + b;
            const char* last = s.data() + e + 1;
            // from_chars takes no leading plus sign, so one is skipped. The look at the next
            // character keeps "+-5" from being read as -5.
            if (*first == '+' && last - first > 1 && first[1] != '-') ++first;
            auto [p, ec] = std::from_chars(first, last, v);
            // Stopping before the end of the item means that something follows the digits, as in
            // "12x", which is refused as a type mismatch.
            ok = ec == std::errc() && p == last;
            if (ec == std::errc::result_out_of_range) Fail(errSubscriptRange, std::string(what) + " out of range");
        }
        if (!ok) Fail(errTypeMismatch, std::string(what) + ": a number is due, not \"" + Shown(s) + "\"");
        if (v < lo || v > hi)
            Fail(errSubscriptRange, std::string(what) + " " + std::to_string(v) + " outside " + std::to_string(lo) +
                                        ".." + std::to_string(hi));
        return int(v);
    }

    // Takes -1 and 0 and nothing else, and turns them into the flag values of this run; a 1 in the
    // file is refused.
    int FlagItem(const char* what) { return Flag(Number(-1, 0, what) != 0); }

    // The error's place is the file's line, which the generic message shows.
    [[noreturn]] void Fail(int code, const std::string& what) {
        throw SuiteError(code, "report format line " + std::to_string(line_) + ": " + what, "report format file",
                         line_);
    }

private:
    std::string NextLine(const char* what) {
        if (AtEnd()) {
            ++line_;
            Fail(errInputPastEnd, std::string("the file ends before ") + what);
        }
        // The last line may lack its line feed; it then runs to the end of the text.
        size_t nl = text_.find('\n', pos_);
        size_t end = nl == std::string::npos ? text_.size() : nl;
        std::string s = text_.substr(pos_, end - pos_);
        if (!s.empty() && s.back() == '\r') s.pop_back();
        pos_ = nl == std::string::npos ? text_.size() : nl + 1;
        ++line_;
        return s;
    }
    static std::string Shown(const std::string& s) { return s.size() > 20 ? s.substr(0, 20) + "..." : s; }

    const std::string& text_;
    size_t pos_ = 0;
    // Counts the lines taken so far, which makes it the number of the current line, from 1, when
    // Fail uses it.
    int line_ = 0;
};

// What the file holds for the common area, stored only once all is read.
struct CommonSettings {
    int leftMargin = 0, pageLength = 0, linesPerPage = 0, topMargin = 0, useFormFeeds = 0;
    std::string printerInitText;
};

}  // namespace

void ParseReportFile(const std::string& text, ReportDesign& design, int dbFieldCount) {
    ItemReader in(text);
    // Starting from a copy of the present design keeps the name, the path and, for a file that
    // ends before it, the double-space flag. A throw below leaves the caller's design as it was.
    ReportDesign d = design;
    CommonSettings cs;
    ClearGrids(d);
    d.formulas.clear();
    // Database and formula fields share one table and one limit: with 30 database fields and
    // enough slots, 110 formulas are allowed. A database that fills the table leaves 0, not a
    // negative bound.
    const int maxFormulas = std::max(0, std::min(kMaxTotalFields, kFieldSlots - 1) - dbFieldCount);

    in.Text(SIZE_MAX, "the identification line");
    d.title1 = in.Text(kMaxTitleLength, "title line 1");
    d.title2 = in.Text(kMaxTitleLength, "title line 2");
    d.detailLineCount = in.Number(1, kMaxDetailLines, "detail line count");
    d.reportWidth = in.Number(0, kMaxColumns, "report width");
    d.totalsOn = in.FlagItem("totals on");
    d.levelCount = in.Number(0, kMaxLevels, "subtotal level count");
    std::array<int, kMaxLevels + 1> totalCount{};
    for (int l = 1; l <= kMaxLevels; ++l) {
        SubtotalLevel& v = d.level[size_t(l)];
        if (l > d.levelCount) {
            // Levels the file does not define start afresh, so no stale field
            // numbers of an earlier design stay behind.
            v = SubtotalLevel{};
            v.firstOnly = Flag(l == 1);
            v.printLevel = ca.falseValue;
            continue;
        }
        totalCount[size_t(l)] = in.Number(0, kMaxTotalFields, "total-field count");
        // The formula count is not known yet, so this checks the general limit only; the loop
        // after the formula count compares with the real number of fields.
        v.triggerField = in.Number(0, kMaxTotalFields, "trigger field");
        v.compareStart = in.Number(0, kMaxColumns, "compare start");
        v.compareLength = in.Number(0, kMaxColumns, "compare length");
        v.firstOnly = in.FlagItem("first occurrence only");
        v.printLevel = in.FlagItem("print level");
    }
    d.removeBlankLines = in.FlagItem("remove blank lines");
    d.headingsOn = in.Number(0, 2, "headings on");
    d.titleOn = in.Number(0, 2, "title on");
    d.printerPitch = in.Number(0, 3, "printer pitch");
    d.lineSpacing = in.Number(0, 8, "line spacing");
    cs.leftMargin = in.Number(0, 99, "left margin");
    d.paperWidth = in.Number(kPaperWidthMin, kMaxColumns, "paper width");
    const int formulaCount = in.Number(0, maxFormulas, "formula field count");
    const int totalFieldCount = dbFieldCount + formulaCount;
    for (int l = 1; l <= d.levelCount; ++l)
        if (d.level[size_t(l)].triggerField > totalFieldCount)
            in.Fail(errSubscriptRange, "a trigger field beyond the field table");
    cs.pageLength = in.Number(1, kMaxColumns, "page length");
    cs.linesPerPage = in.Number(1, kMaxColumns, "lines per page");
    cs.topMargin = in.Number(0, 99, "top margin");
    d.splitRecords = in.FlagItem("split records");
    cs.useFormFeeds = in.FlagItem("use form feeds");
    cs.printerInitText = in.Text(kMaxTextLength, "printer initialisation text");
    // Codes stop at 255 here, so a heading cannot hold the start of a field. Cells right of the
    // report width stay 0 from ClearGrids.
    for (int r = 1; r <= kHeadingRows; ++r)
        for (int c = 1; c <= d.reportWidth; ++c)
            d.heading[size_t(r)][size_t(c)] = int16_t(in.Number(0, 255, "heading code"));
    d.selectionText = in.Text(kMaxTextLength, "selection text");
    d.selectAll = in.FlagItem("select all");
    for (int l = 1; l <= d.levelCount; ++l) {
        SubtotalLevel& v = d.level[size_t(l)];
        // The level was copied from the present design, so its old list must go before the file's
        // numbers are appended.
        v.totalFields.clear();
        for (int k = 0; k < totalCount[size_t(l)]; ++k)
            v.totalFields.push_back(in.Number(1, totalFieldCount, "total field"));
    }
    for (int i = 1; i <= d.detailLineCount; ++i) {
        in.Text(SIZE_MAX, "the line before a detail line");
        const int len = in.Number(0, kMaxColumns, "detail line length");
        GridRow& row = d.detail[size_t(i)];
        for (int c = 1; c <= len; ++c) {
            const int code = in.Number(0, kCellFormula + formulaCount, "detail code");
            // Refuses the gaps between the code ranges. With 20 database fields and 2 formulas,
            // 1020, 2001 and 2002 pass, while 300, 1021 and 2000 are refused.
            const bool ok = code <= 255 || (code >= kCellField && code <= kCellField + dbFieldCount) ||
                            code > kCellFormula;
            if (!ok) in.Fail(errSubscriptRange, "detail code " + std::to_string(code) + " names no field");
            row[size_t(c)] = int16_t(code);
        }
    }
    for (int m = 1; m <= formulaCount; ++m) {
        FormulaField f;
        f.name = FieldName12(in.Text(SIZE_MAX, "formula field name"));
        f.length = in.Number(0, kMaxColumns, "formula field length");
        f.type = in.Number(1, 32767, "formula field type");
        f.decimals = in.Number(0, 14, "formula field decimal places");
        f.formula = in.Text(kMaxTextLength, "formula text");
        d.formulas.push_back(std::move(f));
    }
    if (!in.AtEnd()) d.doubleSpace = in.FlagItem("double space");

    // Decoding works in place, so it gets a copy: the common area keeps the readable text, which
    // FormatReportFile writes, beside the decoded codes.
    std::string codes = cs.printerInitText;
    DecodeKeyNames(codes);
    // From here on the results are stored; nothing below reads the file. The checks must stay
    // above this line to keep a refused file from leaving a half-changed state.
    design = std::move(d);
    ca.leftMargin = cs.leftMargin;
    ca.pageLength = cs.pageLength;
    ca.linesPerPage = cs.linesPerPage;
    ca.topMargin = cs.topMargin;
    ca.useFormFeeds = cs.useFormFeeds;
    ca.printerInitText = cs.printerInitText;
    ca.printerInitCodes = codes;
    // Uses design, since d was moved from above.
    InstallFormulaFields(design, dbFieldCount);
}

void SaveDesign(const ReportDesign& d, const std::string& path) {
    plat::ReplaceContents(path, FormatReportFile(d));
}

void LoadDesign(const std::string& path, ReportDesign& d, int dbFieldCount) {
    plat::ByteFile f;
    f.Open(path, plat::ByteFile::ReadOnly);
    const int64_t n = f.Length();
    std::string text(size_t(std::max<int64_t>(n, 0)), '\0');
    // Cuts the text to the bytes really read, so that no zero bytes are left at its end to be
    // parsed as items.
    text.resize(f.ReadAt(0, text.data(), text.size()));
    f.Close();
    ParseReportFile(text, d, dbFieldCount);
}

}  // namespace kx::rpt
