// The layout editor's screen: the frame and its labels, the banner and the
// status values on the frame's bottom line, detail lines and heading rows in
// the window, the titles, the field highlight and the field list box.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/console.h"
#include "common/ui/screens.h"
#include "common/suite/transfer.h"
#include "platform/screen.h"
#include "report/editor.h"
#include "report/editor_internal.h"

namespace kx::rpt {

namespace {

const std::string kSeparator = std::string("\xC7") + std::string(72, '\xC4') + "\xB6";  // ╟──╢

// The parentheses matter: a char plus a string literal would be pointer arithmetic, so the text is
// joined to a std::string first and the arrow is added to that. The result is four characters
// longer than the text.
std::string Label(const std::string& text) { return kArrowRight + (" " + text + " ") + kArrowLeft; }

// A status value: the number with its sign position, blanks after it.
std::string StatusValue(int n) {
    // The fixed width of 6 wipes digits left from a longer value, and it ends the last value at
    // column 75, just before the frame's closing arrow at 76.
    std::string s = NumberText(n);
    s.resize(6, ' ');
    return s;
}

// Slice of a 251-character line text for the window's columns.
std::string WindowSlice(const std::string& text) {
    // Index 0 of the text is unused, so a report column is its own index. With windowLeft 41 and
    // windowRight 112 this gives the 72 characters of columns 41 to 112.
    return text.substr(size_t(editor.windowLeft), size_t(editor.windowRight - editor.windowLeft + 1));
}

// Called when a row is about to be painted afresh, so that LeaveCursorCell does not recolour a
// cell that no longer shows the cursor.
void ForgetMarkOnRow(int screenRow) {
    if (editor.markRow == screenRow) editor.markRow = editor.markColumn = 0;
}

}  // namespace

int FieldLength(int f) { return f >= 0 && f < kFieldSlots ? ca.fieldLength[size_t(f)] : 0; }

std::string FieldName(int f) { return f >= 0 && f < kFieldSlots ? ca.fieldName[size_t(f)] : std::string(); }

// Numbers above dbFieldCount are formulas, numeric only when their type equals typeNumeric; for
// database fields every type from typeNumeric upwards counts. The record number, 0, is not numeric
// here. f must be below kFieldSlots.
bool IsNumericField(int f) {
    if (f > editor.dbFieldCount) return ca.fieldType[size_t(f)] == ca.typeNumeric;
    return f >= 1 && ca.fieldType[size_t(f)] >= ca.typeNumeric;
}

void BlankRows(int first, int last) {
    for (int r = first; r <= last; ++r) ClearRow(r);
}

void ShowHotkeys(int row, int column, const std::string& text) {
    PrintHotkeyText(text, row, column, ca.colorNormal, ca.colorPrompt);
}

void ShowEditorFrame() {
    SetNormalColors();
    PrintAt(1, 34, "Report  Format", ca.colorPrompt);
    const int frameColor = ca.colorFrame;
    // The box comes first, then the separators, whose ends replace its side borders, then the
    // labels, which overwrite the middle of the lines. colorFrame is shared, so it is put back
    // after the call.
    BoxInColor(3, 4, 72, 16, ca.colorHighlight);
    ca.colorFrame = frameColor;
    PrintAt(3, 33, Label("Report Title"), ca.colorHighlight);
    PrintAt(6, 4, kSeparator, ca.colorHighlight);
    PrintAt(6, 35, Label("Headings"), ca.colorHighlight);
    PrintAt(10, 4, kSeparator, ca.colorHighlight);
    PrintAt(10, 36, Label("Detail"), ca.colorHighlight);
    PrintAt(18, 48, kArrowRight + std::string(" W: 0     R:       C:      ") + kArrowLeft, ca.colorHighlight);
}

void ShowModeBanner(int state) {
    // Every banner is 19 characters long, so each one covers the one before it completely. A new
    // banner must keep that length.
    std::string banner;
    switch (state) {
        case kFieldMode: banner = std::string(2, kDoubleLine) + Label("FIELD MODE") + std::string(3, kDoubleLine); break;
        case kTextMode: banner = std::string(3, kDoubleLine) + kArrowRight + " TEXT MODE  " + kArrowLeft +
                                 std::string(2, kDoubleLine); break;
        case kHeadingSection: banner = Label("HEADING SECTION"); break;
        default: banner = kDoubleLine + Label("TITLE SECTION") + kDoubleLine; break;
    }
    PrintAt(18, 10, banner, ca.colorHighlight);
}

void ShowStatusValues() {
    PrintAt(18, 52, StatusValue(editor.design->reportWidth), ca.colorInfo);
    const int r = editor.workingState == kHeadingSection ? editor.headingRow : editor.cursorLine;
    PrintAt(18, 61, StatusValue(r), ca.colorInfo);
    PrintAt(18, 70, StatusValue(editor.cursorColumn), ca.colorInfo);
}

void ShowCursorStatus() {
    ShowStatusValues();
    const int col = ScreenColumn(editor.cursorColumn);
    if (editor.workingState == kHeadingSection) {
        SetCursor(HeadingScreenRow(editor.headingRow), col);
        plat::SetCursorVisible(true);
        return;
    }
    const int row = DetailScreenRow(editor.cursorLine);
    if (editor.workingState == kFieldMode) {
        const plat::Cell cell = plat::GetCell(row, col);
        plat::PutCell(row, col, cell.ch, uint8_t(ca.colorAnswer));
        editor.markRow = row;
        editor.markColumn = col;
    }
    SetCursor(row, col);
    plat::SetCursorVisible(true);
}

void LeaveCursorCell() {
    if (editor.markRow == 0) return;
    // The character is read from the screen again, so whatever the cell shows now is kept and only
    // its colour changes.
    const plat::Cell cell = plat::GetCell(editor.markRow, editor.markColumn);
    plat::PutCell(editor.markRow, editor.markColumn, cell.ch, uint8_t(ca.colorInfo));
    editor.markRow = editor.markColumn = 0;
}

std::string DetailLineText(const GridRow& row) {
    std::string text(size_t(kMaxColumns) + 1, ' ');
    for (int c = 1; c <= kMaxColumns; ++c) {
        const int code = row[size_t(c)];
        if (IsFieldStart(code)) {
            const int width = PlacementWidth(row, c);
            std::string name;
            TrimBoth(FieldName(CellFieldNumber(code, editor.dbFieldCount)), name);
            // A name longer than the placement is cut, a shorter one filled: CITY in a width of 8
            // gives CITY and four blocks.
            for (int k = 0; k < width; ++k) text[size_t(c + k)] = k < int(name.size()) ? name[size_t(k)] : kBlock;
            // The loop's own increment supplies the last step. The width must be at least 1, or c
            // would not advance.
            c += width - 1;
        } else if (code > 0 && code < 256 && code != kCellContinuation) {
            text[size_t(c)] = char(code);
        }
    }
    return text;
}

void ShowDetailLine(int line) {
    if (line < editor.windowTop || line > editor.windowTop + kWindowLines - 1) return;
    const int row = DetailScreenRow(line);
    // The saved highlight text would be out of date after this repaint, and RemoveHighlight would
    // write it over the new line.
    if (editor.highlight.shown && editor.highlight.row == row) ForgetHighlight();
    ForgetMarkOnRow(row);
    PrintAt(row, 1, std::to_string(line) + " ", ca.colorNormal);
    PrintAt(row, 5, std::string(kWindowColumns, ' '), ca.colorHighlight);
    PrintAt(row, 5, WindowSlice(DetailLineText(Line(line))), ca.colorInfo);
}

void ShowHeadingRow(int r) {
    const GridRow& g = HeadingGrid(r);
    std::string text(size_t(kMaxColumns) + 1, ' ');
    for (int c = 1; c <= kMaxColumns; ++c)
        if (g[size_t(c)] != 0) text[size_t(c)] = char(g[size_t(c)]);
    const int row = HeadingScreenRow(r);
    PrintAt(row, 5, std::string(kWindowColumns, ' '), ca.colorHighlight);
    PrintAt(row, 5, WindowSlice(text), ca.colorInfo);
}

void ShowHeadings() {
    const bool boxUp = editor.fieldListShown;
    // The box covers part of the first heading row, screen row 7. Painting under it would
    // overwrite the box, and hiding it later would bring back the old heading. Showing it again
    // starts at the first page.
    if (boxUp) HideFieldList();
    for (int r = 1; r <= kHeadingRows; ++r) ShowHeadingRow(r);
    if (boxUp) ShowFieldList();
}

void ShowDetailWindow() {
    ForgetHighlight();
    editor.markRow = editor.markColumn = 0;
    for (int i = 0; i < kWindowLines; ++i) {
        const int line = editor.windowTop + i;
        if (line <= editor.design->detailLineCount) {
            ShowDetailLine(line);
        } else {
            // With windowTop 1 and three detail lines, screen rows 14 to 17 are emptied, line
            // numbers included.
            PrintAt(11 + i, 1, "   ", ca.colorNormal);
            PrintAt(11 + i, 5, std::string(kWindowColumns, ' '), ca.colorHighlight);
        }
    }
}

void ShowTitleLine(int which) {
    const int row = 3 + which;
    const std::string& text = which == 1 ? editor.design->title1 : editor.design->title2;
    // Titles are centred, so a shorter one would leave both ends of a longer one standing without
    // this. An empty title just leaves the row blank.
    PrintAt(row, 6, std::string(70, ' '), ca.colorHighlight);
    if (!text.empty()) PrintCentred(row, 41, text, ca.colorInfo, HalfColumn::EvenHalf);
}

void ClearPlacement(int line, int column) {
    GridRow& g = Line(line);
    // The width is measured before any cell is cleared, because it is read from those same cells.
    // Only the grid changes; the line has to be shown again afterwards.
    const int width = PlacementWidth(g, column);
    for (int k = 0; k < width; ++k) g[size_t(column + k)] = kCellNone;
}

void HighlightField() {
    const GridRow& g = Line(editor.cursorLine);
    // A field running past the window is highlighted only up to its edge: width 8 at column 70
    // with windowRight 72 gives 3 characters.
    const int width = std::min(PlacementWidth(g, editor.cursorColumn), editor.windowRight - editor.cursorColumn + 1);
    FieldHighlight& h = editor.highlight;
    h.row = DetailScreenRow(editor.cursorLine);
    h.column = ScreenColumn(editor.cursorColumn);
    h.text.clear();
    for (int k = 0; k < width; ++k) h.text += char(plat::GetCell(h.row, h.column + k).ch);
    PrintAt(h.row, h.column, h.text, ca.colorAnswer);
    h.shown = true;
}

void RemoveHighlight() {
    FieldHighlight& h = editor.highlight;
    if (!h.shown) return;
    PrintAt(h.row, h.column, h.text, ca.colorInfo);
    h.shown = false;
}

void ForgetHighlight() { editor.highlight.shown = false; }

void ShowFieldList() {
    // A second call would save the box itself as the background to restore.
    if (editor.fieldListShown) return;
    editor.underFieldList = SaveRect(1, 56, 24, 7);
    AlertBox(1, 56, 22, 7);
    PrintAt(1, 60, " <PgUp> <PgDn> ", ca.colorAlertFrame);
    PrintAt(7, 59, " <Alt-L> - on,off ", ca.colorAlertFrame);
    ca.fieldPage = 1;
    ca.fieldPageOffset = 0;
    ListFieldPage();
    editor.fieldListShown = true;
}

void ToggleFieldList() {
    if (editor.fieldListShown) {
        HideFieldList();
        editor.fieldListWanted = false;
    } else {
        ShowFieldList();
        editor.fieldListWanted = true;
    }
}

void AlertBox(int row, int column, int width, int height) {
    const int shadow = ca.boxShadow, frameColor = ca.colorFrame;
    // Shadow and frame colour are shared settings, so both are changed for this one box and then
    // put back.
    ca.boxShadow = 0;
    BoxInColor(row, column, width, height, ca.colorAlertFrame);
    ca.boxShadow = shadow;
    ca.colorFrame = frameColor;
}

void HideFieldList() {
    if (!editor.fieldListShown) return;
    RestoreRect(editor.underFieldList);
    editor.fieldListShown = false;
}

void ListFieldPage() {
    const int total = editor.TotalFieldCount();
    for (int i = 1; i <= 5; ++i) {
        const int f = ca.fieldPageOffset + i;
        const int row = 1 + i;
        // Each row is blanked before the range test, so a short page keeps nothing of the previous
        // one. With offset 5 and 7 fields in total, fields 6 and 7 are listed and three rows stay
        // empty.
        PrintAt(row, 57, std::string(22, ' '), ca.colorEmphasis);
        if (f < 1 || f > total) continue;
        PrintAt(row, 57, NumberText(f) + " ", ca.colorEmphasis);
        PrintAt(row, 62, FieldName(f), ca.colorEmphasis);
        // Five characters from column 74 end at 78, the last column inside the box.
        PrintAt(row, 74, (NumberText(FieldLength(f)) + "  ").substr(0, 5), ca.colorEmphasis);
    }
}

}  // namespace kx::rpt
