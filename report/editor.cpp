// The layout editor: its entry points, the title and heading sections, text
// mode, cursor movement and scrolling, and the line operations.
#include "report/editor.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/getchar4.h"
#include "common/ui/screens.h"
#include "common/suite/transfer.h"
#include "platform/screen.h"
#include "report/crpt.h"
#include "report/editor_internal.h"

namespace kx::rpt {

// The one editor state that the sections share, so cursor, window and insert mode carry over from
// section to section. SetEditorDefaults must point it at a design before a section runs.
LayoutEditor editor;

namespace {

// The flag lies in the common area beside the key, so it is asked right after ReadEditorKey,
// before a question or prompt can read another key.
bool Extended() { return IsTrue(ca.keyExtended); }

void BlockCursor(bool block) { plat::SetCursorShape(block ? 3 : 6, 7); }

void ToggleInsert() {
    editor.insertOn = !editor.insertOn;
    BlockCursor(editor.insertOn);
}

// The heading area changed by hand.
void HeadingsByHand() { editor.automaticHeadings = false; }

// The columns the character operations reach: the working width, or further
// when a line holds more than the running bound says.
int OperationBound(const GridRow& g) {
    // The cap keeps the callers' loops inside the report columns, 1 to 250.
    return std::min(std::max({editor.WorkingWidth(), LastWrittenColumn(g)}), kMaxColumns);
}

// Removes the cell at column; the cells after it move one place left.
void DeleteCell(GridRow& g, int column) {
    // At least column, so the cell under the cursor is replaced even when it lies right of
    // everything written.
    const int last = std::max(OperationBound(g), column);
    // With a bound of 10 and a deletion at column 4, columns 5 to 11 move to 4 to 10 and column 11
    // is cleared.
    for (int c = column; c <= last; ++c) g[size_t(c)] = g[size_t(c + 1)];
    g[size_t(last + 1)] = kCellNone;
    // Column 251 is the source for column 250 when the bound is 250, so it must stay 0 or a stray
    // code would move in from the right.
    g[size_t(kGridColumns - 1)] = kCellNone;
}

// --- title section -----------------------------------------------------

int EditTitle(int which) {
    EntryRequest r;
    // The two title lines are entered on screen rows 4 and 5.
    r.row = 3 + which;
    r.column = 6;
    r.maxLength = kMaxTitleLength;
    r.allowed = ca.digitChars + ca.letterChars + ca.punctChars + ", ";
    r.mode = kTitleSection;
    r.keepText = true;
    r.text = which == 1 ? editor.design->title1 : editor.design->title2;
    return RunEntry(r);
}

// The entered title; Alt-F (which empties the entry for field mode's sake)
// leaves the stored line as it was.
std::string EnteredTitle(int key, const std::string& stored) { return key == ca.keyAltF ? stored : ca.entryText; }

EditorStep TitleSection() {
    ReportDesign& d = *editor.design;
    editor.workingState = kTitleSection;
    LeaveCursorCell();
    HideFieldList();
    ShowModeBanner(kTitleSection);
    BlankRows(23, 25);
    PrintAt(24, 20, "Enter title of Report (up to two lines)", ca.colorNormal);
    ShowHotkeys(25, 65, "<F10> finished");
    for (;;) {
        int key = EditTitle(1);
        if (key == ca.keyEsc) {
            if (ConfirmExit()) return EditorStep::Abandoned;
            continue;
        }
        const std::string text = EnteredTitle(key, d.title1);
        if (text.empty()) {
            if (d.title2.empty()) {
                d.title1.clear();
                ShowTitleLine(1);
                return EditorStep::Heading;
            }
            d.title1 = d.title2;
            d.title2.clear();
            ShowTitleLine(1);
        } else {
            d.title1 = text;
            if (key == ca.keyF10) return EditorStep::Finished;
            if (key == ca.keyAltP) return EditorStep::FinishedForPrinting;
            ShowTitleLine(1);
        }
        for (;;) {
            key = EditTitle(2);
            d.title2 = EnteredTitle(key, d.title2);
            ShowTitleLine(2);
            if (key == ca.keyF10) return EditorStep::Finished;
            if (key == ca.keyAltP) return EditorStep::FinishedForPrinting;
            if (key == ca.keyEsc) {
                if (ConfirmExit()) return EditorStep::Abandoned;
                continue;
            }
            if (key == ca.keyUp) break;
            return EditorStep::Heading;
        }
    }
}

// --- heading section -----------------------------------------------------

void TypeHeading(int code) {
    GridRow& g = HeadingGrid(editor.headingRow);
    const int col = editor.cursorColumn;
    if (editor.insertOn) {
        int& ww = editor.WorkingWidth();
        // Copies from right to left, so that no cell is overwritten before it has moved. Starting
        // at 249 at most keeps the target within column 250; on a full row the character there is
        // pushed out.
        for (int c = std::min(ww, kMaxColumns - 1); c >= col; --c) g[size_t(c + 1)] = g[size_t(c)];
        // The working width grows by one only when the shift carried something past it.
        if (ww < kMaxColumns && g[size_t(ww + 1)] != 0) ++ww;
        g[size_t(col)] = int16_t(code);
        ShowHeadingRow(editor.headingRow);
    } else {
        // Printed before MoveRight, which may scroll the window and so change the screen column
        // that belongs to col.
        PrintAt(HeadingScreenRow(editor.headingRow), ScreenColumn(col), std::string(1, char(code)), ca.colorInfo);
        g[size_t(col)] = int16_t(code);
    }
    MoveRight();
    // Includes the cell the cursor moved to: typing in column 10 raises a smaller width to 11.
    RaiseWorkingWidth(editor.cursorColumn);
}

// Handles keys until one of them names the next section. Keys with a meaning of their own are
// tested before the character range, which takes what is left.
EditorStep HeadingSection() {
    editor.workingState = kHeadingSection;
    editor.headingRow = 2;
    LeaveCursorCell();
    ShowModeBanner(kHeadingSection);
    BlankRows(21, 24);
    PrintAt(25, 2, std::string(62, ' '), ca.colorNormal);
    PrintAt(23, 23, "Make desired changes to Heading area", ca.colorNormal);
    HideFieldList();
    // The heading starts in overtype on each entry, whereas text mode keeps the insert state it
    // finds.
    editor.insertOn = false;
    BlockCursor(false);
    for (;;) {
        ShowCursorStatus();
        const int key = ReadEditorKey();
        const bool ext = Extended();
        if (key == ca.keyF10) return EditorStep::Finished;
        if (key == ca.keyAltP) return EditorStep::FinishedForPrinting;
        if (key == ca.keyUp) {
            if (editor.headingRow == 1) return EditorStep::Title;
            --editor.headingRow;
        } else if (key == ca.keyDown) {
            // Down from the last row returns to the detail mode used last, as ca.fieldModeFlag
            // tells. Enter on that row goes to field mode whatever the flag says.
            if (editor.headingRow == kHeadingRows) return IsTrue(ca.fieldModeFlag) ? EditorStep::Field : EditorStep::Text;
            ++editor.headingRow;
        } else if (key == ca.keyLeft) {
            MoveLeft();
        } else if (key == ca.keyRight) {
            MoveRight();
        } else if (key == ca.keyEndIfEmptyB) {
            ToWindowLeft();
        } else if (key == ca.keyEndIfEmptyA) {
            ToWindowRight();
        } else if (key == ca.keyInsert) {
            ToggleInsert();
        } else if (key == ca.keyDelete) {
            DeleteCell(HeadingGrid(editor.headingRow), editor.cursorColumn);
            ShowHeadingRow(editor.headingRow);
            HeadingsByHand();
        } else if (ext) {
            // Must stand before the character test: the code of an extended key could lie between
            // 32 and 254 and would then be typed into the heading.
            WarningBeep();
        } else if (key == ca.keyEnter) {
            if (editor.headingRow == kHeadingRows) return EditorStep::Field;
            ++editor.headingRow;
            editor.cursorColumn = editor.windowLeft;
        } else if (key == ca.keyEsc) {
            if (ConfirmExit()) return EditorStep::Abandoned;
        } else if (key == ca.keyBackspace && editor.cursorColumn > 1) {
            // Moves first, so the cursor column and a possibly scrolled window are right for the
            // cell to be blanked. The cells to the right stay in place; Delete is the key that
            // closes the gap.
            MoveLeft();
            HeadingGrid(editor.headingRow)[size_t(editor.cursorColumn)] = kCellBlank;
            PrintAt(HeadingScreenRow(editor.headingRow), ScreenColumn(editor.cursorColumn), " ", ca.colorInfo);
            HeadingsByHand();
        } else if (key >= 32 && key <= 254) {
            TypeHeading(key);
            HeadingsByHand();
        } else if (key != 1) {  // 1: the screen dump was written
            WarningBeep();
        }
    }
}

// --- text mode -------------------------------------------------------------

bool OnFieldStart() { return IsFieldStart(Line(editor.cursorLine)[size_t(editor.cursorColumn)]); }

// In overtype the caller must make sure that the cursor is not on a field start: replacing the
// start code would leave its continuation cells without a field. Insert mode may be used there,
// since it pushes the whole field right.
void TypeDetail(int code) {
    if (code == kCellContinuation) {
        // A typed "■" would read as part of a field.
        WarningBeep();
        return;
    }
    GridRow& g = Line(editor.cursorLine);
    const int col = editor.cursorColumn;
    if (editor.insertOn) {
        // Read before the shift replaces the cell. For a field in columns 5 to 10 and a character
        // inserted at 8, the tail moves to 9 to 11 and is cleared, which leaves the field in
        // columns 5 to 7.
        const bool inTail = g[size_t(col)] == kCellContinuation;
        // One column beyond the last cell in use, to make room for the shift, but not beyond 250;
        // on a full line the code in column 250 is lost.
        const int top = std::min(OperationBound(g) + 1, kMaxColumns);
        for (int c = top; c > col; --c) g[size_t(c)] = g[size_t(c - 1)];
        g[size_t(col)] = int16_t(code);
        // The field whose tail the character splits ends before it.
        if (inTail) ClearContinuations(g, col + 1);
        RaiseWorkingWidth(LastWrittenColumn(g));
        ShowDetailLine(editor.cursorLine);
    } else {
        // Typing over a field's tail ends the field before this column. The rest of the tail is
        // cleared too, because its codes would otherwise follow the new character with no field
        // start before them.
        if (g[size_t(col)] == kCellContinuation) {
            ClearContinuations(g, col);
            ShowDetailLine(editor.cursorLine);
        }
        PrintAt(DetailScreenRow(editor.cursorLine), ScreenColumn(col), std::string(1, char(code)), ca.colorHighlight);
        g[size_t(col)] = int16_t(code);
    }
    MoveRight();
    RaiseWorkingWidth(editor.cursorColumn);
}

void ShowTextPrompts() {
    BlankRows(21, 25);
    PrintAt(22, 26, "Enter desired Text characters", ca.colorPrompt);
    ShowHotkeys(25, 20, "Press <Alt-F> to return to Field Mode");
}

// Declared ahead because TextKey and LiteralCharacter call each other.
std::optional<EditorStep> TextKey(int key, bool ext);

// Alt-V: the next key typed as a character; on a field start in overtype it
// is a key of text mode instead.
std::optional<EditorStep> LiteralCharacter() {
    PrintAt(23, 1, "Enter literal character ", ca.colorPrompt);
    const int key = ReadEditorKey();
    // Taken before the prompts are drawn again, so that it still belongs to the key just read.
    const bool ext = Extended();
    ShowTextPrompts();
    if (OnFieldStart() && !editor.insertOn) return TextKey(key, ext);
    // An extended key has no character of its own and is entered as code 1.
    TypeDetail(ext ? 1 : key);
    ShowTextPrompts();
    return std::nullopt;
}

// Carries out one key. The result is the step that ends text mode, or empty to stay in it.
std::optional<EditorStep> TextKey(int key, bool ext) {
    if (key == ca.keyAltF) {
        ca.fieldModeFlag = ca.trueValue;
        return EditorStep::Field;
    }
    if (key == ca.keyAltL) {
        ToggleFieldList();
    } else if (key == ca.keyAltV) {
        return LiteralCharacter();
    } else if (key == ca.keyF10) {
        return EditorStep::Finished;
    } else if (key == ca.keyAltP) {
        return EditorStep::FinishedForPrinting;
    } else if (key == ca.keyAltI) {
        InsertLine();
    } else if (key == ca.keyAltD) {
        DeleteOrBlankLine();
    } else if (key == ca.keyUp) {
        if (MoveUp()) return EditorStep::Heading;
    } else if (DetailMovementKey(key)) {
    } else if (key == ca.keyInsert) {
        ToggleInsert();
    } else if (key == ca.keyDelete) {
        // Deleting a start code alone would orphan the field's continuation cells, so the key is
        // refused there. Within the tail a deletion is allowed and makes the field one column
        // narrower.
        if (OnFieldStart()) {
            WarningBeep();
        } else {
            DeleteCell(Line(editor.cursorLine), editor.cursorColumn);
            ShowDetailLine(editor.cursorLine);
        }
    } else if (ext) {
        WarningBeep();
    } else if (key == ca.keyEnter) {
        EnterOnLine(true);
    } else if (key == ca.keyEsc) {
        if (ConfirmExit()) return EditorStep::Abandoned;
    } else if (key == ca.keyBackspace && editor.cursorColumn > 1) {
        GridRow& g = Line(editor.cursorLine);
        const int col = editor.cursorColumn - 1;
        // A field start left of the cursor is kept, and the cursor stays where it is. Backspace
        // into a tail cuts the field off before that column, as typing there does.
        if (!IsFieldStart(g[size_t(col)])) {
            MoveLeft();
            if (g[size_t(col)] == kCellContinuation) {
                ClearContinuations(g, col);
                ShowDetailLine(editor.cursorLine);
            }
            g[size_t(col)] = kCellBlank;
            PrintAt(DetailScreenRow(editor.cursorLine), ScreenColumn(col), " ", ca.colorInfo);
        }
    } else if (key >= 32 && key <= 254) {
        // Overtyping a field start is refused; in insert mode the character goes before the field
        // and pushes it right.
        if (!OnFieldStart() || editor.insertOn)
            TypeDetail(key);
        else
            WarningBeep();
    } else if (key != 1) {  // 1: the screen dump was written
        WarningBeep();
    }
    return std::nullopt;
}

EditorStep TextMode() {
    editor.workingState = kTextMode;
    LeaveCursorCell();  // text mode shows the cursor only
    ShowModeBanner(kTextMode);
    ForgetHighlight();
    HideFieldList();
    ShowTextPrompts();
    // Insert mode may still be on from an earlier visit, so the cursor shape is set to match it.
    BlockCursor(editor.insertOn);
    for (;;) {
        ShowCursorStatus();
        const int key = ReadEditorKey();
        if (auto next = TextKey(key, Extended())) return *next;
    }
}

// --- entry points -----------------------------------------------------------

void SetEditorDefaults(ReportDesign& d, int dbFieldCount) {
    editor.design = &d;
    editor.dbFieldCount = dbFieldCount;
    editor.cursorLine = editor.cursorColumn = 1;
    editor.headingRow = 2;
    editor.windowTop = 1;
    // Goes through SetWindowLeft so that the right edge is set along with the left one.
    SetWindowLeft(1);
    editor.insertOn = false;
    editor.fieldListShown = false;
    ca.fieldPage = 1;
    ca.fieldPageOffset = 0;
    editor.skipToPrint = false;
    editor.highlight = FieldHighlight{};
    editor.markRow = editor.markColumn = 0;
    editor.resumeText = editor.resumeAtEnd = editor.editExisting = false;
    editor.averageMarker = editor.countMarker = editor.skipHighlightRemovalOnce = false;
    // Counts the fields afresh with the formula fields of this design, so it has to follow the
    // setting of the design.
    SetTotalFieldCount();
}

// Runs one section after another: each returns the step that comes next, and the loop ends with
// one of the two finished steps or the abandoned one.
EditorExit Run(EditorStep step) {
    for (;;) {
        switch (step) {
            case EditorStep::Field: step = FieldMode(); break;
            case EditorStep::Text: step = TextMode(); break;
            case EditorStep::Heading: step = HeadingSection(); break;
            case EditorStep::Title: step = TitleSection(); break;
            case EditorStep::Finished:
            case EditorStep::FinishedForPrinting:
                editor.skipToPrint = step == EditorStep::FinishedForPrinting;
                ForgetHighlight();
                BlockCursor(false);
                // Works out the width from the finished titles and grids and may choose wider
                // paper. An abandoned design returns without this step.
                ComputeReportWidth(*editor.design);
                return step == EditorStep::Finished ? EditorExit::Finished : EditorExit::FinishedForPrint;
            case EditorStep::Abandoned:
                BlockCursor(false);
                return EditorExit::Abandoned;
        }
    }
}

}  // namespace

int ReadEditorKey() {
    ca.keyCode = 0;  // a negative code would make the read a look-ahead
    GetKey(ca.keyCode, ca.keyText);
    return ca.keyCode;
}

// Counts typed blanks, unlike LastUsedColumn: after "AB" and a typed blank this gives 3 and the
// other 2. Shifting cells and the End key need the blanks as well.
int LastWrittenColumn(const GridRow& g) {
    for (int c = kMaxColumns; c >= 1; --c)
        if (g[size_t(c)] != kCellNone) return c;
    return 0;
}

// Takes the larger of the present width and column, so moving left or deleting does not lower it.
void RaiseWorkingWidth(int column) {
    int& ww = editor.WorkingWidth();
    ww = std::min(std::max(ww, column), kMaxColumns);
}

// --- cursor movement -----------------------------------------------------------

void SetWindowLeft(int left) {
    // Left and right edge are set together here, so that they cannot disagree. Near column 250 the
    // right edge is cut, which makes the window narrower.
    editor.windowLeft = left;
    editor.windowRight = std::min(left + kWindowColumns - 1, kMaxColumns);
}

namespace {
// Detail lines and headings share the same columns, so a sideways scroll must redraw both. A
// vertical scroll needs the detail window only.
void ShowWindowAndHeadings() {
    ShowDetailWindow();
    ShowHeadings();
}
// Integer division finds the step that holds the column: the first kWindowStep columns give 1, the
// next kWindowStep give 1 + kWindowStep.
int StepLeftFor(int column) { return 1 + kWindowStep * ((column - 1) / kWindowStep); }
}  // namespace

void MoveRight() {
    // Called while the editor still holds the old position; the movement functions below keep this
    // order too.
    LeaveCursorCell();
    if (editor.cursorColumn < kMaxColumns) ++editor.cursorColumn;
    // A move inside the window ends here without a redraw.
    if (editor.cursorColumn <= editor.windowRight) return;
    while (editor.cursorColumn > editor.windowRight) SetWindowLeft(editor.windowLeft + kWindowStep);
    ShowWindowAndHeadings();
}

void MoveLeft() {
    LeaveCursorCell();
    if (editor.cursorColumn > 1) --editor.cursorColumn;
    // Window starts in this file are 1 or whole steps beyond it, so stepping back for a column of
    // 1 or more ends at 1 at the latest.
    if (editor.cursorColumn >= editor.windowLeft) return;
    while (editor.cursorColumn < editor.windowLeft) SetWindowLeft(editor.windowLeft - kWindowStep);
    ShowWindowAndHeadings();
}

bool MoveUp() {
    LeaveCursorCell();
    if (editor.cursorLine == 1) return true;
    --editor.cursorLine;
    if (editor.cursorLine < editor.windowTop) {
        editor.windowTop = editor.cursorLine;
        ShowDetailWindow();
    }
    return false;
}

// Stops at the last line and adds none; a new line comes from Enter through EnterOnLine.
void MoveDown() {
    LeaveCursorCell();
    if (editor.cursorLine >= editor.design->detailLineCount) return;
    ++editor.cursorLine;
    if (editor.cursorLine > editor.windowTop + kWindowLines - 1) {
        ++editor.windowTop;
        ShowDetailWindow();
    }
}

void MoveHome() {
    LeaveCursorCell();
    editor.cursorColumn = 1;
    if (editor.windowLeft == 1) return;
    SetWindowLeft(1);
    ShowWindowAndHeadings();
}

void MoveEnd() {
    LeaveCursorCell();
    // Lands on the last written cell, not behind it, and on column 1 when the line is empty.
    editor.cursorColumn = std::max(LastWrittenColumn(Line(editor.cursorLine)), 1);
    if (editor.cursorColumn >= editor.windowLeft && editor.cursorColumn <= editor.windowRight) return;
    SetWindowLeft(StepLeftFor(editor.cursorColumn));
    ShowWindowAndHeadings();
}

void PageUp() {
    if (editor.windowTop == 1) return;
    LeaveCursorCell();
    editor.windowTop -= 6;
    editor.cursorLine -= 6;
    if (editor.windowTop < 1) editor.windowTop = editor.cursorLine = 1;
    ShowDetailWindow();
}

void PageDown() {
    const int count = editor.design->detailLineCount;
    // Nothing to do when the last line is already in the window.
    if (editor.windowTop + kWindowLines > count) return;
    LeaveCursorCell();
    // Stops seven lines from the end: with 40 lines a top of 31 gives min(37, 34) = 34. The cursor
    // goes to the new top line.
    editor.windowTop = std::min(editor.windowTop + 6, count - 6);
    editor.cursorLine = editor.windowTop;
    ShowDetailWindow();
}

void ToWindowLeft() {
    // At the edge already, the key moves one column further and so scrolls the window;
    // ToWindowRight does the same on its side.
    if (editor.cursorColumn == editor.windowLeft) {
        MoveLeft();
        return;
    }
    LeaveCursorCell();
    editor.cursorColumn = editor.windowLeft;
}

void ToWindowRight() {
    if (editor.cursorColumn == editor.windowRight) {
        MoveRight();
        return;
    }
    LeaveCursorCell();
    editor.cursorColumn = editor.windowRight;
}

void ToFirstLine() {
    LeaveCursorCell();
    editor.cursorLine = 1;
    if (editor.windowTop == 1) return;
    editor.windowTop = 1;
    ShowDetailWindow();
}

void ToLastLine() {
    LeaveCursorCell();
    editor.cursorLine = editor.design->detailLineCount;
    MakeCursorVisible();
}

// Redraws only when the window has to move. A caller that changed the lines themselves must redraw
// the detail window on its own.
void MakeCursorVisible() {
    const int count = editor.design->detailLineCount;
    bool moved = false;
    if (editor.cursorLine < editor.windowTop || editor.cursorLine > editor.windowTop + kWindowLines - 1) {
        editor.windowTop = std::max(std::min(editor.cursorLine, count - 6), 1);
        moved = true;
    }
    if (editor.cursorColumn < editor.windowLeft || editor.cursorColumn > editor.windowRight) {
        SetWindowLeft(StepLeftFor(editor.cursorColumn));
        moved = true;
    }
    if (moved) ShowWindowAndHeadings();
}

// Makes the move and reports whether the key was a movement key, so callers can use it as a
// condition. Up is left to them, because it can lead out of the detail area.
bool DetailMovementKey(int key) {
    if (key == ca.keyDown) MoveDown();
    else if (key == ca.keyLeft) MoveLeft();
    else if (key == ca.keyRight) MoveRight();
    else if (key == ca.keyPgUp) PageUp();
    else if (key == ca.keyPgDn) PageDown();
    else if (key == ca.keyHome) MoveHome();
    else if (key == ca.keyEnd) MoveEnd();
    else if (key == ca.keyEndIfEmptyA) ToWindowRight();
    else if (key == ca.keyEndIfEmptyB) ToWindowLeft();
    else if (key == ca.keyEndIfEmptyC) ToFirstLine();
    else if (key == ca.keyEndIfEmptyD) ToLastLine();
    else return false;
    return true;
}

// --- line operations -----------------------------------------------------------

void InsertLine() {
    ReportDesign& d = *editor.design;
    if (d.detailLineCount >= kMaxDetailLines) return;
    LeaveCursorCell();
    // Copies from the last line upwards, so no line is overwritten before it has moved. The limit
    // above keeps the target index at 55 or less.
    for (int l = d.detailLineCount; l >= editor.cursorLine; --l) d.detail[size_t(l + 1)] = d.detail[size_t(l)];
    ++d.detailLineCount;
    Line(editor.cursorLine).fill(kCellNone);
    ShowDetailWindow();
}

void DeleteOrBlankLine() {
    ReportDesign& d = *editor.design;
    // A design keeps at least one detail line, and ParseReportFile refuses a count of 0, so a
    // single line is blanked instead of removed.
    const bool one = d.detailLineCount == 1;
    // The literal ends right after \x1B because a hex escape takes in the hex digits that follow;
    // the B of "Blank" or the D of "Delete" would become part of the code.
    const std::string text = std::string(" \x1B") + (one ? "Blank this line (Y/N)?" : "Delete this line (Y/N)?") + "\x1A ";
    const int row = DetailScreenRow(editor.cursorLine);
    const SavedRect under = SaveRect(row, 29, int(text.size()), 1);
    const bool yes = AskYesNo(
        {.box = kNoBox, .question = {row, 29, text, ca.colorError}, .answerColumn = 29 + int(text.size())}, false);
    // The screen under the question is put back before the answer is acted on, so a refusal leaves
    // no trace.
    RestoreRect(under);
    if (!yes) return;
    LeaveCursorCell();
    if (one) {
        Line(1).fill(kCellNone);
    } else {
        for (int l = editor.cursorLine; l < d.detailLineCount; ++l) d.detail[size_t(l)] = d.detail[size_t(l + 1)];
        // The freed last line must be empty, because AddLine takes it into use again by raising
        // the count alone.
        d.detail[size_t(d.detailLineCount)].fill(kCellNone);
        --d.detailLineCount;
        // After the last line is deleted, the cursor goes to the new last one.
        editor.cursorLine = std::min(editor.cursorLine, d.detailLineCount);
    }
    ForgetHighlight();
    MakeCursorVisible();
    // Needed even if MakeCursorVisible drew nothing: the window may stand still while its lines
    // have changed.
    ShowDetailWindow();
}

// Appends an empty line and puts the cursor in its first column; false means that all 55 lines are
// in use and nothing was changed.
bool AddLine() {
    ReportDesign& d = *editor.design;
    if (d.detailLineCount >= kMaxDetailLines) return false;
    LeaveCursorCell();
    ++d.detailLineCount;
    editor.cursorLine = d.detailLineCount;
    editor.cursorColumn = 1;
    // Noted before the window goes back to column 1, because the headings need a redraw only if
    // the columns really move.
    const bool columnsMove = editor.windowLeft != 1;
    SetWindowLeft(1);
    // Scrolls one line once the design is longer than the window. If the new line is still below
    // it, the next test makes it the bottom line.
    if (d.detailLineCount > kWindowLines) ++editor.windowTop;
    if (editor.cursorLine > editor.windowTop + kWindowLines - 1) editor.windowTop = editor.cursorLine - kWindowLines + 1;
    ShowDetailWindow();
    if (columnsMove) ShowHeadings();
    return true;
}

void EnterOnLine(bool textMode) {
    // Enter on the last line appends one; on the other lines it goes to the start of the next.
    // AddLine fails when the lines are used up, which text mode explains and field mode answers
    // with a beep.
    if (editor.cursorLine == editor.design->detailLineCount) {
        if (AddLine()) return;
        if (textMode)
            CentredMessage(25, "You have used all 55 report lines available", ca.colorError);
        else
            WarningBeep();
        return;
    }
    LeaveCursorCell();
    // The left edge of the window, not column 1, so Enter does not scroll sideways here.
    editor.cursorColumn = editor.windowLeft;
    MoveDown();
}

bool ConfirmExit() {
    const SavedRect under = SaveRect(17, 25, 30, 3);
    AlertBox(17, 25, 28, 3);
    const std::string question = "Exit to Report Menu (Y/N)?";
    // The key code is looked at after AskYesNo has returned false: an Esc there counts as yes, so
    // pressing Esc twice leaves the editor.
    const bool confirmed =
        AskYesNo({.box = kNoBox, .question = {18, 27, question, ca.colorEmphasis}, .answerColumn = 27 + int(question.size())},
                 false) ||
        ca.keyCode == ca.keyEsc;
    if (confirmed) HideFieldList();
    RestoreRect(under);
    return confirmed;
}

EditorExit RunLayoutEditor(EditorEntry entry) {
    ReportDesign& d = rs.design;
    // Comes first, because the drawing and the sections work through editor.design. The count
    // passed is that of the database fields alone, on which the numbering of the formula fields
    // rests.
    SetEditorDefaults(d, rs.savedFieldCount);
    if (entry == EditorEntry::NewDesign) {
        // A width of 0 marks that no report is in memory; when the design is finished, Run stores
        // a width of at least 1.
        d.reportWidth = 0;
        d.detailLineCount = 1;
        editor.automaticHeadings = true;
        editor.fieldListWanted = true;
        ca.fieldModeFlag = ca.trueValue;
        ShowEditorFrame();
        PrintAt(11, 1, "1", ca.colorNormal);
        return Run(EditorStep::Field);
    }
    // An existing design is drawn in full and opens in the title section, with field mode set as
    // the detail mode that follows the heading.
    editor.workingState = kTitleSection;
    ShowEditorFrame();
    ShowHeadings();
    ShowDetailWindow();
    ShowStatusValues();
    ShowTitleLine(2);
    ca.fieldModeFlag = ca.trueValue;
    return Run(EditorStep::Title);
}

}  // namespace kx::rpt
