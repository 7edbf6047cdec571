// The search engine without its screens: keys and list lines, the walks of
// both duplicate searches, the writes of a deletion and a replacement.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <algorithm>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "platform/replacefile.h"
#include "platform/writefault.h"
#include "platform/screen.h"
#include "search/csrch.h"
#include "search/csrch_screens.h"
#include "search_fixture.h"

using namespace kx;
using namespace kx::csrch;
using srchtest::ScriptedHost;

namespace {

// Each entry gives name, field length, key part length, type and, for numbers, decimals; types
// here are 1 for text, 2 for dates and 5 for numbers. The offsets used below follow from it: NAME
// at 0, STATE at 20, AMOUNT at 22, and one closing byte, so a record takes 31 bytes. An index key
// is 6 + 8 = 14 bytes, as STATE has no key part, and a 4-byte pointer makes the entry 18. Changing
// a length here shifts the literal offsets in the tests.
const std::vector<kxtest::Field> kFields = {{"NAME", 20, 6, 1}, {"STATE", 2, 0, 1}, {"AMOUNT", 8, 8, 5, 2}};

// Gives each test its own directory and a database named CUST in it. A test calls Open, sets the
// comparison with CompareOn, runs a search against a ScriptedHost that supplies the answers, and
// then checks the counters in srch and the bytes on disk.
class SearchEngine : public ::testing::Test {
protected:
    void SetUp() override {
        kxtest::StartHeadlessSuite();
        dir = temp.Dir();
        base = dir + "/CUST";
    }
    // Runs before the members are destroyed, so the database files are closed while the temporary
    // directory object still exists.
    void TearDown() override {
        srchtest::CloseDatabase();
    }
    // Rows become records 1, 2, 3 and so on, with index entries in the same order, so entry k
    // points to record k. A test that opens a second database has to close the first, because both
    // use the same base path.
    void Open(const std::vector<std::vector<std::string>>& rows, int pointerWidth = 4,
              const std::vector<kxtest::Field>& fields = kFields) {
        srchtest::OpenDatabase(base, fields, rows, pointerWidth);
        // Rec cuts records out of the data file by this length, so it has to be taken again at
        // each opening; the field lists differ between tests.
        dataLen = ca.dataRecordLength;
    }
    // Comparison on NAME, whole field, list to disk.
    void CompareOn(std::vector<CompareField> cf, bool toDisk = true) {
        // With toDisk false no list file is opened, and the lines can be checked in the host's
        // screenLines instead.
        srch.compare = std::move(cf);
        if (toDisk) {
            srch.outputKind = outputDisk;
            OpenListFile(".D1");
        }
    }
    // The list has to be closed before it is read: until then the name CUST.D1 does not hold what
    // the run has listed. A test that runs again to disk after this call must open a list again.
    std::string List() {
        CloseListFile();
        return kxtest::ReadFile(dir + "/CUST.D1");
    }
    // Reads the file on disk with the widths now in ca, so it describes the current database; the
    // second database is read with its own widths.
    std::vector<srchtest::Entry> Index() { return srchtest::ReadIndex(base, ca.indexRecordLength, ca.indexPointerWidth); }
    std::string Rec(int64_t r) { return srchtest::Record(base + ".DTA", dataLen, r); }
    // Cuts as well as fills: a string longer than n loses its tail.
    static std::string Pad(std::string s, size_t n) {
        s.resize(n, ' ');
        return s;
    }

    kxtest::TempDir temp{"srch"};
    std::string dir, base;
    int dataLen = 0;
};

// --- keys and lines ---

TEST_F(SearchEngine, CompareKeyFromTwoFieldsOfLengthsThreeAndTwo) {
    Open({{"Smithson", "NY", "1"}, {"SMITH", "ny", "2"}, {"Smyth", "NY", "3"}});
    // The first number is the field, the last the compared length; the middle one is 0 in searches
    // within one database and 1 in the searches between two. "Smithson" thus gives "SMI" and "NY"
    // gives "NY", joined without a separator into "SMINY". The fixed lengths keep the parts from
    // running into each other.
    srch.compare = {{1, 0, 3}, {2, 0, 2}};
    std::string k1, k2, k3;
    db.data.Read(1);
    BuildCompareKey(db.data.Buffer().data(), db.layout, srch.compare, false, k1);
    db.data.Read(2);
    BuildCompareKey(db.data.Buffer().data(), db.layout, srch.compare, false, k2);
    db.data.Read(3);
    BuildCompareKey(db.data.Buffer().data(), db.layout, srch.compare, false, k3);
    EXPECT_EQ(k1, "SMINY");
    EXPECT_EQ(k2, "SMINY");
    EXPECT_EQ(k3, "SMYNY");
}

TEST_F(SearchEngine, ListLinesAllFieldsOrComparisonFieldsUpperCased) {
    Open({{"Smithson", "ny", "12.5"}});
    db.data.Read(1);
    const char* rec = db.data.Buffer().data();
    // STATE comes before NAME here to show which order each kind of line follows. The line of all
    // fields keeps the record's order and case. The line of comparison fields follows this list,
    // in upper case, and shows NAME with its 20 places although just 3 are compared.
    srch.compare = {{2, 0, 2}, {1, 0, 3}};
    EXPECT_EQ(ListLine(rec, db.layout, srch.compare, false, true), Pad("Smithson", 20) + "ny" + "    12.5");
    EXPECT_EQ(ListLine(rec, db.layout, srch.compare, false, false), "NY" + Pad("SMITHSON", 20));
    // The number is right-justified in 5 places for 2-byte pointers and in 8 for 4-byte ones. A
    // number wider than its column, such as 123456 in 5 places, is written in full and pushes the
    // text to the right.
    EXPECT_EQ(ListedRecord(7, 2, "x"), "    7 x");
    EXPECT_EQ(ListedRecord(7, 4, "x"), "       7 x");
    EXPECT_EQ(ListedRecord(123456, 2, "x"), "123456 x");
}

TEST_F(SearchEngine, ListLineStopsAddingFieldsOnceItReaches250) {
    // 12 fields of 30: the line grows to 270 (the field that starts below
    // 250 is added whole) and no further.
    std::vector<kxtest::Field> fields;
    std::vector<std::string> row;
    for (int i = 1; i <= 12; ++i) {
        fields.push_back({"F" + std::to_string(i), 30, 0, 1});
        // Each field is filled with its own letter, so the end of the line tells which field was
        // added last. Eight fields take 240 characters, so position 240 starts the ninth, filled
        // with 'a' + 9, which is 'j'.
        row.push_back(std::string(30, char('a' + i)));
    }
    Open({row}, 4, fields);
    db.data.Read(1);
    const std::string line = ListLine(db.data.Buffer().data(), db.layout, {}, false, true);
    ASSERT_EQ(line.size(), 270u);
    EXPECT_EQ(line.substr(240), std::string(30, char('a' + 9)));
}

TEST_F(SearchEngine, KeyPartsRejectOnlyWhatTheRecordsCannotMatch) {
    // NAME key 6 (text), AMOUNT key 8 (numeric, field length 8).
    Open({{"a", "", "1"}});
    const DbLayout& l = db.layout;
    // Builds a raw index entry: 6 bytes of NAME key, 8 of AMOUNT key and 4 in the pointer's place.
    // The pointer bytes are arbitrary, as the check is about key parts alone.
    auto entry = [&](const std::string& name, const std::string& amount) {
        return Pad(name, 6) + Pad(amount, 8) + "ptr!";
    };
    // The expected answer is one-sided: false means that the records cannot match and need not be
    // read, while true settles nothing yet. A false given too eagerly would lose duplicates. On 3
    // characters 12.50 and 99.00 may match because the record holds them right-justified in 8
    // places, "   12.50" and "   99.00", while the key part holds them left-justified.
    struct Case {
        std::string nameA, nameB, amountA, amountB;
        CompareField first;
        bool mayMatch;
    } cases[] = {
        {"SMITH", "JONES", "", "", {1, 0, 20}, false},
        {"SMITH", "SMYTH", "", "", {1, 0, 20}, false},  // differs inside the key part
        {"SMITH", "SMYTH", "", "", {1, 0, 2}, true},    // beyond the compared length
        {"SMITH~", "SMITH ", "", "", {1, 0, 20}, true}, // import and sort rules
        {"smith", "SMITH", "", "", {1, 0, 20}, true},
        {"", "", "12.50", "99.00", {3, 0, 8}, false},   // whole numbers differ
        {"", "", "12.50", "99.00", {3, 0, 3}, true},    // "   " and "   " may be equal
        {"", "", "12.50", "12.50", {3, 0, 8}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyPartsMayMatch(entry(c.nameA, c.amountA), entry(c.nameB, c.amountB), l, c.first), c.mayMatch)
            << c.nameA << "/" << c.nameB << " " << c.amountA << "/" << c.amountB << " length " << c.first.length;
    // A field without a key part decides nothing.
    EXPECT_TRUE(KeyPartsMayMatch(entry("A", ""), entry("B", ""), l, {2, 0, 2}));
}

// The walk compares neighbouring entries in place; it must order them as
// the keys built from them would, whatever the case, "~" or blank, also
// where the first difference lies beyond eight equal bytes or the key part
// is shorter than the compared length.
TEST_F(SearchEngine, EntriesComparedInPlaceOrderAsTheirBuiltKeys) {
    // NAME 20 key 20, CITY 12 key 5, STATE 2 key 2.
    Open({{"a", "b", "c"}}, 4, {{"NAME", 20, 20, 1}, {"CITY", 12, 5, 1}, {"STATE", 2, 2, 1}});
    const DbLayout& l = db.layout;
    // The key parts are 20, 5 and 2 bytes long. The orders cover a whole key part, one cut inside
    // the second group of eight bytes (11), a compared length beyond the key part (CITY 12 against
    // 5), and three fields whose order differs from that in the entry.
    const std::vector<std::vector<CompareField>> orders = {
        {{1, 0, 20}}, {{1, 0, 11}}, {{2, 0, 12}, {1, 0, 20}}, {{3, 0, 2}, {2, 0, 3}, {1, 0, 9}}};
    ASSERT_TRUE(EntryOrderInPlace(l, orders[0]));
    // Entries that agree on a long prefix and differ in one character.
    const std::string alphabet = "aA~ Zz\x7F\xC4";
    std::vector<std::string> entries;
    // Positions 0 to 19 lie in NAME, on both sides of the boundaries at 8 and 16; 21 and 24 lie in
    // CITY and 26 is the last byte of STATE. Some fall outside the compared lengths: 15 with NAME
    // compared on 11, or 24 with CITY compared on 3. There the entries have to count as equal.
    for (int at : {0, 3, 7, 8, 9, 15, 16, 19, 21, 24, 26})
        for (char c : alphabet) {
            // The base entry is 20 + 5 + 2 key bytes and 4 pointer bytes. The pointer stays the
            // same in all entries, so just the key parts can make a difference.
            std::string e = Pad("SMITH JAMES 00123456", 20) + Pad("BOSTON", 5) + "MA" + "ptr!";
            e[size_t(at)] = c;
            entries.push_back(e);
        }
    int differ = 0;
    for (const auto& cf : orders)
        for (const std::string& a : entries)
            for (const std::string& b : entries) {
                std::string ka, kb;
                EntryOrderKey(a, l, cf, ka);
                EntryOrderKey(b, l, cf, kb);
                const int want = ka.compare(kb), got = CompareEntryOrder(a, b, l, cf);
                // compare may return any positive or negative number, so it is reduced to its sign
                // first. CompareEntryOrder is held to exactly -1, 0 or 1.
                ASSERT_EQ((want > 0) - (want < 0), got) << a << " / " << b << " on " << cf.size() << " fields";
                differ += want != 0;
                // The key-part check of the first field agrees with the keys too.
                std::string fa, fb;
                EntryOrderKey(a, l, {cf.front()}, fa);
                EntryOrderKey(b, l, {cf.front()}, fb);
                // Stricter than a check for missed matches: for these text fields the answer must
                // be true exactly when the keys built for the first field are equal.
                ASSERT_EQ(KeyPartsMayMatch(a, b, l, cf.front()), fa == fb) << a << " / " << b;
            }
    EXPECT_GT(differ, 1000);  // the table is not all ties
    // A numeric or date field orders by value: not in place.
    Open({{"a", "", "1"}});
    // One numeric field anywhere in the comparison rules out the order in place, even behind a
    // text field: as text "-10" and "-3.25" do not sort as the numbers do.
    EXPECT_FALSE(EntryOrderInPlace(db.layout, {{1, 0, 20}, {3, 0, 8}}));
    EXPECT_TRUE(EntryOrderInPlace(db.layout, {{1, 0, 20}}));
}

// --- within ---

TEST_F(SearchEngine, AnIndexOutOfTheComparedOrderIsCounted) {
    const std::vector<kxtest::Field> dated = {{"NAME", 10, 4, 1}, {"BORN", 8, 8, 2}};
    // The walk compares neighbours, so an index in another order can hide duplicates: in Baker,
    // Adams, Baker no two neighbours are equal and the count is 0, which is what srch.outOfOrder
    // reports. A wholly descending index is in order here, since equal records still lie side by
    // side. The dates show why text order will not do: "12-31-89" sorts after "01-01-90" as text
    // but before it as a date.
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> rows;  // the index is in record order
        CompareField on;
        bool outOfOrder;
        int64_t duplicates;
        const std::vector<kxtest::Field>* fields;
    } cases[] = {
        // NAME: its key parts order it.
        {"ascending", {{"Adams"}, {"Baker"}, {"baker"}, {"Clark"}}, {1, 0, 20}, false, 2, &kFields},
        {"descending", {{"Clark"}, {"Baker"}, {"BAKER"}, {"Adams"}}, {1, 0, 20}, false, 2, &kFields},
        {"shuffled", {{"Baker"}, {"Adams"}, {"Baker"}}, {1, 0, 20}, true, 0, &kFields},
        // STATE has no key part: the records read for the comparison order it.
        {"unindexed ascending", {{"a", "CA"}, {"b", "NY"}, {"c", "NY"}}, {2, 0, 2}, false, 2, &kFields},
        {"unindexed shuffled", {{"a", "NY"}, {"b", "CA"}, {"c", "NY"}}, {2, 0, 2}, true, 0, &kFields},
        // A whole number orders by its value, negatives included.
        {"numbers", {{"a", "", "-10"}, {"b", "", "-3.25"}, {"c", "", "12.50"}}, {3, 0, 8}, false, 0, &kFields},
        {"numbers shuffled", {{"a", "", "12.50"}, {"b", "", "-3.25"}, {"c", "", "12.50"}}, {3, 0, 8}, true, 0,
         &kFields},
        // A whole date orders by year, month and day.
        {"dates", {{"a", "12-31-89"}, {"b", "01-01-90"}, {"c", "06-15-90"}}, {2, 0, 8}, false, 0, &dated},
        {"dates shuffled", {{"a", "01-01-90"}, {"b", "12-31-89"}, {"c", "06-15-90"}}, {2, 0, 8}, true, 0, &dated},
    };
    for (const Case& c : cases) {
        // The table reuses one base path, so the database of the case before is closed first; on
        // the first pass none has been opened yet.
        srchtest::CloseDatabase();
        Open(c.rows, 4, *c.fields);
        CompareOn({c.on}, false);
        ScriptedHost host;
        EXPECT_EQ(FindDuplicatesWithin(host), RunEnd::Finished) << c.what;
        EXPECT_EQ(srch.outOfOrder > 0, c.outOfOrder) << c.what << ": " << srch.outOfOrder;
        EXPECT_EQ(srch.duplicates, c.duplicates) << c.what;
    }
}

// Deleted entries take no part in the order: each live entry is compared
// with the live one before it, however many deleted ones lie between.
TEST_F(SearchEngine, TheOrderSkipsDeletedEntries) {
    // A step is the change from one live entry to the next. Clark, Adams, Baker, Dunn has one step
    // down and two up, which gives 1. Equal neighbours are no step, so the three live Adams give
    // 0. If the deleted Zed of the first case took part, Adams, Zed, Baker, Clark would have two
    // steps up and one down, and the result would be 1 instead of 0.
    struct Case {
        std::vector<std::string> names;
        std::vector<int> deleted;  // entries
        int64_t outOfOrder;        // the fewer of the steps up and the steps down
    } cases[] = {
        {{"Adams", "Zed", "Baker", "Clark"}, {2}, 0},
        {{"Adams", "Zed", "Young", "Baker", "Clark"}, {2, 3}, 0},
        {{"Clark", "Adams", "Zed", "Baker", "Young", "Dunn"}, {3, 5}, 1},  // Clark Adams Baker Dunn
        {{"Baker", "Zed", "Adams", "Clark", "Adams"}, {2}, 1},  // Baker Adams Clark Adams
        {{"Zed", "Adams", "Adams", "Baker", "Adams"}, {1, 4}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> rows;
        for (const std::string& n : c.names) rows.push_back({n, "", "1"});
        srchtest::CloseDatabase();
        Open(rows);
        for (int k : c.deleted) {
            // A negative pointer marks the entry as deleted. The entry is read first because Write
            // puts back the whole entry, key parts included. The data record keeps its content, so
            // just the pointer can tell the search to skip it.
            db.index.Read(k);
            db.index.SetPointer(-k);
            db.index.Write(k);
        }
        db.index.File().Flush();
        CompareOn({{1, 0, 20}}, false);
        ScriptedHost host;
        EXPECT_EQ(FindDuplicatesWithin(host), RunEnd::Finished);
        EXPECT_EQ(srch.outOfOrder, c.outOfOrder) << c.names[0] << " ... " << c.names.back();
    }
}

TEST_F(SearchEngine, OneRecordDatabaseFindsNothing) {
    Open({{"Smith", "NY", "1"}});
    CompareOn({{1, 0, 20}});
    ScriptedHost host;
    EXPECT_EQ(FindDuplicatesWithin(host), RunEnd::Finished);
    EXPECT_EQ(srch.duplicates, 0);
    // With one entry there is no pair to look at, so the walk ends before its first pause check
    // and no line is listed, not even an empty one.
    EXPECT_EQ(host.steps, 0);
    EXPECT_EQ(List(), "");
}

TEST_F(SearchEngine, GroupOfThreeListedWithItsEmptyLine) {
    Open({{"Adams", "CA", "1"}, {"smith", "NY", "2"}, {"SMITH", "TX", "3"}, {"Smith", "NY", "4"}, {"Zed", "NY", "5"}});
    CompareOn({{1, 0, 20}});
    srch.printAllFields = false;
    ScriptedHost host;
    EXPECT_EQ(FindDuplicatesWithin(host), RunEnd::Finished);
    // The count is of records and includes the first of the group, so three equal names give 3,
    // not 2.
    EXPECT_EQ(srch.duplicates, 3);
    EXPECT_EQ(srch.groups, 1);
    const std::string smith = Pad("SMITH", 20);
    // With printAllFields off the line holds the compared field in upper case, which makes the
    // three spellings look alike. The group's empty line is not quite empty: it is one blank
    // before the line end.
    EXPECT_EQ(List(), "       2 " + smith + "\r\n       3 " + smith + "\r\n       4 " + smith + "\r\n \r\n");
    // The second argument chooses the form of the group count: padded to two places with false,
    // without padding with true.
    EXPECT_EQ(DuplicatesCountLine(true, false), "Found 3 duplicates in  1 groups");
    EXPECT_EQ(DuplicatesCountLine(true, true), "Found 3 duplicates in 1 groups");
    // Pause checks at upper = 2 and 3; the group's growth reads on to 5.
    EXPECT_EQ(host.steps, 2);
}

TEST_F(SearchEngine, DeletedEntryEndsAGroup) {
    Open({{"Smith", "", "1"}, {"Smith", "", "2"}, {"Smith", "", "3"}, {"Smith", "", "4"}});
    // Entry 3 deleted (record 3 keeps its content).
    db.index.Read(3);
    // Entry 3 is passed over, and it also cuts the run of equal names: records 1 and 2 form the
    // group, and record 4 does not join them although its name is the same. The order check
    // behaves differently, as it compares across deleted entries.
    db.index.SetPointer(-3);
    db.index.Write(3);
    db.index.File().Flush();
    CompareOn({{1, 0, 20}});
    ScriptedHost host;
    FindDuplicatesWithin(host);
    EXPECT_EQ(srch.groups, 1);
    EXPECT_EQ(srch.duplicates, 2);
    EXPECT_EQ(List().find("       3 "), std::string::npos);
}

TEST_F(SearchEngine, DeletingTheLowerRecordDropsTheGroup) {
    Open({{"Smith", "NY", "1"}, {"Smith", "CA", "2"}, {"Smith", "TX", "3"}});
    // Taken before the run, to show that marking an entry changes its pointer and leaves its key
    // bytes alone.
    const auto before = Index();
    CompareOn({{1, 0, 20}});
    srch.deleteDuplicates = true;
    srch.confirmEach = true;
    ScriptedHost host;
    // The answers are used up in order, one for each pair asked. decisionLeft deletes the lower
    // record of the pair, decisionRight the upper one, and decisionNone keeps both.
    host.decisions = {decisionLeft, decisionNone};
    FindDuplicatesWithin(host);
    // (1,2): lower deleted, group dropped; (2,3) a new group.
    ASSERT_EQ(host.pairs.size(), 2u);
    EXPECT_EQ(host.pairs[0], std::make_pair(int64_t(1), int64_t(2)));
    EXPECT_EQ(host.pairs[1], std::make_pair(int64_t(2), int64_t(3)));
    EXPECT_EQ(srch.groups, 1);
    // Each of the three records is counted once, although record 2 appears in both pairs.
    EXPECT_EQ(srch.duplicates, 3);
    const auto after = Index();
    EXPECT_EQ(after[0].pointer, -1);
    EXPECT_EQ(after[0].key, before[0].key);  // key parts from the record before it was marked
    EXPECT_EQ(after[1].pointer, 2);
    EXPECT_EQ(after[2].pointer, 3);
    // The deletion mark takes the place of the first byte of the record. The rest stays as it was,
    // so "Smith" is still readable from its second letter on.
    EXPECT_EQ(uint8_t(Rec(1)[0]), 254);
    EXPECT_EQ(Rec(1).substr(1), Pad("Smith", 20).substr(1) + "NY" + "       1\r");
    // Confirming: no empty lines in the list.
    EXPECT_EQ(List().find(" \r\n \r\n"), std::string::npos);
}

TEST_F(SearchEngine, AutomaticAfterAAtTheFirstPair) {
    Open({{"Jones", "", "1"}, {"Jones", "", "2"}, {"Jones", "", "3"}, {"Kim", "", "4"}, {"Kim", "", "5"}});
    CompareOn({{1, 0, 20}});
    srch.deleteDuplicates = true;
    srch.confirmEach = true;
    ScriptedHost host;
    // From this answer on the run decides by itself, beginning with the pair on show. The first
    // record of each group stays and the later ones are deleted, so Jones keeps 1 and Kim keeps 4.
    // A group reached later is treated the same way without a question, hence pairsAsked is 1.
    host.decisions = {'A'};
    FindDuplicatesWithin(host);
    EXPECT_EQ(host.pairsAsked, 1);
    std::vector<double> pointers;
    for (auto& e : Index()) pointers.push_back(e.pointer);
    EXPECT_EQ(pointers, (std::vector<double>{1, -2, -3, 4, -5}));
    EXPECT_EQ(srch.groups, 2);
    EXPECT_EQ(srch.duplicates, 5);
}

TEST_F(SearchEngine, DeleteDuplicatesOffChangesNothing) {
    Open({{"Jones", "", "1"}, {"Jones", "", "2"}});
    // Whole files are compared, so a write that changed as little as one byte would show, also
    // where the parsed entries look the same.
    const std::string idx = kxtest::ReadFile(base + ".IDX"), dta = kxtest::ReadFile(base + ".DTA");
    CompareOn({{1, 0, 20}}, false);
    ScriptedHost host;
    FindDuplicatesWithin(host);
    EXPECT_EQ(host.pairsAsked, 0);
    EXPECT_EQ(host.screenLines.size(), 3u);  // two records and the empty line
    EXPECT_EQ(host.screenLines[2], " ");
    EXPECT_EQ(kxtest::ReadFile(base + ".IDX"), idx);
    EXPECT_EQ(kxtest::ReadFile(base + ".DTA"), dta);
}

TEST_F(SearchEngine, EscAtADecisionEndsTheRunKeepingEarlierDeletions) {
    Open({{"A", "", "1"}, {"A", "", "2"}, {"B", "", "3"}, {"B", "", "4"}});
    CompareOn({{1, 0, 20}});
    srch.deleteDuplicates = true;
    srch.confirmEach = true;
    ScriptedHost host;
    // The first answer deletes record 2 and the second one stops at the pair of 3 and 4.
    // Cancelling does not undo: the pointer of entry 2 stays negative, while the pair on show is
    // left as it was.
    host.decisions = {decisionRight, decisionEsc};
    EXPECT_EQ(FindDuplicatesWithin(host), RunEnd::Cancelled);
    std::vector<double> pointers;
    for (auto& e : Index()) pointers.push_back(e.pointer);
    EXPECT_EQ(pointers, (std::vector<double>{1, -2, 3, 4}));
}

TEST_F(SearchEngine, CancelAtThePauseCheck) {
    Open({{"A", "", "1"}, {"A", "", "2"}, {"A", "", "3"}});
    CompareOn({{1, 0, 20}});
    ScriptedHost host;
    // The very first pause check cancels, before anything is listed, so the list is empty although
    // records 1 and 2 match.
    host.cancelAtStep = 1;
    EXPECT_EQ(FindDuplicatesWithin(host), RunEnd::Cancelled);
    EXPECT_EQ(List(), "");
}

// --- between ---

class SearchBetween : public SearchEngine {
protected:
    // The current database from rows1, the second (OTHER, NAME 20 and
    // ZIP 5, 2-byte pointers) from rows2 (index in record order).
    void OpenBoth(const std::vector<std::vector<std::string>>& rows1,
                  const std::vector<std::vector<std::string>>& rows2) {
        otherBase = dir + "/OTHER";
        // The shapes differ on purpose: a NAME key part of 4 against 6, and 2-byte pointers
        // against 4-byte ones. An index entry here is 4 + 2 = 6 bytes and a data record 20 + 5 + 1
        // = 26, the numbers used where this database is read back.
        kxtest::MakeDatabase(otherBase, {{"NAME", 20, 4, 1}, {"ZIP", 5, 0, 1}}, rows2, 2);
        Open(rows1);
        // The name is completed from ca.dataPath, so the current database is opened first. The
        // header is read before the files are opened.
        ReadSecondHeader(SecondBaseName("OTHER"));
        OpenSecondDatabase();
        srch.compare = {{1, 1, 20}};
        srch.outputKind = outputDisk;
        OpenListFile(".D2");
        // Taken before the search runs, as the state that OtherUnchanged compares with.
        otherIdx = kxtest::ReadFile(otherBase + ".IDX");
        otherDta = kxtest::ReadFile(otherBase + ".DTA");
    }
    std::string List2() {
        CloseListFile();
        return kxtest::ReadFile(dir + "/CUST.D2");
    }
    // Closes the second database before comparing, so that anything still to be written is in the
    // files. A test therefore calls it when it is done searching.
    bool OtherUnchanged() {
        CloseSecondDatabase();
        return kxtest::ReadFile(otherBase + ".IDX") == otherIdx && kxtest::ReadFile(otherBase + ".DTA") == otherDta;
    }
    std::string otherBase, otherIdx, otherDta;
};

TEST_F(SearchBetween, OneAgainstThree) {
    OpenBoth({{"Smith", "", "1"}}, {{"Smith", "1"}, {"SMITH", "2"}, {"smith", "3"}});
    ScriptedHost host;
    FindDuplicatesBetween(host);
    EXPECT_EQ(srch.duplicates, 3);
    // Each match is listed as a pair with its own empty line, so the line of the one current
    // record appears three times. Its number takes 8 places, that of the second database 5,
    // following the two pointer widths. The two blanks after the name are the empty STATE.
    const std::string l = "       1 " + Pad("Smith", 20) + "  " + "       1\r\n";
    EXPECT_EQ(List2(), l + "    1 " + Pad("Smith", 20) + "1    \r\n \r\n" + l + "    2 " + Pad("SMITH", 20) +
                           "2    \r\n \r\n" + l + "    3 " + Pad("smith", 20) + "3    \r\n \r\n");
    EXPECT_EQ(DuplicatesCountLine(false, true), "Found 3 duplicates");
    EXPECT_TRUE(OtherUnchanged());
}

TEST_F(SearchBetween, TheMergeCountsKeysThatDoNotAscend) {
    using Rows = std::vector<std::vector<std::string>>;
    // The merge moves forward on the side with the smaller key, so both sides have to ascend;
    // unlike in the search within one database, a descending index counts as out of order. With
    // Clark before Baker in the second index, the current side passes Baker while it waits for
    // Clark, and the Baker pair is lost.
    struct Case {
        const char* what;
        Rows current, second;
        bool outOfOrder;
    } cases[] = {
        {"both ascending", {{"Adams"}, {"Baker"}, {"Clark"}}, {{"Baker", "1"}, {"Clark", "2"}}, false},
        // A descending index loses pairs in the merge: it counts too.
        {"second descending", {{"Adams"}, {"Baker"}, {"Clark"}}, {{"Clark", "1"}, {"Baker", "2"}}, true},
        {"current shuffled", {{"Clark"}, {"Adams"}, {"Baker"}}, {{"Baker", "1"}, {"Clark", "2"}}, true},
    };
    for (const Case& c : cases) {
        CloseSecondDatabase();
        srchtest::CloseDatabase();
        OpenBoth(c.current, c.second);
        ScriptedHost host;
        FindDuplicatesBetween(host);
        EXPECT_EQ(srch.outOfOrder > 0, c.outOfOrder) << c.what << ": " << srch.outOfOrder;
    }
}

TEST_F(SearchBetween, TwoAgainstOneMeetTheHeldLastEntry) {
    OpenBoth({{"Kim", "", "1"}, {"Kim", "", "2"}}, {{"Kim", "1"}});
    srch.deleteDuplicates = true;
    srch.confirmEach = true;
    ScriptedHost host;
    FindDuplicatesBetween(host);
    ASSERT_EQ(host.pairs.size(), 2u);
    EXPECT_EQ(host.pairs[0], std::make_pair(int64_t(1), int64_t(1)));
    // A match moves the second database on, but at its last entry there is nothing to move to, so
    // that entry is held. The second Kim of the current database then meets it again.
    EXPECT_EQ(host.pairs[1], std::make_pair(int64_t(2), int64_t(1)));
    EXPECT_TRUE(OtherUnchanged());
}

TEST_F(SearchBetween, AABAgainstABPairsTheFirstAAndTheBs) {
    OpenBoth({{"A", "", "1"}, {"A", "", "2"}, {"B", "", "3"}}, {{"A", "1"}, {"B", "2"}});
    srch.deleteDuplicates = true;
    srch.confirmEach = true;
    ScriptedHost host;
    FindDuplicatesBetween(host);
    ASSERT_EQ(host.pairs.size(), 2u);
    EXPECT_EQ(host.pairs[0], std::make_pair(int64_t(1), int64_t(1)));
    // After the first pair the second database has moved on to B. The other A is smaller than B
    // and is passed over without a pair, then B meets B. Equal records on the current side are
    // thus paired again only while the second side stands on a matching entry.
    EXPECT_EQ(host.pairs[1], std::make_pair(int64_t(3), int64_t(2)));
}

TEST_F(SearchBetween, DeletionInEitherDatabase) {
    OpenBoth({{"A", "", "1"}, {"B", "", "2"}, {"C", "", "3"}}, {{"A", "1"}, {"B", "2"}, {"C", "3"}});
    const std::string otherKeys = otherIdx;
    srch.deleteDuplicates = true;
    srch.confirmEach = true;
    ScriptedHost host;
    // One answer of each kind: left marks record 1 of the current database, right marks record 2
    // of the second, and both marks record 3 on each side.
    host.decisions = {decisionLeft, decisionRight, decisionBoth};
    FindDuplicatesBetween(host);
    EXPECT_EQ(host.pairsAsked, 3);
    // Closed before its files are read back, so that the marks made by the run are in them.
    CloseSecondDatabase();
    std::vector<double> p1, p2;
    for (auto& e : Index()) p1.push_back(e.pointer);
    auto other = srchtest::ReadIndex(otherBase, 6, 2);
    for (auto& e : other) p2.push_back(e.pointer);
    EXPECT_EQ(p1, (std::vector<double>{-1, 2, -3}));
    EXPECT_EQ(p2, (std::vector<double>{1, -2, -3}));
    // The second database's entries keep their key bytes as they were.
    EXPECT_EQ(other[1].key, otherKeys.substr(6, 4));
    EXPECT_EQ(uint8_t(srchtest::Record(otherBase + ".DTA", 26, 2)[0]), 254);
    EXPECT_EQ(srchtest::Record(otherBase + ".DTA", 26, 1)[0], 'A');
}

// Compared on 4 characters the merge decides from the key parts (widths 6
// and 4), on 20 from the records: both give the same run. sortRule writes
// the key parts' "~" as blanks, as the sort does; records holding "~" are
// then read.
TEST_F(SearchBetween, KeyPartsDecideAsTheRecordsWould) {
    using Rows = std::vector<std::vector<std::string>>;
    // The blanks in the key parts can mislead the merge. Where the index holds "A~B" as "A B", the
    // key is below "A C" and the current side would move on, losing its pair. In the records "~"
    // is above a blank, so "A C" is passed first and 1 meets 2. In the next case both current keys
    // read "A B", yet just record 2 equals "A~B".
    struct Case {
        const char* what;
        Rows current, second;
        std::deque<int> decisions;
        bool sortRule;
        std::vector<std::pair<int64_t, int64_t>> pairs;
    } cases[] = {
        {"merge", {{"Adams"}, {"baker"}, {"Clark"}, {"Dow"}}, {{"BAKER", "1"}, {"Dow", "2"}, {"Eve", "3"}}, {}, false,
         {{2, 1}, {4, 2}}},
        {"tilde orders above a blank", {{"A~B"}, {"Z"}}, {{"A C", "1"}, {"A~B", "2"}}, {}, true, {{1, 2}}},
        {"tilde and blank differ", {{"A B"}, {"A~B"}}, {{"A~B", "1"}}, {}, true, {{2, 1}}},
        {"deleted both sides", {{"A"}, {"A"}, {"B"}}, {{"A", "1"}, {"B", "2"}},
         {decisionBoth, decisionRight}, false, {{1, 1}, {3, 2}}},
    };
    for (const Case& c : cases) {
        std::string lists[2];
        std::vector<std::pair<int64_t, int64_t>> asked[2];
        int64_t outOfOrder[2];
        for (int run = 0; run < 2; ++run) {
            CloseSecondDatabase();
            srchtest::CloseDatabase();
            OpenBoth(c.current, c.second);
            // Both indexes are rewritten after OpenBoth, so the copies it saved no longer match
            // them and OtherUnchanged has no meaning in this test.
            for (const std::string& idx : {base + ".IDX", otherBase + ".IDX"}) {
                std::string bytes = kxtest::ReadFile(idx);
                if (c.sortRule) std::replace(bytes.begin(), bytes.end(), '~', ' ');
                kxtest::WriteFile(idx, bytes);
            }
            // Four characters lie inside both key parts; twenty reach beyond both, so equal key
            // parts do not settle the match. The names in the table differ within their first four
            // characters, so the two lengths must find the same pairs.
            srch.compare = {{1, 1, run == 0 ? 4 : 20}};
            srch.deleteDuplicates = !c.decisions.empty();
            srch.confirmEach = srch.deleteDuplicates;
            ScriptedHost host;
            host.decisions = c.decisions;
            EXPECT_EQ(FindDuplicatesBetween(host), RunEnd::Finished) << c.what;
            lists[run] = List2();
            asked[run] = host.pairs;
            outOfOrder[run] = srch.outOfOrder;
            // The host records pairs only when it is asked about them. Runs without decisions are
            // checked through the list after the loop.
            if (!srch.confirmEach) continue;
            EXPECT_EQ(host.pairs, c.pairs) << c.what << (run == 0 ? " (key parts)" : " (records)");
        }
        EXPECT_EQ(lists[0], lists[1]) << c.what;
        EXPECT_EQ(asked[0], asked[1]) << c.what;
        EXPECT_EQ(outOfOrder[0], outOfOrder[1]) << c.what;
        if (c.decisions.empty()) {
            size_t listed = 0;
            // Each listed pair ends in its empty line, so counting these line ends counts the
            // pairs. The step of 5 is the length of the text searched for.
            for (size_t at = 0; (at = lists[0].find("\r\n \r\n", at)) != std::string::npos; at += 5) ++listed;
            EXPECT_EQ(listed, c.pairs.size()) << c.what << ": " << lists[0];
        }
    }
}

TEST_F(SearchBetween, OnlyLeftDeletionsLeaveTheSecondDatabaseAlone) {
    OpenBoth({{"A", "", "1"}, {"B", "", "2"}}, {{"A", "1"}, {"B", "2"}});
    srch.deleteDuplicates = true;
    srch.confirmEach = true;
    ScriptedHost host;
    host.decisions = {decisionLeft, decisionNone};
    FindDuplicatesBetween(host);
    // The files of the second database must be the same byte for byte, although it was open and
    // compared throughout the run.
    EXPECT_TRUE(OtherUnchanged());
    EXPECT_EQ(Index()[0].pointer, -1);
}

TEST_F(SearchBetween, CountFromTheEndOfDataRecord) {
    // 150 records in the file, the end-of-data mark on record 101.
    std::vector<std::vector<std::string>> rows;
    // A field 1 that starts with a backslash marks the end of the data. The 49 records behind it
    // are in the file but do not count, so the count is 101 - 1 = 100.
    for (int i = 1; i <= 150; ++i) rows.push_back({i == 101 ? "\\" : "N" + std::to_string(i), "1"});
    OpenBoth({{"A", "", "1"}}, rows);
    EXPECT_EQ(srch.second.count, 100);
    EXPECT_EQ(srch.second.layout.FieldCount(), 2);
}

TEST_F(SearchBetween, SecondNameLookedUpInTheDataDirectoryUnlessItHasAPath) {
    Open({{"A", "", "1"}});
    EXPECT_EQ(SecondBaseName("OTHER"), ca.dataPath + "OTHER");
    // The extension is dropped and the case of the name is kept. A name that contains a backslash
    // or a slash counts as a path and is taken as it stands.
    EXPECT_EQ(SecondBaseName("other.hdr"), ca.dataPath + "other");
    EXPECT_EQ(SecondBaseName("C:\\DATA\\OTHER"), "C:\\DATA\\OTHER");
    EXPECT_EQ(SecondBaseName("/tmp/x/OTHER"), "/tmp/x/OTHER");
}

// --- search and replace / delete ---

class SearchReplace : public SearchEngine {
protected:
    // All tests of this class start with the same four records, of which 1 and 3 are in CA, and
    // with an open list file. The copies of index and data are taken last, for Unchanged.
    void SetUp() override {
        SearchEngine::SetUp();
        Open({{"Adams", "CA", "10"}, {"Baker", "NY", "20"}, {"Clark", "CA", "30"}, {"Davis", "TX", "40"}});
        srch.outputKind = outputDisk;
        OpenListFile(".RPL");
        idx = kxtest::ReadFile(base + ".IDX");
        dta = kxtest::ReadFile(base + ".DTA");
    }
    // Replacements are applied in the order in which they are added here. A failed ASSERT_TRUE
    // leaves just this helper and the test goes on without the replacement, so the first failure
    // reported is the one to look at.
    void Replace(int field, const std::string& text) {
        Replacement r;
        r.field = field;
        r.text = text;
        std::string message;
        ASSERT_TRUE(CompileReplacement(text, r.formula, message)) << message;
        srch.replacements.push_back(r);
    }
    void Select(const std::string& text) {
        std::string message;
        ASSERT_TRUE(SetSelection(text, message)) << message;
    }
    std::string ListR() {
        CloseListFile();
        return kxtest::ReadFile(dir + "/CUST.RPL");
    }
    // Compares with the files as SetUp left them, so it has no meaning after a test has opened
    // another database.
    bool Unchanged() { return kxtest::ReadFile(base + ".IDX") == idx && kxtest::ReadFile(base + ".DTA") == dta; }
    std::string idx, dta;
};

TEST_F(SearchReplace, AllInLowerCaseSelectsEveryRecordWithoutCompiling) {
    Select("  all ");
    EXPECT_TRUE(srch.selectAll);
    // Blanks around the word and its case do not matter. No formula exists in this mode, so code
    // that uses selectionFormula has to look at selectAll first.
    EXPECT_EQ(srch.selectionFormula, nullptr);
    Replace(2, "\"ZZ\"");
    ScriptedHost host;
    EXPECT_EQ(RunReplaceOrDelete(host, true), RunEnd::Finished);
    EXPECT_EQ(srch.changed, 4);
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(Rec(r).substr(20, 2), "ZZ");
    // The run ends its list with the count, before it is marked complete.
    EXPECT_EQ(ListR(), " 1 - Replaced\r\n 2 - Replaced\r\n 3 - Replaced\r\n 4 - Replaced\r\nMade replacements in 4 records\r\n");
    EXPECT_EQ(ChangedCountLine(true), "Made replacements in 4 records");
}

TEST_F(SearchReplace, TheSameFieldTwiceSeesTheFirstResult) {
    Select("STATE = \"CA\"");
    // Each formula works on the record as the one before left it: 10 becomes 20 and then 21.00,
    // and 30 becomes 60 and then 61.00. Had both started from the stored value, record 1 would end
    // as 11.00.
    Replace(3, "AMOUNT * 2");
    Replace(3, "AMOUNT + 1");
    ScriptedHost host;
    RunReplaceOrDelete(host, true);
    EXPECT_EQ(srch.changed, 2);
    EXPECT_EQ(Rec(1).substr(22, 8), "   21.00");
    EXPECT_EQ(Rec(3).substr(22, 8), "   61.00");
    // A record that is not selected is not rewritten at all: its 20 stays without the two decimals
    // that a replacement would give it.
    EXPECT_EQ(Rec(2).substr(22, 8), "      20");
    // The numeric key part follows the record, left-justified.
    EXPECT_EQ(Index()[0].key.substr(6), "21.00   ");
    EXPECT_EQ(Index()[0].pointer, 1);
}

TEST_F(SearchReplace, KeyPartsRebuiltAndValueCutToTheFieldLength) {
    Select("NAME = \"Baker\"");
    Replace(1, "\"abcdefghijklmnopqrstuvwxyz\"");
    ScriptedHost host;
    RunReplaceOrDelete(host, true);
    EXPECT_EQ(Rec(2).substr(0, 20), "abcdefghijklmnopqrst");
    // The value of 26 letters is cut to the 20 places of the field, and the key part takes the
    // first 6 of those in upper case.
    EXPECT_EQ(Index()[1].key.substr(0, 6), "ABCDEF");
}

// "\\" first in field 1 is the end-of-data mark: such a replacement is not
// made, and the list names the record.
TEST_F(SearchReplace, EndOfDataMarkFirstInFieldOneIsNotWritten) {
    Select("STATE = \"CA\"");
    // This replacement comes first and would be allowed by itself. The refusal of the one for
    // field 1 has to hold for the whole record, so STATE must not be changed either.
    Replace(2, "\"ZZ\"");
    Replace(1, "\"\\X\"");
    ScriptedHost host;
    EXPECT_EQ(RunReplaceOrDelete(host, true), RunEnd::Finished);
    EXPECT_EQ(srch.changed, 0);
    EXPECT_EQ(srch.refused, 2);
    EXPECT_TRUE(Unchanged());
    EXPECT_EQ(ListR(), " 1 - Not replaced: field 1 would begin with \\\r\n"
                       " 3 - Not replaced: field 1 would begin with \\\r\n"
                       "Made replacements in 0 records\r\n"
                       "Not replaced in 2 records: field 1 would begin with \\\r\n");
    EXPECT_EQ(RefusedCountLine(), "Not replaced in 2 records: field 1 would begin with \\");
    // Elsewhere than first in field 1 it is an ordinary character.
    srch.replacements.clear();
    Replace(2, "\"\\Q\"");
    Replace(1, "\"x\\y\"");
    OpenListFile(".RPL");
    RunReplaceOrDelete(host, true);
    EXPECT_EQ(srch.changed, 2);
    EXPECT_EQ(srch.refused, 0);
    EXPECT_EQ(Rec(1).substr(0, 3), "x\\y");
    EXPECT_EQ(Rec(1).substr(20, 2), "\\Q");
}

TEST_F(SearchReplace, NumberIntoATextFieldIsLeftJustified) {
    Select("all");
    Replace(2, "AMOUNT / 10");
    ScriptedHost host;
    RunReplaceOrDelete(host, true);
    // AMOUNT / 10 gives 1 for record 1. It is written without decimals and from the left;
    // right-justified, as in a number field, it would be " 1".
    EXPECT_EQ(Rec(1).substr(20, 2), "1 ");
    EXPECT_EQ(Rec(4).substr(20, 2), "4 ");
}

TEST_F(SearchReplace, TextIntoATextFieldKeepsItsBlanks) {
    // Leading blanks are part of a text value and are not trimmed. RJUST makes 10 characters with
    // five blanks before Adams, and CENTER puts five on each side of "ab" to make 12. The rest of
    // the 20 places is filled with blanks on the right.
    struct Case {
        const char* formula;
        const char* stored;  // NAME, 20 places, of record 1 (Adams)
    } cases[] = {
        {"\"  ab\"", "  ab                "},
        {"RJUST(NAME, 10)", "     Adams          "},
        {"CENTER(\"ab\", 12)", "     ab             "},
    };
    for (const Case& c : cases) {
        srchtest::CloseDatabase();
        Open({{"Adams", "CA", "10"}});
        srch.replacements.clear();
        Select("all");
        Replace(1, c.formula);
        ScriptedHost host;
        RunReplaceOrDelete(host, true);
        EXPECT_EQ(Rec(1).substr(0, 20), c.stored) << c.formula;
    }
}

TEST_F(SearchReplace, AnswerNoLeavesTheFilesUnchanged) {
    Select("all");
    Replace(1, "\"X\"");
    srch.confirmEach = true;
    ScriptedHost host;
    // One refusal for each of the four records. Nothing is listed for a record that was declined,
    // and the list stays empty to the end.
    host.confirms = {Confirm::No, Confirm::No, Confirm::No, Confirm::No};
    RunReplaceOrDelete(host, true);
    EXPECT_EQ(srch.changed, 0);
    EXPECT_TRUE(Unchanged());
    EXPECT_EQ(ListR(), "");
}

TEST_F(SearchReplace, AutomaticFromTheAnswerAOn) {
    Select("all");
    Replace(1, "\"X\"");
    srch.confirmEach = true;
    srch.outputKind = outputScreen;
    ScriptedHost host;
    // Record 1 is declined. The answer at record 2 replaces that record too and covers all that
    // follow, so 2, 3 and 4 are changed without further questions.
    host.confirms = {Confirm::No, Confirm::Automatic};
    RunReplaceOrDelete(host, true);
    EXPECT_EQ(srch.changed, 3);
    EXPECT_EQ(Rec(1)[0], 'A');
    EXPECT_EQ(Rec(2)[0], 'X');
    // Lines reach the screen only once automatic.
    EXPECT_EQ(host.screenLines, (std::vector<std::string>{" 2 - Replaced", " 3 - Replaced", " 4 - Replaced"}));
}

TEST_F(SearchReplace, StopKeepsTheChangesMadeSoFar) {
    Select("all");
    Replace(1, "\"X\"");
    srch.confirmEach = true;
    ScriptedHost host;
    // Stopping at record 2 leaves that record as it is. The replacement in record 1 is already
    // written and stays, although the run reports Cancelled.
    host.confirms = {Confirm::Yes, Confirm::Stop};
    EXPECT_EQ(RunReplaceOrDelete(host, true), RunEnd::Cancelled);
    EXPECT_EQ(srch.changed, 1);
    EXPECT_EQ(Rec(1)[0], 'X');
    EXPECT_EQ(Rec(2)[0], 'B');
}

TEST_F(SearchReplace, NoMatchChangesNothing) {
    Select("STATE = \"WA\"");
    Replace(1, "\"X\"");
    ScriptedHost host;
    RunReplaceOrDelete(host, true);
    EXPECT_EQ(srch.changed, 0);
    EXPECT_TRUE(Unchanged());
}

TEST_F(SearchReplace, DeleteMarksEntryAndRecord) {
    Select("STATE = \"NY\" OR STATE = \"TX\"");
    ScriptedHost host;
    RunReplaceOrDelete(host, false);
    EXPECT_EQ(srch.changed, 2);
    const auto e = Index();
    const auto before = srchtest::ReadIndex(base, ca.indexRecordLength, ca.indexPointerWidth);
    EXPECT_EQ(e[0].pointer, 1);
    EXPECT_EQ(e[1].pointer, -2);
    EXPECT_EQ(e[3].pointer, -4);
    // The key is the 14 bytes before the pointer, and entry 2 starts one entry length into the
    // index as saved in SetUp. Deleting must leave these bytes alone.
    EXPECT_EQ(e[1].key, idx.substr(size_t(ca.indexRecordLength), 14));
    EXPECT_EQ(uint8_t(Rec(2)[0]), 254);
    EXPECT_EQ(Rec(2).substr(1, 4), "aker");
    EXPECT_EQ(ChangedCountLine(false), "Deleted 2 records");
    // A second run skips the deleted entries.
    ScriptedHost again;
    Select("all");
    OpenListFile(".DEL");
    RunReplaceOrDelete(again, false);
    // The count is that of the second run alone: records 1 and 3, which were still live. Had the
    // entries already marked been taken again, it would be 4.
    EXPECT_EQ(srch.changed, 2);
}

TEST_F(SearchReplace, SelectionThatIsNotAComparisonStopsTheRun) {
    // The text compiles, so Select succeeds, but its result is a name and not true or false. That
    // shows only when the run evaluates it, and the run then stops with one error and no deletion.
    Select("NAME");
    ScriptedHost host;
    EXPECT_EQ(RunReplaceOrDelete(host, false), RunEnd::Cancelled);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_TRUE(Unchanged());
}

TEST_F(SearchReplace, ListFileThatCannotBeWrittenLeavesTheDatabaseAlone) {
    CloseListFile();
    kxtest::WriteFile(dir + "/CUST.RPL", "the last run's list");
    OpenListFile(".RPL");
    Select("all");
    Replace(1, "\"X\"");
    ScriptedHost host;
    // The line for a record is written before the record itself is changed. A full disk at the
    // list therefore ends the run with the database still as it was; in the other order a change
    // could be made that no list names.
    plat::SetWriteFault(1, ENOSPC);  // the first line of the list
    try {
        RunReplaceOrDelete(host, true);
        ADD_FAILURE() << "no error";
    } catch (const SuiteError& e) {
        EXPECT_EQ(e.code(), errDiskFull);
    }
    plat::ClearWriteFault();
    EXPECT_TRUE(Unchanged());
    EXPECT_EQ(srch.changed, 0);
    // Until the list is closed the old one is whole; then what the run
    // listed (nothing) takes its place, and no temporary stays.
    EXPECT_EQ(kxtest::ReadFile(dir + "/CUST.RPL"), "the last run's list");
    // Drops the list after the failure instead of completing it. The old list is replaced by an
    // empty one all the same, so it cannot be mistaken for the result of this run.
    DropListFile();
    EXPECT_EQ(kxtest::ReadFile(dir + "/CUST.RPL"), "");
    for (auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_FALSE(plat::ReplacementFile::IsTemporaryOf(e.path().filename().string(), "CUST.RPL"));
}

// A list file that is a link is replaced by the list, not written through.
TEST_F(SearchReplace, ListFileLinkIsReplacedNotFollowed) {
    CloseListFile();
    // Closing the list opened in SetUp has put a file under this name, and symlink fails if the
    // name exists.
    std::filesystem::remove(dir + "/CUST.RPL");
    kxtest::WriteFile(dir + "/OTHER.TXT", "kept");
    ASSERT_EQ(::symlink("OTHER.TXT", (dir + "/CUST.RPL").c_str()), 0);
    OpenListFile(".RPL");
    Select("NAME = \"Baker\"");
    Replace(2, "\"ZZ\"");
    ScriptedHost host;
    RunReplaceOrDelete(host, true);
    EXPECT_EQ(srch.changed, 1);
    EXPECT_EQ(kxtest::ReadFile(dir + "/OTHER.TXT"), "kept");
    // ListR closes the list, which is when it takes the place of the link. The target is therefore
    // checked both before and after this call, and the link itself after it.
    EXPECT_EQ(ListR(), " 2 - Replaced\r\nMade replacements in 1 records\r\n");
    EXPECT_FALSE(std::filesystem::is_symlink(dir + "/CUST.RPL"));
    EXPECT_EQ(kxtest::ReadFile(dir + "/OTHER.TXT"), "kept");
}


// The progress row of replace and delete: with only position numbers printed
// over the changed line since it was last shown, the host shows a change
// with fewer writes; the cells and the cursor are those of showing the line
// whole, as numbers and the count grow in width.
TEST(ReplaceProgress, ChangedLineCellsAsShownWhole) {
    // This test uses no fixture, so it starts the headless suite and clears the search state by
    // itself.
    kxtest::StartHeadlessSuite();
    ResetSearchState();
    auto screens = [](bool whole) {
        // Both runs start from an empty screen with a new host, so that differences between them
        // can come only from the way the row is shown.
        plat::ClearScreen();
        ScreenHost host(Function::Replace);
        host.StartRun();
        srch.changed = 0;
        std::vector<std::string> out;
        for (int64_t i = 1; i <= 400; ++i) {
            // The position grows from 7 to 1,120,000, so the number goes through all widths from
            // one to seven digits and the text printed over it changes length.
            if (host.Step(i * i * 7, 0)) break;
            // Changes come at each multiple of 3 and at 1, 51, 101 and so on up to 351. That is
            // 133 plus 8, less the three counted twice (51, 201 and 351), which gives the 138
            // expected at the end. The steps in between move the position without a change, as in
            // a run where few records match.
            if (i % 3 != 0 && i % 50 != 1) continue;
            ++srch.changed;
            // A cell written again as it is: the host can no longer tell
            // what the row holds and shows the line whole.
            if (whole) plat::PutCell(1, 1, plat::GetCell(1, 1).ch, plat::GetCell(1, 1).attr);
            host.Changed();
            out.push_back(plat::ScreenAsUtf8() + std::to_string(plat::CursorRow()) + "," +
                          std::to_string(plat::CursorCol()));
            // The screen text carries no attributes, so those of row 25 are added cell by cell; a
            // cell with the right character in the wrong colour would otherwise pass.
            for (int c = 1; c <= plat::kCols; ++c) out.back() += char('0' + plat::GetCell(25, c).attr % 64);
        }
        return out;
    };
    const std::vector<std::string> fast = screens(false), whole = screens(true);
    // Compared first, because the loop below uses one index for both lists.
    ASSERT_EQ(fast.size(), whole.size());
    ASSERT_GT(fast.size(), 100u);
    for (size_t k = 0; k < fast.size(); ++k) ASSERT_EQ(fast[k], whole[k]) << "change " << k + 1;
    EXPECT_TRUE(kxtest::Contains(fast.back(), "Records changed:  138")) << fast.back();
}

}  // namespace
