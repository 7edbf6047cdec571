// FORMAT: numbers and texts into a width.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

#include "common/suite/common_area.h"
#include "common/suite/defaults.h"
#include "common/ui/format.h"
#include "common/db/textnumber.h"
#include "formula/formula.h"

namespace {

using namespace kx;

// Rows are brace-initialised by position, so the members stand in the order of the column heads in
// kNumberCases, and a member added in the middle would shift each row's later values.
struct Case {
    double number;
    int decimals, width;
    bool commas, dollar, parens, noZeros;
    int justify;
    const char* expected;
};

// FormatNumber() takes its input from the global ca and writes its results back there, so the area
// is rebuilt before each test and nothing a test leaves in it reaches the next.
class Format : public ::testing::Test {
protected:
    void SetUp() override {
        ca = CommonArea{};
        FillCommonDefaults(ca, DefaultsOptions{});
    }
    // Runs the common-area form on one row. The call changes its own inputs (a dropped dollar sign
    // leaves fmtDollar false, 14 decimals can come back as 4), so they are stored again here for
    // each row. Tests read the other results from ca afterwards.
    std::string Number(const Case& c) {
        ca.fmtType = ca.typeNumeric;
        ca.fmtNumber = c.number;
        ca.fmtText = "";
        ca.fmtDecimals = c.decimals;
        ca.fmtWidth = c.width;
        ca.fmtCommas = Flag(c.commas);
        ca.fmtDollar = Flag(c.dollar);
        ca.fmtParens = Flag(c.parens);
        ca.fmtNoZeros = Flag(c.noZeros);
        ca.fmtJustify = c.justify;
        // Zero asks for the standard pair: after formatting -12 with parens the fields hold '('
        // and ')'. Without this, a pair left by an earlier call would carry over.
        ca.fmtOpenParen = ca.fmtCloseParen = 0;
        FormatNumber();
        return ca.fmtText;
    }
};

// Where the text is too wide, decorations go one at a time: 1234567 with $ and commas is
// $1,234,567.00 (13 characters), then 1,234,567.00 (12), then 1234567.00, which fits 10. Decimal
// places go next, and a whole number still too long fills the field with asterisks. A positive
// number with parens keeps a blank where the closing one would stand. Fourteen decimals act as a
// floating count: 3.14159 gets no trailing zeros, whereas 13 pads .05 to 13 places.
const Case kNumberCases[] = {
    // number, decimals, width, commas, dollar, parens, no zeros, justify
    {1234.5, 2, 10, true, false, false, false, 0, "  1,234.50"},
    {-0.5, 1, 5, false, false, false, false, 0, "  -.5"},
    {0.5, 2, 5, false, false, false, false, 0, "  .50"},
    {0.004, 2, 6, false, false, false, true, 0, "      "},
    {0.004, 2, 6, false, false, false, false, 0, "   .00"},
    {0, 0, 3, false, false, false, false, 0, "  0"},
    {-12, 0, 6, false, false, true, false, 0, "  (12)"},
    {12, 0, 6, false, false, true, false, 0, "   12 "},
    {123456, 0, 4, false, false, false, false, 0, "****"},
    {1234567, 2, 10, true, true, false, false, 0, "1234567.00"},
    {-5, 2, 8, false, true, false, false, 0, "  -$5.00"},
    {5, 2, 8, false, true, false, false, 0, "   $5.00"},
    {-1234.5, 2, 8, true, true, true, false, 0, "-1234.50"},  // $, then commas, then () dropped
    {-1234.5, 2, 7, true, true, true, false, 0, "-1234.5"},   // then one decimal place
    {1234567.891, 2, 14, true, false, false, false, 0, "  1,234,567.89"},
    {-1234, 0, 8, true, false, false, false, 0, "  -1,234"},
    {123, 0, 6, true, false, false, false, 0, "   123"},
    {2.675, 2, 6, false, false, false, false, 0, "  2.68"},
    {-2.675, 2, 6, false, false, false, false, 0, " -2.68"},
    {3.14159, 14, 6, false, false, false, false, 0, "3.1416"},
    {3.14159, 14, 10, false, false, false, false, 0, "   3.14159"},
    {12, 2, 8, false, false, false, false, 1, "12.00   "},
    {12, 2, 8, false, false, false, false, 3, " 12.00  "},
    {1e20, 0, 25, false, false, false, false, 0, "    100000000000000000000"},
    // Either side of 13 digits after rounding, where the digits come another way.
    {9999999999999, 0, 14, false, false, false, false, 0, " 9999999999999"},
    {99999999999.994, 2, 15, true, false, false, false, 0, " 99999999999.99"},  // no room for the commas
    {999999999999.994, 2, 16, false, false, false, false, 0, " 999999999999.99"},
    {-99999999999.995, 2, 16, false, false, false, false, 0, "-100000000000.00"},
    {-0.004, 2, 6, false, false, false, false, 0, "   .00"},
    {0.05, 13, 16, false, false, false, false, 0, "  .0500000000000"},
    {-0.4, 0, 3, false, false, false, false, 0, "  0"},
};

TEST_F(Format, Numbers) {
    for (const Case& c : kNumberCases) EXPECT_EQ(Number(c), c.expected) << c.number << " in " << c.width;
}

// The request form gives what the common-area form leaves there, and leaves
// the common area alone.
TEST_F(Format, RequestGivesWhatTheCommonAreaFormGives) {
    FormatResult o;  // reused, as the report engine does
    for (const Case& c : kNumberCases) {
        // Built anew for each row, so the bracket characters keep the request's own defaults,
        // where Number stores 0.
        FormatRequest r;
        r.type = ca.typeNumeric;
        r.typeNumeric = ca.typeNumeric;
        r.number = c.number;
        r.decimals = c.decimals;
        r.width = c.width;
        r.commas = c.commas;
        r.dollar = c.dollar;
        r.parens = c.parens;
        r.noZeros = c.noZeros;
        r.justify = c.justify;
        // A text that no row can produce: finding it afterwards shows that the request form wrote
        // nothing there. Clearing fmtFirstForm keeps an earlier row's value from passing the
        // comparison below.
        ca.fmtText = "untouched";
        ca.fmtFirstForm.clear();
        FormatNumber(r, o);
        EXPECT_EQ(ca.fmtText, "untouched");
        EXPECT_EQ(o.text, c.expected) << c.number << " in " << c.width;
        // Runs after the untouched check, because it overwrites ca.fmtText. From here on the fmt
        // fields hold the common-area form's results, such as the rounded number and the decimals
        // left, to compare with o.
        Number(c);
        EXPECT_EQ(o.firstForm, ca.fmtFirstForm) << c.number << " in " << c.width;
        EXPECT_EQ(o.number, ca.fmtNumber) << c.number << " in " << c.width;
        EXPECT_EQ(o.decimals, ca.fmtDecimals) << c.number << " in " << c.width;
        EXPECT_EQ(o.dollar, IsTrue(ca.fmtDollar)) << c.number << " in " << c.width;
        EXPECT_EQ(o.commas, IsTrue(ca.fmtCommas)) << c.number << " in " << c.width;
        EXPECT_EQ(o.parens, IsTrue(ca.fmtParens)) << c.number << " in " << c.width;
    }
}

TEST_F(Format, RequestTextsAndParentheses) {
    FormatResult o;
    FormatRequest r;
    r.type = 1;
    r.width = 7;
    r.text = "  ab ";
    FormatNumber(r, o);
    EXPECT_EQ(o.text, "  ab ");  // default justification: as it came
    EXPECT_EQ(o.firstForm, "");
    // Centring trims first: ab leaves 5 of 7 places, 2 to the left and 3 to the right.
    r.justify = 3;
    FormatNumber(r, o);
    EXPECT_EQ(o.text, "  ab   ");

    FormatRequest n;
    n.type = n.typeNumeric = ca.typeNumeric;
    n.number = -3;
    n.width = 5;
    n.parens = true;
    n.openParen = '<';
    n.closeParen = '>';
    FormatNumber(n, o);
    EXPECT_EQ(o.text, "  <3>");
}

TEST_F(Format, DroppedDecorationsAndResults) {
    Number({1234567, 2, 10, true, true, false, false, 0, ""});
    // The first form is the text with its decorations, before anything is dropped for width.
    EXPECT_EQ(ca.fmtFirstForm, "$1,234,567.00");
    EXPECT_EQ(ca.fmtDollar, ca.falseValue);
    EXPECT_EQ(ca.fmtCommas, ca.falseValue);
    EXPECT_EQ(ca.fmtDecimals, 2);

    Number({3.14159, 14, 6, false, false, false, false, 0, ""});
    // Four places are what fits 6 characters, and the number handed back is rounded to match the
    // printed text.
    EXPECT_EQ(ca.fmtDecimals, 4);
    EXPECT_DOUBLE_EQ(ca.fmtNumber, 3.1416);

    Number({2.675, 2, 6, false, false, false, false, 0, ""});
    EXPECT_DOUBLE_EQ(ca.fmtNumber, 2.68);

    Number({-12, 0, 6, false, false, true, false, 0, ""});
    EXPECT_EQ(ca.fmtOpenParen, '(');
    EXPECT_EQ(ca.fmtCloseParen, ')');
    EXPECT_EQ(ca.fmtParens, ca.trueValue);

    ca.fmtOpenParen = '<';
    ca.fmtCloseParen = '>';
    ca.fmtType = ca.typeNumeric;
    ca.fmtNumber = -3;
    ca.fmtDecimals = 0;
    ca.fmtWidth = 5;
    ca.fmtParens = ca.trueValue;
    ca.fmtDollar = ca.fmtCommas = ca.fmtNoZeros = ca.falseValue;
    ca.fmtJustify = 0;
    FormatNumber();
    EXPECT_EQ(ca.fmtText, "  <3>");

    Number({123456, 0, 4, false, false, false, false, 0, ""});
    EXPECT_EQ(ca.fmtFirstForm, "123456");
}

TEST_F(Format, Texts) {
    ca.fmtType = 1;
    ca.fmtWidth = 7;
    ca.fmtText = "  ab ";
    ca.fmtJustify = 3;
    FormatNumber();
    EXPECT_EQ(ca.fmtText, "  ab   ");
    EXPECT_EQ(ca.fmtFirstForm, "");

    // fmtText is input and output at once, so it is stored again before each call.
    ca.fmtText = "  ab ";
    ca.fmtJustify = 2;
    FormatNumber();
    EXPECT_EQ(ca.fmtText, "     ab");

    ca.fmtText = "abcdefghij";
    ca.fmtJustify = 1;
    FormatNumber();
    // A text too long is cut at the right, not replaced by asterisks like a number.
    EXPECT_EQ(ca.fmtText, "abcdefg");

    // Default justification leaves a text as it is.
    ca.fmtText = "  ab ";
    ca.fmtJustify = 0;
    FormatNumber();
    EXPECT_EQ(ca.fmtText, "  ab ");
}

TEST(FormatRound, HalvesAwayFromZero) {
    EXPECT_DOUBLE_EQ(FormatRound(2.5, 0), 3);
    EXPECT_DOUBLE_EQ(FormatRound(-2.5, 0), -3);
    // 1.005 is held as slightly less, and times 100 it gives 100.49999999999999, so plain scaling
    // and rounding would return 1.
    EXPECT_DOUBLE_EQ(FormatRound(1.005, 2), 1.01);
    EXPECT_DOUBLE_EQ(FormatRound(1.2345, 15), 1.2345);  // beyond 14 places: unchanged
    // Scaling by 1E14 would overflow a double, so the number has to come back as it went in.
    EXPECT_DOUBLE_EQ(FormatRound(1e300, 14), 1e300);
}

// A number as a formula's text: fifteen significant digits, the exponent
// form below 1E-4 and from 1E15; short values take the digit-by-digit way.
TEST(NumberToText, FifteenDigitsAndTheExponentForm) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"}, {-0.0, "0"}, {14077.4, "14077.4"}, {0.5, "0.5"}, {-0.25, "-0.25"}, {100, "100"},
        {0.0001, "0.0001"}, {0.000123, "0.000123"}, {0.0000123, "1.23e-05"}, {0.00001, "1e-05"},
        {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.333333333333333"}, {1234567.1234567, "1234567.1234567"},
        {123456789012345, "123456789012345"}, {1e15, "1e+15"}, {-999999999999999, "-999999999999999"},
        {2.5e-7, "2.5e-07"}, {-7038.7, "-7038.7"}, {1e300, "1e+300"},
    };
    for (const auto& [v, expected] : cases) {
        std::string text = "old";
        NumberToText(v, text);
        EXPECT_EQ(text, expected) << v;
    }
}

TEST(AppendScaled, PlacesFromTheRight) {
    // The whole number k is shown with its last d digits after the point: 703870 with 2 gives
    // 7038.70, and 5 with 2 is padded to 0.05.
    const std::tuple<uint64_t, int, const char*> cases[] = {
        {5, 2, "x0.05"}, {0, 0, "x0"}, {123, 0, "x123"}, {7, 3, "x0.007"}, {703870, 2, "x7038.70"},
        {0, 2, "x0.00"}, {999999999999999, 15, "x0.999999999999999"},
    };
    for (const auto& [k, d, expected] : cases) {
        // The leading x shows that the digits are appended to what is there.
        std::string out = "x";
        AppendScaled(k, d, out);
        EXPECT_EQ(out, expected) << k << " " << d;
    }
}

}  // namespace
