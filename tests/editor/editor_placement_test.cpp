// Field mode: placing database fields by name and number and the record
// number, formula fields (name, length, decimal places, redefinition, the
// compile error line), making room, the automatic headings, highlighting,
// Alt-E, Alt-R, the next field, and the edits around placed fields.
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/suite/common_area.h"
#include "editor_fixture.h"
#include "platform/backend.h"
#include "platform/screen.h"

using namespace kx;
using namespace kx::rpt;
using edtest::EditorTest;

namespace {

std::string Rights(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<RIGHT>";
    return s;
}

std::string Lefts(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<LEFT>";
    return s;
}

// Cells of a placement of field f, width w, in the fixture's notation.
std::string Placed(int f, int w) { return "[" + std::to_string(f) + std::string(size_t(w - 1), '~'); }

std::string Dots(int n) { return std::string(size_t(n), '.'); }

}  // namespace

TEST_F(EditorTest, PlacingAFieldByName) {
    EXPECT_FALSE(New("NAME<ENTER>"));
    EXPECT_EQ(Cells(1, 1, 22), Placed(1, 20) + "..");
    EXPECT_EQ(editor.cursorColumn, 22);
    EXPECT_EQ(d.reportWidth, 22);
    // Automatic headings: the name left-aligned (its blanks stored as code
    // 32), dashes under it; nothing written past the field.
    EXPECT_EQ(HeadingCells(2, 1, 21), "NAME" + std::string(16, ' ') + ".");
    EXPECT_EQ(HeadingCells(3, 1, 21), std::string(20, '-') + ".");
    EXPECT_EQ(HeadingCells(1, 1, 3), "...");
    ExpectShown(11, 5, "NAME" + std::string(16, '\xFE'), ca.colorInfo);
    ExpectShown(8, 5, "NAME    ", ca.colorInfo);
    ExpectShown(9, 5, std::string(20, '-'), ca.colorInfo);
    EXPECT_EQ(Color(11, 26), ca.colorAnswer);  // the cursor at column 22
    ExpectShown(18, 18 + 34, " 22   ", ca.colorInfo);
    ExpectShown(22, 3, std::string(75, ' '), ca.colorAnswer);  // the entry starts empty again
}

TEST_F(EditorTest, PlacingByNumberAndTheRecordNumber) {
    struct Case {
        const char* entry;
        int field;
        int width;
    } cases[] = {{"F3", 3, 8}, {"f3", 3, 8}, {"3", 3, 8}, {" 7 ", 7, 5}, {"0", 0, 5}, {"f0", 0, 5}};
    for (const Case& c : cases) {
        d = ReportDesign{};
        ClearDesign(d);
        EXPECT_FALSE(New(std::string(c.entry) + "<ENTER>")) << c.entry;
        EXPECT_EQ(Cells(1, 1, c.width + 1), Placed(c.field, c.width) + ".") << c.entry;
    }
    // A numeric field's heading is right-aligned.
    d = ReportDesign{};
    ClearDesign(d);
    EXPECT_FALSE(New("3<ENTER>"));
    EXPECT_EQ(HeadingCells(2, 1, 8), "  AMOUNT");
    // A number above the field count beeps; nothing is placed.
    plat::HeadlessClearTones();
    EXPECT_FALSE(New("8<ENTER>"));
    EXPECT_EQ(Cell(1, 1), 0);
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(editor.cursorColumn, 1);
}

TEST_F(EditorTest, NumbersNotInTheirOwnDecimalFormAreFormulas) {
    for (const char* entry : {"03", "3.0"}) {
        d = ReportDesign{};
        ClearDesign(d);
        EXPECT_FALSE(New(std::string(entry) + "<ENTER>")) << entry;
        ExpectShown(23, 2, "Enter Name for Formula field", ca.colorPrompt);
        EXPECT_EQ(d.FormulaCount(), 1) << entry;
        EXPECT_EQ(Cell(1, 1), 0) << entry;  // placed only once the prompts are answered
    }
}

TEST_F(EditorTest, AFormulaThatIsOneFieldPlacesThatField) {
    for (const char* entry : {"CITY", "@A CITY", "city"}) {
        d = ReportDesign{};
        ClearDesign(d);
        EXPECT_FALSE(New(std::string(entry) + "<ENTER>")) << entry;
        EXPECT_EQ(Cells(1, 1, 11), Placed(2, 10) + ".") << entry;
        EXPECT_EQ(d.FormulaCount(), 0) << entry;
    }
}

TEST_F(EditorTest, DefiningAFormulaField) {
    EXPECT_FALSE(New("AMOUNT * 2<ENTER>"));
    ExpectShown(23, 2, "Enter Name for Formula field", ca.colorPrompt);
    EXPECT_EQ(plat::CursorRow(), 24);
    EXPECT_EQ(plat::CursorCol(), 7);
    EXPECT_FALSE(New("AMOUNT * 2<ENTER>twice<ENTER>"));
    ExpectShown(24, 7, "twice       ", ca.colorPrompt);
    ExpectShown(23, 33, "Length of field", ca.colorPrompt);
    EXPECT_FALSE(New("AMOUNT * 2<ENTER>twice<ENTER><375>6<ENTER>"));
    ExpectShown(23, 60, "Decimal places", ca.colorPrompt);
    ExpectShown(24, 66, "2", ca.colorAnswer);  // no decimal places in the formula: 2 offered

    EXPECT_FALSE(New("AMOUNT * 2<ENTER>twice<ENTER><375>6<ENTER>1<ENTER>"));
    ASSERT_EQ(d.FormulaCount(), 1);
    const FormulaField& f = d.formulas[0];
    EXPECT_EQ(f.name, "twice       ");
    EXPECT_EQ(f.length, 6);
    EXPECT_EQ(f.decimals, 1);
    EXPECT_EQ(f.type, ca.typeNumeric);
    EXPECT_EQ(f.formula, "AMOUNT * 2");
    EXPECT_EQ(Cells(1, 1, 7), Placed(edtest::kFields + 1, 6) + ".");
    EXPECT_EQ(HeadingCells(2, 1, 6), " twice");  // numeric: right-aligned
    EXPECT_EQ(HeadingCells(3, 1, 6), "------");
    // The field table of the common area extends by the formula field.
    EXPECT_EQ(ca.fieldName[edtest::kFields + 1], "twice       ");
    EXPECT_EQ(ca.fieldLength[edtest::kFields + 1], 6);
    EXPECT_EQ(ca.fieldCount, edtest::kFields);  // the database's count again after the try
    ExpectShown(11, 5, "twice\xFE", ca.colorInfo);
    ExpectShown(23, 1, std::string(79, ' '), ca.colorNormal);
    // The field list box lists it after the database fields.
    EXPECT_FALSE(New("AMOUNT * 2<ENTER>twice<ENTER><375>6<ENTER>1<ENTER><PGDN>"));
    ExpectShown(4, 57, " 8   twice        6   ", ca.colorEmphasis);
}

TEST_F(EditorTest, TextFormulaAndTheMarkers) {
    // A text result asks no decimal places; the length starts at 10 when
    // the result has no width.
    EXPECT_FALSE(New("LEFT(NAME, 3)<ENTER>ABBR<ENTER><375>5<ENTER>"));
    ASSERT_EQ(d.FormulaCount(), 1);
    EXPECT_EQ(d.formulas[0].type, ca.typeText);
    EXPECT_EQ(HeadingCells(2, 1, 4), "ABBR");  // left-aligned
    EXPECT_EQ(d.formulas[0].length, 5);
    EXPECT_EQ(Cells(1, 1, 6), Placed(edtest::kFields + 1, 5) + ".");

    // @C: the count is a text field; @A: an average field.
    d = ReportDesign{};
    ClearDesign(d);
    EXPECT_FALSE(New("@C QTY + 1<ENTER>N<ENTER><375>3<ENTER>"));
    ASSERT_EQ(d.FormulaCount(), 1);
    EXPECT_EQ(d.formulas[0].type, ca.typeText);
    EXPECT_EQ(d.formulas[0].formula, "QTY + 1");
    d = ReportDesign{};
    ClearDesign(d);
    EXPECT_FALSE(New("@a QTY + 1<ENTER>AVG<ENTER><375>3<ENTER>0<ENTER>"));
    ASSERT_EQ(d.FormulaCount(), 1);
    EXPECT_EQ(d.formulas[0].type, ca.typeAverage);
    EXPECT_EQ(d.formulas[0].formula, "QTY + 1");
    EXPECT_EQ(HeadingCells(2, 1, 3), "AVG");  // an average field is left-aligned
}

TEST_F(EditorTest, AnEmptyNameIsFormulaOneWithoutHeadings) {
    EXPECT_FALSE(New("QTY + 1<ENTER><ENTER><375>4<ENTER>0<ENTER>"));
    ASSERT_EQ(d.FormulaCount(), 1);
    EXPECT_EQ(d.formulas[0].name, "FORMULA 1   ");
    EXPECT_EQ(Cells(1, 1, 5), Placed(edtest::kFields + 1, 4) + ".");
    EXPECT_EQ(HeadingCells(2, 1, 4), "....");
    EXPECT_EQ(HeadingCells(3, 1, 4), "....");
    ExpectShown(11, 5, "FORM", ca.colorInfo);
    // Placed again by its number: still no headings.
    EXPECT_FALSE(New("QTY + 1<ENTER><ENTER><375>4<ENTER>0<ENTER>8<ENTER>"));
    EXPECT_EQ(Cells(1, 6, 10), Placed(edtest::kFields + 1, 4) + ".");
    EXPECT_EQ(HeadingCells(2, 1, 10), "..........");
    // The second formula field is FORMULA 2.
    EXPECT_FALSE(New("QTY + 1<ENTER><ENTER><375>4<ENTER>0<ENTER>QTY + 2<ENTER><ENTER><375>4<ENTER>0<ENTER>"));
    ASSERT_EQ(d.FormulaCount(), 2);
    EXPECT_EQ(d.formulas[1].name, "FORMULA 2   ");
}

TEST_F(EditorTest, RedefiningTheFormulaFieldUnderTheCursor) {
    const std::string two = "QTY + 1<ENTER>ONE<ENTER><375>4<ENTER>0<ENTER>QTY + 2<ENTER>TWO<ENTER><375>4<ENTER>0<ENTER>";
    EXPECT_FALSE(New(two));
    ASSERT_EQ(d.FormulaCount(), 2);
    EXPECT_EQ(Cells(1, 1, 11), Placed(8, 4) + "." + Placed(9, 4) + "..");
    // On formula field 2: a new formula redefines it.
    EXPECT_FALSE(New(two + Lefts(5) + "QTY * 3<ENTER>THREE<ENTER><375>5<ENTER>0<ENTER>"));
    ASSERT_EQ(d.FormulaCount(), 2);
    EXPECT_EQ(d.formulas[1].formula, "QTY * 3");
    EXPECT_EQ(d.formulas[1].name, "THREE       ");
    EXPECT_EQ(Cells(1, 6, 12), Placed(9, 5) + "..");
    // Alt-E puts the formula on the entry line and the prompts start with
    // what is stored.
    EXPECT_FALSE(New(two + Lefts(5) + "<ALT-E>"));
    ExpectShown(22, 3, "QTY + 2 ", ca.colorAnswer);
    EXPECT_FALSE(New(two + Lefts(5) + "<ALT-E><ENTER>"));
    ExpectShown(24, 7, "TWO         ", ca.colorAnswer);
    EXPECT_FALSE(New(two + Lefts(5) + "<ALT-E><ENTER><ENTER>"));
    ExpectShown(24, 39, "4  ", ca.colorAnswer);
    // A new name shows at once on the field's other placements.
    EXPECT_FALSE(New("QTY + 1<ENTER>ONE<ENTER><375>4<ENTER>0<ENTER><ENTER>8<ENTER>{CPU}<HOME>QTY + 5<ENTER>UNO<ENTER>"));
    EXPECT_EQ(Cells(2, 1, 5), Placed(8, 4) + ".");
    ExpectShown(12, 5, "UNO\xFE", ca.colorInfo);
    // Esc at the name prompt of a redefinition keeps the slot; the
    // placement under the cursor stays removed.
    EXPECT_FALSE(New(two + Lefts(5) + "QTY * 3<ENTER><ESC>"));
    EXPECT_EQ(d.FormulaCount(), 2);
    EXPECT_EQ(Cells(1, 6, 9), "....");
    // Esc at the name prompt of a new field gives its slot back.
    EXPECT_FALSE(New(two + "QTY * 4<ENTER><ESC>"));
    EXPECT_EQ(d.FormulaCount(), 2);
    // Esc at the length prompt goes back to the name.
    EXPECT_FALSE(New("QTY + 1<ENTER>ONE<ENTER><ESC>"));
    ExpectShown(23, 2, "Enter Name for Formula field", ca.colorPrompt);
    EXPECT_EQ(plat::CursorRow(), 24);
    EXPECT_EQ(plat::CursorCol(), 7);
}

TEST_F(EditorTest, LengthAndDecimalsMustBeGiven) {
    plat::HeadlessClearTones();
    // Empty, 0 and over 250 are refused; 7 is taken.
    EXPECT_FALSE(New("QTY + 1<ENTER>N<ENTER><375><ENTER><375>0<ENTER><375>300<ENTER><375>7<ENTER><375><ENTER>"));
    EXPECT_EQ(Beeps(), 4);
    ASSERT_EQ(d.FormulaCount(), 1);
    EXPECT_EQ(d.formulas[0].length, 7);
    ExpectShown(23, 60, "Decimal places", ca.colorPrompt);  // asked again
    // A result wider than a line is offered 250.
    EXPECT_FALSE(New("REPEAT(\"ABCDEFGHIJKL\", 30)<ENTER>W<ENTER>"));
    ExpectShown(24, 39, "250", ca.colorAnswer);
}

TEST_F(EditorTest, AFormulaThatDoesNotCompileShowsItsErrorAndStays) {
    EXPECT_FALSE(New("NOSUCH + 1<ENTER>"));
    const std::string message = "NOSUCH is not a valid field name or keyword.  Press any key ";
    // The formula error line: centred on row 25 in colorError.
    const size_t at = Screen(25, 1, 80).find(message);
    ASSERT_NE(at, std::string::npos) << Screen(25, 1, 80);
    EXPECT_LE(std::abs(int(at) + 1 - int(40 - message.size() / 2)), 1);
    ExpectShown(25, int(at) + 1, message, ca.colorError);
    EXPECT_EQ(d.FormulaCount(), 0);
    EXPECT_FALSE(New("NOSUCH + 1<ENTER>x"));
    ExpectShown(22, 3, "NOSUCH + 1 ", ca.colorAnswer);
    ExpectShown(25, 2, "<Alt-I>", ca.colorPrompt);
    EXPECT_EQ(plat::CursorCol(), 3);  // the entry cursor at the text's start
    // Corrected and entered: placed.
    EXPECT_FALSE(New("NOSUCH + 1<ENTER>x<375>QTY + 1<ENTER>N<ENTER><375>3<ENTER>0<ENTER>"));
    EXPECT_EQ(d.FormulaCount(), 1);
    EXPECT_EQ(Cell(1, 1), 2001);
}

TEST_F(EditorTest, MakingRoomMovesWhatFollowsAndTheHeadings) {
    // Text four positions right of the cursor, a 10-character field: the
    // text moves 7 positions, one free position after the field.
    EXPECT_FALSE(New("<ALT-T>" + Rights(4) + "TEXT<ALT-F><HOME>CITY<ENTER>"));
    EXPECT_EQ(Cells(1, 1, 16), Placed(2, 10) + ".TEXT.");
    EXPECT_EQ(editor.cursorColumn, 12);
    EXPECT_EQ(d.reportWidth, 15);

    // A placed field and its automatic headings move along.
    d = ReportDesign{};
    ClearDesign(d);
    EXPECT_FALSE(New(Rights(2) + "ZIP<ENTER><HOME>CITY<ENTER>"));
    EXPECT_EQ(Cells(1, 1, 17), Placed(2, 10) + "." + Placed(7, 5) + ".");
    EXPECT_EQ(HeadingCells(2, 1, 17), "CITY      .ZIP  .");
    EXPECT_EQ(HeadingCells(3, 1, 17), "----------.-----.");
    ExpectShown(8, 5, "CITY       ZIP  ", ca.colorInfo);
    ExpectShown(11, 5, "CITY\xFE\xFE\xFE\xFE\xFE\xFE ZIP\xFE\xFE");
    EXPECT_EQ(Color(11, 15), ca.colorInfo);
    EXPECT_EQ(Color(11, 16), ca.colorAnswer);  // the cursor, on ZIP
}

TEST_F(EditorTest, RoomMadeInsideAFieldTailLeavesNoStrayContinuation) {
    // NAME over 1..20, a character at 21; a 30-wide field in NAME's tail at 18.
    EXPECT_FALSE(New("NAME<ENTER><ALT-T><LEFT>Q<ALT-F>" + Lefts(4) + "NOTE<ENTER>"));
    EXPECT_EQ(Cells(1, 1, 50), Placed(1, 17) + Placed(5, 30) + ".Q.");
    EXPECT_EQ(PlacementWidth(d.detail[1], 1), 17);
    EXPECT_EQ(PlacementWidth(d.detail[1], 18), 30);
}

TEST_F(EditorTest, Column250IsNeverOccupied) {
    plat::HeadlessClearTones();
    EXPECT_FALSE(New(Rights(260) + "ZIP<ENTER>"));
    EXPECT_EQ(Cell(1, 250), 0);
    EXPECT_EQ(Beeps(), 1);
    // At 249 a field of 2 would need column 250.
    EXPECT_FALSE(New(Rights(260) + "<LEFT>STATE<ENTER>"));
    const std::string message = "Not enough room to insert that field  Press any key ";
    ExpectShown(25, int(std::nearbyint(41 - message.size() / 2.0)), message, ca.colorPrompt);
    EXPECT_EQ(Cells(1, 249, 250), "..");
    // At 248 it fits, and the cursor stops at 250.
    EXPECT_FALSE(New(Rights(260) + "<LEFT><LEFT>STATE<ENTER>"));
    EXPECT_EQ(Cells(1, 248, 250), Placed(6, 2) + ".");
    EXPECT_EQ(editor.cursorColumn, 250);
    EXPECT_EQ(d.reportWidth, 250);
    // Room that would push written cells past 250 is refused.
    EXPECT_FALSE(New("<ALT-T>" + Rights(244) + "x<ALT-F>" + Lefts(26) + "NOTE<ENTER>"));
    ExpectShown(25, int(std::nearbyint(41 - message.size() / 2.0)), message, ca.colorPrompt);
    EXPECT_EQ(Cell(1, 220), 0);
    EXPECT_EQ(Cell(1, 245), 'x');
}

TEST_F(EditorTest, NotEnoughRoomForANewFormulaKeepsItsSlotWithoutAFormula) {
    EXPECT_FALSE(New(Rights(260) + "<LEFT>QTY + 1<ENTER>N<ENTER><375>4<ENTER>0<ENTER>"));
    ASSERT_EQ(d.FormulaCount(), 1);
    EXPECT_EQ(d.formulas[0].name, "N           ");
    EXPECT_EQ(d.formulas[0].length, 4);
    EXPECT_EQ(d.formulas[0].formula, "");
    EXPECT_EQ(Cell(1, 249), 0);
}

TEST_F(EditorTest, AutomaticHeadingsOnlyWithOneDetailLine) {
    EXPECT_FALSE(New("<ENTER>NAME<ENTER>"));
    EXPECT_EQ(d.detailLineCount, 2);
    EXPECT_EQ(Cells(2, 1, 20), Placed(1, 20));
    EXPECT_EQ(HeadingCells(2, 1, 4), "....");
    EXPECT_EQ(HeadingCells(3, 1, 4), "....");
}

TEST_F(EditorTest, TheFieldUnderTheCursorIsHighlighted) {
    EXPECT_FALSE(New("NAME<ENTER><HOME>"));
    ExpectShown(11, 5, "NAME" + std::string(16, '\xFE'), ca.colorAnswer);
    ExpectShown(23, 13, "Press ", ca.colorNormal);
    ExpectShown(23, 19, "<Alt-E>", ca.colorPrompt);
    ExpectShown(23, 26, " to edit this field or ", ca.colorNormal);
    ExpectShown(23, 49, "<Alt-R>", ca.colorPrompt);
    // Leaving it: back in colorInfo, the message gone.
    EXPECT_FALSE(New("NAME<ENTER><HOME><RIGHT>"));
    ExpectShown(11, 5, "N", ca.colorInfo);
    ExpectShown(11, 6, "A", ca.colorAnswer);  // the cursor's place
    ExpectShown(11, 7, "ME" + std::string(16, '\xFE'), ca.colorInfo);
    ExpectShown(23, 1, std::string(79, ' '), ca.colorNormal);
    // A highlight cut at the window's right column.
    EXPECT_FALSE(New(Rights(59) + "NOTE<ENTER><HOME>" + Rights(59)));
    ExpectShown(11, 64, "NOTE" + std::string(9, '\xFE'), ca.colorAnswer);
    EXPECT_EQ(Color(11, 77), ca.colorHighlight);  // the frame's right side is untouched
}

TEST_F(EditorTest, AltEAndAltR) {
    EXPECT_FALSE(New("NAME<ENTER><HOME><ALT-E>"));
    ExpectShown(22, 3, "NAME         ", ca.colorAnswer);  // the 12 stored characters
    EXPECT_EQ(plat::CursorCol(), 3);
    EXPECT_FALSE(New("NAME<ENTER><HOME><ALT-E><ENTER>"));
    EXPECT_EQ(Cells(1, 1, 21), Placed(1, 20) + ".");
    EXPECT_FALSE(New("NAME<ENTER><HOME><ALT-R>"));
    EXPECT_EQ(Cells(1, 1, 21), Dots(21));
    ExpectShown(11, 6, std::string(19, ' '), ca.colorInfo);
    plat::HeadlessClearTones();
    EXPECT_FALSE(New("<ALT-E><ALT-R>"));  // not on a field
    EXPECT_EQ(Beeps(), 2);
}

TEST_F(EditorTest, PlacingOverAFieldStartOrInItsTail) {
    EXPECT_FALSE(New("NAME<ENTER><HOME>ZIP<ENTER>"));
    EXPECT_EQ(Cells(1, 1, 21), Placed(7, 5) + Dots(16));
    EXPECT_FALSE(New("NAME<ENTER><HOME>" + Rights(4) + "ZIP<ENTER>"));
    EXPECT_EQ(Cells(1, 1, 21), Placed(1, 4) + Placed(7, 5) + Dots(12));
}

TEST_F(EditorTest, NextFieldWithTabAndAltN) {
    // NAME on line 1, CITY at column 5 of line 2, the cursor back on line 1 at 2.
    const std::string two = "NAME<ENTER><ENTER>" + Rights(4) + "CITY<ENTER>{CPU}<HOME><RIGHT>";
    EXPECT_FALSE(New(two + "<TAB>"));
    EXPECT_EQ(editor.cursorLine, 2);
    EXPECT_EQ(editor.cursorColumn, 5);
    EXPECT_FALSE(New(two + "<TAB><ALT-N>"));  // after the last line, line 1
    EXPECT_EQ(editor.cursorLine, 1);
    EXPECT_EQ(editor.cursorColumn, 1);
    // No field at all: the cursor stays.
    EXPECT_FALSE(New(Rights(3) + "<TAB>"));
    EXPECT_EQ(editor.cursorLine, 1);
    EXPECT_EQ(editor.cursorColumn, 4);
    // A field far right: the window is brought to it.
    EXPECT_FALSE(New(Rights(150) + "ZIP<ENTER><HOME><TAB>"));
    EXPECT_EQ(editor.cursorColumn, 151);
    EXPECT_EQ(editor.windowLeft, 121);
}

TEST_F(EditorTest, TypingOverTheTailOfAFieldShortensIt) {
    EXPECT_FALSE(New("NAME<ENTER><ALT-T><HOME>" + Rights(4) + "x"));
    EXPECT_EQ(Cells(1, 1, 22), Placed(1, 4) + "x" + Dots(17));
    EXPECT_EQ(PlacementWidth(d.detail[1], 1), 4);
    ExpectShown(11, 5, "NAMEx" + std::string(15, ' '));
}

TEST_F(EditorTest, TextModeEditsAroundFields) {
    plat::HeadlessClearTones();
    // Overtype and Del on a field start beep; Backspace onto one changes nothing.
    EXPECT_FALSE(New("NAME<ENTER><ALT-T><HOME>x<DEL><RIGHT><BS>"));
    EXPECT_EQ(Beeps(), 2);
    EXPECT_EQ(Cells(1, 1, 21), Placed(1, 20) + ".");
    EXPECT_EQ(editor.cursorColumn, 2);
    // Alt-V on a field start in overtype: the key is a text-mode key.
    EXPECT_FALSE(New("NAME<ENTER><ALT-T><HOME><ALT-V><RIGHT>"));
    EXPECT_EQ(editor.cursorColumn, 2);
    EXPECT_EQ(Cells(1, 1, 21), Placed(1, 20) + ".");
    auto exit = New("NAME<ENTER><ALT-T><HOME><ALT-V><F10>");
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, EditorExit::Finished);
    // Insert on a field start moves the field.
    EXPECT_FALSE(New("NAME<ENTER><ALT-T><HOME><INS>xy"));
    EXPECT_EQ(Cells(1, 1, 23), "xy" + Placed(1, 20) + ".");
    // Inserted into the tail: the field ends before the character.
    EXPECT_FALSE(New("NAME<ENTER><ALT-T><HOME><RIGHT><RIGHT><INS>z"));
    EXPECT_EQ(Cells(1, 1, 23), Placed(1, 2) + "z" + Dots(20));
    // Backspace in the tail: the field ends before the blank.
    EXPECT_FALSE(New("NAME<ENTER><ALT-T><HOME>" + Rights(3) + "<BS>"));
    EXPECT_EQ(Cells(1, 1, 22), Placed(1, 2) + " " + Dots(19));
    // Del in the tail shortens the field by one; Del before it pulls it left.
    EXPECT_FALSE(New("NAME<ENTER><ALT-T><HOME>" + Rights(3) + "<DEL>"));
    EXPECT_EQ(Cells(1, 1, 21), Placed(1, 19) + "..");
    EXPECT_FALSE(New("<RIGHT>NAME<ENTER><ALT-T><HOME><DEL>"));
    EXPECT_EQ(Cells(1, 1, 21), Placed(1, 20) + ".");
}

TEST_F(EditorTest, AltDInFieldModeForgetsTheHighlight) {
    EXPECT_FALSE(New("NAME<ENTER><ENTER>ZIP<ENTER>{CPU}<HOME><ALT-D>Y"));
    EXPECT_EQ(d.detailLineCount, 1);
    EXPECT_EQ(Cells(1, 1, 6), Placed(7, 5) + ".");
    ExpectShown(11, 5, "ZIP\xFE\xFE", -1);
    ExpectShown(11, 10, std::string(15, ' '), ca.colorInfo);  // nothing of NAME written back
}

TEST_F(EditorTest, EnterWithNothingTyped) {
    EXPECT_FALSE(New("<ENTER>"));
    EXPECT_EQ(d.detailLineCount, 2);
    EXPECT_EQ(editor.cursorLine, 2);
    ExpectShown(12, 1, "2 ", ca.colorNormal);
    EXPECT_FALSE(New("<ENTER><ENTER>{CPU}" + Rights(5) + "<ENTER>"));
    EXPECT_EQ(d.detailLineCount, 3);
    EXPECT_EQ(editor.cursorLine, 2);
    EXPECT_EQ(editor.cursorColumn, 1);
    // Esc on typed text empties the entry only.
    EXPECT_FALSE(New("abc<ESC>"));
    ExpectShown(22, 3, "    ", ca.colorAnswer);
    ExpectShown(18, 10, "\xCD\xCD\x10 FIELD MODE", ca.colorHighlight);
}
