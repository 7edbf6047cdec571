// The shared screens: boxes, the message line, questions, entries, the field
// list, the drive question, the progress counter and the pause check.
#include "common/ui/screens.h"

#include "common/suite/transfer.h"
#include "fixture.h"
#include "platform/files.h"

namespace kxtest {

using namespace kx;
namespace {

// The refusal beep is two tones in the log, and the tests count the pair as one beep.
const std::string kBeep = "700 1\n400 1\n";

// Entry variant, page handler and extra end keys are set through calls and not as fields of ca, so
// TearDown puts them back by hand. Otherwise one test's choice could reach the next. The base
// SetUp runs first and the base TearDown last.
class SharedScreens : public ComponentsTest {
protected:
    void SetUp() override {
        ComponentsTest::SetUp();
        SetEntryVariant(EntryVariant::ExchangeSearch);
    }
    void TearDown() override {
        SetEntryVariant(EntryVariant::Report);
        SetEntryPageHandler(nullptr);
        SetEntryExtraEndKeys({});
        ComponentsTest::TearDown();
    }
    // True when the call returned; false when it still waited for a key.
    template <class F>
    static bool Runs(F&& f) {
        // HeadlessKeysExhausted is what a read raises when the scripted keys run out. Catching it
        // lets a test stop a call in the middle of its wait and look at the screen it left.
        try {
            f();
            return true;
        } catch (const plat::HeadlessKeysExhausted&) {
            return false;
        }
    }
};

TEST_F(SharedScreens, BoxInColorFramesInTheColourAndLeavesItAsFrameColour) {
    ca.boxShadow = ca.falseValue;
    // The width counts the inside only: width 5 from column 10 puts the right edge on column 16,
    // seven columns in all. The height of 3 includes both edges, rows 3 to 5.
    BoxInColor(3, 10, 5, 3, 0x4E);
    EXPECT_EQ(CharAt(3, 10), 201);
    EXPECT_EQ(CharAt(5, 16), 188);
    EXPECT_EQ(AttrAt(3, 10), 0x4E);
    EXPECT_EQ(AttrAt(4, 16), 0x4E);
    // The colour stays behind in ca.colorFrame, so later boxes that use the frame colour take it
    // over.
    EXPECT_EQ(ca.colorFrame, 0x4E);
    // Unframed (the frame flag false, forceFrames off): blanks in the colour.
    ca.forceFrames = ca.falseValue;
    BoxInColor(10, 10, 5, 3, 0x2F, ca.falseValue);
    EXPECT_EQ(RowText(10, 10, 16), std::string(7, ' '));
    EXPECT_EQ(AttrAt(10, 10), 0x2F);
}

TEST_F(SharedScreens, CentredMessageClearsItsRowWaitsAndClearsAgain) {
    ca.continueText = "  Press any key";
    // The row is filled first so that both clearings can be seen: before the message is drawn and
    // after the key.
    PrintAt(25, 1, std::string(79, 'z'), ca.colorNormal);
    plat::SetCursorVisible(true);
    Type("q");
    int key = 0;
    ASSERT_TRUE(Runs([&] { key = CentredMessage(25, "ABCD", ca.colorError); }));
    EXPECT_EQ(key, 'q');
    EXPECT_EQ(ca.keyCode, 'q');
    EXPECT_EQ(RowText(25), std::string(80, ' '));
    EXPECT_TRUE(plat::CursorVisible());  // as it was before the message
    // While it waits: the old text is gone, the message centred on 41.
    Type("");
    // No key is left, so the call stops while waiting and the message is still on the screen, with
    // the cursor hidden.
    EXPECT_FALSE(Runs([&] { ShowNotice("ABCD"); }));
    const std::string shown = "ABCD  Press any key";  // 19 characters: 41 - 9.5 -> 32 (even)
    EXPECT_EQ(RowText(24), std::string(31, ' ') + shown + std::string(80 - 31 - shown.size(), ' '));
    EXPECT_EQ(AttrAt(24, 32), ca.colorPrompt);
    EXPECT_FALSE(plat::CursorVisible());
}

// 79 characters centred on column 41 run from column 2 to 80. Clearing only 79 columns would leave
// the last "m" standing.
TEST_F(SharedScreens, MessageThatReachesColumn80IsClearedWhole) {
    ca.continueText = "";
    Type("x");
    ASSERT_TRUE(Runs([] { ShowErrorMessage(std::string(79, 'm')); }));  // from column 2 to 80
    EXPECT_EQ(RowText(25), std::string(80, ' '));
}

TEST_F(SharedScreens, QuestionBoxShowsTheDefaultAndReadsOneKeyUpperCased) {
    QuestionBox q;
    // The -1 colours ask for defaults, which the checks below show to be colorHighlight for the
    // frame and colorInfo for the plain question text. Bracketed parts such as <A> take the second
    // colour, colorPrompt.
    q.box = {10, 15, 50, 3, -1, -1, true};
    q.question = {11, 17, "Print <A>ll fields or only <C>omparison fields ", -1, ca.colorPrompt};
    q.defaultAnswer = "A";
    // The question is 47 characters from column 17, its closing blank included, so it ends on
    // column 63 and the answer follows at 64.
    q.answerColumn = 64;
    struct Case {
        std::string key;
        bool yes;  // with Enter as yes
    } cases[] = {{"y", true}, {"Y", true}, {"\r", true}, {"n", false}, {"\x1b", false}};
    for (const auto& c : cases) {
        Type(c.key);
        bool yes = false;
        ASSERT_TRUE(Runs([&] { yes = AskYesNo(q, true); }));
        EXPECT_EQ(yes, c.yes) << int(c.key[0]);
        EXPECT_EQ(RowText(11, 17, 64), "Print <A>ll fields or only <C>omparison fields A");
        EXPECT_EQ(AttrAt(11, 64), ca.colorAnswer);
        EXPECT_EQ(AttrAt(11, 23), ca.colorPrompt);  // the bracketed part
        EXPECT_EQ(AttrAt(11, 20), ca.colorInfo);
        EXPECT_EQ(AttrAt(10, 15), ca.colorHighlight);
        EXPECT_EQ(plat::CursorCol(), 64);
        EXPECT_TRUE(plat::CursorVisible());
    }
    // The second argument alone decides what Enter means: the same key gave yes in the loop above
    // and gives no here. The default answer "A" that is shown plays no part.
    Type("\r");
    EXPECT_FALSE(AskYesNo(q, false));
}

// A choice question waits for one of its letters: Enter gives the default,
// Esc ends it unanswered, other keys beep (or are passed over quietly).
TEST_F(SharedScreens, ChoiceQuestionWaitsForALetterTheDefaultOrAnEndKey) {
    struct Case {
        std::string keys;
        bool beep;
        char letter;
        int beeps;
    } cases[] = {{"p", true, 'P', 0},  {"\r", true, 'S', 0}, {"\x1b", true, '\0', 0},
                 {"xqd", true, 'D', 2}, {"x7\r", false, 'S', 0}};
    for (const auto& c : cases) {
        ChoiceQuestion q{.ask = {.box = {5, 15, 50, 3, ca.colorHighlight, -1, true},
                                 .question = {6, 18, "Send list to: <S>creen, <P>rinter, or <D>isk?", ca.colorInfo},
                                 .defaultAnswer = "S",
                                 .answerColumn = 64},
                         .letters = "SPD",
                         .defaultKeys = {ca.keyEnter},
                         .endKeys = {ca.keyEsc},
                         .beep = c.beep};
        // The tones are cleared for each case, so its count holds only its own beeps.
        plat::HeadlessClearTones();
        Type(c.keys);
        // "?" is not a possible answer, so a call that left the letter unset would be noticed. A
        // question ended by Esc gives the zero character.
        char letter = '?';
        ASSERT_TRUE(Runs([&] { letter = AskChoice(q); })) << c.keys;
        EXPECT_EQ(letter, c.letter) << c.keys;
        EXPECT_EQ(CountOf(Tones(), kBeep), c.beeps) << c.keys;
        EXPECT_EQ(RowText(6, 18, 64), "Send list to: <S>creen, <P>rinter, or <D>isk? S");
        EXPECT_EQ(AttrAt(6, 64), ca.colorAnswer);
        EXPECT_EQ(plat::CursorCol(), 64);
    }
}

TEST_F(SharedScreens, OverwriteQuestionNamesTheFileTailAndTakesYOrTheDefault) {
    const std::string name = "C:\\REPORTS\\QUARTERLY\\SUMMARY.TXT";
    // With a default of "N", Enter and Esc both answer N, and "q" is passed over until "y" comes.
    const ChoiceQuestion q = OverwriteQuestion(name, {13, 23, 34, 4, ca.colorAlertFrame}, ca.colorEmphasis, "N");
    struct Case {
        std::string keys;
        char letter;
    } cases[] = {{"y", 'Y'}, {"n", 'N'}, {"\r", 'N'}, {"\x1b", 'N'}, {"qy", 'Y'}};
    for (const auto& c : cases) {
        Type(c.keys);
        char letter = '?';
        ASSERT_TRUE(Runs([&] { letter = AskChoice(q); })) << c.keys;
        EXPECT_EQ(letter, c.letter) << c.keys;
    }
    // Only the last 23 characters of the name are shown, here "S\QUARTERLY\SUMMARY.TXT", so a long
    // path is cut at its front and the file name stays readable.
    EXPECT_EQ(RowText(14, 25, 25 + 23 + 7 - 1), name.substr(name.size() - 23) + " exists");
    EXPECT_EQ(RowText(15, 33, 50), "Overwrite (Y/N)? N");
    EXPECT_EQ(AttrAt(15, 33), ca.colorEmphasis);
    // Without a default only Y and N answer.
    const ChoiceQuestion bare = OverwriteQuestion(name, {13, 22, 36, 4, ca.colorHighlight}, ca.colorPrompt, "");
    // Without a default Enter and Esc answer nothing, so both are passed over and the "n" behind
    // them is taken.
    Type("\r\x1bn");
    char letter = '?';
    ASSERT_TRUE(Runs([&] { letter = AskChoice(bare); }));
    EXPECT_EQ(letter, 'N');
}

// A question without a box stands on its line: nothing around it is drawn
// over, and an empty question text draws nothing.
TEST_F(SharedScreens, QuestionWithoutABoxLeavesTheScreenAroundIt) {
    for (int row = 10; row <= 12; ++row) PrintAt(row, 1, std::string(80, 'z'), ca.colorNormal);
    const std::string question = "Delete format (Y/N)?";
    Type("y");
    bool yes = false;
    ASSERT_TRUE(Runs([&] {
        yes = AskYesNo({.box = kNoBox, .question = {11, 20, question, ca.colorPrompt}, .answerColumn = 40}, false);
    }));
    EXPECT_TRUE(yes);
    EXPECT_EQ(RowText(10), std::string(80, 'z'));
    EXPECT_EQ(RowText(12), std::string(80, 'z'));
    // The 20 characters of the question stand on columns 20 to 39. With no default answer nothing
    // is printed at column 40, so the "z" there stays under the cursor.
    EXPECT_EQ(RowText(11), std::string(19, 'z') + question + std::string(41, 'z'));
    EXPECT_EQ(AttrAt(11, 20), ca.colorPrompt);
    EXPECT_EQ(plat::CursorRow(), 11);
    EXPECT_EQ(plat::CursorCol(), 40);
}

// An answer field of a form: the answer in colorAnswer with the cursor on it,
// a click for every key, a beep for one that does not answer, and the
// cursor shown or hidden as the form had it.
TEST_F(SharedScreens, AnswerFieldClicksAndKeepsTheFormsCursor) {
    // The ending key clicks like the others: "q" and Enter make two clicks and one beep. The
    // letter is then the zero character, and keyCode tells which key ended the field. For "d" the
    // letter is upper case while keyCode keeps the key as typed.
    struct Case {
        std::string keys;
        bool cursorShown;
        char letter;
        int key;  // keyCode afterwards
        int clicks, beeps;
    } cases[] = {{"d", false, 'D', 'd', 1, 0},
                 {"q\r", true, '\0', ca.keyEnter, 2, 1},
                 {"x9\x1b", false, '\0', ca.keyEsc, 3, 2}};
    for (const auto& c : cases) {
        PrintAt(6, 1, std::string(80, 'z'), ca.colorNormal);
        plat::SetCursorVisible(c.cursorShown);
        plat::HeadlessClearTones();
        Type(c.keys);
        char letter = '?';
        ASSERT_TRUE(Runs([&] { letter = AskChoice(AnswerField(6, 64, "S", "ZPSD", {ca.keyEnter, ca.keyEsc})); }))
            << c.keys;
        EXPECT_EQ(letter, c.letter) << c.keys;
        EXPECT_EQ(ca.keyCode, c.key) << c.keys;
        EXPECT_EQ(CountOf(Tones(), "500 0.25\n"), c.clicks) << c.keys;
        EXPECT_EQ(CountOf(Tones(), kBeep), c.beeps) << c.keys;
        // Only column 64 changes: 63 characters before it and 16 after it are still the form's
        // own.
        EXPECT_EQ(RowText(6), std::string(63, 'z') + "S" + std::string(16, 'z')) << c.keys;
        EXPECT_EQ(AttrAt(6, 64), ca.colorAnswer);
        EXPECT_EQ(plat::CursorCol(), 64);
        EXPECT_EQ(plat::CursorVisible(), c.cursorShown) << c.keys;
    }
}

// A menu shows its offered items and waits for a key that chooses one.
TEST_F(SharedScreens, MenuChoosesAnOfferedItemByItsKeys) {
    // The first string of an item lists its keys. The false on the second item means it is not
    // offered: it is not drawn and its keys are refused.
    const std::vector<MenuItem> items = {{"1D", {7, 25, "1 - Design", ca.colorEmphasis}},
                                         {"3E", {11, 25, "3 - Edit", ca.colorEmphasis}, false},
                                         {"0Qq", {18, 25, "O - Quit", ca.colorEmphasis}}};
    ShowMenuItems(items);
    EXPECT_EQ(RowText(7, 25, 34), "1 - Design");
    EXPECT_EQ(RowText(11, 25, 32), std::string(8, ' '));
    // The result is the index in the whole list, so Quit is 2 although only two items are shown.
    // Esc gives -1. With upperCase off a key must match as typed, and "q" still works because
    // "0Qq" lists both cases.
    struct Case {
        std::string keys;
        MenuKeys how;
        int chosen;
        int beeps;
    } cases[] = {
        {"d", {}, 0, 0},
        {"e3q", {}, 2, 2},                                  // an item not offered is not chosen
        {"\x1b", {}, -1, 0},
        {"\rd", {}, 0, 0},                                 // Enter passed over
        {"\rd", {.passOverEnter = false}, 0, 1},
        {"q", {.upperCase = false}, 2, 0},
        {"Zq", {.upperCase = false}, 2, 1},
    };
    for (const auto& c : cases) {
        plat::HeadlessClearTones();
        Type(c.keys);
        int chosen = -9;
        ASSERT_TRUE(Runs([&] { chosen = ChooseMenuItem(items, c.how); })) << c.keys;
        EXPECT_EQ(chosen, c.chosen) << c.keys;
        EXPECT_EQ(CountOf(Tones(), kBeep), c.beeps) << c.keys;
    }
}

TEST_F(SharedScreens, EntryRequestSetsWhatTheCallerLeavesOut) {
    SetEntryVariant(EntryVariant::Report);
    // What a layout-editor line of another program left behind.
    ca.entryMode = 1;
    ca.entryLayoutMode = ca.trueValue;
    ca.entryAcceptAltV = ca.trueValue;
    ca.entryKeepScroll = ca.trueValue;
    ca.entryKeepText = ca.trueValue;
    ca.entryEscClears = ca.trueValue;
    ca.entryPaging = ca.trueValue;
    ca.entryNumeric = ca.trueValue;
    ca.entryWindow = 3;
    ca.entryMoreColor = 0x11;
    // This makes "q" end an entry. The request below lists "q" among its allowed characters but
    // names no extra end keys, so "q" must become text again.
    SetEntryExtraEndKeys({'q'});
    EntryRequest r;
    r.row = 5;
    r.column = 10;
    r.maxLength = 6;
    r.allowed = "abcq";
    PrepareEntry(r);
    EXPECT_EQ(ca.entryMode, 3);
    EXPECT_EQ(ca.entryLayoutMode, ca.falseValue);
    EXPECT_EQ(ca.entryAcceptAltV, ca.falseValue);
    EXPECT_EQ(ca.entryKeepScroll, ca.falseValue);
    EXPECT_EQ(ca.entryKeepText, ca.falseValue);
    EXPECT_EQ(ca.entryEscClears, ca.falseValue);
    EXPECT_EQ(ca.entryPaging, ca.falseValue);
    EXPECT_EQ(ca.entryNumeric, ca.falseValue);
    EXPECT_EQ(ca.entryWindow, 0);
    EXPECT_EQ(ca.entryMoreColor, ca.colorHighlight);
    // The extra ending key of the earlier request is gone: q is typed.
    Type("aq\r");
    ASSERT_TRUE(Runs([&] { RunEntry(r); }));
    EXPECT_EQ(ca.entryText, "aq");
    EXPECT_EQ(ca.keyCode, ca.keyEnter);
    // Home and End on an empty field end it only below mode 3: here End waits.
    Type(Ext(335));
    // The call must run out of keys here: in mode 3 End on the empty field leaves the entry open.
    EXPECT_FALSE(Runs([&] { RunEntry(r); }));
}

TEST_F(SharedScreens, EntryFromAGivenTextKeepsIt) {
    // A visible pad character shows the unused part of the field: "1:25" plus three pads fill the
    // seven columns.
    ca.padCode = '_';
    EntryRequest r;
    r.row = 25;
    r.column = 57;
    r.maxLength = 7;
    r.allowed = ca.digitChars + ": ";
    r.keepText = true;
    r.text = "1:25";
    PrepareEntry(r);
    EXPECT_EQ(RowText(25, 57, 63), "1:25___");
    EXPECT_EQ(AttrAt(25, 57), ca.colorAnswer);
    // End puts the cursor behind the given text, so the digit is appended and does not replace the
    // "1".
    Type(Ext(335) + "0\r");  // End, then a digit
    ASSERT_TRUE(Runs([&] { EditField(); }));
    EXPECT_EQ(ca.entryText, "1:250");
}

// The letters are typed in lower case and come back in upper case. EnterName returns true on Enter
// and false on Esc, so a caller has to test the result before it uses the name.
TEST_F(SharedScreens, NameEntryUpperCasesAndEscBlanks) {
    NameEntry n;
    n.prompt = {23, 27, "Enter name of Report design"};
    n.entry.row = 22;
    n.entry.column = 37;
    n.entry.maxLength = 8;
    n.entry.allowed = ca.digitChars + ca.letterChars + "!@#$%^&()_-{}'/";
    std::string name;
    Type("sales1\r");
    bool ok = false;
    ASSERT_TRUE(Runs([&] { ok = EnterName(n, name); }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(name, "SALES1");
    EXPECT_EQ(RowText(23, 27, 53), "Enter name of Report design");
    EXPECT_EQ(AttrAt(23, 27), ca.colorPrompt);
    Type("ab\x1b");  // Esc on a typed text ends the entry too (escClears off)
    ASSERT_TRUE(Runs([&] { ok = EnterName(n, name); }));
    EXPECT_FALSE(ok);
    // Nine columns are read for a field of eight, so the cell just after the field must be blank
    // too.
    EXPECT_EQ(RowText(22, 37, 45), std::string(9, ' '));

    // In a box: the box first, the pre-filled name kept.
    n.boxed = true;
    n.box = {21, 20, 40, 4, ca.colorAlertFrame, ca.trueValue, false};
    n.entry.keepText = true;
    n.entry.text = "OLDNAME";
    // Enter alone accepts the pre-filled name, and it comes back unchanged.
    Type("\r");
    ASSERT_TRUE(Runs([&] { ok = EnterName(n, name); }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(name, "OLDNAME");
    EXPECT_EQ(CharAt(21, 20), 201);
    EXPECT_EQ(AttrAt(21, 20), ca.colorAlertFrame);
    EXPECT_EQ(RowText(23, 27, 53), "Enter name of Report design");  // drawn over the box
}

TEST_F(SharedScreens, NoticeBoxWaitsForAKey) {
    BoxSpec box{10, 10, 60, 4, -1, -1, true};
    std::vector<ScreenText> lines = {{11, 19, "Ready to start checking File" + ca.continueText},
                                     {12, 29, "Be sure printer is ready"}};
    // The first call has no key to read and stops while it waits, so the rows checked next are
    // what the user sees. The second call gets Esc, which is returned like another key and has no
    // special meaning here.
    EXPECT_FALSE(Runs([&] { NoticeBox(box, lines); }));
    EXPECT_EQ(RowText(11, 19, 46), "Ready to start checking File");
    EXPECT_EQ(RowText(12, 29, 52), "Be sure printer is ready");
    EXPECT_EQ(CharAt(13, 10), 200);  // height 4: the bottom line on row 13
    Type("\x1b");
    int key = 0;
    ASSERT_TRUE(Runs([&] { key = NoticeBox(box, lines); }));
    EXPECT_EQ(key, ca.keyEsc);
    EXPECT_EQ(WhenReadyText(), ca.continueText + "When ready");
}

TEST_F(SharedScreens, FieldListPagesAndBlanksBeyondTheEnd) {
    FieldList list;
    list.count = 13;
    list.line = [](int f) { return "F" + std::to_string(f); };
    // A page holds ten fields: 13 need two pages and 10 just fill one. An empty list still counts
    // as one page, so the page number has a valid value.
    EXPECT_EQ(FieldListPageCount(list), 2);
    list.count = 10;
    EXPECT_EQ(FieldListPageCount(list), 1);
    list.count = 0;
    EXPECT_EQ(FieldListPageCount(list), 1);
    list.count = 13;
    PrintAt(10, 5, std::string(21, 'z'), ca.colorNormal);
    // The second argument is the number of fields to skip. With 10 skipped, F11 stands on row 7
    // and F13 on row 9; row 10 would be the fourteenth field, so the old text there is blanked.
    ShowFieldPage(list, 10);
    EXPECT_EQ(RowText(7, 5, 7), "F11");
    EXPECT_EQ(RowText(9, 5, 7), "F13");
    EXPECT_EQ(RowText(10, 5, 25), std::string(21, ' '));
    EXPECT_EQ(AttrAt(7, 5), ca.colorInfo);

    // Paging through the entry editor shows the pages.
    EntryRequest r;
    r.row = 20;
    r.column = 10;
    r.maxLength = 3;
    r.allowed = ca.digitChars;
    r.paging = true;
    // PageThrough has already worked out the page count when it returns, so fieldListPages is 2
    // before the entry runs.
    r.pageHandler = PageThrough(&list);
    ca.fieldPage = 1;
    ca.fieldPageOffset = 0;
    EXPECT_EQ(ca.fieldListPages, 2);
    // PgDn moves the offset from 0 to 10 and redraws the list while the entry stays open; Enter
    // then ends it.
    Type(Ext(337) + "\r");  // PgDn
    ASSERT_TRUE(Runs([&] { RunEntry(r); }));
    EXPECT_EQ(ca.fieldPageOffset, 10);
    EXPECT_EQ(RowText(7, 5, 7), "F11");
}

TEST_F(SharedScreens, DriveQuestionTakesEnterEscOrAMappedLetter) {
    // Only D is mapped, so "d" and "D" are accepted while "q" is refused with a beep, as the digit
    // is.
    plat::MapDrive('D', dir_.string());
    // The one result number carries three outcomes: 0 for Enter, 27 for Esc, and otherwise the
    // upper-case drive letter.
    struct Case {
        std::string keys;
        int result;
        int beeps;
    } cases[] = {{"\r", 0, 0}, {"\x1b", 27, 0}, {"d", 'D', 0}, {"qD", 'D', 1}, {"7\r", 0, 1}};
    for (const auto& c : cases) {
        plat::HeadlessClearTones();
        Type(c.keys);
        int result = -1;
        ASSERT_TRUE(Runs([&] { result = AskDriveLetter(); })) << c.keys;
        EXPECT_EQ(result, c.result) << c.keys;
        int beeps = 0;
        for (size_t p = Tones().find(kBeep); p != std::string::npos; p = Tones().find(kBeep, p + 1)) ++beeps;
        EXPECT_EQ(beeps, c.beeps) << c.keys;
    }
}

TEST_F(SharedScreens, ProgressShowsEveryNthStep) {
    ProgressCounter progress(17, 54, 20, 0x1F);
    // With an interval of 20 the steps 21 to 39 draw nothing, so " 20" still stands, right-aligned
    // in three columns, until step 40 replaces it.
    for (int p = 1; p <= 39; ++p) progress.Step(p);
    EXPECT_EQ(RowText(17, 54, 56), " 20");
    EXPECT_EQ(AttrAt(17, 55), 0x1F);
    progress.Step(40);
    EXPECT_EQ(RowText(17, 54, 56), " 40");
}

PausePrompts SearchPrompts() {
    PausePrompts p;
    p.clearRow = 24;
    p.paused = {24, 15, "Press <Esc> to cancel or <Spacebar> to continue"};
    p.running = {25, 62, "<Spacebar> - pause"};
    p.cancelKeys = {324};  // F10
    return p;
}

TEST_F(SharedScreens, PauseCheckWithoutAKeyGoesOn) {
    PauseCheck check(SearchPrompts());
    // Without a key the check returns at once instead of waiting, so a long loop can call it on
    // each round. The paused prompt must not appear on row 24.
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(check.Cancelled());
    EXPECT_EQ(RowText(24), std::string(80, ' '));
}

TEST_F(SharedScreens, AnyKeyPausesEscAndTheCancelKeysCancel) {
    // The first key only pauses, and the second one decides: Esc or a cancel key cancels, while
    // Space, "q" or Enter goes on. F1 as the first key pauses just as "x" does.
    struct Case {
        std::string keys;
        bool cancelled;
    } cases[] = {{"x ", false}, {"xq", false}, {"x\x1b", true}, {" " + Ext(324), true}, {Ext(315) + "\r", false}};
    for (const auto& c : cases) {
        ClearRow(24);
        ClearRow(25);
        PauseCheck check(SearchPrompts());
        ca.keyQueue.clear();
        Type(c.keys);
        bool cancelled = false;
        ASSERT_TRUE(Runs([&] { cancelled = check.Cancelled(); }));
        EXPECT_EQ(cancelled, c.cancelled);
        // No key is left for this second call, so it has to answer from what it remembers. After a
        // cancel it stays true without asking again.
        EXPECT_EQ(check.Cancelled(), c.cancelled);  // a cancel stays
        EXPECT_EQ(RowText(24), std::string(80, ' '));
        if (!c.cancelled) {
            // Going on clears the paused prompt and writes the running one on row 25. Its
            // bracketed part is in colorPrompt, and the dash at column 73 is already in
            // colorNormal.
            EXPECT_EQ(RowText(25, 62, 79), "<Spacebar> - pause");
            EXPECT_EQ(AttrAt(25, 62), ca.colorPrompt);
            EXPECT_EQ(AttrAt(25, 73), ca.colorNormal);
        } else {
            EXPECT_TRUE(ca.keyQueue.empty());
        }
    }
}

TEST_F(SharedScreens, PausedPromptIsShownWhileItWaits) {
    PauseCheck check(SearchPrompts());
    PrintAt(24, 1, std::string(79, 'z'), ca.colorNormal);
    // One key starts the pause and nothing answers it, so the call stops with the prompt on the
    // screen.
    Type("x");
    EXPECT_FALSE(Runs([&] { check.Cancelled(); }));
    // The row was full of "z", so the blanks show that it was cleared first: 14 before the 47
    // characters of the prompt and 19 after them.
    EXPECT_EQ(RowText(24), std::string(14, ' ') + "Press <Esc> to cancel or <Spacebar> to continue" +
                               std::string(80 - 14 - 47, ' '));
    EXPECT_EQ(AttrAt(24, 21), ca.colorPrompt);
    EXPECT_EQ(AttrAt(24, 15), ca.colorNormal);
}

}  // namespace
}  // namespace kxtest
