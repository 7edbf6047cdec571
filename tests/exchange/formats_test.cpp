// Every export format byte for byte.
#include <gtest/gtest.h>

#include "exchange/outformats.h"

using namespace kx;
using namespace kx::exch;

namespace {

// NAME 12, CITY 10, STATE 2, AMOUNT numeric 10 (2 decimals).
DbLayout Db() {
    DbLayout l;
    // Entry 0 is a placeholder, because fields are numbered from 1.
    l.fields.resize(1);
    auto add = [&](const char* n, int len, int type) {
        FieldDef f;
        f.name = FieldName12(n);
        f.length = len;
        f.type = type;
        f.keyWidth = 0;
        l.fields.push_back(f);
    };
    add("NAME", 12, 1);
    add("CITY", 10, 1);
    add("STATE", 2, 1);
    add("AMOUNT", 10, 5);
    l.Compute();
    return l;
}

// The field numbers count from 1, the resulting slots from 0: {2, 4, 3} puts CITY in slots[0],
// AMOUNT in slots[1] and STATE in slots[2].
NewLayout Slots(const DbLayout& db, std::vector<int> fields) {
    NewLayout l;
    l.Reset(db.FieldCount());
    for (int f : fields) l.AddField(db, f);
    return l;
}

std::string Write(Target t, const NewLayout& l, const ExportAnswers& a, const std::vector<std::vector<std::string>>& recs,
                  double recordCount = -1) {
    ExportWriter w(t, l, a, 5);
    std::string out;
    // A negative recordCount stands for the number of records passed in; another value lets a test
    // announce a count without supplying the records.
    w.Begin(recordCount < 0 ? double(recs.size()) : recordCount, Db(), out);
    int64_t written = 0;
    for (const auto& r : recs) {
        // The views point into the strings of r, which outlive the call to Record.
        std::vector<std::string_view> v(r.begin(), r.end());
        w.Record(v, written++, out);
    }
    w.End(out);
    return out;
}

TEST(Flip, SwapsTheTrimmedPartsAroundTheFirstTilde) {
    // Only the first tilde counts, so "a~b~c" gives "b~c a". Nothing before the tilde leaves the
    // value as it is, while nothing after it still yields the joining blank, as in " Smith".
    const std::pair<const char*, const char*> cases[] = {
        {"Smith~John", "John Smith"},
        {"Smith ~ John   ", "John Smith"},
        {"~John", "~John"},
        {"Smith", "Smith"},
        {"a~b~c", "b~c a"},
        {"Smith~", " Smith"},
    };
    for (auto [in, want] : cases) EXPECT_EQ(FlipValue(in), want) << in;
}

TEST(MailMerge, RegularLeavesAnEmptyFieldUnquoted) {
    DbLayout db = Db();
    auto l = Slots(db, {1, 2, 3});
    ExportAnswers a;
    a.quotes = false;  // the regular mail-merge quotes whatever the answers say
    a.oneLine = false;
    // Blanks go from both ends, as " Jones" shows, and an all-blank field leaves just its
    // separator. The record also stays on one line although oneLine is false.
    EXPECT_EQ(Write(Target::Regular, l, a, {{"Smith       ", "          ", "NY"}, {" Jones", "Albany    ", "NY"}}),
              "\"Smith\",,\"NY\"\r\n\"Jones\",\"Albany\",\"NY\"\r\n");
}

// One row of the table below: the answers to set, the separator and the exact text expected. The
// text in what is printed when the row fails.
struct MailCase {
    const char* what;
    Target target;
    bool quotes, oneLine, keepBlanks, flip;
    const char* separator;
    const char* want;
};

TEST(MailMerge, AnswersShapeTheLines) {
    // Special follows each answer and writes an empty field as "" when quoting. Regular follows
    // the separator and flip but quotes and keeps one line regardless, leaving an empty field
    // bare. In the case with one field per line, the empty line is the blank CITY.
    const MailCase cases[] = {
        {"semicolon, quoted", Target::Special, true, true, false, false, ";",
         "\"Smith~John\";\"\";\"NY\"\r\n"},
        {"regular keeps a changed separator", Target::Regular, false, false, false, false, ";",
         "\"Smith~John\";;\"NY\"\r\n"},
        {"one field per line, no quotes", Target::Special, false, false, false, false, ",",
         "Smith~John\r\n\r\nNY\r\n"},
        {"blanks kept", Target::Special, true, true, true, false, ",",
         "\"Smith~John  \",\"          \",\"NY\"\r\n"},
        {"flipped", Target::Special, true, true, false, true, ",", "\"John Smith\",\"\",\"NY\"\r\n"},
        {"regular flipped", Target::Regular, true, true, false, true, ",", "\"John Smith\",,\"NY\"\r\n"},
    };
    DbLayout db = Db();
    auto l = Slots(db, {1, 2, 3});
    for (const auto& c : cases) {
        ExportAnswers a;
        a.quotes = c.quotes;
        a.oneLine = c.oneLine;
        a.keepBlanks = c.keepBlanks;
        a.flip = c.flip;
        a.separator = c.separator;
        EXPECT_EQ(Write(c.target, l, a, {{"Smith~John  ", "          ", "NY"}}), c.want) << c.what;
    }
}

TEST(WordPerfect, FieldAndRecordEnds) {
    DbLayout db = Db();
    auto l = Slots(db, {1, 3});
    ExportAnswers a;
    // Every field ends in \x12 and a line feed, and every record in \x05 and a line feed. The
    // empty name in the second record still writes its field end, so STATE remains the second
    // field.
    EXPECT_EQ(Write(Target::WordPerfect, l, a, {{"  Smith~John ", "NY"}, {"", "CA"}}),
              std::string("Smith~John\x12\nNY\x12\n\x05\n") + "\x12\nCA\x12\n\x05\n");
    a.flip = true;
    // The outer blanks are gone from the flipped value as well.
    EXPECT_EQ(Write(Target::WordPerfect, l, a, {{"  Smith~John ", "NY"}}), "John Smith\x12\nNY\x12\n\x05\n");
}

TEST(Dif, HeaderTuplesAndEndWithoutHeadings) {
    DbLayout db = Db();
    auto l = Slots(db, {1, 4});
    ExportAnswers a;
    a.headings = false;
    const std::string got = Write(Target::Dif, l, a,
                                  {{"Smith       ", "     12.50"}, {"Jones", "          "}, {"A \"q\"", "-3.00"}});
    // TUPLES is 5 for three records: the two heading tuples are counted even with headings off. A
    // blank number is written as 0, and quotes inside a text are copied without doubling.
    const std::string want =
        "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,2\r\n\"\"\r\nTUPLES\r\n0,5\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n"
        "-1,0\r\nBOT\r\n"
        "1,0\r\n\"Smith\"\r\n0,12.50\r\nV\r\n"
        "-1,0\r\nBOT\r\n"
        "1,0\r\n\"Jones\"\r\n0,0\r\nV\r\n"
        "-1,0\r\nBOT\r\n"
        "1,0\r\n\"A \"q\"\"\r\n0,-3.00\r\nV\r\n"
        "-1,0\r\nEOD\r\n";
    EXPECT_EQ(got, want);
}

TEST(Dif, HeadingsAreTwoTuplesOfNamesAndUnderlines) {
    DbLayout db = Db();
    auto l = Slots(db, {3, 1});
    ExportAnswers a;
    const std::string got = Write(Target::Dif, l, a, {}, 7);
    // The announced 7 records plus two heading tuples make 9, though no record follows. Names are
    // padded to 12 characters, while each underline is as long as its field: 2 for STATE, 12 for
    // NAME.
    const std::string want =
        "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,2\r\n\"\"\r\nTUPLES\r\n0,9\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n"
        "-1,0\r\nBOT\r\n"
        "1,0\r\n\"STATE       \"\r\n1,0\r\n\"NAME        \"\r\n-1,0\r\nBOT\r\n"
        "1,0\r\n\"==\"\r\n1,0\r\n\"============\"\r\n-1,0\r\nBOT\r\n"
        "-1,0\r\nEOD\r\n";
    EXPECT_EQ(got, want);
}

TEST(FixedLength, CutsTextOnTheRightAndNumbersOnTheLeft) {
    DbLayout db = Db();
    auto l = Slots(db, {2, 4, 3});
    // Both CITY and AMOUNT are shortened from 10 to 4: "Albany" keeps its first four characters,
    // "Alba", and "12345.67" its last four, "5.67".
    l.slots[0].length = 4;
    l.slots[1].length = 4;
    l.slots[2].length = 4;  // lengthened: blank-padded
    ExportAnswers a;
    const std::vector<std::vector<std::string>> recs = {{"Albany    ", "  12345.67", "NY"}, {"Troy      ", "      1.50", "CA"}};
    // The three targets lay out the fields identically and differ in the record end: nothing, \r\n
    // or \r.
    EXPECT_EQ(Write(Target::Fixed, l, a, recs), "Alba5.67NY  Troy1.50CA  ");
    EXPECT_EQ(Write(Target::TextEditor, l, a, recs), "Alba5.67NY  \r\nTroy1.50CA  \r\n");
    EXPECT_EQ(Write(Target::Clone, l, a, recs), "Alba5.67NY  \rTroy1.50CA  \r");
}

TEST(FixedLength, FlipNewFieldsAndLengthening) {
    DbLayout db = Db();
    auto l = Slots(db, {1, 4});
    l.AddNewField("NOTE", 3, 1);
    // A lengthened number is padded on the left, so 12.50 stays right-justified in its 12 bytes.
    l.slots[1].length = 12;
    ExportAnswers a;
    a.flip = true;
    // The third value falls on the new field NOTE, which has no source field; its text is dropped
    // and three blanks are written.
    const std::vector<std::vector<std::string>> recs = {{"Smith~John  ", "     12.50", "ignored"}};
    EXPECT_EQ(Write(Target::Clone, l, a, recs), "John Smith         12.50   \r");
    a.flip = false;
    EXPECT_EQ(Write(Target::Clone, l, a, recs), "Smith~John         12.50   \r");
}

}  // namespace
