// The layout editor's screen and states driven by keys: the frame, the
// banners and prompts of the four states, the status values, cursor
// movement with the window steps, scrolling, the titles, the heading
// section, text mode and the line operations.
#include <string>

#include "common/suite/common_area.h"
#include "editor_fixture.h"
#include "platform/backend.h"
#include "platform/screen.h"

using namespace kx;
using namespace kx::rpt;
using edtest::EditorTest;

namespace {

const std::string kFieldBanner = "\xCD\xCD\x10 FIELD MODE \x11\xCD\xCD\xCD";
const std::string kTextBanner = "\xCD\xCD\xCD\x10 TEXT MODE  \x11\xCD\xCD";
const std::string kHeadingBanner = "\x10 HEADING SECTION \x11";
const std::string kTitleBanner = "\xCD\x10 TITLE SECTION \x11\xCD";

// A value of the status line: number with its sign position, blanks after.
std::string Status(int n) {
    std::string s = " " + std::to_string(n);
    s.resize(6, ' ');
    return s;
}

// Moves the cursor right n columns.
std::string Rights(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<RIGHT>";
    return s;
}

std::string Repeat(const std::string& keys, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += keys;
    return s;
}

}  // namespace

TEST_F(EditorTest, NewDesignShowsTheFrameFieldModeAndTheFieldList) {
    EXPECT_FALSE(New(""));
    ExpectShown(1, 34, "Report  Format", ca.colorPrompt);
    ExpectShown(3, 4, "\xC9", ca.colorHighlight);
    ExpectShown(8, 77, "\xBA", ca.colorHighlight);  // (the field list box covers the top right corner)
    ExpectShown(3, 33, "\x10 Report Title \x11", ca.colorHighlight);
    ExpectShown(6, 4, "\xC7" + std::string(30, '\xC4') + "\x10 Headings \x11" + std::string(9, '\xC4'),
                ca.colorHighlight);
    ExpectShown(10, 4, "\xC7" + std::string(31, '\xC4') + "\x10 Detail \x11", ca.colorHighlight);
    ExpectShown(10, 77, "\xB6", ca.colorHighlight);
    ExpectShown(18, 4, "\xC8\xCD\xCD\xCD\xCD\xCD", ca.colorHighlight);
    ExpectShown(18, 10, kFieldBanner, ca.colorHighlight);
    ExpectShown(18, 48, "\x10 W:", ca.colorHighlight);
    ExpectShown(18, 52, Status(0), ca.colorInfo);
    ExpectShown(18, 59, "R:", ca.colorHighlight);
    ExpectShown(18, 61, Status(1), ca.colorInfo);
    ExpectShown(18, 68, "C:", ca.colorHighlight);
    ExpectShown(18, 70, Status(1), ca.colorInfo);
    ExpectShown(18, 76, "\x11", ca.colorHighlight);
    ExpectShown(11, 1, "1", ca.colorNormal);
    EXPECT_EQ(Color(11, 5), ca.colorAnswer);  // the cursor's place in field mode
    EXPECT_EQ(Color(11, 6), ca.colorHighlight);  // the frame's inside
    EXPECT_EQ(Color(12, 5), ca.colorHighlight);
    ExpectShown(21, 10, "Enter Field Name, Field Number, or Formula to place at cursor", ca.colorNormal);
    ExpectShown(25, 2, "<Alt-I>", ca.colorPrompt);
    ExpectShown(25, 9, "nsert  ", ca.colorNormal);
    ExpectShown(25, 65, "<F10>", ca.colorPrompt);
    ExpectShown(25, 70, " finished", ca.colorNormal);
    ExpectShown(22, 3, std::string(75, ' '), ca.colorAnswer);
    ExpectShown(22, 78, "+", ca.colorNormal);
    EXPECT_EQ(plat::CursorRow(), 22);
    EXPECT_EQ(plat::CursorCol(), 3);

    // The field list box of a new design, first page.
    ExpectShown(1, 56, "\xC9\xCD\xCD\xCD", ca.colorAlertFrame);
    ExpectShown(1, 60, " <PgUp> <PgDn> ", ca.colorAlertFrame);
    ExpectShown(7, 59, " <Alt-L> - on,off ", ca.colorAlertFrame);
    ExpectShown(2, 57, " 1   NAME         20  ", ca.colorEmphasis);
    ExpectShown(4, 57, " 3   AMOUNT       8   ", ca.colorEmphasis);
    ExpectShown(6, 57, " 5   NOTE         30  ", ca.colorEmphasis);
    EXPECT_EQ(Screen(2, 80, 1), " ");  // no shadow
}

TEST_F(EditorTest, FieldListBoxPagesAndAltLHidesItAndRestoresTheScreen) {
    EXPECT_FALSE(New("<PGDN>"));
    ExpectShown(2, 57, " 6   STATE        2   ", ca.colorEmphasis);
    ExpectShown(3, 57, " 7   ZIP          5   ", ca.colorEmphasis);
    ExpectShown(4, 57, std::string(22, ' '), ca.colorEmphasis);
    EXPECT_EQ(ca.fieldPage, 2);
    plat::HeadlessClearTones();
    EXPECT_FALSE(New("<PGDN><PGDN>"));  // no third page
    EXPECT_EQ(Beeps(), 1);
    EXPECT_FALSE(New("<PGDN><PGUP>"));
    ExpectShown(2, 57, " 1   NAME", ca.colorEmphasis);
    // Paging keeps the typed text, with the entry cursor after it.
    EXPECT_FALSE(New("QTY<PGDN>"));
    ExpectShown(22, 3, "QTY ", ca.colorAnswer);
    EXPECT_EQ(plat::CursorCol(), 6);

    EXPECT_FALSE(New("<ALT-L>"));
    EXPECT_FALSE(editor.fieldListShown);
    EXPECT_FALSE(editor.fieldListWanted);
    ExpectShown(1, 56, std::string(24, ' '), ca.colorNormal);
    ExpectShown(3, 56, std::string(21, '\xCD') + "\xBB", ca.colorHighlight);  // the frame under it again
    EXPECT_FALSE(New("<ALT-L><ALT-L>"));
    ExpectShown(2, 57, " 1   NAME", ca.colorEmphasis);
}

TEST_F(EditorTest, BannersAndPromptsOfTheStates) {
    EXPECT_FALSE(New("<ALT-T>"));
    ExpectShown(18, 10, kTextBanner, ca.colorHighlight);
    ExpectShown(22, 26, "Enter desired Text characters", ca.colorPrompt);
    ExpectShown(25, 20, "Press ", ca.colorNormal);
    ExpectShown(25, 26, "<Alt-F>", ca.colorPrompt);
    ExpectShown(25, 33, " to return to Field Mode", ca.colorNormal);
    ExpectShown(21, 1, std::string(79, ' '), ca.colorNormal);
    ExpectShown(1, 56, std::string(24, ' '), ca.colorNormal);  // the field list box is hidden
    EXPECT_EQ(Color(11, 5), ca.colorInfo);                      // text mode only places the cursor
    EXPECT_EQ(plat::CursorRow(), 11);
    EXPECT_EQ(plat::CursorCol(), 5);
    EXPECT_FALSE(IsTrue(ca.fieldModeFlag));

    EXPECT_FALSE(New("<ALT-T><ALT-F>"));
    ExpectShown(18, 10, kFieldBanner, ca.colorHighlight);
    ExpectShown(2, 57, " 1   NAME", ca.colorEmphasis);  // shown again: still wanted
    EXPECT_TRUE(IsTrue(ca.fieldModeFlag));

    EXPECT_FALSE(New("<UP>"));
    ExpectShown(18, 10, kHeadingBanner, ca.colorHighlight);
    ExpectShown(23, 23, "Make desired changes to Heading area", ca.colorNormal);
    ExpectShown(21, 1, std::string(79, ' '), ca.colorNormal);
    ExpectShown(25, 2, std::string(62, ' '), ca.colorNormal);
    ExpectShown(18, 61, Status(2), ca.colorInfo);  // the heading row
    EXPECT_EQ(plat::CursorRow(), 8);
    EXPECT_EQ(plat::CursorCol(), 5);
    ExpectShown(1, 56, std::string(24, ' '), ca.colorNormal);

    EXPECT_FALSE(New("<UP><UP><UP>"));
    ExpectShown(18, 10, kTitleBanner, ca.colorHighlight);
    ExpectShown(24, 20, "Enter title of Report (up to two lines)", ca.colorNormal);
    ExpectShown(25, 65, "<F10>", ca.colorPrompt);
    ExpectShown(4, 6, std::string(70, ' '), ca.colorAnswer);
    EXPECT_EQ(plat::CursorRow(), 4);
    EXPECT_EQ(plat::CursorCol(), 6);
}

TEST_F(EditorTest, HeadingSectionAlwaysStartsOnRowTwo) {
    // Down from row 3 into the detail lines, then Up again: row 2.
    EXPECT_FALSE(New("<UP><DOWN><DOWN><UP>"));
    EXPECT_EQ(editor.workingState, kHeadingSection);
    EXPECT_EQ(editor.headingRow, 2);
    // Row 1, up to the title and back: row 2 again.
    EXPECT_FALSE(New("<UP><UP><UP>T<ENTER><ENTER>"));
    EXPECT_EQ(editor.workingState, kHeadingSection);
    EXPECT_EQ(editor.headingRow, 2);
    // Enter on row 3 goes to field mode even when text mode is remembered.
    EXPECT_FALSE(New("<ALT-T><UP><ENTER><ENTER>"));
    EXPECT_EQ(editor.workingState, kFieldMode);
    EXPECT_FALSE(New("<ALT-T><UP><DOWN><DOWN>"));
    EXPECT_EQ(editor.workingState, kTextMode);
}

TEST_F(EditorTest, TypingInTheHeadingSection) {
    // Row 2: a b c, X inserted before b, Del removes b; row 1: Q over column 3.
    EXPECT_FALSE(New("<UP>abc<LEFT><LEFT><INS>X<DEL><UP>Q"));
    EXPECT_EQ(HeadingCells(2, 1, 5), "aXc..");
    EXPECT_EQ(HeadingCells(1, 1, 4), "..Q.");
    ExpectShown(8, 5, "aXc ", ca.colorInfo);
    ExpectShown(7, 7, "Q", ca.colorInfo);
    EXPECT_EQ(d.reportWidth, 4);
    EXPECT_FALSE(editor.automaticHeadings);
    int top = 0, bottom = 0;
    plat::GetCursorShape(top, bottom);
    EXPECT_EQ(top, 3);  // insert: block cursor
    EXPECT_EQ(bottom, 7);
    // Backspace blanks the character before the cursor with a stored blank.
    EXPECT_FALSE(New("<UP>ab<BS>"));
    EXPECT_EQ(HeadingCells(2, 1, 3), "a .");
}

TEST_F(EditorTest, WindowStepsRightEndAndColumn250) {
    EXPECT_FALSE(New(Rights(71)));
    EXPECT_EQ(editor.cursorColumn, 72);
    EXPECT_EQ(editor.windowLeft, 1);
    EXPECT_FALSE(New(Rights(72)));
    EXPECT_EQ(editor.cursorColumn, 73);
    EXPECT_EQ(editor.windowLeft, 41);
    EXPECT_EQ(editor.windowRight, 112);
    EXPECT_EQ(Color(11, ScreenColumn(73)), ca.colorAnswer);
    ExpectShown(18, 70, Status(73), ca.colorInfo);

    EXPECT_FALSE(New(Rights(260)));
    EXPECT_EQ(editor.cursorColumn, 250);
    EXPECT_EQ(editor.windowLeft, 201);
    EXPECT_EQ(editor.windowRight, 250);
    ExpectShown(11, 55, std::string(22, ' '), ca.colorHighlight);  // columns past 250 stay blank

    // End on a line whose last written column is 80 (the "x" typed there).
    EXPECT_FALSE(New("<ALT-T>" + Rights(79) + "x<HOME><END>"));
    EXPECT_EQ(editor.cursorColumn, 80);
    EXPECT_EQ(editor.windowLeft, 41);
    EXPECT_EQ(editor.windowRight, 112);
    ExpectShown(11, ScreenColumn(80), "x");
    // Home brings the window back.
    EXPECT_FALSE(New("<ALT-T>" + Rights(79) + "x<HOME>"));
    EXPECT_EQ(editor.windowLeft, 1);
    EXPECT_EQ(editor.cursorColumn, 1);
    // Ctrl-Left / Ctrl-Right: to the window's edge, then one step beyond.
    EXPECT_FALSE(New("{CR}"));
    EXPECT_EQ(editor.cursorColumn, 72);
    EXPECT_FALSE(New("{CR}{CR}"));
    EXPECT_EQ(editor.cursorColumn, 73);
    EXPECT_EQ(editor.windowLeft, 41);
    EXPECT_FALSE(New("{CR}{CR}{CL}"));
    EXPECT_EQ(editor.cursorColumn, 41);
    EXPECT_FALSE(New("{CR}{CR}{CL}{CL}"));
    EXPECT_EQ(editor.cursorColumn, 40);
    EXPECT_EQ(editor.windowLeft, 1);
}

TEST_F(EditorTest, HeadingsFollowTheWindow) {
    EXPECT_FALSE(New("<UP>" + Rights(79) + "H" + Rights(10)));
    EXPECT_EQ(editor.windowLeft, 41);
    ExpectShown(8, ScreenColumn(80), "H", ca.colorInfo);
}

TEST_F(EditorTest, PgDnAndPgUpOverTwentyLines) {
    // Nineteen Enters in text mode add lines 2 to 20.
    const std::string twenty = "<ALT-T>" + Repeat("<ENTER>", 19);
    EXPECT_FALSE(New(twenty));
    EXPECT_EQ(d.detailLineCount, 20);
    EXPECT_EQ(editor.cursorLine, 20);
    EXPECT_EQ(editor.windowTop, 14);
    ExpectShown(17, 1, "20 ", ca.colorNormal);
    ExpectShown(11, 1, "14 ", ca.colorNormal);

    EXPECT_FALSE(New(twenty + "{CPU}"));
    EXPECT_EQ(editor.cursorLine, 1);
    EXPECT_EQ(editor.windowTop, 1);
    // PgDn: the cursor goes to the first line of the new window.
    EXPECT_FALSE(New(twenty + "{CPU}<DOWN><DOWN><PGDN>"));
    EXPECT_EQ(editor.windowTop, 7);
    EXPECT_EQ(editor.cursorLine, 7);
    EXPECT_FALSE(New(twenty + "{CPU}<PGDN><PGDN><PGDN>"));
    EXPECT_EQ(editor.windowTop, 14);  // not beyond 20 - 6
    EXPECT_EQ(editor.cursorLine, 14);
    EXPECT_FALSE(New(twenty + "{CPU}<PGDN><PGDN><PGDN><PGDN>"));
    EXPECT_EQ(editor.windowTop, 14);  // 14 + 7 > 20: nothing
    // PgUp keeps the cursor's place in the window unless the top reaches line 1.
    EXPECT_FALSE(New(twenty + "{CPU}<PGDN><PGDN><PGDN><DOWN><DOWN><PGUP>"));
    EXPECT_EQ(editor.windowTop, 8);
    EXPECT_EQ(editor.cursorLine, 10);
    EXPECT_FALSE(New(twenty + "{CPU}<PGDN><DOWN><DOWN><DOWN><PGUP>"));
    EXPECT_EQ(editor.windowTop, 1);
    EXPECT_EQ(editor.cursorLine, 4);
    EXPECT_FALSE(New(twenty + "{CPU}<PGDN><PGDN><DOWN><UP><UP><UP><PGUP><PGUP>"));
    EXPECT_EQ(editor.windowTop, 1);
    EXPECT_EQ(editor.cursorLine, 1);
    ExpectShown(11, 1, "1 ", ca.colorNormal);
    // Ctrl-PgDn: the last line, the window brought to it.
    EXPECT_FALSE(New(twenty + "{CPU}{CPD}"));
    EXPECT_EQ(editor.cursorLine, 20);
    EXPECT_EQ(editor.windowTop, 14);
    // Down on the last line does not add one.
    EXPECT_FALSE(New(twenty + "<DOWN>"));
    EXPECT_EQ(d.detailLineCount, 20);
}

TEST_F(EditorTest, AllFiftyFiveLines) {
    const std::string full = "<ALT-T>" + Repeat("<ENTER>", 54);
    EXPECT_FALSE(New(full));
    EXPECT_EQ(d.detailLineCount, 55);
    EXPECT_FALSE(New(full + "<ENTER>"));
    EXPECT_EQ(d.detailLineCount, 55);
    ExpectShown(25, 12, "You have used all 55 report lines available  Press any key ", ca.colorError);
    // Alt-I with 55 lines does nothing; field mode's Enter only beeps.
    EXPECT_FALSE(New(full + "<ALT-I><ALT-F>"));
    EXPECT_EQ(d.detailLineCount, 55);
    plat::HeadlessClearTones();
    EXPECT_FALSE(New(full + "<ALT-F><ENTER>"));
    EXPECT_EQ(d.detailLineCount, 55);
    EXPECT_EQ(Beeps(), 1);
}

TEST_F(EditorTest, TitleLinesMoveUpWhenTheFirstIsErased) {
    d.title1 = "First title";
    d.title2 = "Second title";
    d.reportWidth = 12;
    EXPECT_FALSE(Edit(""));
    ExpectShown(18, 10, kTitleBanner, ca.colorHighlight);
    ExpectShown(4, 6, "First title ", ca.colorAnswer);
    ExpectShown(5, 41 - 6, "Second title", ca.colorInfo);  // centred: 41 - 12/2
    ExpectShown(18, 52, Status(12), ca.colorInfo);

    // Ctrl-Home clears the entry; the empty first line takes the second.
    EXPECT_FALSE(Edit("<" + std::to_string(ca.keyClearField) + "><ENTER>"));
    EXPECT_EQ(d.title1, "Second title");
    EXPECT_EQ(d.title2, "");
    ExpectShown(4, 35, "Second title", ca.colorInfo);
    EXPECT_EQ(plat::CursorRow(), 5);  // editing line 2

    // Both empty: straight to the heading section.
    d.title1 = "Only";
    d.title2.clear();
    EXPECT_FALSE(Edit("<" + std::to_string(ca.keyClearField) + "><ENTER>"));
    EXPECT_EQ(d.title1, "");
    EXPECT_EQ(editor.workingState, kHeadingSection);

    // Typing over the first line, Enter, a second line, Up back to the first.
    d.title1 = "Old";
    EXPECT_FALSE(Edit("New<ENTER>Sub<UP>"));
    EXPECT_EQ(d.title1, "New");
    EXPECT_EQ(d.title2, "Sub");
    EXPECT_EQ(plat::CursorRow(), 4);
    ExpectShown(5, 41 - 2, "Sub", ca.colorInfo);  // 41 - 3/2 rounded

    // Alt-F leaves the stored line as it was.
    d.title1 = "Keep";
    d.title2 = "";
    EXPECT_FALSE(Edit("xx<ALT-F>"));
    EXPECT_EQ(d.title1, "Keep");
    EXPECT_EQ(plat::CursorRow(), 5);
}

TEST_F(EditorTest, FinishingComputesTheReportWidthAndAltPSkipsToPrint) {
    d.title1 = "T";
    auto exit = Edit("<F10>");
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, EditorExit::Finished);
    EXPECT_EQ(d.reportWidth, 1);
    EXPECT_FALSE(editor.skipToPrint);

    exit = New("NAME<ENTER><ALT-P>");
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, EditorExit::FinishedForPrint);
    EXPECT_TRUE(editor.skipToPrint);
    EXPECT_EQ(d.reportWidth, 20);  // the field and its heading; not the cursor's column 22

    exit = New("<ALT-T>abc<F10>");
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, EditorExit::Finished);
    EXPECT_EQ(d.reportWidth, 3);
}

TEST_F(EditorTest, EscThenEscAbandons) {
    EXPECT_FALSE(New("<ESC>"));
    ExpectShown(17, 25, "\xC9" + std::string(28, '\xCD') + "\xBB", ca.colorAlertFrame);
    ExpectShown(18, 27, "Exit to Report Menu (Y/N)?", ca.colorEmphasis);
    ExpectShown(20, 25, std::string(30, ' '));  // no shadow

    auto exit = New("<ALT-T>ab<ESC><ESC>");
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, EditorExit::Abandoned);
    EXPECT_EQ(Cells(1, 1, 3), "ab.");  // the design stays as it is
    EXPECT_EQ(d.reportWidth, 3);       // the running width: report in memory

    // Any other answer goes on, with the screen under the box restored.
    EXPECT_FALSE(New("<ESC>n"));
    ExpectShown(18, 10, kFieldBanner, ca.colorHighlight);
    ExpectShown(18, 30, "\xCD\xCD\xCD", ca.colorHighlight);
    exit = New("<UP><ESC>y");
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, EditorExit::Abandoned);
    exit = New("<UP><UP><UP><ESC>Y");
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, EditorExit::Abandoned);
}

TEST_F(EditorTest, TextModeTypingInsertDeleteAndBackspace) {
    EXPECT_FALSE(New("<ALT-T>abcd<LEFT><LEFT><INS>X<DEL><BS><BS>"));
    // ab, X inserted before c, Del removes c, two Backspaces blank X and b.
    EXPECT_EQ(Cells(1, 1, 5), "a  d.");
    ExpectShown(11, 5, "a  d", ca.colorInfo);
    EXPECT_EQ(editor.cursorColumn, 2);
    EXPECT_EQ(d.reportWidth, 5);

    // Backspace at column 1 beeps and changes nothing.
    plat::HeadlessClearTones();
    EXPECT_FALSE(New("<ALT-T><BS>"));
    EXPECT_EQ(Beeps(), 1);

    // Typed characters show in colorHighlight until the line is shown again.
    EXPECT_FALSE(New("<ALT-T>q"));
    ExpectShown(11, 5, "q", ca.colorHighlight);

    // Alt-V types any key as a character: an extended key as code 1.
    EXPECT_FALSE(New("<ALT-T><ALT-V>"));
    ExpectShown(23, 1, "Enter literal character ", ca.colorPrompt);
    EXPECT_FALSE(New("<ALT-T><ALT-V><ESC><ALT-V><F1>"));
    EXPECT_EQ(Cell(1, 1), 27);
    EXPECT_EQ(Cell(1, 2), 1);
    ExpectShown(23, 1, std::string(79, ' '), ca.colorNormal);
}

TEST_F(EditorTest, TheContinuationCharacterCannotBeTypedIntoADetailLine) {
    plat::HeadlessClearTones();
    EXPECT_FALSE(New("<ALT-T><ALT-V>\xFE"));
    EXPECT_EQ(Cell(1, 1), 0);
    EXPECT_EQ(Beeps(), 1);
    // In a heading row it is a character like any other.
    EXPECT_FALSE(New("<UP>\xFE"));
    EXPECT_EQ(d.heading[2][1], 254);
}

TEST_F(EditorTest, LineInsertDeleteAndBlank) {
    // One line: Alt-D asks to blank it and keeps the count at 1.
    EXPECT_FALSE(New("<ALT-T>abc<ALT-D>"));
    ExpectShown(11, 29, " \x1B" "Blank this line (Y/N)?\x1A ", ca.colorError);
    EXPECT_FALSE(New("<ALT-T>abc<ALT-D>y"));
    EXPECT_EQ(d.detailLineCount, 1);
    EXPECT_EQ(Cells(1, 1, 3), "...");
    ExpectShown(11, 5, "   ", ca.colorInfo);
    EXPECT_FALSE(New("<ALT-T>abc<ALT-D>n"));
    EXPECT_EQ(Cells(1, 1, 3), "abc");
    ExpectShown(11, 29, std::string(26, ' '), ca.colorHighlight);  // the line restored under the question

    // Three lines a, b, c; Alt-I on line 2 opens an empty line; Alt-D on it deletes it.
    const std::string abc = "<ALT-T>a<ENTER>b<ENTER>c{CPU}<DOWN>";
    EXPECT_FALSE(New(abc + "<ALT-I>"));
    EXPECT_EQ(d.detailLineCount, 4);
    EXPECT_EQ(Cells(2, 1, 2), "..");
    EXPECT_EQ(Cells(3, 1, 2), "b.");
    EXPECT_EQ(Cells(4, 1, 2), "c.");
    ExpectShown(14, 1, "4 ", ca.colorNormal);
    EXPECT_FALSE(New(abc + "<ALT-D>"));
    ExpectShown(12, 29, " \x1B" "Delete this line (Y/N)?\x1A ", ca.colorError);
    EXPECT_FALSE(New(abc + "<ALT-D>Y"));
    EXPECT_EQ(d.detailLineCount, 2);
    EXPECT_EQ(Cells(2, 1, 2), "c.");
    EXPECT_EQ(Cells(3, 1, 2), "..");
    ExpectShown(13, 1, "   ", ca.colorNormal);  // no line 3 any more
    ExpectShown(13, 5, std::string(72, ' '), ca.colorHighlight);
    // Deleting the last line puts the cursor on the new last line.
    EXPECT_FALSE(New(abc + "<DOWN><ALT-D>Y"));
    EXPECT_EQ(d.detailLineCount, 2);
    EXPECT_EQ(editor.cursorLine, 2);
}

TEST_F(EditorTest, EnterInTextModeGoesDownToTheWindowsLeftColumn) {
    EXPECT_FALSE(New("<ALT-T>a<ENTER>b{CPU}" + Rights(80) + "<ENTER>"));
    EXPECT_EQ(editor.cursorLine, 2);
    EXPECT_EQ(editor.cursorColumn, 41);
    EXPECT_EQ(d.detailLineCount, 2);
    // A new line starts at column 1 with the window at columns 1 to 72.
    EXPECT_FALSE(New("<ALT-T>" + Rights(80) + "<ENTER>"));
    EXPECT_EQ(editor.cursorLine, 2);
    EXPECT_EQ(editor.cursorColumn, 1);
    EXPECT_EQ(editor.windowLeft, 1);
}
