// Screen toolkit: boxes, blanking, printing and its colours, keys, trims.
#include "common/ui/console.h"
#include "fixture.h"

namespace kxtest {

using namespace kx;
namespace {

// The box characters written as letters, so that a picture reads in a test.
char Legend(int ch) {
    // A character without a letter of its own passes through unchanged, so blanks and the dots of
    // the background appear in a picture as themselves.
    switch (ch) {
        case 201: return 'A';
        case 187: return 'B';
        case 200: return 'C';
        case 188: return 'D';
        case 205: return '=';
        case 186: return '|';
        case 220: return 'v';
        case 219: return 'H';
        case 223: return '^';
        default: return char(ch);
    }
}

// The base SetUp has to run first: it clears the screen, which would wipe out the dots if
// Background() had been called before it. The three colours differ from one another and from the
// background attribute 1, so an attribute tells which routine wrote a cell.
class ToolkitTest : public ComponentsTest {
protected:
    void SetUp() override {
        ComponentsTest::SetUp();
        Background();
        ca.colorFrame = 0x1B;
        ca.colorShadow = 0x08;
        ca.colorBlank = 0x17;
    }
    // A background the box must cover or leave alone, cell by cell.
    static void Background() {
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) plat::PutCell(r, c, '.', 1);
    }
    // Rows 1..6, columns 1..8 as legend letters.
    static std::vector<std::string> Picture() {
        // The picture is larger than the boxes drawn at row 2, column 2. With 3 inner columns a
        // box takes columns 2..6 and its shadow column 7, so columns 1 and 8 must still show dots;
        // a stray write beside the box would appear there.
        std::vector<std::string> rows;
        for (int r = 1; r <= 6; ++r) {
            std::string s;
            for (int c = 1; c <= 8; ++c) s += Legend(CharAt(r, c));
            rows.push_back(s);
        }
        return rows;
    }
};

TEST_F(ToolkitTest, BoxGeometry) {
    // The height counts whole rows including both frame lines, while the width passed to DrawBox
    // counts the inner columns. Height 2 therefore leaves no middle line, and width 3 gives a box
    // five columns wide.
    struct Case {
        const char* what;
        bool frame, force, shadow;
        int height;
        std::vector<std::string> picture;
    } cases[] = {
        {"framed with shadow", true, false, true, 3,
         {"........", ".A===Bv.", ".|   |H.", ".C===DH.", "..^^^^^.", "........"}},
        {"framed without shadow", true, false, false, 3,
         {"........", ".A===B..", ".|   |..", ".C===D..", "........", "........"}},
        {"unframed with shadow", false, false, true, 3,
         {"........", ".     v.", ".     H.", ".     H.", "..^^^^^.", "........"}},
        {"unframed without shadow", false, false, false, 3,
         {"........", ".     ..", ".     ..", ".     ..", "........", "........"}},
        {"forced frame", false, true, true, 3,
         {"........", ".A===Bv.", ".|   |H.", ".C===DH.", "..^^^^^.", "........"}},
        {"height 2: no middle line", true, false, true, 2,
         {"........", ".A===Bv.", ".C===DH.", "..^^^^^.", "........", "........"}},
        {"height 4: two middle lines", true, false, false, 4,
         {"........", ".A===B..", ".|   |..", ".|   |..", ".C===D..", "........"}},
    };
    for (const auto& c : cases) {
        // Repainted for each case, since the shadow of the case before would otherwise still stand
        // where an unshadowed box must leave dots.
        Background();
        ca.boxShadow = c.shadow ? ca.trueValue : ca.falseValue;
        ca.forceFrames = c.force ? ca.trueValue : ca.falseValue;
        // DrawBox takes the frame switch by reference and sets it to falseValue, also when it was
        // false already. The request holds for one box, so it is set again on each pass.
        int frame = c.frame ? ca.trueValue : ca.falseValue;
        DrawBox(2, 2, 3, c.height, frame);
        EXPECT_EQ(Picture(), c.picture) << c.what;
        EXPECT_EQ(frame, ca.falseValue) << c.what;
        // The frame colour stays behind in ca.textColor, so a PrintText after DrawBox prints in it
        // unless the caller sets another colour.
        EXPECT_EQ(ca.textColor, ca.colorFrame) << c.what;
        EXPECT_EQ(AttrAt(2, 2), ca.colorFrame) << c.what;
        EXPECT_EQ(AttrAt(3, 4), ca.colorFrame) << c.what;
        if (c.shadow) {
            // The right shadow starts on the top row at column 2 + 3 + 2 = 7. The lower shadow is
            // on row 2 + height, for example row 5 for height 3, and starts one column to the
            // right of the box.
            EXPECT_EQ(AttrAt(2, 7), ca.colorShadow) << c.what;
            EXPECT_EQ(AttrAt(c.height + 2, 3), ca.colorShadow) << c.what;
        }
    }
}

TEST_F(ToolkitTest, BoxInteriorUsesTheSpaceKeyCode) {
    // The inside is filled with the character in ca.keySpace rather than a fixed blank, so
    // changing that key code changes what a box looks like.
    ca.keySpace = '*';
    int frame = ca.trueValue;
    DrawBox(2, 2, 3, 3, frame);
    EXPECT_EQ(RowText(3, 2, 6), std::string(1, char(186)) + "***" + char(186));
}

TEST_F(ToolkitTest, BlankAreaCoversABoxAndItsShadow) {
    ca.boxShadow = ca.trueValue;
    int frame = ca.trueValue;
    DrawBox(2, 2, 3, 3, frame);
    // BlankArea takes the same numbers as DrawBox and adds frame and shadow itself: columns 2..7
    // and rows 2..5 are cleared for an inner width of 3 and a height of 3.
    BlankArea(2, 2, 3, 3);
    EXPECT_EQ(Picture(), (std::vector<std::string>{"........", ".      .", ".      .", ".      .", ".      .",
                                                    "........"}));
    EXPECT_EQ(AttrAt(5, 7), ca.colorBlank);
    EXPECT_EQ(AttrAt(2, 2), ca.colorBlank);
}

TEST_F(ToolkitTest, PrintWrapsFromTheScreenEndToTheTop) {
    // Two places are left on the last row, so "a" and "b" fill it and "c" goes to row 1, column 1.
    // The cursor ends one place further, at column 2.
    SetCursor(25, 79);
    ca.messageText = "abc";
    ca.textColor = 0x1E;
    PrintText();
    EXPECT_EQ(CharAt(25, 79), 'a');
    EXPECT_EQ(CharAt(25, 80), 'b');
    EXPECT_EQ(CharAt(1, 1), 'c');
    EXPECT_EQ(AttrAt(1, 1), 0x1E);
    EXPECT_EQ(plat::CursorRow(), 1);
    EXPECT_EQ(plat::CursorCol(), 2);
    EXPECT_EQ(CharAt(1, 2), '.');  // no scrolling, nothing else touched
    EXPECT_EQ(CharAt(24, 80), '.');
}

TEST_F(ToolkitTest, EmptyPrintWritesOneBlank) {
    SetCursor(4, 10);
    // An empty text still takes up one cell: a blank is written and the cursor moves from column
    // 10 to 11.
    ca.messageText = "";
    PrintText();
    EXPECT_EQ(CharAt(4, 10), ' ');
    EXPECT_EQ(CharAt(4, 11), '.');
    EXPECT_EQ(plat::CursorCol(), 11);
}

TEST_F(ToolkitTest, ColourPrintsStoreTheirColour) {
    struct Case {
        void (*print)();
        // A pointer to the member pairs each print routine with the colour it must use, so one
        // loop can set the colour and check the result.
        int CommonArea::*color;
    } cases[] = {
        {PrintNormal, &CommonArea::colorNormal},   {PrintPrompt, &CommonArea::colorPrompt},
        {PrintInfo, &CommonArea::colorInfo},       {PrintHighlight, &CommonArea::colorHighlight},
        {PrintEmphasis, &CommonArea::colorEmphasis}, {PrintAlert, &CommonArea::colorAlertFrame},
        {PrintError, &CommonArea::colorError},     {PrintAnswer, &CommonArea::colorAnswer},
        {PrintHeading, &CommonArea::colorHeading}, {PrintStatus, &CommonArea::colorStatus},
    };
    int attr = 0x20;
    for (const auto& c : cases) {
        // The colours run from 0x21 to 0x2A. With two equal colours, a routine that took its
        // neighbour's colour would go unnoticed.
        ca.*(c.color) = ++attr;  // every colour different
        SetCursor(7, 1);
        ca.messageText = "x";
        c.print();
        EXPECT_EQ(ca.textColor, attr);
        EXPECT_EQ(AttrAt(7, 1), attr);
    }
}

TEST_F(ToolkitTest, PlainOutputGoesThroughTheConsoleInTheTextColour) {
    // In this mode ca.textColor must also become the screen colour of the platform layer, not just
    // the attribute of the printed cells.
    ca.plainOutput = ca.trueValue;
    ca.textColor = 0x4E;
    SetCursor(3, 3);
    ca.messageText = "plain";
    PrintText();
    EXPECT_EQ(plat::ScreenColor(), 0x4E);
    EXPECT_EQ(RowText(3, 3, 7), "plain");
}

TEST_F(ToolkitTest, SetNormalColorsClearsInTheNormalColour) {
    ca.colorNormal = 0x17;
    SetNormalColors();
    for (int r : {1, 13, 25})
        for (int c : {1, 40, 80}) {
            EXPECT_EQ(CharAt(r, c), ' ');
            EXPECT_EQ(AttrAt(r, c), 0x17);
        }
}

TEST_F(ToolkitTest, GetKeyCodesAndTexts) {
    // An extended key arrives as a zero byte and a scan code: 59 gives code 256 + 59 = 315 and the
    // text "\x01". GetKeyUpper changes the text alone, so "a" still reports code 97 while its text
    // is "A".
    struct Case {
        std::string typed;
        bool upper;
        int code;
        std::string text;
        bool extended;
    } cases[] = {
        {Ext(315), false, 315, "\x01", true},
        {"a", false, 97, "a", false},
        {"a", true, 97, "A", false},
        {"\x82", true, 130, "\x82", false},  // accented letters stay as they are
        {"z", true, 122, "Z", false},
        {"{", true, '{', "{", false},
    };
    for (const auto& c : cases) {
        Type(c.typed);
        int code = 0;
        std::string text = "old";
        if (c.upper)
            GetKeyUpper(code, text);
        else
            GetKey(code, text);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(ca.keyExtended, c.extended ? ca.trueValue : ca.falseValue);
    }
}

TEST_F(ToolkitTest, GetKeyWaitsUntilAKeyComes) {
    // With no keys queued the headless keyboard throws where a real one would wait, so the
    // exception shows that GetKey did not return without a key.
    EXPECT_THROW(
        {
            int code = 0;
            std::string text;
            GetKey(code, text);
        },
        plat::HeadlessKeysExhausted);
}

TEST_F(ToolkitTest, Trims) {
    struct Case {
        const char* source;
        const char* left;
        const char* right;
        const char* both;
    } cases[] = {
        {"  a b  ", "a b  ", "  a b", "a b"},
        {"", "", "", ""},
        {"   ", "", "", ""},
        {"x", "x", "x", "x"},
        {"\tx ", "\tx ", "\tx", "\tx"},  // only blanks are trimmed
    };
    for (const auto& c : cases) {
        std::string l, r, b;
        TrimLeft(c.source, l);
        TrimRight(c.source, r);
        TrimBoth(c.source, b);
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(r, c.right);
        EXPECT_EQ(b, c.both);
        // The same with the result in the source, and over a result that held more.
        std::string li = c.source, ri = c.source, bi = c.source, old = "a longer text held before";
        // Source and result are the same string here. A trim that emptied its result before
        // reading the source would return "" for "  a b  ".
        TrimLeft(li, li);
        TrimRight(ri, ri);
        TrimBoth(bi, bi);
        TrimBoth(c.source, old);
        EXPECT_EQ(li, c.left);
        EXPECT_EQ(ri, c.right);
        EXPECT_EQ(bi, c.both);
        EXPECT_EQ(old, c.both);
    }
}

TEST_F(ToolkitTest, ShowScreenLinesPlacesEighteenLines) {
    for (int k = 1; k <= 18; ++k) ca.screenLine[k] = "line " + std::to_string(k);
    ca.colorPrompt = 0x1E;
    ShowScreenLines();
    EXPECT_EQ(RowText(4, 31, 36), "line 1");
    EXPECT_EQ(RowText(21, 31, 37), "line 18");
    EXPECT_EQ(AttrAt(21, 31), 0x1E);
    EXPECT_EQ(CharAt(3, 31), '.');
    EXPECT_EQ(CharAt(22, 31), '.');
}

TEST_F(ToolkitTest, CaseConversionTouchesOnlyAsciiLetters) {
    // The characters next to the letters in ASCII test the limits of the range: "`" and "{"
    // enclose a..z, "@" and "[" enclose A..Z. Bytes from 0x80 up stay as they are.
    EXPECT_EQ(UpperAscii("abz{`\x82"), "ABZ{`\x82");
    EXPECT_EQ(LowerAscii("ABZ@[\x90"), "abz@[\x90");
}

}  // namespace
}  // namespace kxtest
