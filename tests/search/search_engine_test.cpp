// The search engine without its screens: keys and list lines, the walks of
// both duplicate searches, the writes of a deletion and a replacement.
#include <gtest/gtest.h>

#include "common/common_area.h"
#include "common/dbfiles.h"
#include "search/csrch.h"
#include "search_fixture.h"

using namespace kx;
using namespace kx::csrch;
using srchtest::ScriptedHost;

namespace {

const std::vector<kxtest::Field> kFields = {{"NAME", 20, 6, 1}, {"STATE", 2, 0, 1}, {"AMOUNT", 8, 8, 5, 2}};

class SearchEngine : public ::testing::Test {
protected:
    void SetUp() override {
        kxtest::StartHeadlessSuite();
        dir = kxtest::MakeTempDir("srch");
        base = dir + "/CUST";
    }
    void TearDown() override {
        srchtest::CloseDatabase();
        kxtest::RemoveTree(dir);
    }
    void Open(const std::vector<std::vector<std::string>>& rows, int pointerWidth = 4,
              const std::vector<kxtest::Field>& fields = kFields) {
        srchtest::OpenDatabase(base, fields, rows, pointerWidth);
        dataLen = ca.dataRecordLength;
    }
    // Comparison on NAME, whole field, list to disk.
    void CompareOn(std::vector<CompareField> cf, bool toDisk = true) {
        srch.compare = std::move(cf);
        if (toDisk) {
            srch.outputKind = outputDisk;
            OpenListFile(".D1");
        }
    }
    std::string List() {
        CloseListFile();
        return kxtest::ReadFile(dir + "/CUST.D1");
    }
    std::vector<srchtest::Entry> Index() { return srchtest::ReadIndex(base, ca.indexRecordLength, ca.indexPointerWidth); }
    std::string Rec(int64_t r) { return srchtest::Record(base + ".DTA", dataLen, r); }
    static std::string Pad(std::string s, size_t n) {
        s.resize(n, ' ');
        return s;
    }

    std::string dir, base;
    int dataLen = 0;
};

// --- keys and lines ---

TEST_F(SearchEngine, CompareKeyFromTwoFieldsOfLengthsThreeAndTwo) {
    Open({{"Smithson", "NY", "1"}, {"SMITH", "ny", "2"}, {"Smyth", "NY", "3"}});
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
    srch.compare = {{2, 0, 2}, {1, 0, 3}};
    EXPECT_EQ(ListLine(rec, db.layout, srch.compare, false, true), Pad("Smithson", 20) + "ny" + "    12.5");
    EXPECT_EQ(ListLine(rec, db.layout, srch.compare, false, false), "NY" + Pad("SMITHSON", 20));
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
    auto entry = [&](const std::string& name, const std::string& amount) {
        return Pad(name, 6) + Pad(amount, 8) + "ptr!";
    };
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

// --- within ---

TEST_F(SearchEngine, OneRecordDatabaseFindsNothing) {
    Open({{"Smith", "NY", "1"}});
    CompareOn({{1, 0, 20}});
    ScriptedHost host;
    EXPECT_EQ(FindDuplicatesWithin(host), RunEnd::Finished);
    EXPECT_EQ(srch.duplicates, 0);
    EXPECT_EQ(host.steps, 0);
    EXPECT_EQ(List(), "");
}

TEST_F(SearchEngine, GroupOfThreeListedWithItsEmptyLine) {
    Open({{"Adams", "CA", "1"}, {"smith", "NY", "2"}, {"SMITH", "TX", "3"}, {"Smith", "NY", "4"}, {"Zed", "NY", "5"}});
    CompareOn({{1, 0, 20}});
    srch.printAllFields = false;
    ScriptedHost host;
    EXPECT_EQ(FindDuplicatesWithin(host), RunEnd::Finished);
    EXPECT_EQ(srch.duplicates, 3);
    EXPECT_EQ(srch.groups, 1);
    const std::string smith = Pad("SMITH", 20);
    EXPECT_EQ(List(), "       2 " + smith + "\r\n       3 " + smith + "\r\n       4 " + smith + "\r\n \r\n");
    EXPECT_EQ(DuplicatesCountLine(true, false), "Found 3 duplicates in  1 groups");
    EXPECT_EQ(DuplicatesCountLine(true, true), "Found 3 duplicates in 1 groups");
    // Pause checks at upper = 2 and 3; the group's growth reads on to 5.
    EXPECT_EQ(host.steps, 2);
}

TEST_F(SearchEngine, DeletedEntryEndsAGroup) {
    Open({{"Smith", "", "1"}, {"Smith", "", "2"}, {"Smith", "", "3"}, {"Smith", "", "4"}});
    // Entry 3 deleted (record 3 keeps its content).
    db.index.Read(3);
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
    const auto before = Index();
    CompareOn({{1, 0, 20}});
    srch.deleteDuplicates = true;
    srch.confirmEach = true;
    ScriptedHost host;
    host.decisions = {decisionLeft, decisionNone};
    FindDuplicatesWithin(host);
    // (1,2): lower deleted, group dropped; (2,3) a new group.
    ASSERT_EQ(host.pairs.size(), 2u);
    EXPECT_EQ(host.pairs[0], std::make_pair(int64_t(1), int64_t(2)));
    EXPECT_EQ(host.pairs[1], std::make_pair(int64_t(2), int64_t(3)));
    EXPECT_EQ(srch.groups, 1);
    EXPECT_EQ(srch.duplicates, 3);
    const auto after = Index();
    EXPECT_EQ(after[0].pointer, -1);
    EXPECT_EQ(after[0].key, before[0].key);  // key parts from the record before it was marked
    EXPECT_EQ(after[1].pointer, 2);
    EXPECT_EQ(after[2].pointer, 3);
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
    host.cancelAtStep = 1;
    EXPECT_EQ(FindDuplicatesWithin(host), RunEnd::Cancelled);
    EXPECT_EQ(List(), "");
}

}  // namespace
