// The import readers and the storing rule, on bytes in memory.
#include <gtest/gtest.h>

#include "exchange/import.h"
#include "exchange/readers.h"
#include "tools/dbtools/dbtools.h"

using namespace kx;
using namespace kx::exch;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Copies each record out of v, because the same vector is handed back to Next for the following
// one. A reader stuck in a loop stops at 1001 rows, which no expected list in these tests matches.
template <class R>
Rows ReadAll(R& reader) {
    Rows rows;
    std::vector<std::string> v;
    while (reader.Next(v)) {
        rows.push_back(v);
        if (rows.size() > 1000) break;  // a reader that never ends fails the test
    }
    return rows;
}

// The field count decides where a record ends; line ends only separate values. The rows are copied
// out before the input and the reader, both local, go away.
Rows MailMerge(const std::string& bytes, int fields, const std::string& sep = ",") {
    ByteInput in;
    in.OpenMemory(bytes);
    MailMergeReader r(in, sep, fields);
    return ReadAll(r);
}

TEST(MailMergeReader, FieldsRunAcrossLines) {
    EXPECT_EQ(MailMerge("a,b\r\nc,d\r\ne,f\r\n", 3), (Rows{{"a", "b", "c"}, {"d", "e", "f"}}));
    // With one value per line, two lines make up a record of two fields.
    EXPECT_EQ(MailMerge("a\nb\nc\nd\n", 2), (Rows{{"a", "b"}, {"c", "d"}}));
    // Ending in the middle of a record leaves its other fields blank.
    EXPECT_EQ(MailMerge("a,b,c,d\r\n", 3), (Rows{{"a", "b", "c"}, {"d", "", ""}}));
}

TEST(MailMergeReader, QuotesSeparatorsAndEmptyFields) {
    EXPECT_EQ(MailMerge("\"Smith, John\",\"NY\"\r\n", 2), (Rows{{"Smith, John", "NY"}}));
    EXPECT_EQ(MailMerge("\"Smith\",,\"NY\"\r\n", 3), (Rows{{"Smith", "", "NY"}}));
    EXPECT_EQ(MailMerge("a;\"b;c\";d\r\n", 3, ";"), (Rows{{"a", "b;c", "d"}}));
    // An empty line between two others counts as one blank field, so the record is still three
    // values long.
    EXPECT_EQ(MailMerge("a\r\n\r\nc\r\n", 3), (Rows{{"a", "", "c"}}));
    // No input gives no record at all, not one record of blanks.
    EXPECT_EQ(MailMerge("", 3), Rows{});
    // An unterminated quote ends with its line.
    EXPECT_EQ(MailMerge("\"abc,def\r\nx,y\r\n", 2), (Rows{{"abc,def", "x"}, {"y", ""}}));
    // A last line without its line end still counts.
    EXPECT_EQ(MailMerge("a,b", 2), (Rows{{"a", "b"}}));
    // Quotes inside a value, the separator's first byte alone, no separator.
    EXPECT_EQ(MailMerge("ab\"c,d\"e,f\r\n", 2), (Rows{{"abc,de", "f"}}));
    // Inside quotes a doubled quote is one quote of the value.
    EXPECT_EQ(MailMerge("\"Sm\"\"ith\",\"\"\"\",\"\"\r\n", 3), (Rows{{"Sm\"ith", "\"", ""}}));
    // The two quotes after a stand for one quote and leave the value still open, so the line end
    // closes it as a" and b becomes the second field.
    EXPECT_EQ(MailMerge("\"a\"\"\r\nb\r\n", 2), (Rows{{"a\"", "b"}}));
    // Only the whole separator splits: the single colon in a:b and the one before the line end
    // both stay in their values.
    EXPECT_EQ(MailMerge("a:b::c:\r\n", 2, "::"), (Rows{{"a:b", "c:"}}));
    // With an empty separator nothing splits a line, so the comma is data and each line is one
    // value.
    EXPECT_EQ(MailMerge("a,b\r\nc\r\n", 1, ""), (Rows{{"a,b"}, {"c"}}));
}

Rows WordPerfect(const std::string& bytes, int fields) {
    ByteInput in;
    in.OpenMemory(bytes);
    WordPerfectReader r(in, fields);
    return ReadAll(r);
}

TEST(WordPerfectReader, FieldAndRecordEnds) {
    // Byte 0x12 ends a field and 0x05 ends a record. The line feed after each code must not turn
    // up in the next value.
    const std::string two = std::string("Smith\x12\nNY\x12\n\x05\n") + "Jones\x12\nCA\x12\n\x05\n";
    EXPECT_EQ(WordPerfect(two, 2), (Rows{{"Smith", "NY"}, {"Jones", "CA"}}));
    // Lines inside a field are dropped; a record end alone ends the last field.
    EXPECT_EQ(WordPerfect(std::string("Sm\nith\x12\nNY\x05\n"), 3), (Rows{{"Smith", "NY"}}));
    // 220 after a code: nine more bytes are skipped.
    EXPECT_EQ(WordPerfect(std::string("A\x12\xdc") + "123456789" + "B\x12\n\x05\n", 2), (Rows{{"A", "B"}}));
    // Cut in the middle of a field: what was read is the last record.
    EXPECT_EQ(WordPerfect(std::string("A\x12\nB"), 2), (Rows{{"A", "B"}}));
    EXPECT_EQ(WordPerfect("", 2), Rows{});
}

// ReadHeader has to succeed before any tuple is read. A refused header and a file without tuples
// both give empty rows, so a caller that needs to tell them apart passes the header flag.
Rows Dif(const std::string& bytes, int fields, bool* header = nullptr) {
    ByteInput in;
    in.OpenMemory(bytes);
    DifReader r(in, fields);
    const bool ok = r.ReadHeader();
    if (header) *header = ok;
    if (!ok) return {};
    return ReadAll(r);
}

// The head stops just after the first BOT, so a test appends the values of its first tuple
// directly. It declares two vectors, and that is why full tuples come back with two values
// although the tests ask for five fields.
const char kDifHead[] = "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,2\r\n\"\"\r\nTUPLES\r\n0,2\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n-1,0\r\nBOT\r\n";

TEST(DifReader, TuplesNumbersAndTexts) {
    const std::string body = std::string(kDifHead) + "1,0\r\n\"Smith, J\"\r\n0,12.5\r\nV\r\n-1,0\r\nBOT\r\n" +
                             "1,0\r\n\"Jones\"\r\n0,-3\r\nV\r\n-1,0\r\nEOD\r\n";
    EXPECT_EQ(Dif(body, 5), (Rows{{"Smith, J", "12.5"}, {"Jones", "-3"}}));
    // LF line ends read the same.
    std::string lf = body;
    // Erasing one byte at the match removes the CR and keeps the LF; the loop ends once no CR LF
    // pair is left.
    for (size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.erase(p, 1);
    EXPECT_EQ(Dif(lf, 5), (Rows{{"Smith, J", "12.5"}, {"Jones", "-3"}}));
}

TEST(DifReader, ShortTuplesTooLargeNumbersAndDamage) {
    // A tuple that ends early (-1 before the vector count is reached).
    const std::string shortTuple = std::string(kDifHead) + "1,0\r\n\"Smith\"\r\n-1,0\r\nBOT\r\n1,0\r\n\"A\"\r\n1,0\r\n\"B\"\r\n-1,0\r\nEOD\r\n";
    // A short tuple comes back with just the values it had. It is not padded with blanks as a cut
    // mail-merge record is.
    EXPECT_EQ(Dif(shortTuple, 5), (Rows{{"Smith"}, {"A", "B"}}));
    const std::string huge = std::string(kDifHead) + "0,1e999\r\nV\r\n0,7\r\nV\r\n-1,0\r\nEOD\r\n";
    // 1e999 is beyond the range of a double. It reads as a row of nines instead of an infinity,
    // and the 7 after it is unaffected.
    EXPECT_EQ(Dif(huge, 5), (Rows{{"999999999999999", "7"}}));
    // Starts as true so that the false expected below can only come from ReadHeader.
    bool header = true;
    Dif("TABLE\r\n0,1\r\n\"\"\r\n", 3, &header);
    EXPECT_FALSE(header);
    // Cut in the middle of a tuple: the values read so far.
    EXPECT_EQ(Dif(std::string(kDifHead) + "1,0\r\n\"Smi", 5), (Rows{{"Smi"}}));
}

TEST(FixedAndSdfReaders, PartialRecordsAndShortLines) {
    ByteInput in;
    in.OpenMemory("abcdefghij12");
    FixedReader f(in, 5);
    std::string rec;
    std::vector<std::string> got;
    while (f.Next(rec)) got.push_back(rec);
    // Twelve bytes at five per record make two records; the last two bytes are dropped, not
    // padded.
    EXPECT_EQ(got, (std::vector<std::string>{"abcde", "fghij"}));

    ByteInput text;
    text.OpenMemory("AAABBCCCC\r\nAAAB\r\n\r\n");
    SdfReader s(text, {3, 2, 4});
    // The widths 3, 2 and 4 cut AAAB into AAA and a partial B with no third value. The empty line
    // still counts as a record, one without values.
    EXPECT_EQ(ReadAll(s), (Rows{{"AAA", "BB", "CCCC"}, {"AAA", "B"}, {}}));
}

// Type 5 is right-justified and type 1 left-justified and cut. A number gives up decimals until it
// fits: 123456.78 needs nine places, so eight hold 123456.7 and six hold 123456. When the whole
// part alone is too long, as 1234567 is for six places, asterisks are stored. 1e+20 has 21 digits
// and so misses its 20 places by one.
TEST(StoreValue, DecimalsWithoutRoundingThenAsterisks) {
    struct Case {
        const char* v;
        int len, type, decimals;
        const char* want;
    } cases[] = {
        {"12.5", 8, 5, 2, "   12.50"},
        {"123456.789", 6, 5, 2, "123456"},
        {"123456.789", 8, 5, 2, "123456.7"},
        {"1234567", 6, 5, 0, "******"},
        {"1234567", 20, 5, 0, "             1234567"},
        {"12.999", 8, 5, 2, "   12.99"},
        {"-3", 6, 5, 1, "  -3.0"},
        {"7", 4, 5, 0, "   7"},
        {"1e+20", 20, 5, 0, "**************      "},
        {"1.5D+3", 10, 5, 2, "**********"},
        {"Smith", 8, 1, 0, "Smith   "},
        {"Smithsonian", 5, 1, 0, "Smith"},
    };
    for (const auto& c : cases) EXPECT_EQ(StoreValue(c.v, c.len, c.type, c.decimals, 5), c.want) << c.v;
}

// Six bytes of NAME and eight of AMOUNT make a 14-byte record; the stored form adds a CR. The
// expected strings below are laid out to these widths.
DbLayout Layout() { return tools::LayoutOf({{"NAME", 6, 2, 1, 0}, {"AMOUNT", 8, 2, 5, 2}}, 2); }

// Steps a source until End and collects the target's record buffer after each step that is not a
// skip. The target is only bound to the layout, so no database file is needed. The mark counter is
// zeroed here, so a test can pass the same one to several calls.
std::vector<std::string> Records(ImportKind kind, const std::string& bytes, int* marks = nullptr,
                                 const DbLayout& l = Layout()) {
    ByteInput in;
    in.OpenMemory(bytes);
    ImportOptions o;
    o.kind = kind;
    auto src = MakeSource(o, in, l);
    DataFile target;
    target.Bind(l);
    std::vector<std::string> out;
    if (marks) *marks = 0;
    for (int guard = 0; guard < 1000; ++guard) {
        const SourceStep s = src->Next(target);
        if (s == SourceStep::End) break;
        if (s == SourceStep::Skipped) {
            // A record can be skipped for other reasons, such as being deleted, so only skips
            // caused by the end mark are counted.
            if (marks && src->LastSkipWasMark()) ++*marks;
            continue;
        }
        out.push_back(target.Buffer());
    }
    return out;
}

TEST(ImportSource, EachFormStoresByItsRule) {
    // Mail-merge: trimmed, numbers right-justified without decimal formatting.
    EXPECT_EQ(Records(ImportKind::Regular, "\" Smith \",12.5\r\n"), (std::vector<std::string>{"Smith     12.5\r"}));
    // DIF and WordPerfect: the storing rule.
    EXPECT_EQ(Records(ImportKind::Dif, std::string(kDifHead) + "1,0\r\n\"Smith\"\r\n0,12.5\r\nV\r\n-1,0\r\nEOD\r\n"),
              (std::vector<std::string>{"Smith    12.50\r"}));
    // Text in a numeric field is stored as zero with the field's decimals, so abc becomes 0.00.
    EXPECT_EQ(Records(ImportKind::WordPerfect, "Jones\x12\nabc\x12\n\x05\n"),
              (std::vector<std::string>{"Jones     0.00\r"}));
    // The line is cut by position into 6 and 8 bytes and padded on the right. 1234.50 therefore
    // keeps its place and is not right-justified.
    EXPECT_EQ(Records(ImportKind::TextEditor, "Smith 1234.50\r\nAl\r\n"),
              (std::vector<std::string>{"Smith 1234.50 \r", "Al            \r"}));
}

// These values have more digits than a double can hold exactly: 12345678901234567 would come back
// with another last digit. The expected strings therefore pass only if the digits are carried over
// as text.
TEST(ImportSource, LongNumbersAreStoredWithEveryDigitOrAsAsterisks) {
    // One numeric field of 24 places with 2 decimals (and one of 12 for the
    // value that does not fit).
    const DbLayout wide = tools::LayoutOf({{"AMOUNT", 24, 2, 5, 2}}, 1);
    const DbLayout narrow = tools::LayoutOf({{"AMOUNT", 12, 2, 5, 2}}, 1);
    struct Case {
        const char* value;
        const DbLayout* layout;
        const char* stored;
    } cases[] = {
        {"1234567890123456", &wide, "     1234567890123456.00"},
        {"-1234567890123456", &wide, "    -1234567890123456.00"},
        {"12345678901234567", &wide, "    12345678901234567.00"},
        {"-98765432109876543", &wide, "   -98765432109876543.00"},
        {"123456789012345678", &wide, "   123456789012345678.00"},
        {"98765432109876543.219", &wide, "    98765432109876543.21"},
        {"1234567890123456.5E1", &wide, "    12345678901234565.00"},
        {"0.00001", &wide, "                    0.00"},
        // Too long even without decimals: asterisks, never another number.
        {"1234567890123456", &narrow, "************"},
        {"-98765432109876543", &narrow, "************"},
    };
    // Declares one vector to match the single-field layouts; kDifHead would make each tuple two
    // values wide.
    const char kDifOne[] = "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,1\r\n\"\"\r\nTUPLES\r\n0,1\r\n\"\"\r\n"
                           "DATA\r\n0,0\r\n\"\"\r\n-1,0\r\nBOT\r\n";
    // Each value goes through both DIF and WordPerfect, which must store it identically.
    for (const Case& c : cases) {
        const std::string want = std::string(c.stored) + "\r";
        EXPECT_EQ(Records(ImportKind::Dif, std::string(kDifOne) + "0," + c.value + "\r\nV\r\n-1,0\r\nEOD\r\n",
                          nullptr, *c.layout),
                  std::vector<std::string>{want})
            << "DIF " << c.value;
        EXPECT_EQ(Records(ImportKind::WordPerfect, std::string(c.value) + "\x12\n\x05\n", nullptr, *c.layout),
                  std::vector<std::string>{want})
            << "WordPerfect " << c.value;
    }
}

// A record whose first stored byte is a backslash would read as the end of the data and hide the
// records behind it, so it is skipped and the import goes on.
TEST(ImportSource, ARecordThatWouldMarkTheEndIsSkipped) {
    int marks = 0;
    auto recs = Records(ImportKind::Regular, "\\path,1\r\nok,2\r\n  \\x,3\r\n", &marks);
    EXPECT_EQ(marks, 2);  // trimmed as stored, so the blank-led one counts too
    EXPECT_EQ(recs, (std::vector<std::string>{"ok           2\r"}));
    // SDF keeps a leading blank, so " \x" is stored as it is.
    recs = Records(ImportKind::TextEditor, "\\abc  1\r\n \\abc 2\r\n", &marks);
    // Still 1 and not 3, because Records starts the count again on each call.
    EXPECT_EQ(marks, 1);
    EXPECT_EQ(recs, (std::vector<std::string>{" \\abc 2       \r"}));
}

TEST(ImportSource, FixedLengthEndsAtTheEndMarkAndSkipsDeleted) {
    // Each record is 14 bytes with no line end. A leading ~ or 0xFE marks a deleted record, and
    // the backslash record ends the input, so After and Part are never reached. The literal is
    // split after \xfe because D and e would otherwise be taken as more hex digits.
    const std::string bytes = std::string("Smith     1.00") + "~Gone     2.00" + "\xfe" "Del      3.00" +
                              "Jones     4.00" + "\\         0.00" + "After     5.00" + "Part";
    auto recs = Records(ImportKind::Fixed, bytes);
    EXPECT_EQ(recs, (std::vector<std::string>{"Smith     1.00\r", "Jones     4.00\r"}));
}

TEST(LayoutChecks, EachCheckReportsItsFirstMismatch) {
    DbLayout a = Layout(), b = Layout();
    EXPECT_TRUE(CompareLayouts(a, b).empty());
    // Each edit breaks a different check: the length of field 1, then the name, type and formula
    // of field 2, and last the field count, through an added third field. Fields are numbered from
    // 1 here.
    b.fields[1].length = 7;
    b.fields[2].name = FieldName12("TOTAL");
    b.fields[2].type = 1;
    b.fields[2].formula = "NAME";
    b.fields.push_back(b.fields[1]);
    b.Compute();
    auto checks = CompareLayouts(a, b);
    // An ASSERT, because the loop below indexes five entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(checks.size(), 5u);
    const char* want[] = {"Field counts differ", "Field lengths don't match", "Field names don't match",
                          "Field types don't match", "Calculated fields don't match"};
    const int rows[] = {3, 6, 9, 12, 15};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(checks[i].message, want[i]);
        EXPECT_EQ(checks[i].row, rows[i]);
        EXPECT_EQ(checks[i].beep, i != 1);  // the length check alone is silent
    }
}

}  // namespace
