// The report design: the detail and heading grids of cell codes, the titles,
// the subtotal levels, the page and printer options and the report's formula
// fields; and the report format file NAME.REP that keeps a design.
//
// The layout editor changes a design, the printing engine reads it. Both keep
// the grid invariants below; the loader refuses a file that breaks the limits.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kx::rpt {

// --- limits ----------------------------------------------------------------
constexpr int kMaxDetailLines = 55;   // detail lines 1..55
constexpr int kMaxColumns = 250;      // report columns 1..250
constexpr int kGridColumns = 252;     // grid columns 0..251 (0 and 251 unused)
constexpr int kHeadingRows = 3;       // heading rows 1..3
constexpr int kMaxLevels = 2;         // subtotal levels 1..2
constexpr int kMaxTotalFields = 140;  // database + formula fields; also a level's list
constexpr int kMaxTitleLength = 70;
constexpr int kMaxTextLength = 250;   // selection, formula and printer texts
constexpr int kPaperWidthMin = 40;

// --- cell codes ------------------------------------------------------------
// 0 never written (a blank), 1..253 and 255 a character, 254 continuation of a
// field further left, 1000 + n the start of database field n (1000 itself the
// record number), 2000 + m the start of formula field m. Only the detail grid
// holds field codes.
constexpr int kCellNone = 0;
constexpr int kCellBlank = 32;
constexpr int kCellContinuation = 254;
constexpr int kCellRecordNumber = 1000;
constexpr int kCellField = 1000;
constexpr int kCellFormula = 2000;

using GridRow = std::array<int16_t, kGridColumns>;

inline bool IsBlankCell(int code) { return code == kCellNone || code == kCellBlank; }
inline bool IsFieldStart(int code) { return code >= kCellField; }
// Field number of a field start: database field n is n, formula field m is
// dbFieldCount + m, the record number 0. -1 for a cell that starts no field.
int CellFieldNumber(int code, int dbFieldCount);
// The start code that places field number f (0 = record number).
int FieldStartCode(int f, int dbFieldCount);
// 1 + the continuation codes that directly follow column c (up to column 250).
int PlacementWidth(const GridRow& row, int c);
// Last column 1..250 whose code is neither 0 nor 32; 0 for an empty row.
int LastUsedColumn(const GridRow& row);
// Sets the run of continuation codes that starts at column to 0.
void ClearContinuations(GridRow& row, int column);

// --- design ----------------------------------------------------------------
struct SubtotalLevel {
    int triggerField = 0;    // 0 until chosen
    int compareStart = 0;    // 0 until chosen (offered as 1)
    int compareLength = 0;   // 0 until chosen (offered as the field length)
    int firstOnly = 0;       // flag: trigger printed on a group's first record only
    int printLevel = 0;      // flag: level-L subtotals wanted (level 1: the subtotals switch)
    std::vector<int> totalFields;  // field numbers to (sub)total, in entry order
};

struct FormulaField {
    std::string name;     // 12 characters, blank-padded
    int length = 10;
    int type = 1;         // field type code chosen from the result type
    int decimals = 0;
    std::string formula;  // may be empty while the editor defines the field
};

struct ReportDesign {
    std::string title1, title2;
    int detailLineCount = 1;
    int reportWidth = 0;  // 0: no report in memory
    int totalsOn = 0;     // flag
    int levelCount = 0;   // levels 1..levelCount defined
    std::array<SubtotalLevel, kMaxLevels + 1> level{};  // [1], [2] used
    int removeBlankLines = 0;  // flag
    int headingsOn = 2;        // 0 no pages, 1 first page, 2 all pages
    int titleOn = 2;
    int printerPitch = 1;      // 0 none, 1 regular, 2 compressed, 3 twelve pitch
    int lineSpacing = 6;       // lines per inch
    int paperWidth = 80;
    int splitRecords = 0;      // flag (true for a new design)
    std::string selectionText;
    int selectAll = 0;         // flag: the selection text is "ALL"
    int doubleSpace = 0;       // flag
    std::string reportName;    // up to 8 characters; not kept in the file
    std::string reportFile;    // path of the file; not kept in the file
    // Formula field m is formulas[m - 1]; it is field number dbFieldCount + m
    // of the common area's field table (see InstallFormulaFields).
    std::vector<FormulaField> formulas;
    std::array<GridRow, kMaxDetailLines + 1> detail{};  // lines 1..55
    std::array<GridRow, kHeadingRows + 1> heading{};    // rows 1..3

    // Left margin, top margin, page length, lines per page, form feeds and
    // the printer initialisation text are common-area members (leftMargin,
    // topMargin, pageLength, linesPerPage, useFormFeeds, printerInitText):
    // the file keeps them, the design does not.

    int FormulaCount() const { return int(formulas.size()); }
};

// All codes of both grids 0.
void ClearGrids(ReportDesign& d);
// A new design: grids cleared and every design field at its default (the
// common-area members stay as they are).
void ClearDesign(ReportDesign& d);

// Report width from the grids and titles (at least 1), stored in the design;
// a paper width the report does not fit is raised to 80, 132 or 220.
void ComputeReportWidth(ReportDesign& d);
// Field numbers placed on detail lines 1..detailLineCount, in order of first
// appearance, each once (the record number is no field).
std::vector<int> UsedFields(const ReportDesign& d, int dbFieldCount);

// First-letter code of a field name: its first non-blank character, a..z
// folded to upper case; "~" for a blank name.
int FirstLetterCode(const std::string& name);
// Writes the formula fields into the common area's field table as field
// numbers dbFieldCount + 1 .. + F (name, length, type, decimals, formula,
// first-letter code; no key part). ca.fieldCount is not changed.
void InstallFormulaFields(const ReportDesign& d, int dbFieldCount);
// Field-list page counts for a total field count: the option screens' list
// (ten a page) and the layout editor's field list box (five a page).
int FieldListPages(int totalFields);
int FieldBoxPages(int totalFields);

// --- report format file ------------------------------------------------------
// The file's text (CR LF lines) for a design and the common-area settings.
std::string FormatReportFile(const ReportDesign& d);
// Reads a file's text into d: the grids are cleared first, the items of the
// file replace the design's, and the double-space flag keeps its value when
// the file ends before it; the common-area settings are stored, the printer
// initialisation text decoded into printerInitCodes, and the formula fields
// installed (InstallFormulaFields). A file that ends early, holds text where
// a number is due or a value beyond the limits throws SuiteError and changes
// nothing: neither d nor the common area. reportName and reportFile are kept.
void ParseReportFile(const std::string& text, ReportDesign& d, int dbFieldCount);
// The same on a file. SaveDesign writes beside the file and replaces it when
// the whole text is written, so a full disk leaves the old file as it was.
void SaveDesign(const ReportDesign& d, const std::string& path);
void LoadDesign(const std::string& path, ReportDesign& d, int dbFieldCount);

}  // namespace kx::rpt
