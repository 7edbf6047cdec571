// Text screen memory: 25 x 80 cells of CP437 character byte + attribute byte.
// Everything the programs show is written here; a backend presents it.
#pragma once
#include <cstdint>
#include <string>

namespace kx::plat {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 7;
};

// Rows and columns count from 1. Out-of-range positions are clamped for reads
// and ignored for writes.
Cell GetCell(int row, int col);
void PutCell(int row, int col, uint8_t ch, uint8_t attr);

// Writes bytes at the cursor, each with attr; past (25,80) continues at (1,1);
// never scrolls; cursor ends after the text.
void WriteText(const std::string& bytes, uint8_t attr);

void SetCursorPos(int row, int col);
int CursorRow();
int CursorCol();
void SetCursorVisible(bool visible);
bool CursorVisible();
// Cursor shape as text-mode scan lines (6-7 underline, 4-9 block).
void SetCursorShape(int top, int bottom);
void GetCursorShape(int& top, int& bottom);

// Current screen colour, used by ClearScreen and plain console output.
void SetScreenColor(uint8_t attr);
uint8_t ScreenColor();
void ClearScreen();  // every cell blank in ScreenColor(), cursor to (1,1)

// Scrolls rows top..bottom up by one line, the new bottom line blank in attr.
void ScrollUp(int top, int bottom, uint8_t attr);

// Monochrome display (kx-main --mono, or a terminal without colours).
bool IsMonochrome();
void SetMonochrome(bool mono);

// Plain console output: text written where the cursor is, as ordinary output.
void ConsoleWrite(const std::string& bytes);

// 25 lines of 80 characters, UTF-8, each ended by '\n'.
std::string ScreenAsUtf8();

// Raw copy of all 2000 cells for save/restore and tests.
struct ScreenSnapshot {
    Cell cells[kRows][kCols];
    int row, col;
    bool visible;
};
void SaveScreen(ScreenSnapshot& snap);
void RestoreScreen(const ScreenSnapshot& snap);

// Incremented on every change, so a backend can skip unchanged frames.
uint64_t ScreenGeneration();

}  // namespace kx::plat
