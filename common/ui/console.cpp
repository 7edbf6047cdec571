/*
 * Offers low-level console, keyboard, directory and printer calls on top of the plat layer, in a
 * style where results come back through reference parameters. Rows and columns count from 1;
 * functions that run over several cells turn them into one running index with CellIndex and stop
 * at the screen's end. FindFile keeps its search between calls in foundNames and foundNext, so
 * only one search can run at a time. FindFile and DirectoryService turn a SuiteError into a result
 * number, with 0 for success.
 */
#include "common/ui/console.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/screen.h"

namespace kx {

namespace {

// DOS "no more files"; also what a search without any match reports.
constexpr int kNoMoreFiles = 18;

// Entries of the running directory search (FindFile mode 1, then mode 2).
std::vector<std::string> foundNames;
// Index of the name the next FindFile call hands out; equal to the list's size once the search is
// used up.
size_t foundNext = 0;

// Counts cells from 0, row by row: with 80 columns, row 2, column 1 is cell 80.
int CellIndex(int row, int column) { return (row - 1) * plat::kCols + (column - 1); }

}  // namespace

void WriteScreenText(int /*waitFlag*/, const std::string& text, int attribute) {
    // Screen memory is not shared with a display controller here, so there
    // is no retrace to wait for.
    plat::WriteText(text, uint8_t(attribute & 0xFF));
}

void PrintHotkeyText(const std::string& text, int row, int column, int normalAttr, int keyAttr) {
    SetCursor(row, column);
    // Runs of one colour go out whole (a running prompt is shown once per
    // change of a run).
    int attr = normalAttr;
    bool closeSeen = false;
    std::string run;
    int runAttr = normalAttr;
    for (char c : text) {
        // The switch back waits for the character after ">", so the bracket itself keeps the key
        // colour. "<F1> Help" goes out as "<F1>" in keyAttr and " Help" in normalAttr, and
        // "<A><B>" as a single run.
        if (closeSeen) {
            attr = normalAttr;
            closeSeen = false;
        }
        if (c == '<') attr = keyAttr;
        if (c == '>') closeSeen = true;
        // A colour change sends out what has been collected in the old colour; the last run is
        // sent after the loop.
        if (attr != runAttr && !run.empty()) {
            plat::WriteText(run, uint8_t(runAttr & 0xFF));
            run.clear();
        }
        runAttr = attr;
        run.push_back(c);
    }
    if (!run.empty()) plat::WriteText(run, uint8_t(runAttr & 0xFF));
}

void WriteCells(const std::string& cells, int row, int column) {
    int pos = CellIndex(row, column);
    // The string holds pairs of character and attribute, and an odd last byte is ignored. Text
    // that passes the last column goes on in the next row.
    for (size_t i = 0; i + 1 < cells.size(); i += 2, ++pos) {
        if (pos < 0 || pos >= plat::kRows * plat::kCols) break;
        plat::PutCell(pos / plat::kCols + 1, pos % plat::kCols + 1, uint8_t(cells[i]), uint8_t(cells[i + 1]));
    }
}

void ReadScreenText(int page, std::string& text, int row, int column, int count) {
    if (page < 0 || page > 3) return;
    // The caller sizes text beforehand: at most that many characters are replaced, and places
    // beyond count or the screen's end keep their old content.
    const int n = std::min<int>(int(text.size()), count);
    int pos = CellIndex(row, column);
    for (int i = 0; i < n; ++i, ++pos) {
        if (pos < 0 || pos >= plat::kRows * plat::kCols) break;
        // Only page 0 is ever written; the other pages hold blanks.
        text[size_t(i)] = page == 0 ? char(plat::GetCell(pos / plat::kCols + 1, pos % plat::kCols + 1).ch) : ' ';
    }
}

void SetCursor(int row, int column) { plat::SetCursorPos(row, column); }

void WriteCharAttr(int character, int attribute) {
    const int row = plat::CursorRow(), col = plat::CursorCol();
    plat::Cell cell = plat::GetCell(row, col);
    // Zero means "leave as it is" for either value, so one can be changed without the other.
    if (character != 0) cell.ch = uint8_t(character);
    if (attribute != 0) cell.attr = uint8_t(attribute);
    plat::PutCell(row, col, cell.ch, cell.attr);
}

void ReadCharAttr(int& character, int& attribute) {
    plat::Cell cell = plat::GetCell(plat::CursorRow(), plat::CursorCol());
    character = cell.ch;
    attribute = cell.attr;
}

void GetVideoState(int& mode, int& cursorTop, int& cursorBottom) {
    mode = plat::IsMonochrome() ? 7 : 3;  // 80x25 text, monochrome or colour
    plat::GetCursorShape(cursorTop, cursorBottom);
}

void ReadKeyboard(int& character, int& scanCode) {
    plat::RawKey key;
    if (plat::PollKey(key)) {
        character = key.ch;
        scanCode = key.scan;
    } else {
        // No key waiting is reported as 255 with scan code 0; the call itself does not wait.
        character = 255;
        scanCode = 0;
    }
}

// byteStatus carries the byte to print on the way in and the printer's status on the way out.
void PrinterOut(int& byteStatus, int port) { byteStatus = plat::PrinterOutByte(port, byteStatus & 0xFF); }

void FindFile(const std::string& pattern, int& attributes, std::string& name, int mode, int& result) {
    if (mode == 1) {
        // Mode 1 drops the previous search before the new one is tried, so after a failure mode 2
        // finds an empty list and reports no more files.
        foundNames.clear();
        foundNext = 0;
        try {
            foundNames = plat::FindFiles(pattern);
        } catch (const SuiteError& e) {
            result = e.code();
            return;
        }
    } else if (mode != 2) {
        result = 1;
        return;
    }
    if (foundNext >= foundNames.size()) {
        result = kNoMoreFiles;
        return;
    }
    // The name ends with a zero byte and fills at least the 13 places of a
    // directory entry's name.
    name = foundNames[foundNext++];
    name += '\0';
    // "A.TXT" with its zero byte is 6 long and is padded to 13; a name of 15 characters becomes 16
    // and is not cut.
    if (name.size() < 13) name.resize(13, '\0');
    attributes = 0;
    result = 0;
}

void SoundAlikeCode(std::string& source, std::string& result) {
    static const char kDigits[] = "01230120022455012623010202";
    // Needs room for four digits and the closing zero byte; a shorter result is left untouched.
    if (result.size() < 5) return;
    size_t stored = 0;
    for (size_t i = 0; i < source.size() && stored < 4; ++i) {
        char c = source[i];
        // Upper-cases source in place, which the caller sees. The comparison with the previous
        // letter below depends on it.
        if (c >= 'a' && c <= 'z') source[i] = c = char(c - 32);
        if (c < 'A' || c > 'Z') continue;
        if (stored > 0 && i > 0 && source[i - 1] == c) continue;
        const char digit = kDigits[c - 'A'];
        // A zero digit counts only for the first letter. "Hello" stores 0 for H, skips E, stores 4
        // for L, skips the second L and O, and ends as "04" plus the zero byte, without padding to
        // four.
        if (stored > 0 && digit == '0') continue;
        result[stored++] = digit;
    }
    result[stored] = '\0';
}

namespace {

// Drive number (1 = A) of the current directory: the mapped drive whose
// directory holds it (the deepest such), or C when none does.
int CurrentDriveNumber() {
    const std::string cwd = plat::CurrentDirectory();
    int best = 0;
    size_t bestLength = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string dir = plat::DriveDir(letter);
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (dir.empty() || dir.size() < bestLength) continue;
        // The "/" after the prefix keeps "/database" from counting as inside "/data". Where two
        // letters share a directory, the later one wins, since equal lengths are not passed over.
        if (cwd == dir || (cwd.size() > dir.size() && cwd.compare(0, dir.size(), dir) == 0 && cwd[dir.size()] == '/')) {
            best = letter - 'A' + 1;
            bestLength = dir.size();
        }
    }
    return best != 0 ? best : 3;
}

}  // namespace

// Function 2 changes drive and directory, 3 makes a directory, 4 removes one, and other numbers
// fetch the current path. Drive 0 means the current drive, 1 is A.
void DirectoryService(int function, int& drive, std::string& path, int& result) {
    result = 0;
    try {
        switch (function) {
            case 2:
                if (drive != 0 && drive != CurrentDriveNumber())
                    plat::ChangeDirectory(std::string(1, char('A' + drive - 1)) + ":");  // unmapped: not ready
                // Comes after the drive change, and is not reached when that fails.
                if (!path.empty()) plat::ChangeDirectory(path);
                break;
            case 3:
                plat::MakeDirectory(path);
                break;
            case 4:
                plat::RemoveDirectory(path);
                break;
            default:
                if (drive == 0 || drive == CurrentDriveNumber())
                    path = plat::CurrentDirectory();
                else
                    path = plat::HostPath(std::string(1, char('A' + drive - 1)) + ":");
                break;
        }
    } catch (const SuiteError& e) {
        result = e.code();
    }
    // Runs after failures too, so drive comes back as the drive now current and not as the one
    // asked for.
    drive = CurrentDriveNumber();
}

SavedRect SaveRect(int row, int column, int width, int height) {
    SavedRect saved;
    saved.row = row;
    saved.column = column;
    saved.width = width;
    saved.height = height;
    // Stores character and attribute for each cell, row by row: a rectangle of 3 by 2 gives 12
    // bytes. RestoreRect reads them in the same order.
    for (int r = row; r < row + height; ++r)
        for (int c = column; c < column + width; ++c) {
            plat::Cell cell = plat::GetCell(r, c);
            saved.cells += char(cell.ch);
            saved.cells += char(cell.attr);
        }
    return saved;
}

void RestoreRect(const SavedRect& saved) {
    // One index runs through all rows; the check against the size ends the writing early if cells
    // holds less than the rectangle needs.
    size_t i = 0;
    for (int r = saved.row; r < saved.row + saved.height; ++r)
        for (int c = saved.column; c < saved.column + saved.width && i + 1 < saved.cells.size(); ++c, i += 2)
            plat::PutCell(r, c, uint8_t(saved.cells[i]), uint8_t(saved.cells[i + 1]));
}

}  // namespace kx
