// Key reader: queue, Ctrl translations, macros, insert-text keys, screen dump.
#include <ctime>
#include <fstream>

#include "common/ui/console.h"
#include "common/ui/getinkey.h"
#include "fixture.h"
#include "platform/errors.h"
#include "platform/system.h"

namespace kxtest {

using namespace kx;
namespace {

// Extended keys are numbered 256 plus their scan code, so Alt-M is 306 and F1 is 256 + 59 = 315.
// Codes below 256 are single characters.
constexpr int kAltM = 256 + 50;
constexpr int kAltS = 256 + 31;
constexpr int kAltF10 = 256 + 113;
constexpr int kF1 = 315, kF2 = 316, kF3 = 317;

using KeyReaderTest = ComponentsTest;

// One recording from start to end: Alt-M opens the notice, F3 picks slot 3, the next three keys
// are delivered and recorded, and a second Alt-M stops it. Neither Alt-M nor the F3 that picks the
// slot reaches the caller, so six typed keys give only three codes.
TEST_F(KeyReaderTest, RecordsIntoSlotThreeAndReplaysOnF3) {
    // The text lies where the notice box will be drawn, so the closing comparison shows that the
    // box puts back what it covered and does not just blank it.
    PrintAt(11, 25, "under the notice box", ca.colorNormal);
    const std::string before = plat::ScreenAsUtf8();
    Type(Ext(kAltM) + Ext(kF3) + "ab\r" + Ext(kAltM));
    EXPECT_EQ(ReadAll(), (std::vector<int>{'a', 'b', 13}));
    EXPECT_EQ(ca.macroText[3], "ab<ENTER>");
    EXPECT_EQ(ca.macroKey[3], 317);
    EXPECT_EQ(ca.macroRecording, 0);
    EXPECT_EQ(Tones(), "500 0.2\n500 0.2\n500 0.2\n");  // one short click per recorded key
    EXPECT_EQ(plat::ScreenAsUtf8(), before);           // the notice box is gone again

    // The stored name <ENTER> turns back into code 13, so one F3 gives the same three codes as the
    // typing did.
    Type(Ext(kF3));
    EXPECT_EQ(ReadAll(), (std::vector<int>{'a', 'b', 13}));
}

TEST_F(KeyReaderTest, RecordingNoticeWaitsForAFunctionKey) {
    // The shadow is switched on so that the blank cells checked beside and below the box prove
    // something: with shadows off they would be blank anyway.
    ca.boxShadow = ca.trueValue;
    Type(Ext(kAltM) + "x");
    EXPECT_EQ(ReadAll(), std::vector<int>{});  // still waiting when the keys ran out
    // 100 is the state between Alt-M and the choice of a slot. 0 means no recording, and a slot
    // number such as 3 means recording into that slot.
    EXPECT_EQ(ca.macroRecording, 100);
    EXPECT_EQ(RowText(11, 22, 58), "Press Function Key to start recording");
    // 201, 187, 200 and 188 are the double-line corners of the PC character set: upper left, upper
    // right, lower left and lower right. The box covers rows 10 to 12 and columns 20 to 61.
    EXPECT_EQ(CharAt(10, 20), 201);
    EXPECT_EQ(CharAt(10, 61), 187);
    EXPECT_EQ(CharAt(12, 20), 200);
    EXPECT_EQ(CharAt(12, 61), 188);
    EXPECT_EQ(AttrAt(10, 20), ca.colorFrameAlt);
    EXPECT_EQ(CharAt(10, 62), ' ');  // drawn without its shadow
    EXPECT_EQ(CharAt(13, 21), ' ');
    EXPECT_EQ(Tones(), "700 1\n400 1\n");  // "x" refused
}

// Esc is swallowed by the notice and ends the recording state, so the F2 behind it is not taken as
// a slot choice. Slot 2 keeps its old text and gets no key.
TEST_F(KeyReaderTest, EscAtTheRecordingNoticeRecordsNothing) {
    ca.macroText[2] = "kept";
    Type(Ext(kAltM) + "\x1b" + Ext(kF2));
    EXPECT_EQ(ReadAll(), std::vector<int>{kF2});  // F2 after the notice is an ordinary key
    EXPECT_EQ(ca.macroRecording, 0);
    EXPECT_EQ(ca.macroText[2], "kept");
    EXPECT_EQ(ca.macroKey[2], 0);
}

TEST_F(KeyReaderTest, EscDuringPlaybackDiscardsTheRestAndIsNotDelivered) {
    ca.macroKey[1] = kF1;
    ca.macroText[1] = "abc";
    Type(Ext(kF1));
    int code = 0;
    std::string text;
    // Only one key is taken here, which leaves "bc" of the macro queued. The Esc typed next finds
    // that rest, drops it and is itself swallowed.
    GetKey(code, text);
    EXPECT_EQ(code, 'a');
    Type("\x1b");
    EXPECT_EQ(ReadAll(), std::vector<int>{});
    EXPECT_EQ(ca.keyQueue, "");
    Type("x\x1b");  // with nothing queued Esc is an ordinary key
    EXPECT_EQ(ReadAll(), (std::vector<int>{'x', 27}));
}

// The value of code on entry chooses the mode. With -1 ReadKey reports the next key but leaves it
// in keyQueue; with 0 it takes the key. Recording happens when a key arrives from the keyboard, so
// "q", which the second call takes from the queue, is not recorded, while "r" is.
TEST_F(KeyReaderTest, LookAheadKeepsTheKeyQueuedAndUnrecorded) {
    ca.macroRecording = 2;
    Type("q");
    int code = -1;
    ReadKey(code);
    EXPECT_EQ(code, 'q');
    EXPECT_EQ(ca.keyQueue, "q");
    code = 0;
    ReadKey(code);
    EXPECT_EQ(code, 'q');
    EXPECT_EQ(ca.macroText[2], "");  // first seen by the look-ahead: never recorded
    Type("r");
    EXPECT_EQ(ReadAll(), std::vector<int>{'r'});
    EXPECT_EQ(ca.macroText[2], "r");
}

TEST_F(KeyReaderTest, MacrosDisabledDeliversTheFunctionKey) {
    ca.macroKey[3] = kF3;
    ca.macroText[3] = "xy";
    // The flag stops the expansion only. The slot keeps its key and text, so the same F3 runs the
    // macro again once the flag is cleared.
    ca.macrosDisabled = ca.trueValue;
    Type(Ext(kF3));
    EXPECT_EQ(ReadAll(), std::vector<int>{kF3});
    ca.macrosDisabled = ca.falseValue;
    Type(Ext(kF3));
    EXPECT_EQ(ReadAll(), (std::vector<int>{'x', 'y'}));
}

// A typed Ctrl code becomes the key it stands for: 19 gives 331 (Left), 4 gives 333 (Right), 17
// gives 27 (Esc). Both 10 and 23 give 324 (F10), while 2 and 3 pass unchanged.
TEST_F(KeyReaderTest, CtrlKeysAreTranslatedOnlyFromTheKeyboard) {
    struct Case {
        int typed, expected;
    } cases[] = {{1, 271}, {4, 333}, {5, 328}, {6, 9}, {7, 339}, {10, 324}, {23, 324},
                 {17, 27}, {19, 331}, {22, 338}, {24, 336}, {25, 375}, {20, 373}, {2, 2}, {3, 3}};
    for (const auto& c : cases) {
        Type(std::string(1, char(c.typed)));
        EXPECT_EQ(ReadAll(), std::vector<int>{c.expected}) << "Ctrl code " << c.typed;
    }
    ca.macroKey[4] = 318;
    // Both notations decode to byte 19. Since it comes from a macro and not from the keyboard, it
    // stays 19 and does not become 331.
    ca.macroText[4] = "<CTRL-S><^S>";
    Type(Ext(318));
    EXPECT_EQ(ReadAll(), (std::vector<int>{19, 19}));
}

// The key is recorded after its translation. Replayed text is not translated, so a stored Ctrl-S
// would come back as 19 and not as the 331 the user got while recording.
TEST_F(KeyReaderTest, RecordedCtrlSIsTheLeftKeyItBecame) {
    ca.macroRecording = 5;
    Type("\x13");
    EXPECT_EQ(ReadAll(), std::vector<int>{331});
    EXPECT_EQ(ca.macroText[5], "<LEFT>");
}

// F1 expands to F2 and F2 to F1 plus "tail", so the queue grows on each round without reaching a
// deliverable key. The reader must give up: it drops the whole queue, "zz" included, and leaves
// code at 0.
TEST_F(KeyReaderTest, RunawayExpansionEmptiesTheQueueAndDeliversNothing) {
    ca.macroKey[1] = kF1;
    ca.macroText[1] = "<F2>";
    ca.macroKey[2] = kF2;
    ca.macroText[2] = "<F1>tail";
    ca.keyQueue = Ext(kF1) + "zz";
    int code = 0;
    ReadKey(code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ca.keyQueue, "");
}

// Expansion goes on until the front of the queue is an ordinary key: F1 gives "<F2>x", F2 at its
// front gives "ab", and the "x" and the typed "k" follow in order.
TEST_F(KeyReaderTest, AMacroMayBeginWithAnotherMacrosKey) {
    ca.macroKey[1] = kF1;
    ca.macroText[1] = "<F2>x";
    ca.macroKey[2] = kF2;
    ca.macroText[2] = "ab";
    Type(Ext(kF1) + "k");
    EXPECT_EQ(ReadAll(), (std::vector<int>{'a', 'b', 'x', 'k'}));
}

TEST_F(KeyReaderTest, MacroSlotsBeyondNineteenAreNeverSearched) {
    ca.macroSlots = 0;  // the reader makes it 50 but stops at slot 19
    ca.macroKey[19] = kF1;
    ca.macroText[19] = "s";
    Type(Ext(kF1));
    EXPECT_EQ(ReadAll(), std::vector<int>{'s'});
    EXPECT_EQ(ca.macroSlots, 50);
    // With two slots in use the search ends before slot 19, so F1 finds no macro and is delivered
    // as itself.
    ca.macroSlots = 2;
    Type(Ext(kF1));
    EXPECT_EQ(ReadAll(), std::vector<int>{kF1});
}

TEST_F(KeyReaderTest, MacroTextStopsGrowingAt250Characters) {
    ca.macroRecording = 1;
    // 249 characters leave room for exactly one more: "a" fills the text to 250, and Enter and "b"
    // are then refused.
    ca.macroText[1] = std::string(249, 'm');
    Type("a\rb");
    EXPECT_EQ(ReadAll(), (std::vector<int>{'a', 13, 'b'}));  // still delivered
    EXPECT_EQ(ca.macroText[1], std::string(249, 'm') + "a");
    // Each key clicks (500 Hz), and a refused one also beeps (700, then 400). The first key gives
    // one tone and the other two give three each.
    EXPECT_EQ(Tones(), "500 0.2\n500 0.2\n700 1\n400 1\n500 0.2\n700 1\n400 1\n");
}

TEST_F(KeyReaderTest, NoClicksOrBeepsWithoutSound) {
    ca.soundOn = ca.falseValue;
    ca.macroRecording = 1;
    // The slot is already full, so with sound on each key would both click and beep. This covers
    // both kinds of tone at once.
    ca.macroText[1] = std::string(250, 'm');
    Type("ab");
    EXPECT_EQ(ReadAll(), (std::vector<int>{'a', 'b'}));
    EXPECT_EQ(Tones(), "");
}

TEST_F(KeyReaderTest, InsertTextKeysTypeTheirTexts) {
    ca.insertText1 = "Hi";
    // The text starts with the key that inserts it, so each expansion puts that key at the front
    // again.
    ca.insertText2 = Ext(ca.keyInsertText2) + "x";  // begins with its own key
    Type(Ext(ca.keyInsertText1) + "!");
    EXPECT_EQ(ReadAll(), (std::vector<int>{'H', 'i', '!'}));
    ca.keyQueue = Ext(ca.keyInsertText2) + "zz";
    EXPECT_EQ(ReadAll(), std::vector<int>{});  // gives up instead of hanging
    EXPECT_EQ(ca.keyQueue, "");
}

// The recording holds the key name <ALT-1>, not the text it typed. Replay therefore expands
// insertText1 afresh, and a later change of that text changes what the macro types.
TEST_F(KeyReaderTest, AMacroBeginningWithAnInsertTextKeyTypesTheText) {
    ca.soundOn = ca.falseValue;
    ca.insertText1 = "Hi";
    ca.macroRecording = 1;
    Type(Ext(ca.keyInsertText1) + "!");
    const std::vector<int> typed{'H', 'i', '!'};
    EXPECT_EQ(ReadAll(), typed);
    EXPECT_EQ(ca.macroText[1], "<ALT-1>!");
    ca.macroRecording = 0;
    ca.macroKey[1] = kF1;
    Type(Ext(kF1));
    EXPECT_EQ(ReadAll(), typed);
    // An insert text that begins with a macro's key runs that macro.
    ca.macroText[2] = "ab";
    ca.macroKey[2] = kF2;
    ca.insertText1 = Ext(kF2) + "c";
    // Traced: F1 gives "<ALT-1>!", Alt-1 gives F2 and "c", F2 gives "ab", so the caller reads a,
    // b, c and !.
    Type(Ext(kF1));
    EXPECT_EQ(ReadAll(), (std::vector<int>{'a', 'b', 'c', '!'}));
}

TEST_F(KeyReaderTest, RecordingContinuesAfterATransfer) {
    // The common area crosses a transfer as the transfer writes and reads it.
    const std::string file = Path("common.json");
    Type(Ext(kAltM) + Ext(kF3) + "a");
    EXPECT_EQ(ReadAll(), std::vector<int>{'a'});
    ca.keyQueue = "q";  // pending keys travel too
    SaveCommonArea(ca, file);
    // The area is reset between saving and loading, so whatever is found afterwards must have come
    // from the file.
    ca = CommonArea{};
    LoadCommonArea(file, ca);
    EXPECT_EQ(ca.macroRecording, 3);
    Type("b" + Ext(kAltM));
    EXPECT_EQ(ReadAll(), (std::vector<int>{'q', 'b'}));
    // "q" was already queued when it was read, so it is delivered but not recorded. Only the typed
    // "b" joins the "a" from before the transfer.
    EXPECT_EQ(ca.macroText[3], "ab");

    SaveCommonArea(ca, file);
    ca = CommonArea{};
    LoadCommonArea(file, ca);
    Type(Ext(kF3));
    EXPECT_EQ(ReadAll(), (std::vector<int>{'a', 'b'}));
}

// One dump is a header line plus the 25 screen rows, 26 lines in all. Two dumps into the same file
// give 52, and each dump key is delivered as code 1.
TEST_F(KeyReaderTest, ScreenDumpAppendsTwentySixLinesAndReturnsOne) {
    PrintAt(1, 1, "first row", ca.colorNormal);
    PrintAt(25, 71, "last row.X", ca.colorNormal);  // column 80 ("X") is not dumped
    plat::PutCell(12, 5, 201, 7);
    Type(Ext(kAltS) + Ext(kAltS));
    EXPECT_EQ(ReadAll(), (std::vector<int>{1, 1}));

    const std::string dump = Slurp(ca.dataPath + "SCREEN.DMP");
    std::vector<std::string> lines;
    size_t pos = 0;
    for (size_t end; (end = dump.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(dump.substr(pos, end - pos));
    EXPECT_EQ(pos, dump.size());  // every line ends with CR LF
    ASSERT_EQ(lines.size(), 52u);

    const plat::DateTime now = plat::Now();
    char date[16];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", now.month, now.day, now.year);
    // The header is 70 dashes and a ten-character date, 80 in all, while a screen row is 79
    // characters: "first row" is 9 plus 70 blanks.
    EXPECT_EQ(lines[0], std::string(70, '-') + date);
    EXPECT_EQ(lines[1], "first row" + std::string(70, ' '));
    // The cell at column 5 is written as its raw byte 201, not as UTF-8, so it takes one character
    // of the line.
    EXPECT_EQ(lines[12].substr(0, 6), std::string("    ") + char(201) + " ");
    EXPECT_EQ(lines[25], std::string(70, ' ') + "last row.");
    EXPECT_EQ(lines[26], lines[0]);
    EXPECT_EQ(lines[27], lines[1]);
}

TEST_F(KeyReaderTest, ScreenDumpDoesNotAppendThroughAPlantedLink) {
    const std::string victim = ca.dataPath + "victim";
    {
        std::ofstream(victim) << "keep";
    }
    // The dump file's name is a link to another file. The dump must fail with SuiteError and leave
    // the linked file's content as it was.
    fs::create_symlink(victim, ca.dataPath + "SCREEN.DMP");
    Type(Ext(kAltS));
    int code = 0;
    EXPECT_THROW(ReadKey(code), SuiteError);
    EXPECT_EQ(Slurp(victim), "keep");
}

// Looking ahead already answers 1 for the dump key but leaves the key queued. The file is written
// only when the key is really taken, so a look-ahead followed by a read makes one dump, not two.
TEST_F(KeyReaderTest, LookAheadAtTheDumpKeyWritesNoDump) {
    Type(Ext(kAltS));
    int code = -1;
    ReadKey(code);
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(fs::exists(ca.dataPath + "SCREEN.DMP"));
    code = 0;
    ReadKey(code);
    EXPECT_EQ(code, 1);
    // 26 line ends of two bytes, one 80-character header and 25 rows of 79 make 2107 bytes.
    EXPECT_EQ(Slurp(ca.dataPath + "SCREEN.DMP").size(), size_t(26 * 2 + 80 + 25 * 79));
}

TEST_F(KeyReaderTest, ShellKeyReturnsTheKeyAfterTheShell) {
    // /bin/true exits at once, so the test does not wait in an interactive shell.
    plat::SetEnv("SHELL", "/bin/true");
    Type(Ext(ca.keyShell));
    EXPECT_EQ(ReadAll(), std::vector<int>{ca.keyShell});
}

TEST_F(KeyReaderTest, SortVariant) {
    UseSortKeyReader(true);
    // Only Ctrl-Q is translated; Alt-M is an ordinary key.
    Type(std::string("\x13\x11") + Ext(kAltM));
    EXPECT_EQ(ReadAll(), (std::vector<int>{19, 27, kAltM}));
    EXPECT_EQ(ca.macroRecording, 0);

    // Esc is queued behind a running macro instead of stopping it.
    ca.macroKey[1] = kF1;
    ca.macroText[1] = "ab";
    Type(Ext(kF1));
    int code = 0;
    std::string text;
    GetKey(code, text);
    EXPECT_EQ(code, 'a');
    Type("\x1b");
    EXPECT_EQ(ReadAll(), (std::vector<int>{'b', 27}));

    // Alt-F10 empties the queue and gives the substitute key.
    ca.keyAltF10Substitute = 999;
    ca.keyQueue = "zz";
    Type(Ext(kAltF10));
    EXPECT_EQ(ReadAll(), std::vector<int>{999});
    EXPECT_EQ(ca.keyQueue, "");

    // Its own dump key; no insert-text keys.
    ca.keyScreenDumpSort = 256 + 32;  // Alt-D
    ca.insertText1 = "no";
    // In this variant Alt-S and the insert-text key are ordinary and arrive as their own codes.
    // Only the key in keyScreenDumpSort dumps and gives 1.
    Type(Ext(kAltS) + Ext(256 + 32) + Ext(ca.keyInsertText1));
    EXPECT_EQ(ReadAll(), (std::vector<int>{kAltS, 1, ca.keyInsertText1}));
    EXPECT_TRUE(fs::exists(ca.dataPath + "SCREEN.DMP"));

    // Recording neither clicks nor stops at 250 characters.
    ca.macroRecording = 1;
    ca.macroText[1] = std::string(250, 'm');
    Type("\r");
    EXPECT_EQ(ReadAll(), std::vector<int>{13});
    // The seven characters of <ENTER> take the text from 250 to 257, past the limit that the other
    // reader keeps.
    EXPECT_EQ(ca.macroText[1], std::string(250, 'm') + "<ENTER>");
    EXPECT_EQ(Tones(), "");
}

// Ctrl-S shows which reader ran: ReadKeySort leaves it as 19, and ReadKey turns it into 331.
TEST_F(KeyReaderTest, ReadKeySortIsTheSortVariantWhateverGetKeyUses) {
    Type("\x13");
    int code = 0;
    ReadKeySort(code);
    EXPECT_EQ(code, 19);
    Type("\x13");
    code = 0;
    ReadKey(code);
    EXPECT_EQ(code, 331);
}

}  // namespace
}  // namespace kxtest
