/*
 * Holds the text screen in file-level variables: the cells, the cursor and the current colour.
 * Writers change this memory and raise generation; a backend compares that number with the last
 * one it drew and reads the cells back. Callers count rows and columns from 1, the array from 0.
 * There is no lock, so threads would need their own coordination.
 */
#include "platform/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/backend.h"
#include "platform/cp437.h"

namespace kx::plat {

namespace {
Cell cells[kRows][kCols];
int curRow = 1, curCol = 1;
bool curVisible = true;
int shapeTop = 6, shapeBottom = 7;
uint8_t screenColor = 7;
bool mono = false;
// Starts at 1 so that a backend beginning with 0 sees the first frame as changed.
uint64_t generation = 1;

bool InRange(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kCols; }
}  // namespace

Cell GetCell(int row, int col) {
    row = std::clamp(row, 1, kRows);
    col = std::clamp(col, 1, kCols);
    return cells[row - 1][col - 1];
}

void PutCell(int row, int col, uint8_t ch, uint8_t attr) {
    if (!InRange(row, col)) return;
    cells[row - 1][col - 1] = Cell{ch, attr};
    ++generation;
}

void WriteText(const std::string& bytes, uint8_t attr) {
    // Wraps at the end of a row and from the last cell to the first.
    int row = std::clamp(curRow, 1, kRows) - 1, col = std::clamp(curCol, 1, kCols) - 1;
    // Control bytes get no special treatment: a newline is stored as a cell like any other byte.
    // One byte written at (25,80) leaves the cursor at (1,1).
    for (unsigned char c : bytes) {
        cells[row][col] = Cell{c, attr};
        if (++col == kCols) {
            col = 0;
            if (++row == kRows) row = 0;
        }
    }
    curRow = row + 1;
    curCol = col + 1;
    ++generation;
}

void SetCursorPos(int row, int col) {
    curRow = std::clamp(row, 1, kRows);
    curCol = std::clamp(col, 1, kCols);
    ++generation;
}
int CursorRow() { return curRow; }
int CursorCol() { return curCol; }
void SetCursorVisible(bool visible) {
    curVisible = visible;
    ++generation;
}
bool CursorVisible() { return curVisible; }
void SetCursorShape(int top, int bottom) {
    shapeTop = top;
    shapeBottom = bottom;
    ++generation;
}
void GetCursorShape(int& top, int& bottom) {
    top = shapeTop;
    bottom = shapeBottom;
}

// Leaves generation alone, because no cell changes until the colour is used.
void SetScreenColor(uint8_t attr) { screenColor = attr; }
uint8_t ScreenColor() { return screenColor; }

void ClearScreen() {
    for (auto& row : cells)
        for (auto& c : row) c = Cell{' ', screenColor};
    curRow = curCol = 1;
    ++generation;
}

void ScrollUp(int top, int bottom, uint8_t attr) {
    top = std::clamp(top, 1, kRows);
    bottom = std::clamp(bottom, 1, kRows);
    if (top > bottom) return;
    // cells[r] is the row below row r, since the index counts from 0. Going upwards reads each row
    // before it is overwritten: for rows 2 to 4, row 3 moves to 2, row 4 to 3, and row 4 is
    // blanked.
    for (int r = top; r < bottom; ++r) std::memcpy(cells[r - 1], cells[r], sizeof cells[r]);
    for (auto& c : cells[bottom - 1]) c = Cell{' ', attr};
    ++generation;
}

bool IsMonochrome() { return mono; }
void SetMonochrome(bool m) { mono = m; }

void ConsoleWrite(const std::string& bytes) {
    // Plain output still lands in screen memory so dumps and tests see it.
    WriteText(bytes, screenColor);
    CurrentBackend().ConsoleWrite(bytes);
}

std::string ScreenAsUtf8() {
    std::string out;
    // A CP437 character needs at most 3 bytes in UTF-8, so 25 * (80 * 3 + 1) = 6025 bytes are
    // enough without growing.
    out.reserve(kRows * (kCols * 3 + 1));
    for (auto& row : cells) {
        for (auto& c : row) AppendUtf8(out, c.ch == 0 ? U' ' : Cp437ToUnicode(c.ch));
        out += '\n';
    }
    return out;
}

void SaveScreen(ScreenSnapshot& snap) {
    std::memcpy(snap.cells, cells, sizeof cells);
    snap.row = curRow;
    snap.col = curCol;
    snap.visible = curVisible;
}

void RestoreScreen(const ScreenSnapshot& snap) {
    std::memcpy(cells, snap.cells, sizeof cells);
    curRow = snap.row;
    curCol = snap.col;
    curVisible = snap.visible;
    // Moves on rather than back to an earlier number, which a backend could take for an unchanged
    // frame.
    ++generation;
}

uint64_t ScreenGeneration() { return generation; }

}  // namespace kx::plat
