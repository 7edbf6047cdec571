/*
 * Drives the layout editor for tests with no real screen or keyboard. SetUp starts the headless
 * suite, builds and opens a small database and resets the editor's global state. New or Edit then
 * feeds a script of keys and runs the editor until it exits or the keys run out. After that a test
 * inspects the design d, the screen cells or the recorded tones.
 */
#include "editor_fixture.h"

#include <vector>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "common/ui/keynames.h"
#include "platform/backend.h"
#include "platform/screen.h"
#include "program_runner.h"

using namespace kx;
using namespace kx::rpt;

namespace edtest {

namespace {
// The search resumes behind the inserted text, so a replacement that contains from is not replaced
// again. from must not be empty, since an empty string is found at every position and the loop
// would not end.
void Replace(std::string& s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}
}  // namespace

// The braced names become numbers in angle brackets first, because DecodeKeyNames then turns the
// whole text into key codes. The numbers come from the common area at the time of the call.
std::string Keys(const std::string& text) {
    std::string s = text;
    Replace(s, "{CR}", "<" + std::to_string(ca.keyEndIfEmptyA) + ">");
    Replace(s, "{CL}", "<" + std::to_string(ca.keyEndIfEmptyB) + ">");
    Replace(s, "{CPU}", "<" + std::to_string(ca.keyEndIfEmptyC) + ">");
    Replace(s, "{CPD}", "<" + std::to_string(ca.keyEndIfEmptyD) + ">");
    DecodeKeyNames(s);
    return s;
}

void EditorTest::SetUp() {
    kxtest::StartHeadlessSuite();
    dir = temp_.Dir();
    kxtest::MakeDatabase(dir + "/WIDGETS",
                         {{"NAME", 20, 6, 1},
                          {"CITY", 10, 0, 1},
                          {"AMOUNT", 8, 8, 5, 2},
                          {"QTY", 4, 0, 5},
                          {"NOTE", 30, 0, 1},
                          {"STATE", 2, 0, 1},
                          {"ZIP", 5, 0, 1}},
                         {{"Smith", "Boston", "12.50", "3", "first", "MA", "02101"},
                          {"Jones", "Denver", "7.25", "10", "second", "CO", "80201"}},
                         2);
    LoadDatabaseIntoCommonArea(dir + "/WIDGETS");
    OpenDatabaseFiles(plat::RecordFile::ReadOnly);
    ReadRecord(1);
    // Beeps counts recorded tones, so sound has to be on.
    ca.soundOn = ca.trueValue;
    ResetReportState();
    editor = LayoutEditor{};
    plat::HeadlessClearTones();
}

void EditorTest::TearDown() {
    CloseDatabaseFiles();
}

// An empty result means that the editor was still asking for keys when the script ended; d keeps
// what was done so far.
std::optional<EditorExit> EditorTest::New(const std::string& keys) {
    d = ReportDesign{};
    ClearDesign(d);
    plat::HeadlessClearKeys();
    plat::HeadlessFeedKeys(Keys(keys));
    try {
        return RunLayoutEditor(EditorEntry::NewDesign);
    } catch (const plat::HeadlessKeysExhausted&) {
        return std::nullopt;
    }
}

// Leaves d as it is, so it can continue from New or from a design the test filled in.
std::optional<EditorExit> EditorTest::Edit(const std::string& keys) {
    plat::HeadlessClearKeys();
    plat::HeadlessFeedKeys(Keys(keys));
    try {
        return RunLayoutEditor(EditorEntry::EditDesign);
    } catch (const plat::HeadlessKeysExhausted&) {
        return std::nullopt;
    }
}

std::string EditorTest::Screen(int row, int column, int n) {
    std::string s;
    for (int c = column; c < column + n; ++c) s += char(plat::GetCell(row, c).ch);
    return s;
}

int EditorTest::Color(int row, int column) { return plat::GetCell(row, column).attr; }

// A failed ASSERT leaves this function but not the calling test. A negative color skips the color
// check.
void EditorTest::ExpectShown(int row, int column, const std::string& text, int color) {
    for (size_t i = 0; i < text.size(); ++i) {
        const plat::Cell c = plat::GetCell(row, column + int(i));
        ASSERT_EQ(char(c.ch), text[i]) << "\"" << text << "\" at " << row << "," << column + int(i) << "\n"
                                       << plat::ScreenAsUtf8();
        if (color >= 0) {
            ASSERT_EQ(int(c.attr), color) << "\"" << text << "\" at " << row << "," << column + int(i);
        }
    }
}

namespace {
// Both ends are included. An empty cell, the start of field 2, two continuations and an A read as
// ".[2~~A", so the text can be longer than the range.
std::string CellText(const GridRow& g, int from, int to, int dbCount) {
    std::string s;
    for (int c = from; c <= to; ++c) {
        const int code = g[size_t(c)];
        if (code == 0)
            s += '.';
        else if (code == kCellContinuation)
            s += '~';
        else if (IsFieldStart(code))
            s += "[" + std::to_string(CellFieldNumber(code, dbCount));
        else
            s += char(code);
    }
    return s;
}
}  // namespace

std::string EditorTest::Cells(int line, int from, int to) const {
    return CellText(d.detail[size_t(line)], from, to, kFields);
}

std::string EditorTest::HeadingCells(int row, int from, int to) const {
    return CellText(d.heading[size_t(row)], from, to, kFields);
}

// Counts the beeps since the tones were last cleared, as SetUp does; calling it does not reset
// them.
int EditorTest::Beeps() {
    const std::string tones = plat::HeadlessTones(), beep = "700 1\n400 1\n";
    int n = 0;
    for (size_t p = tones.find(beep); p != std::string::npos; p = tones.find(beep, p + beep.size())) ++n;
    return n;
}

}  // namespace edtest
