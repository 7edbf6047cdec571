/*
 * Checks the screen memory on a headless backend: writing and wrapping text, scrolling a region,
 * clearing, the UTF-8 dump, and saving and restoring. Each test starts from a cleared screen in
 * colour 7 and reads single cells or whole rows back. Rows and columns count from 1, up to 25 and
 * 80.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/backend.h"
#include "platform/screen.h"

using namespace kx::plat;

namespace {

class ScreenMemory : public ::testing::Test {
protected:
    // A new backend for each test keeps cells and cursor of one test out of the next.
    void SetUp() override {
        SetBackend(MakeHeadlessBackend());
        SetScreenColor(7);
        ClearScreen();
    }
    static std::string Row(int r) {
        std::string s;
        for (int c = 1; c <= kCols; ++c) s += char(GetCell(r, c).ch);
        return s;
    }
};

}  // namespace

// Of the four characters, A and B fill columns 79 and 80 of the last row. C and D land on the
// first two cells, so only the p of "top" survives and the cursor stops at column 3.
TEST_F(ScreenMemory, TextPastTheLastCellContinuesAtTheFirstWithoutScrolling) {
    SetCursorPos(1, 1);
    WriteText("top", 7);
    SetCursorPos(25, 79);
    WriteText("ABCD", 0x1E);
    EXPECT_EQ(GetCell(25, 79).ch, 'A');
    EXPECT_EQ(GetCell(25, 80).ch, 'B');
    EXPECT_EQ(GetCell(1, 1).ch, 'C');  // overwrites, the rows stay where they are
    EXPECT_EQ(GetCell(1, 2).ch, 'D');
    EXPECT_EQ(GetCell(1, 3).ch, 'p');
    EXPECT_EQ(GetCell(1, 1).attr, 0x1E);
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(CursorCol(), 3);
    EXPECT_EQ(Row(24), std::string(80, ' '));
}

TEST_F(ScreenMemory, TextWrapsFromColumn80ToTheNextRow) {
    SetCursorPos(3, 78);
    WriteText("xyz!", 7);
    EXPECT_EQ(Row(3).substr(77), "xyz");
    EXPECT_EQ(GetCell(4, 1).ch, '!');
    EXPECT_EQ(CursorRow(), 4);
    EXPECT_EQ(CursorCol(), 2);
}

TEST_F(ScreenMemory, ScrollUpMovesOnlyItsRows) {
    // Each row gets its own letter, row 1 A to row 25 Y, so a moved row can be recognised.
    for (int r = 1; r <= 25; ++r) PutCell(r, 1, uint8_t('A' + r - 1), 7);
    // Both bounds belong to the region: the E of row 5 is lost, F to J move up to rows 5 to 9, and
    // row 10 becomes blank.
    ScrollUp(5, 10, 0x17);
    EXPECT_EQ(GetCell(4, 1).ch, 'D');   // above the region: untouched
    EXPECT_EQ(GetCell(5, 1).ch, 'F');   // moved up one row
    EXPECT_EQ(GetCell(9, 1).ch, 'J');
    EXPECT_EQ(GetCell(10, 1).ch, ' ');  // new bottom line, blank in the given colour
    EXPECT_EQ(GetCell(10, 40).attr, 0x17);
    EXPECT_EQ(GetCell(11, 1).ch, 'K');  // below: untouched

    ScrollUp(12, 11, 0x70);  // an empty region changes nothing
    EXPECT_EQ(GetCell(11, 1).ch, 'K');
    EXPECT_EQ(GetCell(12, 1).ch, 'L');
}

// Writing and reading differ here: a write outside the screen is dropped, while a read takes the
// nearest cell, so 99, 99 gives row 25, column 80.
TEST_F(ScreenMemory, CellsOutsideTheScreenAreIgnoredOrClamped) {
    PutCell(0, 1, 'x', 7);
    PutCell(26, 1, 'x', 7);
    PutCell(1, 81, 'x', 7);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(Row(r), std::string(80, ' ')) << r;
    PutCell(25, 80, 'z', 0x4F);
    EXPECT_EQ(GetCell(99, 99).ch, 'z');
    EXPECT_EQ(GetCell(99, 99).attr, 0x4F);
}

TEST_F(ScreenMemory, ClearScreenUsesTheScreenColour) {
    WriteText("something", 0x1F);
    SetScreenColor(0x1E);
    ClearScreen();
    EXPECT_EQ(GetCell(1, 1).ch, ' ');
    EXPECT_EQ(GetCell(1, 1).attr, 0x1E);
    EXPECT_EQ(GetCell(25, 80).attr, 0x1E);
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(CursorCol(), 1);
}

TEST_F(ScreenMemory, DumpIs25LinesOf80CharactersInUtf8) {
    SetCursorPos(1, 1);
    WriteText(std::string("\xC9\xCD\xBB \xFE \x10\x11 \x18\x19", 11), 7);  // box corners, ■ ► ◄ ↑ ↓
    PutCell(25, 80, 0, 7);                                                   // NUL shows as a blank
    std::string dump = ScreenAsUtf8();
    int lines = 0;
    size_t start = 0;
    for (size_t nl = dump.find('\n'); nl != std::string::npos; nl = dump.find('\n', start)) {
        std::string line = dump.substr(start, nl - start);
        int chars = 0;
        // Counts characters, not bytes, by skipping UTF-8 continuation bytes, which have the form
        // 10xxxxxx. A box corner takes three bytes but counts once.
        for (unsigned char c : line) chars += (c & 0xC0) != 0x80;
        EXPECT_EQ(chars, 80) << "line " << lines + 1;
        start = nl + 1;
        ++lines;
    }
    EXPECT_EQ(lines, 25);
    // The last row ends with a line feed too, and nothing follows it.
    EXPECT_EQ(start, dump.size());
    // The text has only single blanks inside, so the first double blank marks its end.
    EXPECT_EQ(dump.substr(0, dump.find("  ")), "╔═╗ ■ ►◄ ↑↓");
    EXPECT_EQ(dump.substr(dump.size() - 2), " \n");
}

TEST_F(ScreenMemory, SaveAndRestoreBringBackCellsAndCursor) {
    SetCursorPos(7, 9);
    WriteText("kept", 0x2A);
    SetCursorVisible(false);
    ScreenSnapshot snap;
    SaveScreen(snap);
    ClearScreen();
    // Visibility is switched back on after the save, so that only the restore can hide the cursor
    // again.
    SetCursorVisible(true);
    RestoreScreen(snap);
    EXPECT_EQ(Row(7).substr(8, 4), "kept");
    EXPECT_EQ(GetCell(7, 9).attr, 0x2A);
    EXPECT_EQ(CursorRow(), 7);
    // The cursor was saved after the four characters written from column 9.
    EXPECT_EQ(CursorCol(), 13);
    EXPECT_FALSE(CursorVisible());
}
