// Key-name notation: the encoder's names, the decoder's rules, and that a
// recorded macro replays exactly the keys that were typed.
#include "common/ui/keynames.h"
#include "fixture.h"

namespace kxtest {

using namespace kx;
namespace {

// DecodeKeyNames rewrites its argument in place. Taking the text by value gives it a copy to
// change and lets the tests pass literals.
std::string Decoded(std::string text) {
    DecodeKeyNames(text);
    return text;
}

using KeyNamesTest = ComponentsTest;

// Printable characters stand for themselves, except "}", which is bracketed because the decoder
// reads a bare "}" as Enter. A code without a name is written as its number, such as <255> or
// <372>.
TEST_F(KeyNamesTest, EncoderNames) {
    struct Case {
        int code;
        const char* name;
    } cases[] = {
        {'}', "<}>"},       {'a', "a"},          {' ', " "},           {254, "\xFE"},       {255, "<255>"},
        {7, "<BELL>"},      {8, "<BS>"},         {9, "<TAB>"},         {10, "<LF>"},        {12, "<FF>"},
        {13, "<ENTER>"},    {27, "<ESC>"},       {1, "<CTRL-A>"},      {31, "<CTRL-_>"},    {256 + 16, "<ALT-Q>"},
        {256 + 50, "<ALT-M>"}, {256 + 120, "<ALT-1>"}, {256 + 131, "<ALT-=>"}, {256 + 59, "<F1>"}, {256 + 68, "<F10>"},
        {256 + 85, "<SHIFT-F2>"}, {256 + 96, "<CTRL-F3>"}, {256 + 107, "<ALT-F4>"}, {256 + 83, "<DELETE>"},
        {256 + 80, "<DOWN>"}, {256 + 79, "<END>"},  {256 + 71, "<HOME>"}, {256 + 82, "<INSERT>"}, {256 + 75, "<LEFT>"},
        {256 + 81, "<PGDN>"}, {256 + 73, "<PGUP>"}, {256 + 77, "<RIGHT>"}, {256 + 15, "<SHIFT-TAB>"},
        {256 + 72, "<UP>"},  {256 + 116, "<372>"},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeKeyName(c.code), c.name) << c.code;
}

// Names match in either case and with blanks inside them, so "< esc >" and "<Page Down>" both
// work. Brackets that hold no known name stay as typed: <300> is a key, but <600> is beyond the
// 511 codes and remains text. In "<<F1>" the first "<" stays and the name after it is decoded.
TEST_F(KeyNamesTest, DecoderRules) {
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"ab<ENTER>c}", "ab\rc\r"},
        {"<}>", "}"},
        {"< esc >", "\x1b"},
        {"<Enter>", "\r"},
        {"<RETURN>", "\r"},
        {"<BACKSPACE>", "\b"},
        {"<LINEFEED>", "\n"},
        {"<Page Down>", Ext(337)},
        {"<page up>", Ext(329)},
        {"<SHIFT-TAB>", Ext(271)},
        {"<ctrl-s>", "\x13"},
        {"<^S>", "\x13"},
        {"<CTRL-[>", "\x1b"},
        {"<CTRL-1>", "<CTRL-1>"},  // not a Ctrl character
        {"<ALT-m>", Ext(306)},
        {"<ALT-0>", Ext(256 + 129)},
        {"<ALT-?>", "<ALT-?>"},
        {"<F7>", Ext(321)},
        {"<SHIFT-F10>", Ext(349)},
        {"<CTRL-F1>", Ext(350)},
        {"<ALT-F10>", Ext(369)},
        {"<F11>", "<F11>"},
        {"<65>", "A"},
        {"<300>", Ext(300)},
        {"<600>", "<600>"},
        {"<>", "<>"},
        {"<XYZ>", "<XYZ>"},
        {"a<b", "a<b"},
        {"<<F1>", "<" + Ext(315)},
        {"<UP><DOWN>", Ext(328) + Ext(336)},
        // Code 0 is the prefix byte: with the byte after it, an extended key.
        {"<NUL>;", Ext(315)},
        {"<0>H", Ext(328)},
        {"<CTRL-@>P", Ext(336)},
    };
    for (const auto& c : cases) EXPECT_EQ(Decoded(c.text), c.bytes) << c.text;
}

// Every key code's name decodes to that key's bytes, so a recording of any
// single key replays it.
TEST_F(KeyNamesTest, EveryKeyRoundTrips) {
    // 0 is left out because it is the prefix byte of extended keys and not a key by itself.
    for (int code = 1; code <= 511; ++code) EXPECT_EQ(Decoded(EncodeKeyName(code)), Key(code)) << code;
}

// Text that looks like notation is the hard case: "<", "F", "1", ">" typed one by one must replay
// as four characters and not as the F1 key.
TEST_F(KeyNamesTest, RecordedTextReplaysExactlyAsTyped) {
    ca.soundOn = ca.falseValue;
    std::vector<std::vector<int>> batches = {
        {'A', 'G', 'E', ' ', '<', ' ', '5', ' ', 'A', 'N', 'D', ' ', 'X', ' ', '>', ' ', '3', '}', '<', 'F', '1', '>'},
        {'<', 'E', 'S', 'C', '>', '}', '}', '<', '}', '>', '<', '<', '>', '>', '^', 'S'},
    };
    // Every other character from the keyboard that arrives untranslated.
    std::vector<int> rest;
    // The Ctrl codes left out here, and 1 below the start, are the ones the keyboard reader
    // translates. They would arrive as other codes and could not equal the typed list.
    for (int c = 2; c <= 254; ++c)
        if (c != 4 && c != 5 && c != 6 && c != 7 && c != 10 && c != 17 && c != 19 && c != 20 && c != 22 && c != 23 &&
            c != 24 && c != 25)
            rest.push_back(c);
    // Extended keys, except those the reader acts on itself and the
    // function keys that replay macros.
    for (int scan = 1; scan <= 255; ++scan) {
        const int code = 256 + scan;
        // Scan code 50 is Alt-M, which would end the recording, and 59 to 67 are F1 to F9. F10
        // (68) stays in the test as an ordinary key.
        if (scan == 50 || (scan >= 59 && scan <= 67) || code == ca.keyScreenDump || code == ca.keyShell ||
            code == ca.keyInsertText1 || code == ca.keyInsertText2)
            continue;
        rest.push_back(code);
    }
    // Twenty keys keep a batch within the 250-character limit even when the names are long: twenty
    // names of eleven characters, such as <SHIFT-F10>, take 220. The min shortens the last batch.
    for (size_t i = 0; i < rest.size(); i += 20)
        batches.emplace_back(rest.begin() + long(i), rest.begin() + long(std::min(i + 20, rest.size())));

    for (const auto& keys : batches) {
        std::string typed;
        for (int k : keys) typed += Key(k);
        // Recording appends to the slot's text, so the batch before has to be cleared out first.
        ca.macroKey[1] = 0;
        ca.macroText[1].clear();
        ca.macroRecording = 1;
        Type(typed);
        ASSERT_EQ(ReadAll(), keys);
        // A full slot refuses further keys, and the replay would then be short for a reason other
        // than the notation.
        ASSERT_LE(ca.macroText[1].size(), 250u);
        ca.macroRecording = 0;
        ca.macroKey[1] = 315;
        Type(Ext(315));
        EXPECT_EQ(ReadAll(), keys) << ca.macroText[1];
    }
}

}  // namespace
}  // namespace kxtest
