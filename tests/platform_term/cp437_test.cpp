/*
 * Checks the conversions between CP437 bytes, Unicode code points and UTF-8 text in both
 * directions. Single codes form a one-to-one table of 256 glyphs, and the way back accepts some
 * further characters as well. The string functions differ from that table below 32: they pass
 * control bytes through, where the single-code lookup gives the picture.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/cp437.h"

using namespace kx::plat;

TEST(Cp437, EveryCodeHasItsOwnGlyphAndComesBack) {
    std::set<char32_t> seen;
    for (int i = 0; i < 256; ++i) {
        char32_t cp = Cp437ToUnicode(uint8_t(i));
        // insert reports false for a repeated glyph; two codes sharing one could not both come
        // back.
        EXPECT_TRUE(seen.insert(cp).second) << "glyph of " << i << " used twice";
        EXPECT_EQ(UnicodeToCp437(cp), i) << "code " << i;
    }
}

TEST(Cp437, KnownGlyphs) {
    // Code 0xFF is the no-break space U+00A0, distinct from the ordinary space at 0x20, which
    // keeps the table reversible.
    struct Case {
        int code;
        char32_t cp;
    } cases[] = {
        {0x00, 0x0000}, {0x01, 0x263A}, {0x03, 0x2665}, {0x0F, 0x263C}, {0x10, 0x25BA}, {0x11, 0x25C4},
        {0x18, 0x2191}, {0x19, 0x2193}, {0x1A, 0x2192}, {0x1B, 0x2190}, {0x1F, 0x25BC}, {0x20, 0x0020},
        {0x7E, 0x007E}, {0x7F, 0x2302}, {0x80, 0x00C7}, {0x9E, 0x20A7}, {0xB0, 0x2591}, {0xB1, 0x2592},
        {0xB2, 0x2593}, {0xB3, 0x2502}, {0xBA, 0x2551}, {0xBB, 0x2557}, {0xC4, 0x2500}, {0xC9, 0x2554},
        {0xCD, 0x2550}, {0xDA, 0x250C}, {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xE6, 0x00B5}, {0xFE, 0x25A0},
        {0xFF, 0x00A0},
    };
    for (auto& c : cases) EXPECT_EQ(Cp437ToUnicode(uint8_t(c.code)), c.cp) << "code " << c.code;
}

TEST(Cp437, AsciiAndControlCodesMapToThemselves) {
    // Control characters are accepted next to their pictures: U+0001 and U+263A both give 1. The
    // forward loop leaves out 0 to 31 and 127, because 127, for one, shows as U+2302.
    for (int i = 0; i < 128; ++i) EXPECT_EQ(UnicodeToCp437(char32_t(i)), i);
    for (int i = 32; i < 127; ++i) EXPECT_EQ(Cp437ToUnicode(uint8_t(i)), char32_t(i));
}

TEST(Cp437, AbsentCharactersAndLookAlikes) {
    // -1 lies outside 0 to 255, so it cannot be taken for a code.
    EXPECT_EQ(UnicodeToCp437(0x20AC), -1);  // euro sign
    EXPECT_EQ(UnicodeToCp437(0x00C0), -1);  // A grave
    EXPECT_EQ(UnicodeToCp437(0x4E2D), -1);
    EXPECT_EQ(UnicodeToCp437(0xFFFD), -1);
    EXPECT_EQ(UnicodeToCp437(0x1F600), -1);
    // Look-alikes work one way only: beta becomes 0xE1, which converts back to sharp s, U+00DF.
    EXPECT_EQ(UnicodeToCp437(0x03B2), 0xE1);  // beta written for sharp s
    EXPECT_EQ(UnicodeToCp437(0x2126), 0xEA);  // ohm sign
}

TEST(Cp437, TextRoundTripOfAllBytes) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    std::string utf8 = Cp437ToUtf8(all);
    EXPECT_EQ(Utf8ToCp437(utf8), all);
    // Text conversion keeps control bytes so tabs and line ends survive.
    EXPECT_EQ(Cp437ToUtf8("a\tb\r\n"), "a\tb\r\n");
    EXPECT_EQ(Cp437ToUtf8("\xc9\xcd\xbb \x80"), "\u2554\u2550\u2557 \u00c7");
}

TEST(Cp437, Utf8ToCp437ReplacesWhatItCannotShow) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain ASCII 123", "plain ASCII 123"},
        {"caf\xc3\xa9", "caf\x82"},
        {"\xe2\x98\xba\xe2\x96\xba", "\x01\x10"},   // glyphs of 1 and 16
        {"\xe2\x82\xac 5", "? 5"},                  // euro: absent
        {"\xc3\x80", "?"},                          // A grave: absent
        {"a\xffz", "a?z"},                          // not UTF-8 at all
        {"a\xc3", "a?"},                            // cut short at the end
        {"\xc3z", "?z"},                            // lead byte without continuation
        {"\xc0\xaf", "??"},                         // overlong form of '/'
        {"\xed\xa0\x80", "???"},                    // surrogate
        {"\xf0\x9f\x98\x80!", "?!"},                // valid 4-byte, absent
    };
    for (auto& c : cases) EXPECT_EQ(Utf8ToCp437(c.in), c.out) << c.in;
}

TEST(Cp437, AppendUtf8Lengths) {
    // The values sit at the length limits: 0x7FF is the last in two bytes, 0x800 the first in
    // three, 0xFFFF the last in three. For 0x20AC the bits split into 2, 2 and 0x2C, giving E2 82
    // AC.
    struct Case {
        char32_t cp;
        const char* bytes;
    } cases[] = {
        {0x24, "$"}, {0xA2, "\xc2\xa2"}, {0x7FF, "\xdf\xbf"}, {0x800, "\xe0\xa0\x80"},
        {0x20AC, "\xe2\x82\xac"}, {0xFFFF, "\xef\xbf\xbf"}, {0x10348, "\xf0\x90\x8d\x88"},
    };
    for (auto& c : cases) {
        std::string out;
        AppendUtf8(out, c.cp);
        EXPECT_EQ(out, c.bytes) << std::hex << uint32_t(c.cp);
    }
}
