// Sort keys per level kind, comparison segments, the comparison rule and the
// in-memory group sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "common/suite/common_area.h"
#include "common/suite/defaults.h"
#include "common/db/mbf.h"
#include "common/db/textnumber.h"
#include "platform/backend.h"
#include "platform/screen.h"
#include "sort/keyform.h"
#include "sort/sortengine.h"
#include "sort_fixture.h"
#include "text_number_cases.h"

using namespace kx;
using namespace kx::csort;

namespace {

// Fields: 1 NAME text 10, 2 AMOUNT numeric 8, 3 BORN date 8, 4 CODE text 4.
void FourFields() {
    // Sets just the parts of the common area that key building needs; no database file is made.
    FillCommonDefaults(ca, DefaultsOptions{});
    ca.fieldCount = 4;
    // Element 0 is a filler, because fields are numbered from 1. In the types, 1 is text, 5
    // numeric and 2 date.
    int len[] = {0, 10, 8, 8, 4};
    int type[] = {0, 1, 5, 2, 1};
    for (int f = 1; f <= 4; ++f) {
        ca.fieldLength[f] = len[f];
        ca.fieldType[f] = type[f];
        ca.fieldKeyWidth[f] = 0;
    }
    // The count matters to descending record-number keys: record 100 of 100 is expected to give
    // four zero bytes.
    ca.recordCount = 100;
    // The four lengths, 10 + 8 + 8 + 4, and the closing carriage return that Record appends.
    ca.dataRecordLength = 31;
}

// Lays the values out as a data record for FourFields: text and date are filled with blanks on the
// right, the amount on the left. A value longer than its field is cut to the field's length, so
// the offsets hold for whatever is passed in.
std::string Record(const std::string& name, const std::string& amount, const std::string& born,
                   const std::string& code = "    ") {
    auto pad = [](std::string s, size_t n, bool right) {
        if (s.size() < n) s = right ? std::string(n - s.size(), ' ') + s : s + std::string(n - s.size(), ' ');
        return s.substr(0, n);
    };
    return pad(name, 10, false) + pad(amount, 8, true) + pad(born, 8, false) + pad(code, 4, false) + "\r";
}

// Key of the record under the levels as last adjusted.
std::string BuiltKey(const std::string& record, double r) {
    // The buffer is sized by sortKeyWidth, so AdjustKeyLengths must have run for the current
    // levels before this is called.
    std::string key(size_t(sortState.sortKeyWidth), '\0');
    BuildSortKey(record.data(), r, reinterpret_cast<uint8_t*>(key.data()));
    return key;
}

// Takes the levels from SetLevels to a finished key. Widths and segments stay in sortState, so a
// second record can go through BuiltKey alone and be compared with the first.
std::string KeyOf(const std::string& record, double r) {
    AdjustKeyLengths();
    FormSegments();
    return BuiltKey(record, r);
}

// Appending one character at a time keeps zero bytes, which a string literal passed as a C string
// would end at.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += char(c);
    return s;
}

// Expected numeric keys come from the suite's own conversion, so tests using it check which value
// enters the key, not the byte layout of the form.
std::string Mbf8(double v) {
    uint8_t m[8];
    DoubleToMbf8(v, m);
    return std::string(reinterpret_cast<char*>(m), 8);
}

}  // namespace

// One level and one record with the exact key they must give; r is the record number, which counts
// when the level's field is 0.
struct KeyCase {
    const char* what;
    kxtest::Level level;
    std::string record;
    double r;
    std::string expected;
};

TEST(SortKey, BytesPerLevelKind) {
    FourFields();
    std::string inv;
    // Descending text is each byte taken from 255, so 'S' (83) becomes 172. The last character is
    // a blank because the ~ inside the name is turned into one.
    for (char c : std::string("SMITH ")) inv += char(255 - uint8_t(c));
    // A ~ inside the text becomes a blank, but in first place it marks a deleted record and
    // becomes 254, or 1 when descending. Record-number keys have the exponent byte first: 10 is
    // 0.625 times 2 to the 4th, giving 0x84, and 0x20 holds the fraction without its leading bit.
    // That order lets them be compared as plain bytes.
    const KeyCase cases[] = {
        {"text portion, lower case and ~", {1, 1, 6, 1}, Record("smith~John", "1", "01/02/90"), 1, "SMITH "},
        {"text portion from the 3rd character", {1, 3, 4, 1}, Record("abcdefgh", "1", ""), 1, "CDEF"},
        {"descending text is inverted", {1, 1, 6, 0}, Record("Smith~John", "1", ""), 1, inv},
        {"numeric, negative with blanks", {2, 1, 8, 1}, Record("x", "-3.5", ""), 1, Mbf8(-3.5)},
        {"numeric, only blanks is zero", {2, 1, 8, 1}, Record("x", "", ""), 1, Mbf8(0)},
        {"numeric descending negates", {2, 1, 8, 0}, Record("x", "12", ""), 1, Mbf8(-12)},
        {"numeric stops at a non-number", {2, 1, 8, 1}, Record("x", "12.5kg", ""), 1, Mbf8(12.5)},
        // The year as its place in the window from 1940: 89 is 1989, the 49th year.
        {"whole date: year, month, day", {3, 1, 8, 1}, Record("x", "1", "12/31/89"), 1, "491231"},
        {"whole date descending",
         {3, 1, 8, 0},
         Record("x", "1", "12/31/89"),
         1,
         Bytes({255 - '4', 255 - '9', 255 - '1', 255 - '2', 255 - '3', 255 - '1'})},
        {"whole date of 2003", {3, 1, 8, 1}, Record("x", "1", "01/05/03"), 1, "630105"},
        {"blank date stays blank", {3, 1, 8, 1}, Record("x", "1", ""), 1, "      "},
        {"date portion is text", {3, 1, 2, 1}, Record("x", "1", "12/31/89"), 1, "12"},
        {"record number ascending", {0, 1, 4, 1}, Record("x", "1", ""), 1, Bytes({0x81, 0, 0, 0})},
        {"record number 10 ascending", {0, 1, 4, 1}, Record("x", "1", ""), 10, Bytes({0x84, 0x20, 0, 0})},
        {"record number descending, last record", {0, 1, 4, 0}, Record("x", "1", ""), 100, Bytes({0, 0, 0, 0})},
        {"deleted (~) ascending", {1, 1, 3, 1}, Record("~bc", "1", ""), 1, Bytes({254, 'B', 'C'})},
        {"deleted (mark) descending", {1, 1, 3, 0}, Record("\xFE" "bc", "1", ""), 1,
         Bytes({1, 255 - 'B', 255 - 'C'})},
    };
    for (const auto& c : cases) {
        // With a single level the whole key is that level's part, so it can be compared without an
        // offset.
        kxtest::SetLevels({c.level});
        EXPECT_EQ(KeyOf(c.record, c.r), c.expected) << c.what;
    }
}

// Offsets count from 1: the text takes bytes 1 to 4, the number 5 to 12 and the record number 13
// to 16. Besides the widths, the key itself shows that the parts are written in level order with
// no gap.
TEST(SortKey, LevelsFollowEachOtherAtTheirOffsets) {
    FourFields();
    kxtest::SetLevels({{4, 1, 4, 1}, {2, 1, 8, 1}, {0, 1, 4, 1}});
    std::string key = KeyOf(Record("x", "7", "", "ab"), 2);
    EXPECT_EQ(sortState.sortKeyWidth, 16);
    EXPECT_EQ(sortState.levelOffset[2], 5);
    EXPECT_EQ(sortState.levelOffset[3], 13);
    EXPECT_EQ(key, "AB  " + Mbf8(7) + Bytes({0x82, 0, 0, 0}));
}

// Neighbouring levels that compare as plain bytes share a segment, while a numeric level gets one
// of its own, even beside another numeric level. Text of 5 and 4 bytes makes one segment of 9, the
// number follows at 10 and the next text at 18. Record numbers and dates join text as well: a
// whole date takes 6 bytes, so with 2 of text the segment is 8 wide.
TEST(SortKey, SegmentsJoinTextLevelsOnly) {
    FourFields();
    struct {
        std::vector<kxtest::Level> levels;
        std::vector<std::array<int, 3>> segments;  // start, width, numeric
    } cases[] = {
        {{{1, 1, 5, 1}, {4, 1, 4, 1}, {2, 1, 8, 1}, {1, 6, 2, 1}}, {{1, 9, 0}, {10, 8, 1}, {18, 2, 0}}},
        {{{2, 1, 8, 1}, {2, 1, 8, 0}}, {{1, 8, 1}, {9, 8, 1}}},
        {{{1, 1, 3, 1}, {0, 1, 4, 0}}, {{1, 7, 0}}},
        {{{3, 1, 8, 1}, {1, 1, 2, 1}}, {{1, 8, 0}}},
    };
    for (auto& c : cases) {
        kxtest::SetLevels(c.levels);
        AdjustKeyLengths();
        FormSegments();
        // Must stop the test on a mismatch, since the loop below indexes the expected segments by
        // the engine's count.
        ASSERT_EQ(sortState.segmentCount, int(c.segments.size()));
        for (int s = 1; s <= sortState.segmentCount; ++s) {
            EXPECT_EQ(sortState.segmentStart[s], c.segments[s - 1][0]) << s;
            EXPECT_EQ(sortState.segmentWidth[s], c.segments[s - 1][1]) << s;
            EXPECT_EQ(sortState.segmentNumeric[s], c.segments[s - 1][2] != 0) << s;
        }
    }
}

TEST(SortKey, ComparisonRule) {
    FourFields();
    // Reduces the result to its sign, as the size of a nonzero result carries no meaning here. The
    // second key is built with the widths and segments KeyOf has just set; the record numbers 1
    // and 2 have no effect because no level here uses field 0.
    auto cmp = [](const std::vector<kxtest::Level>& levels, const std::string& a, const std::string& b) {
        kxtest::SetLevels(levels);
        std::string ka = KeyOf(a, 1), kb = BuiltKey(b, 2);
        int c = CompareKeys(reinterpret_cast<const uint8_t*>(ka.data()), reinterpret_cast<const uint8_t*>(kb.data()));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    std::vector<kxtest::Level> textAsc = {{1, 1, 10, 1}}, textDesc = {{1, 1, 10, 0}};
    std::vector<kxtest::Level> numAsc = {{2, 1, 8, 1}}, numDesc = {{2, 1, 8, 0}};
    EXPECT_EQ(cmp(textAsc, Record("smith", "", ""), Record("SMITH", "", "")), 0);
    // Both become "AB C": the ~ inside the text counts as a blank.
    EXPECT_EQ(cmp(textAsc, Record("ab~c", "", ""), Record("AB C", "", "")), 0);
    EXPECT_EQ(cmp(textDesc, Record("ABD", "", ""), Record("ABC", "", "")), -1);
    // The shorter name comes later when descending: its filling blank inverts to 223, while 'C'
    // inverts to 188.
    EXPECT_EQ(cmp(textDesc, Record("AB", "", ""), Record("ABC", "", "")), 1);
    EXPECT_EQ(cmp(textAsc, Record("~zz", "", ""), Record("\xF0", "", "")), 1);  // deleted after all
    // Inverting also moves deleted records to the front: their first byte is 1, against 254 for
    // the inverted \x01.
    EXPECT_EQ(cmp(textDesc, Record("~zz", "", ""), Record("\x01", "", "")), -1);
    // -3.5 < blank (0) < 12; descending the other way round.
    EXPECT_EQ(cmp(numAsc, Record("", "  -3.5", ""), Record("", "", "")), -1);
    EXPECT_EQ(cmp(numAsc, Record("", "", ""), Record("", "12", "")), -1);
    EXPECT_EQ(cmp(numAsc, Record("", "-100", ""), Record("", "-3.5", "")), -1);
    // Descending numbers are negated, so -12 is compared with 0 here, and 0 with 3.5 in the next
    // line.
    EXPECT_EQ(cmp(numDesc, Record("", "12", ""), Record("", "", "")), -1);
    EXPECT_EQ(cmp(numDesc, Record("", "", ""), Record("", "-3.5", "")), -1);
    EXPECT_EQ(cmp(numAsc, Record("", "2.50", ""), Record("", "2.5", "")), 0);
    // Dates: December 31 of 89 before January 1 of 90.
    EXPECT_EQ(cmp({{3, 1, 8, 1}}, Record("", "", "12/31/89"), Record("", "", "01/01/90")), -1);
    // Two characters of a date are just the month as text, so the years 80 and 99 play no part.
    EXPECT_EQ(cmp({{3, 1, 2, 1}}, Record("", "", "12/01/80"), Record("", "", "12/31/99")), 0);
    // A numeric segment decides before the next text segment is looked at.
    EXPECT_EQ(cmp({{2, 1, 8, 1}, {1, 1, 3, 1}}, Record("aaa", "5", ""), Record("zzz", "4", "")), 1);
    // With the numbers equal, the text segment decides.
    EXPECT_EQ(cmp({{2, 1, 8, 1}, {1, 1, 3, 1}}, Record("aaa", "5", ""), Record("zzz", "5", "")), -1);
}

// A numeric key holds the value of the field's text by the suite's one
// reading of numbers, as far as the key's 8-byte real holds it.
TEST(SortKey, NumericKeysFollowTheSharedTable) {
    FillCommonDefaults(ca, DefaultsOptions{});
    ca.fieldCount = 1;
    // Wide enough for the table's texts, with the carriage return making the record length 31.
    ca.fieldLength[1] = 30;
    ca.fieldType[1] = 5;
    ca.fieldKeyWidth[1] = 0;
    ca.recordCount = 1;
    ca.dataRecordLength = 31;
    kxtest::SetLevels({{1, 1, 30, orderAscending}});
    for (const kxtest::TextNumberCase& c : kxtest::kTextNumberCases) {
        std::string text = c.text;
        // The subtraction is unsigned, so a text in the table may have at most 30 characters; a
        // longer one would wrap to a huge count.
        const std::string record = std::string(30 - text.size(), ' ') + text + "\r";  // right-justified
        const std::string key = KeyOf(record, 1);
        // The expected value takes the same trip through the 8-byte form, so a number outside its
        // range is compared with what the form makes of it. The temporary string lives until the
        // whole expression is done, which keeps the pointer valid.
        const double held = Mbf8ToDouble(reinterpret_cast<const uint8_t*>(Mbf8(c.value).data()));
        EXPECT_EQ(Mbf8ToDouble(reinterpret_cast<const uint8_t*>(key.data())), held) << c.text;
    }
}

// Numeric segments are compared on their bytes; the order is that of the
// values read back as doubles, for every value a key can hold (the shared
// table's, their neighbours, the extremes, zero and numbers beyond the form).
TEST(SortKey, NumericBytesCompareAsTheirValues) {
    std::vector<double> values = {0.0, -0.0, 1e-300, -1e-300, 1e300, -1e300, 1.7e38, -1.7e38, 1e38, 5e-39};
    for (const kxtest::TextNumberCase& c : kxtest::kTextNumberCases) values.push_back(c.value);
    // A fixed seed repeats the same values on every run.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 400; ++i) {
        // Both conversions come before the subtractions, which would wrap in unsigned arithmetic.
        // Exponents run from -150 to 109, so the largest values, about 6.5e38, lie beyond the
        // form's limit near 1.7e38.
        double v = std::ldexp(double(rng() % 2000000) - 1000000.0, int(rng() % 260) - 150);
        values.push_back(v);
        // The nearest double above differs in the last bits, so a comparison that stopped before
        // the final bytes would be caught.
        values.push_back(std::nextafter(v, 1e308));
        values.push_back(-v);
    }
    for (double a : values) {
        for (double b : values) {
            // The strings need names because pa and pb point into them for the rest of the loop
            // body.
            std::string ma = Mbf8(a), mb = Mbf8(b);
            auto pa = reinterpret_cast<const uint8_t*>(ma.data()), pb = reinterpret_cast<const uint8_t*>(mb.data());
            // The wanted order comes from the stored values, not from a and b, since different
            // numbers beyond the form can be stored alike.
            double x = Mbf8ToDouble(pa), y = Mbf8ToDouble(pb);
            int want = x < y ? -1 : (x > y ? 1 : 0);
            int got = CompareMbf8(pa, pb);
            // Stops at the first wrong pair; there are more than a million of them.
            ASSERT_EQ(got < 0 ? -1 : (got > 0 ? 1 : 0), want) << a << " vs " << b;
        }
    }
}

// The comparison forms the group sort and the merge use order keys exactly
// as CompareKeys: text, numeric (both orders), date and record-number levels
// mixed, values drawn so that many keys are equal in some segments.
TEST(SortKey, FormsCompareAsTheirKeys) {
    FourFields();
    const std::vector<std::vector<kxtest::Level>> specs = {
        {{2, 1, 8, 1}},
        {{1, 1, 3, 1}, {2, 1, 8, 0}, {4, 1, 4, 1}},
        {{2, 1, 8, 1}, {2, 1, 8, 0}, {3, 1, 8, 1}},
        {{4, 2, 2, 0}, {0, 1, 4, 1}, {1, 1, 10, 1}},
        {{3, 1, 8, 0}, {2, 1, 8, 1}, {0, 1, 4, 0}},
    };
    const char* amounts[] = {"", "0", "-0", "-3.5", "12", "1E30", "-1E30", "1E-30", "7", "-7", "0.001", "99999999"};
    const char* names[] = {"smith", "SMITH", "ab~c", "~zz", "", "a", "b"};
    // One date is listed twice so that it is drawn more often and gives more ties.
    const char* dates[] = {"12/31/89", "01/01/90", "01/01/90", "  /  /  "};
    std::mt19937 rng(3);
    for (const auto& levels : specs) {
        // Widths and segments are set once for the levels, so all keys and forms of this round
        // have the same layout.
        kxtest::SetLevels(levels);
        AdjustKeyLengths();
        FormSegments();
        std::vector<std::string> keys, forms;
        for (int i = 0; i < 150; ++i) {
            // The moduli are the lengths of the three arrays and must change with them. CODE is
            // "Ax", "Bx" or "Cx", so a level starting at its second character is equal in all
            // records and leaves the decision to the levels after it. The language leaves the
            // order of the draws within the call open, so records may differ between compilers;
            // the check does not depend on them.
            std::string rec = Record(names[rng() % 7], amounts[rng() % 12], dates[rng() % 4],
                                     std::string(1, char('A' + rng() % 3)) + "x");
            // Record numbers from 1 to 5 repeat across the 150 keys, so even record-number levels
            // have ties.
            std::string key = BuiltKey(rec, double(1 + rng() % 5));
            std::string form(size_t(FormWidth()), '\0');
            KeyForm(reinterpret_cast<const uint8_t*>(key.data()), reinterpret_cast<uint8_t*>(form.data()));
            keys.push_back(key);
            forms.push_back(form);
        }
        for (size_t a = 0; a < keys.size(); ++a) {
            for (size_t b = 0; b < keys.size(); ++b) {
                auto u = [](const std::string& t) { return reinterpret_cast<const uint8_t*>(t.data()); };
                // Each key is compared with itself and with the others in both directions, so
                // equality and symmetry are covered too.
                int want = CompareKeys(u(keys[a]), u(keys[b]));
                int got = CompareForms(u(forms[a]), u(forms[b]));
                ASSERT_EQ(got < 0 ? -1 : (got > 0 ? 1 : 0), want < 0 ? -1 : (want > 0 ? 1 : 0))
                    << "keys " << a << " and " << b << " of " << levels.size() << " levels";
            }
        }
    }
}

// Reading stops at the first character that cannot continue the number: the comma ends "12,000" at
// 12, and an E without digits is dropped from "7E". Text with no digits at the front, a lone sign
// included, gives 0.
TEST(SortKey, TextValueReadsTheLeadingNumber) {
    EXPECT_DOUBLE_EQ(TextToNumber("   -3.5"), -3.5);
    EXPECT_DOUBLE_EQ(TextToNumber("12,000"), 12.0);
    EXPECT_DOUBLE_EQ(TextToNumber("1.5E2x"), 150.0);
    EXPECT_DOUBLE_EQ(TextToNumber("7E"), 7.0);
    EXPECT_DOUBLE_EQ(TextToNumber(".25"), 0.25);
    EXPECT_DOUBLE_EQ(TextToNumber("abc"), 0.0);
    EXPECT_DOUBLE_EQ(TextToNumber("        "), 0.0);
    EXPECT_DOUBLE_EQ(TextToNumber("-"), 0.0);
}

TEST(GroupSort, PassNumbers) {
    // The pass number is the count of binary digits in the gap, so the cases lie on both sides of
    // powers of two: 7 gives 3, 8 gives 4, and 1000 gives 10 as it lies between 512 and 1023.
    const std::pair<int, int> cases[] = {{1, 1},   {2, 2},   {3, 2},   {4, 3},    {7, 3},   {8, 4},
                                         {15, 4},  {16, 5},  {31, 5},  {32, 6},   {63, 6},  {64, 7},
                                         {127, 7}, {128, 8}, {255, 8}, {256, 9},  {511, 9}, {512, 10},
                                         {1000, 10}};
    for (auto [gap, n] : cases) EXPECT_EQ(PassNumber(gap), n) << gap;
}

namespace {

// Sorts one group held in memory, keyed on the whole of NAME. Load puts the entries into
// sortState, SortGroup rearranges them there and the tests read the order back.
class GroupSortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come first, because it resets the sort state that the following calls fill.
        kxtest::UseHeadless();
        FourFields();
        kxtest::SetLevels({{1, 1, 10, 1}});
        AdjustKeyLengths();
        FormSegments();
    }
    // Fills the group as unsorted entries. Entries and records count from 1 but key slots from 0,
    // so an entry's slot is its record number less 1, and this must still hold after sorting. Just
    // groupKey is sized here; the other two arrays must already have room up to index
    // names.size().
    void Load(const std::vector<std::string>& names) {
        sortState.groupEntries = int(names.size());
        sortState.groupKey.assign(names.size() * size_t(sortState.sortKeyWidth), 0);
        for (size_t i = 0; i < names.size(); ++i) {
            std::string rec = Record(names[i], "", "");
            sortState.groupSlot[i + 1] = int(i);
            sortState.groupRecord[i + 1] = double(i + 1);
            BuildSortKey(rec.data(), double(i + 1), sortState.groupKey.data() + i * size_t(sortState.sortKeyWidth));
        }
    }
    // Screen columns count from 1 and string positions from 0, so position 29 of the result is
    // column 30.
    std::string Row(int r) {
        std::string s;
        for (int c = 1; c <= 80; ++c) s += char(plat::GetCell(r, c).ch);
        return s;
    }
};

}  // namespace

TEST_F(GroupSortTest, SortsIntoAscendingKeyOrder) {
    std::mt19937 rng(7);
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i) names.push_back(std::to_string(rng() % 100000));
    Load(names);
    ASSERT_TRUE(SortGroup());
    std::vector<std::string> expect = names;
    // Plain string order matches key order here: the names are digits, and the blanks that fill a
    // shorter key sort before any digit, as a shorter string sorts before its extension.
    std::sort(expect.begin(), expect.end());
    for (int i = 1; i <= sortState.groupEntries; ++i) {
        // Names are compared instead of record numbers because a name can be drawn twice.
        EXPECT_EQ(names[size_t(sortState.groupRecord[i]) - 1], expect[size_t(i) - 1]) << i;
        EXPECT_EQ(sortState.groupSlot[i], int(sortState.groupRecord[i]) - 1);  // keys travel with their records
    }
}

// The group's order, equal keys included, is the one of the method that
// passes over each chain of entries gap apart swapping neighbours until
// nothing moves (gaps n/2, n/4, .. 1), done here on the keys themselves.
std::vector<double> SwappingPassOrder(int n) {
    std::vector<double> record(size_t(n) + 1);
    // Pointers to the keys are swapped, not the keys, so the group in sortState stays as loaded
    // and can still be sorted afterwards.
    std::vector<const uint8_t*> key(size_t(n) + 1);
    for (int i = 1; i <= n; ++i) {
        record[size_t(i)] = sortState.groupRecord[i];
        key[size_t(i)] = GroupKey(i);
    }
    // The gap is halved before use: 5 entries are passed over with gaps 2 and 1, a single entry
    // not at all.
    for (int gap = n; gap > 1;) {
        gap /= 2;
        for (int k = 1; k <= gap; ++k) {
            // The last index whose partner, gap further on, is still within n; it starts anew for
            // each chain.
            int bound = n - gap;
            bool swapped;
            do {
                swapped = false;
                for (int i = k; i <= bound; i += gap) {
                    // Equal neighbours stay put, yet equal entries can still change order when a
                    // wider gap carries one past another. The result is thus not the loaded order
                    // of ties, and has to be computed.
                    if (CompareKeys(key[size_t(i)], key[size_t(i + gap)]) > 0) {
                        std::swap(key[size_t(i)], key[size_t(i + gap)]);
                        std::swap(record[size_t(i)], record[size_t(i + gap)]);
                        swapped = true;
                    }
                }
                // A pass carries the chain's largest remaining key to its end, so the next can
                // stop one step earlier. With 5 entries and gap 2, the first chain's bound goes 3,
                // 1, -1, and at -1 the loop finds nothing to swap.
                if (swapped) bound -= gap;
            } while (swapped);
        }
    }
    return {record.begin() + 1, record.end()};
}

TEST_F(GroupSortTest, EqualKeysInTheOrderOfSwappingPasses) {
    // Few values, so that every class of equal keys is large; values that
    // share their first 6 or 8 characters and differ beyond them.
    const std::vector<std::string> values = {"abcdefghij", "abcdefghi", "abcdefgh", "ABCDEFGHIJ", "abcdef",
                                             "abcdeg", "b", "", "abcdefgh~j", "zz"};
    for (int n : {2000, 1999, 1000, 257, 37, 2}) {
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << n << " entries, seed " << seed);
            std::mt19937 rng(seed);
            std::vector<std::string> names;
            // Seed 3 draws from the first two values alone, which differ just in their tenth
            // character, so about half the group shares each key.
            const size_t spread = seed == 3 ? 2 : values.size();
            for (int i = 0; i < n; ++i) names.push_back(values[rng() % spread]);
            if (seed == 2) std::sort(names.rbegin(), names.rend());  // descending: most entries move
            Load(names);
            // Must be taken before SortGroup, which rearranges the entries it reads.
            const std::vector<double> expect = SwappingPassOrder(n);
            ASSERT_TRUE(SortGroup());
            std::vector<double> order(sortState.groupRecord.begin() + 1, sortState.groupRecord.begin() + 1 + n);
            ASSERT_EQ(order, expect);
            for (int i = 1; i <= n; ++i) ASSERT_EQ(sortState.groupSlot[i], int(sortState.groupRecord[i]) - 1);
        }
    }
}

TEST_F(GroupSortTest, PassNumberCountsDownToOne) {
    plat::SetScreenColor(7);
    // A cleared screen ensures that the rows read below hold what this sort has drawn.
    plat::ClearScreen();
    Load({"e", "d", "c", "b", "a"});
    ASSERT_TRUE(SortGroup());
    EXPECT_EQ(Row(12).substr(29, 21), "  Sorting Index ...  ");
    // Five entries take the gaps 2 and 1, so pass 1 is the last number shown and remains on the
    // screen.
    EXPECT_EQ(Row(15).substr(38, 3), " 1 ");
    std::vector<double> order(sortState.groupRecord.begin() + 1, sortState.groupRecord.begin() + 6);
    EXPECT_EQ(order, (std::vector<double>{5, 4, 3, 2, 1}));
}

TEST_F(GroupSortTest, OneRecordShowsNoPassNumber) {
    plat::SetScreenColor(7);
    plat::ClearScreen();
    Load({"only"});
    ASSERT_TRUE(SortGroup());
    // With one entry there is no gap to pass over, so the row where the number would stand stays
    // blank.
    EXPECT_EQ(Row(15), std::string(80, ' '));
    EXPECT_EQ(sortState.groupRecord[1], 1);
}

TEST_F(GroupSortTest, EscCancelsOtherKeysAreDropped) {
    Load({"b", "a", "c"});
    plat::HeadlessFeedKeys("x");
    EXPECT_TRUE(SortGroup());
    plat::HeadlessFeedKeys("\x1b");
    // The first sort has already put the group in order, so it is loaded again to give the
    // cancelled sort the same start.
    Load({"b", "a", "c"});
    EXPECT_FALSE(SortGroup());
}
