// Pieces the layout editor's sections share (editor.cpp, editor_screen.cpp,
// placement.cpp).
#pragma once
#include <string>

#include "report/editor.h"

namespace kx::rpt {

// Where a section hands over.
enum class EditorStep { Field, Text, Heading, Title, Finished, FinishedForPrinting, Abandoned };

// CP437 characters of the frame.
constexpr char kArrowRight = '\x10';  // ►
constexpr char kArrowLeft = '\x11';   // ◄
constexpr char kDoubleLine = '\xCD';  // ═
constexpr char kBlock = '\xFE';       // ■

inline GridRow& Line(int line) { return editor.design->detail[size_t(line)]; }
inline GridRow& HeadingGrid(int row) { return editor.design->heading[size_t(row)]; }
int FieldLength(int fieldNumber);  // 0 = the record number
std::string FieldName(int fieldNumber);
bool IsNumericField(int fieldNumber);

// The row-18 values without moving the cursor.
void ShowStatusValues();

// Rows 21 to 25.
void BlankRows(int first, int last);
void ShowHotkeys(int row, int column, const std::string& text);

// Alt-L: the field list box shown or hidden, and wanted so.
void ToggleFieldList();
// A framed box in colorAlertFrame without shadow.
void AlertBox(int row, int column, int width, int height);

// The cursor's screen cell in field mode is shown in colorAnswer; before the
// cursor leaves it, it is written again in colorInfo.
void LeaveCursorCell();

// Field highlight: the field at the cursor in colorAnswer.
void HighlightField();
void RemoveHighlight();
void ForgetHighlight();

// Cursor movement of the detail section; the window follows and is shown
// again when it moves.
void SetWindowLeft(int left);
void MoveRight();
void MoveLeft();
bool MoveUp();  // true: from line 1, the heading section is next
void MoveDown();
void MoveHome();
void MoveEnd();
void PageUp();
void PageDown();
void ToWindowLeft();   // keyEndIfEmptyB
void ToWindowRight();  // keyEndIfEmptyA
void ToFirstLine();    // keyEndIfEmptyC
void ToLastLine();     // keyEndIfEmptyD
void MakeCursorVisible();
// One of the movement keys above (Up excepted): handled, true.
bool DetailMovementKey(int key);

// Line operations.
void InsertLine();
void DeleteOrBlankLine();
bool AddLine();  // false when 55 lines are in use (nothing changes)
void EnterOnLine(bool textMode);

// Raises the working width.
void RaiseWorkingWidth(int column);
int LastWrittenColumn(const GridRow& row);  // last column not 0

bool ConfirmExit();  // true: abandon the editor

// Field mode (placement.cpp).
EditorStep FieldMode();

// Reads one key through GetKey into keyCode / keyText.
int ReadEditorKey();

}  // namespace kx::rpt
