/*
 * Draws text and boxes and fetches single keys for the suite's screens, with the common area ca as
 * the shared channel. The colour procedures store ca.textColor and go through PrintText, which
 * shows ca.messageText at the cursor, so message, colour and cursor must be set first and the
 * first two stay set afterwards. DrawBox is built on the same path, while BlankArea writes cells
 * directly. GetKey waits on ReadKey and reports extended keys through ca.keyExtended. The trimming
 * and case helpers are plain string functions without shared state.
 */
#include "common/ui/allsubs.h"

#include "common/suite/common_area.h"
#include "common/ui/console.h"
#include "common/ui/getinkey.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace kx {

void SetNormalColors() {
    plat::SetScreenColor(uint8_t(ca.colorNormal & 0xFF));
    plat::ClearScreen();
}

void PrintText() {
    // An empty message becomes one blank, in ca.messageText itself, so each call writes at least
    // one character.
    if (ca.messageText.empty()) ca.messageText.assign(1, ' ');
    if (ca.plainOutput != 0) {
        // Reduces the colour to its low eight bits, text colour plus 16 times background: 30 stays
        // 30, and 300 becomes 12 + 16 * 2 = 44.
        plat::SetScreenColor(uint8_t((ca.textColor % 16) + 16 * ((ca.textColor / 16) % 16)));
        plat::ConsoleWrite(ca.messageText);
        return;
    }
    WriteScreenText(ca.waitRetrace, ca.messageText, ca.textColor);
}

namespace {
void PrintIn(int color) {
    ca.textColor = color;
    PrintText();
}
void PrintRun(const std::string& text) {
    ca.messageText = text;
    PrintText();
}
}  // namespace

void PrintNormal() { PrintIn(ca.colorNormal); }
void PrintPrompt() { PrintIn(ca.colorPrompt); }
void PrintInfo() { PrintIn(ca.colorInfo); }
void PrintHighlight() { PrintIn(ca.colorHighlight); }
void PrintEmphasis() { PrintIn(ca.colorEmphasis); }
void PrintAlert() { PrintIn(ca.colorAlertFrame); }
void PrintError() { PrintIn(ca.colorError); }
void PrintAnswer() { PrintIn(ca.colorAnswer); }
void PrintHeading() { PrintIn(ca.colorHeading); }
void PrintStatus() { PrintIn(ca.colorStatus); }

// The width counts the inside only, the height includes both border rows. DrawBox(9, 20, 40, 3)
// fills rows 9 to 11 and columns 20 to 61; a shadow adds column 62 and row 12.
void DrawBox(int row, int column, int width, int height, int& frame) {
    const bool framed = frame == ca.trueValue || ca.forceFrames == ca.trueValue;
    const bool shadow = ca.boxShadow != 0;
    // Negative widths are raised to zero first, since a cast to size_t would turn them into
    // enormous lengths.
    const std::string horizontal(size_t(width > 0 ? width : 0), char(205));
    const std::string blanks(size_t(width + 2 > 0 ? width + 2 : 0), ' ');
    const std::string inner(size_t(width > 0 ? width : 0), char(ca.keySpace));

    ca.textColor = ca.colorFrame;
    SetCursor(row, column);
    PrintRun(framed ? char(201) + horizontal + char(187) : blanks);
    ca.textColor = ca.colorShadow;
    if (shadow) PrintRun(std::string(1, char(220)));

    for (int r = row + 1; r <= row + height - 2; ++r) {
        SetCursor(r, column);
        ca.textColor = ca.colorFrame;
        PrintRun(framed ? char(186) + inner + char(186) : blanks);
        if (shadow) {
            ca.textColor = ca.colorShadow;
            PrintRun(std::string(1, char(219)));
        }
    }

    SetCursor(row + height - 1, column);
    ca.textColor = ca.colorFrame;
    PrintRun(framed ? char(200) + horizontal + char(188) : blanks);
    if (shadow) {
        ca.textColor = ca.colorShadow;
        PrintRun(std::string(1, char(219)));
    }

    // The lower shadow is shifted one column right and is width + 2 long, so it ends under the
    // shadow column at the side.
    SetCursor(row + height, column + 1);
    if (shadow) {
        ca.textColor = ca.colorShadow;
        PrintRun(std::string(size_t(width + 2 > 0 ? width + 2 : 0), char(223)));
    }
    // The frame request holds for one box only: the caller's variable is cleared and must be set
    // again for the next framed one.
    frame = ca.falseValue;
    ca.textColor = ca.colorFrame;
}

// Both bounds are inclusive, which covers height + 1 rows and width + 3 columns. The arguments
// once given to DrawBox thus erase the box together with its shadow.
void BlankArea(int row, int column, int width, int height) {
    for (int r = row; r <= row + height; ++r)
        for (int c = column; c <= column + width + 2; ++c) plat::PutCell(r, c, ' ', uint8_t(ca.colorBlank));
}

// On entry code is a request passed on to ReadKey; on return it holds the key. An extended key,
// above 254, gives the one-character text char(1).
void GetKey(int& code, std::string& text) {
    ca.keyExtended = ca.falseValue;
    text.clear();
    const int entry = code;
    for (;;) {
        // ReadKey changes its argument, so each pass starts again from the entry value. Zero means
        // no key yet.
        int k = entry;
        ReadKey(k);
        if (k != 0) {
            code = k;
            break;
        }
        // Keys still queued (after the recording toggle) come without waiting;
        // a headless run must not end while some are left.
        if (ca.keyQueue.empty()) plat::IdleWait();
    }
    // A negative entry value skips the trace.
    if (entry >= 0) plat::TraceKeyTaken();
    if (code > 254) {
        ca.keyExtended = ca.trueValue;
        text = std::string(1, char(1));
    } else {
        text = std::string(1, char(code));
    }
}

void GetKeyUpper(int& code, std::string& text) {
    GetKey(code, text);
    // Only the text is raised: for "a" the code stays 97 while the text becomes "A".
    text = UpperAscii(text);
}

// Each works in place when result is source (no copy of the text).
void TrimLeft(const std::string& source, std::string& result) {
    const size_t a = source.find_first_not_of(' ');
    if (&result == &source)
        result.erase(0, a);
    else if (a == std::string::npos)
        result.clear();
    else
        result.assign(source, a);
}

void TrimRight(const std::string& source, std::string& result) {
    const size_t b = source.find_last_not_of(' ');
    const size_t n = b == std::string::npos ? 0 : b + 1;
    if (&result == &source)
        result.erase(n);
    else
        result.assign(source, 0, n);
}

void TrimBoth(const std::string& source, std::string& result) {
    // Both positions are worked out before result changes, because it may be the same string as
    // source.
    const size_t a = source.find_first_not_of(' ');
    if (a == std::string::npos) {
        result.clear();
        return;
    }
    const size_t n = source.find_last_not_of(' ') + 1 - a;
    if (&result == &source) {
        // The tail goes first, as a + n counts from the untrimmed start. For "  ab " a and n are
        // 2: the cut at 4 leaves "  ab", then the front goes.
        result.erase(a + n);
        result.erase(0, a);
    } else {
        result.assign(source, a, n);
    }
}

void ShowScreenLines() {
    for (int k = 1; k <= 18; ++k) {
        SetCursor(k + 3, 31);
        ca.messageText = ca.screenLine[k];
        PrintPrompt();
    }
}

void PrintAt(int row, int col, const std::string& text, int color) {
    SetCursor(row, col);
    ca.messageText = text;
    PrintIn(color);
}

std::string UpperAscii(std::string s) {
    // Shifts by 32 within a..z and leaves other bytes alone, whatever the locale.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

}  // namespace kx
