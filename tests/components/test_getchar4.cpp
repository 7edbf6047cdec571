// Field entry editor: window and "+", typing, cursor keys, endings, variants.
#include "common/ui/getchar4.h"
#include "fixture.h"
#include "text_number_cases.h"

#include <cmath>

namespace kxtest {

using namespace kx;
namespace {

// Extended keys are 256 plus the scan code; Home, for example, has scan code 71 and so becomes
// 327.
constexpr int kHome = 327, kEnd = 335, kLeft = 331, kRight = 333, kIns = 338, kDel = 339;
constexpr int kUp = 328, kDown = 336, kPgUp = 329, kPgDn = 337, kF10 = 324;
const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
// These are entries of the headless tone log, one tone per line. A beep consists of two tones and
// must be counted as a pair, a click is one short tone.
const std::string kBeep = "700 1\n400 1\n";
const std::string kClick = "500 0.25\n";

std::string Times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

int Count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    // The search goes on behind each match, so overlapping matches count once. The needle needs at
    // least one character for the search to move on.
    for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + needle.size())) ++n;
    return n;
}

// Kept outside the fixture because RecordPage receives nothing but the direction: 1 for a page
// forward, -1 for a page back.
std::vector<int> pagesShown;
void RecordPage(int direction) { pagesShown.push_back(direction); }

// The variant, the page handler and the extra end keys are set through functions and not through
// Field(), so they are put back both before and after a test. Otherwise one test's keys could end
// an entry in the next.
class FieldEntryTest : public ComponentsTest {
protected:
    void SetUp() override {
        ComponentsTest::SetUp();
        SetEntryVariant(EntryVariant::Report);
        SetEntryPageHandler(nullptr);
        SetEntryExtraEndKeys({});
        pagesShown.clear();
        ca.padCode = '_';  // visible on screen, unlike the usual blank
    }
    void TearDown() override {
        SetEntryVariant(EntryVariant::Report);
        SetEntryPageHandler(nullptr);
        SetEntryExtraEndKeys({});
        ComponentsTest::TearDown();
    }
    // Window 0 leaves the width to the editor. Switches not named here, such as entryPaging,
    // entryEscClears or entryLayoutMode, keep their values, so a test may set them once and call
    // Field() again.
    static void Field(int max, int window = 0, const std::string& allowed = kLetters) {
        ca.entryRow = 5;
        ca.entryColumn = 10;
        ca.entryMaxLength = max;
        ca.entryWindow = window;
        ca.entryAllowed = allowed;
        ca.entryMode = 3;
        ca.entryNumeric = ca.falseValue;
        ca.entryKeepText = ca.falseValue;
    }
    // True when the entry ended; false when it still waited for a key.
    static bool Edit(const std::string& keys) {
        // EditField returns when a key ends the entry. If the typed keys run out first, the
        // exception leaves the text, cursor and scroll in the common area as they were, which lets
        // a test look at a half-finished entry and then call Resume.
        Type(keys);
        try {
            EditField();
        } catch (const plat::HeadlessKeysExhausted&) {
            return false;
        }
        return true;
    }
    // A numeric field holding text, ended with Enter.
    static bool EnterNumber(const std::string& text, int max) {
        // The text is placed in the field instead of being typed, so it may hold characters that
        // typing would refuse; the allowed set can stay empty. Length and cursor must be set to
        // match the text.
        Field(max, 0, "");
        ca.entryNumeric = ca.trueValue;
        ca.entryKeepText = ca.trueValue;
        ca.entryText = text;
        ca.entryLength = int(ca.entryText.size());
        ca.entryCursor = ca.entryLength;
        return Edit("\r");
    }
    // Continues an entry that was waiting for a key, as a caller does with
    // entryKeepText and entryKeepScroll.
    static bool Resume(const std::string& keys) {
        // Both switches are needed: without the first the entry would start empty, without the
        // second the window position would not be carried over.
        ca.entryKeepText = ca.trueValue;
        ca.entryKeepScroll = ca.trueValue;
        return Edit(keys);
    }
    // Reading the log does not empty it, so a test with several steps sees running totals unless
    // it calls HeadlessClearTones in between.
    static int Beeps() { return Count(Tones(), kBeep); }
    static int Clicks() { return Count(Tones(), kClick); }
    static std::string Shown(int width) { return RowText(5, 10, 10 + width - 1); }
};

TEST_F(FieldEntryTest, NarrowFieldShowsAllPositionsWithoutPlus) {
    Field(3, 0);
    // With no keys typed the field is still drawn before the editor waits, so this shows its first
    // appearance. Column 13 stays blank because the three positions fit the window and no "+" is
    // needed.
    EXPECT_FALSE(Edit(""));
    EXPECT_EQ(ca.entryWindow, 3);
    EXPECT_EQ(RowText(5, 10, 13), "___ ");
    EXPECT_EQ(AttrAt(5, 10), ca.colorAnswer);
    EXPECT_EQ(plat::CursorRow(), 5);
    EXPECT_EQ(plat::CursorCol(), 10);
}

TEST_F(FieldEntryTest, WideFieldShowsPlusAndScrollsAsTextPassesTheWindow) {
    Field(20, 8);
    EXPECT_FALSE(Edit("abcdefgh"));
    EXPECT_EQ(CharAt(5, 18), '+');
    EXPECT_EQ(AttrAt(5, 18), ca.entryMoreColor);
    EXPECT_EQ(Shown(8), "bcdefgh_");  // the cursor keeps a free place in view
    // entryScroll is the number, counted from 1, of the first character shown. After 8 characters
    // the cursor is on position 9, so the window of 8 starts at 9 - 8 + 1 = 2; after ten it starts
    // at 4.
    EXPECT_EQ(ca.entryScroll, 2);
    EXPECT_FALSE(Resume("ij"));
    EXPECT_EQ(Shown(8), "defghij_");
    EXPECT_EQ(ca.entryScroll, 4);
    EXPECT_EQ(plat::CursorCol(), 17);
    EXPECT_TRUE(Resume("\r"));
    EXPECT_EQ(ca.entryText, "abcdefghij");
    // Ending an entry resets the keep switch, the window and the cursor, so a caller must set them
    // again before the next field.
    EXPECT_EQ(ca.entryKeepText, ca.falseValue);
    EXPECT_EQ(ca.entryWindow, 0);
    EXPECT_EQ(ca.entryCursor, 0);
    EXPECT_EQ(ca.keyCode, 13);
    EXPECT_EQ(Clicks(), 2);
    EXPECT_EQ(Beeps(), 0);
}

TEST_F(FieldEntryTest, TypingIntoAFullFieldIsRefused) {
    Field(3);
    EXPECT_FALSE(Edit("abcd"));
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(plat::CursorCol(), 13);  // just after the window
    EXPECT_TRUE(Resume("\r"));
    EXPECT_EQ(ca.entryText, "abc");
}

TEST_F(FieldEntryTest, FullWideFieldKeepsThePlusVisible) {
    Field(5, 3);
    EXPECT_FALSE(Edit("abcde"));
    // A full field needs no free place behind the text, so the window shows the last three
    // characters, where a field with room left would show two and a pad character.
    EXPECT_EQ(Shown(3), "cde");
    EXPECT_EQ(CharAt(5, 13), '+');
    EXPECT_FALSE(Resume("x"));
    EXPECT_EQ(CharAt(5, 13), '+');
    EXPECT_EQ(Beeps(), 1);
}

TEST_F(FieldEntryTest, NumericFieldRefusesASecondDot) {
    Field(10, 0, "0123456789.");
    ca.entryNumeric = ca.trueValue;
    EXPECT_TRUE(Edit("1.5.\r"));
    EXPECT_EQ(ca.entryText, "1.5");
    EXPECT_EQ(Beeps(), 1);
    EXPECT_DOUBLE_EQ(ca.entryValue, 1.5);
}

TEST_F(FieldEntryTest, NumericDotMayBeTypedOverItself) {
    Field(10, 0, "0123456789.");
    ca.entryNumeric = ca.trueValue;
    // Two steps left from behind "1.5" put the cursor on the dot. Typing a dot there replaces it,
    // so the number still has one.
    EXPECT_TRUE(Edit("1.5" + Ext(kLeft) + Ext(kLeft) + ".\r"));
    EXPECT_EQ(Beeps(), 0);
    EXPECT_EQ(ca.entryText, "1.5");
}

TEST_F(FieldEntryTest, BlankInANumericFieldClearsToTheEnd) {
    Field(10, 0, "0123456789.");
    ca.entryNumeric = ca.trueValue;
    // Three steps left put the cursor on "3". The blank removes "345" without moving the cursor,
    // and "9" then follows "12". The blank acts this way although it is not among the allowed
    // characters.
    EXPECT_TRUE(Edit("12345" + Ext(kLeft) + Ext(kLeft) + Ext(kLeft) + " 9\r"));
    EXPECT_EQ(ca.entryText, "129");
    EXPECT_DOUBLE_EQ(ca.entryValue, 129);
}

TEST_F(FieldEntryTest, NumericValueIsTheLeadingNumber) {
    struct Case {
        const char* text;
        // Reading stops at the first character that does not fit: "-1.5e2x" gives -1.5 * 100 =
        // -150, and "1-2" gives 1. An exponent without digits is ignored, "d" works like "e", and
        // text without a number gives 0.
        double value;
    } cases[] = {{"", 0}, {"42", 42}, {"-1.5e2x", -150}, {"3.25E", 3.25}, {"  7", 7}, {".5", 0.5}, {"abc", 0},
                 {"1-2", 1}, {"2d3", 2000}};
    for (const auto& c : cases) {
        ASSERT_TRUE(EnterNumber(c.text, 20));
        EXPECT_DOUBLE_EQ(ca.entryValue, c.value) << c.text;
    }
}

// The value of a numeric entry follows the suite's one reading of numbers.
TEST_F(FieldEntryTest, NumericValuesFollowTheSharedTable) {
    for (const kxtest::TextNumberCase& c : kxtest::kTextNumberCases) {
        ASSERT_TRUE(EnterNumber(c.text, 40));
        // Compared exactly, unlike the test above. Since -0 equals 0 in this comparison, the sign
        // is checked separately.
        EXPECT_EQ(ca.entryValue, c.value) << c.text;
        EXPECT_FALSE(std::signbit(ca.entryValue) && ca.entryValue == 0) << c.text << " gave -0";
    }
}

TEST_F(FieldEntryTest, EscEndsOrClears) {
    Field(10);
    EXPECT_TRUE(Edit("\x1b"));
    EXPECT_EQ(ca.keyCode, 27);
    EXPECT_EQ(ca.entryText, "");

    Field(10);
    EXPECT_TRUE(Edit("ab\x1b"));  // without entryEscClears Esc ends with the text
    EXPECT_EQ(ca.keyCode, 27);
    EXPECT_EQ(ca.entryText, "ab");

    Field(10);
    ca.entryEscClears = ca.trueValue;
    // With this switch Esc in a field with text empties it and goes on waiting, so the entry is
    // not ended and its next key starts a new text.
    EXPECT_FALSE(Edit("ab\x1b"));
    EXPECT_EQ(Shown(10), "__________");
    EXPECT_TRUE(Resume("c\r"));
    EXPECT_EQ(ca.entryText, "c");
}

TEST_F(FieldEntryTest, BackspaceAtTheWindowEdgeBeepsWhileLeftScrollsBack) {
    Field(20, 5);
    EXPECT_FALSE(Edit("abcdefg"));
    // Seven characters put the cursor on position 8, so the window of 5 starts at 8 - 5 + 1 = 4
    // and shows "defg" and a free place.
    EXPECT_EQ(ca.entryScroll, 4);
    EXPECT_FALSE(Resume(Times(Ext(kLeft), 4)));
    EXPECT_EQ(ca.entryCursorColumn, 0);
    // entryCursor counts from 0 and equals entryScroll - 1 + entryCursorColumn, here 4 - 1 + 0 =
    // 3, the "d". Backspace is refused at this edge although "c" stands before it, out of view.
    EXPECT_EQ(ca.entryCursor, 3);
    EXPECT_FALSE(Resume("\b"));
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(Shown(5), "defg_");
    EXPECT_FALSE(Resume(Ext(kLeft)));
    // Left scrolls by one and keeps the cursor in the first column, so the next Backspace is at
    // the edge again and beeps once more.
    EXPECT_EQ(ca.entryScroll, 3);
    EXPECT_EQ(Shown(5), "cdefg");
    EXPECT_FALSE(Resume("\b"));
    EXPECT_EQ(Beeps(), 2);
    EXPECT_TRUE(Resume("\r"));
    EXPECT_EQ(ca.entryText, "abcdefg");
}

TEST_F(FieldEntryTest, BackspaceRemovesTheCharacterBeforeTheCursor) {
    Field(10);
    EXPECT_TRUE(Edit("abcd" + Ext(kLeft) + "\b\r"));
    EXPECT_EQ(ca.entryText, "abd");
    Field(10);
    EXPECT_TRUE(Edit("\bx\r"));  // at the start: refused
    EXPECT_EQ(ca.entryText, "x");
    EXPECT_EQ(Beeps(), 1);
}

TEST_F(FieldEntryTest, InsertAtAFullFieldDropsTheLastCharacter) {
    Field(3);
    EXPECT_FALSE(Edit("abc" + Ext(kHome) + Ext(kIns)));
    int top = 0, bottom = 0;
    plat::GetCursorShape(top, bottom);
    // A taller cursor marks insert mode; ending the entry brings back the shape 6, 7.
    EXPECT_EQ(top, 4);
    EXPECT_EQ(bottom, 9);
    Field(3);
    // The entry before stopped with insert mode on. The new one must start in overtype mode again:
    // otherwise Ins would switch inserting off and the result would be "xbc" instead of "xab".
    EXPECT_TRUE(Edit("abc" + Ext(kHome) + Ext(kIns) + "x\r"));
    EXPECT_EQ(ca.entryText, "xab");
    plat::GetCursorShape(top, bottom);
    EXPECT_EQ(top, 6);
    EXPECT_EQ(bottom, 7);
}

TEST_F(FieldEntryTest, OvertypeInsertAndDelete) {
    // Ins is a toggle: pressed once, "X" goes in before "b"; pressed twice, it overtypes again and
    // "abc" becomes "Xbc".
    struct Case {
        std::string keys, text;
    } cases[] = {
        {"abc" + Ext(kHome) + Ext(kRight) + "X\r", "aXc"},
        {"abc" + Ext(kHome) + Ext(kRight) + Ext(kIns) + "X\r", "aXbc"},
        {"abc" + Ext(kHome) + Ext(kIns) + Ext(kIns) + "X\r", "Xbc"},
        {"abc" + Ext(kHome) + Ext(kDel) + "\r", "bc"},
        {"abc" + Ext(kDel) + "\r", "abc"},  // after the text nothing to delete
        {"abcd" + Ext(kHome) + Ext(kRight) + Ext(373) + "\r", "a"},     // clear to end
        {"abcd" + Ext(kLeft) + Ext(375) + "xy\r", "xy"},                // clear field
        {"ab" + Ext(kHome) + Ext(kEnd) + "c\r", "abc"},
        {"ab" + Ext(kRight) + "c\r", "abc"},  // Right past the text is refused
    };
    for (const auto& c : cases) {
        Field(10);
        ASSERT_TRUE(Edit(c.keys));
        EXPECT_EQ(ca.entryText, c.text);
    }
}

TEST_F(FieldEntryTest, EndShowsTheEndOfALongText) {
    Field(20, 5);
    ca.entryKeepText = ca.trueValue;
    ca.entryText = "abcdefghij";
    ca.entryLength = 10;
    ca.entryCursor = 0;
    EXPECT_FALSE(Edit(Ext(kEnd)));
    // The cursor goes behind the 10 characters. To keep a free place in view the window of 5
    // starts at 10 - 5 + 2 = 7, which puts the cursor in column 4.
    EXPECT_EQ(ca.entryScroll, 7);
    EXPECT_EQ(ca.entryCursorColumn, 4);
    EXPECT_EQ(Shown(5), "ghij_");
    EXPECT_TRUE(Resume("k\r"));
    EXPECT_EQ(ca.entryText, "abcdefghijk");
}

TEST_F(FieldEntryTest, ShowFieldEndCases) {
    struct Case {
        // Length 5 fits, so nothing scrolls. Length 8 fills the window but not the field, so one
        // place is freed: scroll 2, column 7. Length 12 gives 12 - 8 + 2 = 6. Length 20 is a full
        // field without a free place: scroll 13, with the cursor just behind the window in column
        // 8.
        int max, window, length, column, scroll;
    } cases[] = {{20, 8, 5, 5, 1}, {20, 8, 20, 8, 13}, {20, 8, 8, 7, 2}, {20, 8, 12, 7, 6}};
    for (const auto& c : cases) {
        ca.entryMaxLength = c.max;
        ca.entryWindow = c.window;
        ca.entryLength = c.length;
        ca.entryText = std::string(size_t(c.max), 'x');
        ShowFieldEnd();
        EXPECT_EQ(ca.entryCursorColumn, c.column) << c.length;
        EXPECT_EQ(ca.entryScroll, c.scroll) << c.length;
    }
}

TEST_F(FieldEntryTest, KeepTextAndKeepScrollContinueWhereTheCallerLeft) {
    Field(20, 5);
    ca.entryKeepText = ca.trueValue;
    ca.entryKeepScroll = ca.trueValue;
    ca.entryText = "hello";
    ca.entryLength = 5;
    ca.entryCursor = 5;
    // Called before the editor because entryKeepScroll makes EditField take scroll and cursor
    // column as it finds them; they must already match the text and its length.
    ShowFieldEnd();
    EXPECT_TRUE(Edit("x\r"));
    EXPECT_EQ(ca.entryText, "hellox");
    EXPECT_EQ(ca.entryKeepScroll, ca.falseValue);
}

TEST_F(FieldEntryTest, LayoutEditorKeys) {
    // The expected text shows what an ending does with the padding: "ab________" is the text
    // filled with padCode to the length of 10, "ab" is trimmed, and "" means the typed text is not
    // handed back. The click count tells silent endings from those with one or two clicks.
    struct Case {
        int mode;
        std::string keys;
        int code;
        std::string text;
        int clicks;
    } cases[] = {
        {1, "ab\t", 256 + 49, "ab________", 1},       // Tab becomes Alt-N, text stays padded
        {1, "ab" + Ext(256 + 49), 256 + 49, "ab________", 1},
        {1, "ab" + Ext(256 + 20), 256 + 20, "", 2},   // Alt-T: text mode
        {3, "ab" + Ext(256 + 32), 256 + 32, "", 2},   // Alt-D
        {3, "ab" + Ext(kF10), kF10, "ab", 2},
        {3, "ab" + Ext(256 + 25), 256 + 25, "ab", 2},  // Alt-P
        {1, Ext(kLeft), kLeft, "__________", 0},       // empty line: ends silently
        {2, Ext(kHome), kHome, "__________", 0},
        {2, Ext(kEnd), kEnd, "__________", 0},
        {3, Ext(kUp), kUp, "", 2},
        {3, Ext(kPgDn), kPgDn, "", 2},
        {1, Ext(256 + 116), 256 + 116, "", 2},        // keyEndIfEmptyA
        {2, Ext(256 + 132), 256 + 132, "__________", 1},  // keyEndIfEmptyC
    };
    for (const auto& c : cases) {
        Field(10);
        // Set after Field(), which puts the mode back to 3.
        ca.entryMode = c.mode;
        plat::HeadlessClearTones();
        ASSERT_TRUE(Edit(c.keys)) << c.code;
        EXPECT_EQ(ca.keyCode, c.code);
        EXPECT_EQ(ca.entryText, c.text) << c.code;
        EXPECT_EQ(Clicks(), c.clicks) << c.code;
    }
}

TEST_F(FieldEntryTest, AltTAndAltFSetTheModeFlags) {
    Field(10);
    ca.entryMode = 1;
    ASSERT_TRUE(Edit(Ext(256 + 20)));
    // The two flags exclude each other: Alt-T sets one and clears the other, and Alt-F does the
    // reverse. The second entry runs in mode 3, since Field() sets it.
    EXPECT_EQ(ca.textModeFlag, ca.trueValue);
    EXPECT_EQ(ca.fieldModeFlag, ca.falseValue);
    Field(10);
    ASSERT_TRUE(Edit(Ext(256 + 33)));
    EXPECT_EQ(ca.fieldModeFlag, ca.trueValue);
    EXPECT_EQ(ca.textModeFlag, ca.falseValue);
}

TEST_F(FieldEntryTest, KeysThatEndOnlyAnEmptyFieldMoveOrBeepOtherwise) {
    Field(10);
    ca.entryMode = 1;
    // With an empty line in mode 1, both keys would end the entry. Here the field holds "ab", so
    // they are refused and the cursor stays at the start.
    EXPECT_FALSE(Edit("ab" + Ext(kHome) + Ext(256 + 116) + Ext(kLeft)));
    EXPECT_EQ(Beeps(), 2);  // keyEndIfEmptyA with text, Left at the start
    EXPECT_EQ(ca.entryCursor, 0);
    Field(10);
    ca.entryMode = 3;
    EXPECT_FALSE(Edit(Ext(256 + 132) + Ext(kHome)));  // keyEndIfEmptyC needs mode below 3
    // The count goes on from 2, so the two keys typed in mode 3 add one beep between them.
    EXPECT_EQ(Beeps(), 3);
}

TEST_F(FieldEntryTest, AltVEndsOnlyWhenAccepted) {
    Field(10);
    EXPECT_FALSE(Edit(Ext(256 + 47)));
    EXPECT_EQ(Beeps(), 1);
    Field(10);
    ca.entryAcceptAltV = ca.trueValue;
    EXPECT_TRUE(Edit(Ext(256 + 47)));
}

TEST_F(FieldEntryTest, LayoutModeUpEndsWithoutClickAndEnterClicksOnce) {
    Field(10);
    // Field() does not touch this switch, so the second entry below is in layout mode too. Up
    // hands back the padded text there, while Enter trims it and gives one click instead of the
    // usual two.
    ca.entryLayoutMode = ca.trueValue;
    ASSERT_TRUE(Edit("ab" + Ext(kUp)));
    EXPECT_EQ(ca.entryText, "ab________");
    EXPECT_EQ(Clicks(), 0);
    Field(10);
    ASSERT_TRUE(Edit("ab\r"));
    EXPECT_EQ(ca.entryText, "ab");
    EXPECT_EQ(Clicks(), 1);
}

TEST_F(FieldEntryTest, PagingCallsThePageHandler) {
    Field(3, 0, "0123456789");
    SetEntryPageHandler(RecordPage);
    ca.entryPaging = ca.trueValue;
    ca.fieldPage = 1;
    ca.fieldPageOffset = 0;
    ca.fieldListPages = 2;
    // The first PgDn goes to page 2 and moves the offset on by 10 entries. The second finds no
    // further page: it beeps, and the handler is not called.
    EXPECT_FALSE(Edit("1" + Ext(kPgDn) + Ext(kPgDn)));
    EXPECT_EQ(pagesShown, std::vector<int>{1});
    EXPECT_EQ(ca.fieldPage, 2);
    EXPECT_EQ(ca.fieldPageOffset, 10);
    EXPECT_EQ(Beeps(), 1);
    EXPECT_FALSE(Resume(Ext(kPgUp) + Ext(kPgUp)));
    EXPECT_EQ(pagesShown, (std::vector<int>{1, -1}));
    EXPECT_EQ(ca.fieldPage, 1);
    EXPECT_EQ(ca.fieldPageOffset, 0);
    EXPECT_EQ(Beeps(), 2);
    EXPECT_TRUE(Resume("2\r"));
    EXPECT_EQ(ca.entryText, "12");  // paging kept the text
}

TEST_F(FieldEntryTest, ExchangeSearchVariant) {
    SetEntryVariant(EntryVariant::ExchangeSearch);
    Field(10);
    ASSERT_TRUE(Edit("ab\t"));  // Tab as Down
    EXPECT_EQ(ca.keyCode, ca.keyDown);
    EXPECT_EQ(ca.entryText, "ab");

    Field(5);  // "~" only inside the text
    // The first "~" is refused at the start of the text and the last one because it would take the
    // fifth and final place. The three between are accepted although "~" is not among the allowed
    // characters.
    EXPECT_TRUE(Edit("~a~~~~\r"));
    EXPECT_EQ(ca.entryText, "a~~~");
    EXPECT_EQ(Beeps(), 2);

    Field(10, 0, "0123456789.");
    ca.entryNumeric = ca.trueValue;
    // The two beeps of the entry above are cleared, so the refused dot is counted by itself.
    plat::HeadlessClearTones();
    EXPECT_TRUE(Edit("1.5" + Ext(kLeft) + Ext(kLeft) + ".\r"));  // refused even on the dot
    EXPECT_EQ(Beeps(), 1);

    Field(10);
    plat::HeadlessClearTones();
    EXPECT_FALSE(Edit(Ext(256 + 20) + Ext(256 + 32) + Ext(323)));  // Alt-T, Alt-D, F9
    EXPECT_EQ(Beeps(), 3);
}

TEST_F(FieldEntryTest, ExchangeSearchPagesWithUpAndDown) {
    SetEntryVariant(EntryVariant::ExchangeSearch);
    SetEntryPageHandler(RecordPage);
    Field(3);
    ca.entryPaging = ca.trueValue;
    ca.fieldPage = 1;
    ca.fieldPageOffset = 0;
    ca.fieldListPages = 3;
    // Down and PgDn both page forward here and Up pages back: page 1, 2, 3 and then 2, which has
    // offset 10.
    EXPECT_FALSE(Edit(Ext(kDown) + Ext(kPgDn) + Ext(kUp)));
    EXPECT_EQ(pagesShown, (std::vector<int>{1, 1, -1}));
    EXPECT_EQ(ca.fieldPageOffset, 10);
    ca.entryPaging = ca.falseValue;
    // Without paging Up is an ending key again.
    EXPECT_TRUE(Resume(Ext(kUp)));
    EXPECT_EQ(ca.keyCode, kUp);
}

TEST_F(FieldEntryTest, ExchangeSearchShowsThePosition) {
    SetEntryVariant(EntryVariant::ExchangeSearch);
    Field(20);
    ca.entryShowPosition = ca.trueValue;
    EXPECT_FALSE(Edit("abcdefghi"));
    EXPECT_EQ(RowText(3, 74, 77), "    ");  // only with both switches
    ca.entryShowPosition2 = ca.trueValue;
    Field(20);
    EXPECT_FALSE(Edit("abcdefghij"));
    // The position counts from 1, so ten characters put the cursor on 11. The number is padded to
    // four places, and therefore Home leaves "1   " without the old second digit.
    EXPECT_EQ(RowText(3, 74, 77), "11  ");
    EXPECT_EQ(AttrAt(3, 74), ca.colorHeading);
    EXPECT_FALSE(Resume(Ext(kHome)));
    EXPECT_EQ(RowText(3, 74, 77), "1   ");
}

TEST_F(FieldEntryTest, SortVariant) {
    SetEntryVariant(EntryVariant::Sort);
    SetEntryPageHandler(RecordPage);
    Field(3);
    ca.entryPaging = ca.trueValue;
    ca.fieldPage = 1;
    ca.fieldListPages = 3;
    EXPECT_FALSE(Edit(Ext(kUp) + Ext(kDown) + "\t" + Ext(256 + 32)));
    // Up, Down, Tab and Alt-D are each refused in this variant. Paging is switched on and a
    // handler is installed to show that neither has an effect on Up, Down or PgDn here.
    EXPECT_EQ(Beeps(), 4);
    EXPECT_TRUE(Resume(Ext(kPgDn)));  // no list paging: PgDn ends
    EXPECT_EQ(ca.keyCode, kPgDn);
    EXPECT_TRUE(pagesShown.empty());
}

TEST_F(FieldEntryTest, ExtraEndKeysOfAProgram) {
    SetEntryVariant(EntryVariant::ExchangeSearch);
    SetEntryExtraEndKeys({256 + 34});  // Alt-G
    Field(10);
    // Alt-T is still refused with a beep in this variant, while Alt-G ends the entry because it
    // was registered above. The text comes back trimmed, as with Enter.
    ASSERT_TRUE(Edit("ab" + Ext(256 + 20) + Ext(256 + 34)));
    EXPECT_EQ(ca.keyCode, 256 + 34);
    EXPECT_EQ(ca.entryText, "ab");
    EXPECT_EQ(Beeps(), 1);
}

}  // namespace
}  // namespace kxtest
