// The field-selection model: the entries of the selection screen, the slot
// limit, length limits, record lengths and a clone's field table.
#include <gtest/gtest.h>

#include "exchange/slots.h"
#include "program_runner.h"
#include "temp_dir.h"

using namespace kx;
using namespace kx::exch;

namespace {

// Entry 0 of fields is a placeholder, so field n sits at fields[n], as the 1-based field numbers
// need. Lengths are 10 + n: F1 is 11 long, F3 is 13 and F7 is 17. Three fields are special: F1 has
// a key width of 8, F2 has a formula, and F3 is type 5 with 2 decimals. The tests below depend on
// these numbers.
DbLayout Layout(int n) {
    DbLayout l;
    l.fields.resize(1);
    for (int i = 1; i <= n; ++i) {
        FieldDef f;
        f.name = FieldName12("F" + std::to_string(i));
        f.length = 10 + i;
        f.keyWidth = i == 1 ? 8 : 0;
        f.type = i == 3 ? 5 : 1;
        f.decimals = i == 3 ? 2 : 0;
        f.formula = i == 2 ? "F1 + 1" : "";
        l.fields.push_back(f);
    }
    l.Compute();
    return l;
}

struct EntryCase {
    const char* text;
    bool valid;
    std::vector<int> fields;
};

TEST(FieldEntry, NumbersAndRanges) {
    const EntryCase cases[] = {
        {"5-3", true, {5, 4, 3}},
        {"3-5", true, {3, 4, 5}},
        {"-", true, {1, 2, 3, 4, 5, 6, 7}},
        {"-2", true, {1, 2}},
        {"6-", true, {6, 7}},
        {"0-2", true, {1, 2}},       // a bound of 0 is 1
        {"5-99", true, {5, 6, 7}},   // above the count is the count
        {"99-6", true, {7, 6}},
        {"4-4", true, {4}},
        {"7", true, {7}},
        {"007", true, {7}},
        {"0", false, {}},
        {"8", false, {}},
        {"", false, {}},
        {"1-2-3", false, {}},
        {"--", false, {}},
        {"32001-2", false, {}},
        {"1-32001", false, {}},
        {"32000-1", true, {7, 6, 5, 4, 3, 2, 1}},
        {"1a", false, {}},
    };
    // got starts empty for each case, so a rejected entry must also leave no numbers behind. A
    // bound up to 32000 is cut to the field count, so 32000-1 counts down from 7, while 32001 is
    // refused on either side.
    for (const auto& c : cases) {
        std::vector<int> got;
        EXPECT_EQ(ParseFieldEntry(c.text, 7, got), c.valid) << c.text;
        EXPECT_EQ(got, c.fields) << c.text;
    }
}

TEST(NewLayout, AddFieldCopiesTheDefinitionAndMayRepeat) {
    DbLayout db = Layout(7);
    NewLayout l;
    l.Reset(7);
    ASSERT_TRUE(l.AddField(db, 3));
    ASSERT_TRUE(l.AddField(db, 7));
    ASSERT_TRUE(l.AddField(db, 7));
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(l.slots[0].source, 3);
    EXPECT_EQ(l.slots[0].length, 13);
    EXPECT_EQ(l.slots[0].type, 5);
    EXPECT_EQ(l.slots[0].decimals, 2);
    EXPECT_EQ(l.slots[1].source, 7);
    EXPECT_EQ(l.slots[2].source, 7);
    EXPECT_TRUE(l.chosen[3] && l.chosen[7]);
    EXPECT_FALSE(l.chosen[1]);
    EXPECT_FALSE(l.AddField(db, 0));
    EXPECT_FALSE(l.AddField(db, 8));
}

TEST(NewLayout, OneHundredTwentySlotsAtMost) {
    DbLayout db = Layout(7);
    NewLayout l;
    l.Reset(7);
    // Cycling through fields 1 to 7 fills 119 slots, which works because a field may be chosen
    // again. One slot is left for the range that follows.
    for (int i = 0; i < 119; ++i) ASSERT_TRUE(l.AddField(db, 1 + i % 7));
    std::vector<int> range;
    ASSERT_TRUE(ParseFieldEntry("1-5", 7, range));
    int added = 0;
    for (int n : range) {
        if (!l.AddField(db, n)) break;
        ++added;
        // The range 1-5 names five fields, but field 1 takes slot 120 and the loop ends here, so
        // added is 1.
        if (l.Full()) break;
    }
    EXPECT_EQ(added, 1);
    EXPECT_EQ(l.Count(), 120);
    EXPECT_FALSE(l.AddField(db, 2));
    EXPECT_FALSE(l.AddNewField("X", 5, 1));
}

TEST(NewLayout, NewFieldOfAClone) {
    DbLayout db = Layout(3);
    NewLayout l;
    l.Reset(3);
    l.AddField(db, 1);
    ASSERT_TRUE(l.AddNewField("NOTES", 40, 1));
    const Slot& s = l.slots[1];
    // The new field is in the second slot, and its source of 2002 lies outside the table's field
    // numbers 1 to 3.
    EXPECT_EQ(s.source, 2002);
    EXPECT_TRUE(s.IsNew());
    EXPECT_FALSE(l.slots[0].IsNew());
    EXPECT_EQ(s.name, "NOTES       ");
    EXPECT_EQ(s.length, 40);
    EXPECT_EQ(s.keyWidth, 2);
    EXPECT_EQ(s.type, 1);
    EXPECT_EQ(s.decimals, 0);
    EXPECT_TRUE(s.formula.empty());
}

TEST(NewLayout, LengthLimitsAndRecordLengths) {
    DbLayout db = Layout(3);
    NewLayout l;
    l.Reset(3);
    l.AddField(db, 1);  // 11
    l.AddField(db, 3);  // 13, numeric
    // The 5 passed matches the type of F3, so that slot is held to 14 characters, while F1, of
    // type 1, may grow to 250.
    EXPECT_EQ(MaxSlotLength(l.slots[0], 5), 250);
    EXPECT_EQ(MaxSlotLength(l.slots[1], 5), 14);
    // The two slots take 11 + 13 = 24 characters; the text editor target adds 2 and the clone adds
    // 1.
    EXPECT_EQ(NewRecordLength(l, Target::Fixed), 24);
    EXPECT_EQ(NewRecordLength(l, Target::TextEditor), 26);
    EXPECT_EQ(NewRecordLength(l, Target::Clone), 25);
}

// A field shortened below its key width would give a header whose key width
// exceeds the length: the clone cuts the key width.
TEST(NewLayout, CloneKeyWidthIsCutToAShortenedField) {
    DbLayout db = Layout(3);
    NewLayout l;
    l.Reset(3);
    l.AddField(db, 1);  // key width 8
    l.AddField(db, 2);
    l.slots[0].length = 4;
    auto fields = CloneFields(l);
    // Entry 0 is a placeholder here too, so two slots give three entries.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[1].length, 4);
    EXPECT_EQ(fields[1].keyWidth, 4);
    EXPECT_EQ(fields[2].formula, "F1 + 1");
    kxtest::TempDir temp("clonehdr");
    const std::string dir = temp.Dir();
    WriteHeader(dir + "/NEW.HDR", fields, 2);
    DbLayout back = ReadHeader(dir + "/NEW.HDR");
    EXPECT_EQ(back.fields[1].keyWidth, 4);
    // The index record read back is the cut key width 4 plus 2; F2 has key width 0 and adds
    // nothing.
    EXPECT_EQ(back.indexRecordLength, 4 + 2);
}

}  // namespace
