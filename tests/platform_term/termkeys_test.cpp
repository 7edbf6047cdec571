#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/termkeys.h"

using namespace kx::plat;

namespace {

// Decodes everything; lone ESC prefixes only resolve when final is set.
std::string DecodeAll(const std::string& bytes, bool final) {
    std::string out;
    size_t at = 0;
    while (at < bytes.size()) {
        RawKey k;
        size_t used = 0;
        TermInput r = DecodeTermKey(std::string_view(bytes).substr(at), final, k, used);
        if (r == TermInput::Incomplete) {
            out += "<more>";
            break;
        }
        EXPECT_GT(used, 0u);
        if (r == TermInput::Key) out += "(" + std::to_string(k.ch) + "," + std::to_string(k.scan) + ")";
        at += used;
    }
    return out;
}

struct KeyCase {
    const char* bytes;
    int ch, scan;
};

}  // namespace

// One key per sequence; the whole sequence is consumed.
TEST(TermKeys, SingleKeys) {
    const KeyCase cases[] = {
        // ordinary and control characters
        {"a", 'a', 30}, {"A", 'A', 30}, {"1", '1', 2}, {"!", '!', 2}, {" ", ' ', 57}, {"/", '/', 53},
        {"~", '~', 41}, {"\r", 13, 28}, {"\t", 9, 15}, {"\x7f", 8, 14}, {"\x08", 8, 14},
        {"\x01", 1, 30}, {"\x11", 17, 16}, {"\x13", 19, 31}, {"\x1a", 26, 44}, {"\x03", 3, 46},
        {"\n", 10, 36}, {"", 0, 3},  // "" stands for the NUL byte (Ctrl-@)
        // UTF-8 characters of the PC's upper half
        {"\xc3\xa9", 0x82, 0}, {"\xc3\x87", 0x80, 0}, {"\xc2\xbd", 0xAB, 0}, {"\xe2\x96\x91", 0xB0, 0},
        // cursor keys, normal and application mode, linux console and rxvt forms
        {"\x1b[A", 0, 72}, {"\x1b[B", 0, 80}, {"\x1b[C", 0, 77}, {"\x1b[D", 0, 75},
        {"\x1bOA", 0, 72}, {"\x1bOD", 0, 75}, {"\x1b[H", 0, 71}, {"\x1b[F", 0, 79},
        {"\x1bOH", 0, 71}, {"\x1bOF", 0, 79}, {"\x1b[1~", 0, 71}, {"\x1b[4~", 0, 79},
        {"\x1b[7~", 0, 71}, {"\x1b[8~", 0, 79}, {"\x1b[5~", 0, 73}, {"\x1b[6~", 0, 81},
        {"\x1b[2~", 0, 82}, {"\x1b[3~", 0, 83}, {"\x1b[Z", 0, 15},
        // Ctrl and Alt with cursor keys (xterm modifiers; rxvt suffixes)
        {"\x1b[1;5D", 0, 115}, {"\x1b[1;5C", 0, 116}, {"\x1b[1;5H", 0, 119}, {"\x1b[1;5F", 0, 117},
        {"\x1b[5;5~", 0, 132}, {"\x1b[6;5~", 0, 118}, {"\x1b[1;5A", 0, 141}, {"\x1b[1;5B", 0, 145},
        {"\x1b[1;3A", 0, 152}, {"\x1b[1;3D", 0, 155}, {"\x1b[3;3~", 0, 163}, {"\x1b[1;2A", 0, 72},
        {"\x1b[1;7D", 0, 155}, {"\x1bOd", 0, 115}, {"\x1bOc", 0, 116}, {"\x1b[5^", 0, 132},
        {"\x1b[7^", 0, 119}, {"\x1b[a", 0, 72}, {"\x1b[2$", 0, 82}, {"\x1b\x1b[D", 0, 155},
        // function keys alone
        {"\x1bOP", 0, 59}, {"\x1bOQ", 0, 60}, {"\x1bOR", 0, 61}, {"\x1bOS", 0, 62},
        {"\x1b[11~", 0, 59}, {"\x1b[15~", 0, 63}, {"\x1b[17~", 0, 64}, {"\x1b[21~", 0, 68},
        {"\x1b[[A", 0, 59}, {"\x1b[[E", 0, 63}, {"\x1b[23~", 0, 133}, {"\x1b[24~", 0, 134},
        // with Shift, Ctrl, Alt
        {"\x1b[1;2P", 0, 84}, {"\x1b[1;2S", 0, 87}, {"\x1b[15;2~", 0, 88}, {"\x1b[21;2~", 0, 93},
        {"\x1b[1;5P", 0, 94}, {"\x1b[21;5~", 0, 103}, {"\x1b[1;3P", 0, 104}, {"\x1b[21;3~", 0, 113},
        {"\x1b[1;6Q", 0, 95}, {"\x1b[1;7R", 0, 106}, {"\x1bO2P", 0, 84}, {"\x1bO5Q", 0, 95},
        {"\x1b[11^", 0, 94}, {"\x1b[25~", 0, 86}, {"\x1b[34~", 0, 93}, {"\x1b[24;5~", 0, 138},
        // Alt with letters, digits, - and = (ESC prefix), any case
        {"\x1bq", 0, 16}, {"\x1bp", 0, 25}, {"\x1b" "a", 0, 30}, {"\x1bl", 0, 38}, {"\x1bz", 0, 44},
        {"\x1bm", 0, 50}, {"\x1bM", 0, 50}, {"\x1b" "1", 0, 120}, {"\x1b" "0", 0, 129},
        {"\x1b-", 0, 130}, {"\x1b=", 0, 131}, {"\x1b\r", 0, 28}, {"\x1b\x7f", 0, 14},
        {"\x1b\x18", 0, 45},  // Ctrl-Alt-X counts as Alt-X
        // CSI u and modifyOtherKeys reports
        {"\x1b[97;3u", 0, 30}, {"\x1b[97;5u", 1, 30}, {"\x1b[9;2u", 0, 15}, {"\x1b[27u", 27, 1},
        {"\x1b[27;5;120~", 24, 45},
    };
    for (auto& c : cases) {
        std::string bytes = c.bytes[0] ? c.bytes : std::string(1, '\0');
        RawKey k{-1, -1};
        size_t used = 0;
        TermInput r = DecodeTermKey(bytes, false, k, used);
        EXPECT_EQ(r, TermInput::Key) << testing::PrintToString(bytes);
        EXPECT_EQ(used, bytes.size()) << testing::PrintToString(bytes);
        EXPECT_EQ(k.ch, c.ch) << testing::PrintToString(bytes);
        EXPECT_EQ(k.scan, c.scan) << testing::PrintToString(bytes);
    }
}

// Prefixes wait for more bytes until the Esc delay has passed (final).
TEST(TermKeys, PartialSequencesAndLoneEsc) {
    struct Case {
        std::string bytes;
        std::string waiting;  // decoded while more may come
        std::string final;    // decoded once nothing more comes
    } cases[] = {
        {"\x1b", "<more>", "(27,1)"},
        {"\x1b[", "<more>", "(0,26)"},                       // Alt-[
        {"\x1bO", "<more>", "(0,24)"},                       // Alt-O
        {"\x1b[1;5", "<more>", ""},                          // cut-off sequence is dropped
        {"\x1b[1", "<more>", ""},
        {"\x1bO5", "<more>", ""},
        {"\x1b[[", "<more>", ""},
        {"\x1b\x1b", "<more>", "(27,1)(27,1)"},              // two Esc keys
        {"\x1b\x1b[", "<more>", "(27,1)(0,26)"},
        {"\xe2\x96", "<more>", ""},                          // UTF-8 cut short
        {"x\x1b", "(120,45)<more>", "(120,45)(27,1)"},
        {"\x1b[Ax", "(0,72)(120,45)", "(0,72)(120,45)"},
        {"\x1b\x1bx", "(27,1)(0,45)", "(27,1)(0,45)"},        // Esc, then Alt-X
        {"\x1b\xc3\xa9", "(27,1)(130,0)", "(27,1)(130,0)"},   // Esc, then a UTF-8 character
        {"\x1b,", "(0,51)", "(0,51)"},
        {"\x1b[A\x1b[B\x1bOP", "(0,72)(0,80)(0,59)", "(0,72)(0,80)(0,59)"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(DecodeAll(c.bytes, false), c.waiting) << testing::PrintToString(c.bytes);
        EXPECT_EQ(DecodeAll(c.bytes, true), c.final) << testing::PrintToString(c.bytes);
    }
}

// Reports and unknown sequences are swallowed whole, leaving the next key intact.
TEST(TermKeys, UnknownSequencesAreSkippedWhole) {
    const std::string cases[] = {
        "\x1b[I", "\x1b[O", "\x1b[<0;12;5M", "\x1b[?1;2c", "\x1b[99~", "\x1b[E", "\x1bOE",
        "\x1b[1;2;3;4;5;6q", "\x1b[[Z",
    };
    for (auto& seq : cases) {
        EXPECT_EQ(DecodeAll(seq + "k", false), "(107,37)") << testing::PrintToString(seq);
    }
    // Characters without a PC form, glyphs of control codes and no-break space
    // (255 means "no key" to the reader) make no key.
    EXPECT_EQ(DecodeAll("\xe2\x82\xac\xe2\x98\xba\xc2\xa0\xff" "k", true), "(107,37)");
}

// A sequence that never ends must not hold up the input.
TEST(TermKeys, RunawaySequenceDoesNotHoldInput) {
    std::string junk = "\x1b[" + std::string(40, '1');
    std::string expected;
    for (int i = 0; i < 40; ++i) expected += "(49,2)";
    EXPECT_EQ(DecodeAll(junk, false), expected);
}

TEST(TermKeys, PollGateLetsWorkThroughOncePerInterval) {
    PollGate gate(5);
    EXPECT_TRUE(gate.Due(1000));
    EXPECT_FALSE(gate.Due(1001));
    EXPECT_FALSE(gate.Due(1004));
    EXPECT_TRUE(gate.Due(1005));
    EXPECT_FALSE(gate.Due(1009));
    gate.Reset();
    EXPECT_TRUE(gate.Due(1009));
}
