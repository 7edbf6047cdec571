// The layout editor: the full-screen editor on which a report design is
// drawn (titles, heading rows, detail lines), and field placement on its
// detail lines. It works on the program's design, the common area and screen
// memory only; keys come through GetKey and EditField, so a key script
// drives every state.
#pragma once
#include <string>

#include "common/ui/console.h"
#include "report/chain.h"
#include "report/design.h"

namespace kx::rpt {

// Working states, also handed to the field entry editor as entryMode.
constexpr int kFieldMode = 1;
constexpr int kTextMode = 2;
constexpr int kHeadingSection = 3;
constexpr int kTitleSection = 4;

// Window of the detail lines and heading rows.
constexpr int kWindowLines = 7;
constexpr int kWindowColumns = 72;
constexpr int kWindowStep = 40;

struct FieldHighlight {
    std::string text;  // the screen characters under the field
    int row = 0, column = 0;
    bool shown = false;
};

// Everything the editor keeps while it runs (and between runs: the field
// list box wish and the automatic headings). `editor = LayoutEditor{}`
// resets it. The design is the program's (rs.design); dbFieldCount the
// database's field count (rs.savedFieldCount).
struct LayoutEditor {
    ReportDesign* design = nullptr;
    int dbFieldCount = 0;

    int workingState = kFieldMode;
    int cursorLine = 1, cursorColumn = 1;
    int headingRow = 2;
    int windowTop = 1, windowLeft = 1, windowRight = kWindowColumns;
    bool insertOn = false;
    bool automaticHeadings = true;
    bool skipToPrint = false;
    FieldHighlight highlight;

    bool fieldListWanted = false, fieldListShown = false;
    SavedRect underFieldList;

    // Field mode.
    bool resumeText = false, resumeAtEnd = false;
    bool editExisting = false;
    bool averageMarker = false, countMarker = false;
    bool skipHighlightRemovalOnce = false;

    // The cell shown as the cursor in field mode (screen row, column; 0: none).
    int markRow = 0, markColumn = 0;

    int TotalFieldCount() const { return dbFieldCount + (design ? design->FormulaCount() : 0); }
    int& WorkingWidth() { return design->reportWidth; }
};

extern LayoutEditor editor;

// The entry point is the chain's RunLayoutEditor (report/chain.h): a new
// design (cleared by the caller) starts in field mode, the design in memory
// with the title. On Finished and FinishedForPrint the report width has been
// computed; editor.skipToPrint tells Alt-P.

// --- screen procedures (on the editor's state) ---------------------------
void ShowEditorFrame();
void ShowModeBanner(int workingState);
void ShowCursorStatus();
void ShowDetailLine(int line);
void ShowHeadingRow(int row);
// All three heading rows; a shown field list box is taken down first and
// put up again afterwards.
void ShowHeadings();
void ShowDetailWindow();
void ShowTitleLine(int which);  // 1 or 2, centred
void ClearPlacement(int line, int column);
// Screen positions of report positions.
inline int DetailScreenRow(int line) { return line - editor.windowTop + 11; }
inline int ScreenColumn(int column) { return column - editor.windowLeft + 5; }
inline int HeadingScreenRow(int row) { return row + 6; }

// The text a detail line shows over report columns 1..250 (index 0 unused):
// characters, field names filled with "■" to their placement width.
std::string DetailLineText(const GridRow& row);

// Field list box (rows 1 to 7, columns 56 to 79).
void ShowFieldList();
void HideFieldList();
void ListFieldPage();

}  // namespace kx::rpt
