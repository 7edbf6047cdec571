// The record walk's rules from a table of index entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/db/dbfiles.h"
#include "common/db/records.h"
#include "platform/errors.h"
#include "program_runner.h"

namespace {

using kx::DataFile;
using kx::DbLayout;
using kx::IndexFile;
using kx::RecordWalk;
using kx::StageVerdict;
using kx::WalkOptions;
using kx::WalkOrder;
using kx::WalkStep;
using kx::plat::RecordFile;

DbLayout Layout() {
    DbLayout l;
    l.fields.resize(3);
    l.fields[1] = {"NAME", 0, 0, 10, 3, 1, 0, ""};
    l.fields[2] = {"AMOUNT", 0, 0, 6, 6, 5, 0, ""};
    l.pointerWidth = 4;
    l.Compute();
    return l;
}

// Records 1..7: 3 and 4 carry the deletion mark, 5 begins with "~".
const char* const kNames[] = {"", "adams", "baker", "\xFE" "lark", "\xFE" "avis", "~vans", "ford", "grey"};

// One index entry, what the walk makes of it by default and with
// skipDeletedRecords.
struct EntryCase {
    double pointer;
    WalkStep plain, skipping;
    const char* why;
};
const EntryCase kEntries[] = {
    {2, WalkStep::Selected, WalkStep::Selected, "an ordinary record"},
    {-3, WalkStep::Skipped, WalkStep::Skipped, "a negative pointer: a deleted entry"},
    {0, WalkStep::Skipped, WalkStep::Skipped, "pointer 0 names no record"},
    {9, WalkStep::Skipped, WalkStep::Skipped, "beyond the record count"},
    {4, WalkStep::Selected, WalkStep::Skipped, "deletion mark with a positive pointer"},
    {5, WalkStep::Selected, WalkStep::Skipped, "a record beginning with ~"},
    {0.4, WalkStep::Skipped, WalkStep::Skipped, "a pointer below 1 rounds to no record"},
    {1, WalkStep::Selected, WalkStep::Selected, "an ordinary record"},
};
constexpr int kRecords = 7;

class Walk : public ::testing::Test {
protected:
    void SetUp() override {
        layout = Layout();
        base = dir.Path("W");
        data.Open(kx::DataPathOf(base), layout, RecordFile::Create);
        index.Open(kx::IndexPathOf(base), layout, RecordFile::Create);
        for (int n = 1; n <= kRecords; ++n) {
            data.Clear();
            data.SetField(1, kNames[n]);
            data.SetFieldRight(2, std::to_string(n * 10));
            data.Write(n);
        }
        kx::WriteEndOfDataTo(data, kRecords);
        int k = 0;
        for (const EntryCase& e : kEntries) {
            const double p = e.pointer;
            if (p >= 1 && p <= kRecords) {
                data.Read(int64_t(p));
                kx::BuildIndexEntryImport(data, index, p);
            } else {
                index.Buffer().assign(size_t(layout.indexRecordLength), ' ');
                index.SetPointer(p);
            }
            index.Write(++k);
        }
    }

    std::vector<WalkStep> Steps(const WalkOptions& options, int64_t count, std::vector<int64_t>* records = nullptr) {
        RecordWalk walk(data, &index, count, options);
        std::vector<WalkStep> steps;
        for (WalkStep s; (s = walk.Next()) != WalkStep::End;) {
            steps.push_back(s);
            EXPECT_EQ(walk.Position(), int64_t(steps.size()));
            if (s == WalkStep::Selected) {
                // The record the entry names is the one in the buffer.
                EXPECT_EQ(data.Field(2), std::string(6 - std::to_string(walk.RecordNumber() * 10).size(), ' ') +
                                             std::to_string(walk.RecordNumber() * 10));
                if (records) records->push_back(walk.RecordNumber());
            }
        }
        EXPECT_EQ(walk.Next(), WalkStep::End);  // and stays ended
        return steps;
    }

    kxtest::TempDir dir;
    DbLayout layout;
    std::string base;
    DataFile data;
    IndexFile index;
};

// The record count equals the number of entries (record 8 is the
// end-of-data record, which no entry names).
constexpr int64_t kCount = int64_t(std::size(kEntries));

TEST_F(Walk, EntriesInIndexOrder) {
    WalkOptions plain, skipping;
    skipping.skipDeletedRecords = true;
    std::vector<int64_t> selected;
    std::vector<WalkStep> a = Steps(plain, kCount, &selected), b = Steps(skipping, kCount);
    ASSERT_EQ(a.size(), std::size(kEntries));
    ASSERT_EQ(b.size(), std::size(kEntries));
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(int(a[i]), int(kEntries[i].plain)) << "entry " << i + 1 << ": " << kEntries[i].why;
        EXPECT_EQ(int(b[i]), int(kEntries[i].skipping)) << "entry " << i + 1 << ": " << kEntries[i].why;
    }
    EXPECT_EQ(selected, (std::vector<int64_t>{2, 4, 5, 1}));
}

template <class F>
std::string ErrorOf(F&& f, int* code) {
    try {
        f();
    } catch (const kx::SuiteError& e) {
        *code = e.code();
        return e.what();
    }
    return "(no error)";
}

TEST_F(Walk, StopsAtTheRecordCountAndAtTheEndOfTheIndex) {
    std::vector<int64_t> selected;
    EXPECT_EQ(Steps({}, 2, &selected).size(), 2u);
    EXPECT_EQ(selected, (std::vector<int64_t>{2}));
    // A count above what the index holds: the walk ends with the index.
    WalkOptions fromFive;
    fromFive.first = 5;
    RecordWalk walk(data, &index, 20, fromFive);
    std::vector<int64_t> seen;
    while (walk.NextSelected()) seen.push_back(walk.RecordNumber());
    EXPECT_EQ(seen, (std::vector<int64_t>{4, 5, 1}));
    EXPECT_EQ(walk.Position(), 8);
}

TEST_F(Walk, AnEntryNamingARecordTheDataFileDoesNotHoldIsAnError) {
    // With a count of 20, pointer 9 is in range but the data file ends at 8.
    RecordWalk walk(data, &index, 20);
    int code = 0;
    ASSERT_EQ(walk.Next(), WalkStep::Selected);
    ASSERT_EQ(walk.Next(), WalkStep::Skipped);
    ASSERT_EQ(walk.Next(), WalkStep::Skipped);
    const std::string msg = ErrorOf([&] { walk.Next(); }, &code);
    EXPECT_EQ(code, kx::errBadFormat);
    EXPECT_NE(msg.find("W.IDX: entry 4 names record 9, which is not in "), std::string::npos) << msg;
    EXPECT_NE(msg.find("W.DTA"), std::string::npos) << msg;
}

TEST_F(Walk, AFailedReadIsReadAgainByTheNextCall) {
    RecordWalk walk(data, &index, 20);
    int code = 0;
    ASSERT_EQ(walk.NextSelected(), true);
    ErrorOf([&] { walk.NextSelected(); }, &code);  // entries 2 and 3 skipped, entry 4 names record 9
    ASSERT_EQ(code, kx::errBadFormat);
    EXPECT_EQ(walk.Position(), 3);
    code = 0;
    ErrorOf([&] { walk.Next(); }, &code);  // a retry meets the same entry
    ASSERT_EQ(code, kx::errBadFormat);
    // The record turns up (the disk is back): the retry reads entry 4's record.
    data.Clear();
    data.SetField(1, "nine");
    data.SetFieldRight(2, "90");
    data.Write(9);
    ASSERT_EQ(walk.Next(), WalkStep::Selected);
    EXPECT_EQ(walk.Position(), 4);
    EXPECT_EQ(walk.RecordNumber(), 9);
    EXPECT_EQ(data.Field(1), "nine      ");
    ASSERT_EQ(walk.Next(), WalkStep::Selected);  // entry 5, pointer 4
    EXPECT_EQ(walk.RecordNumber(), 4);
}

// A selection whose record stage fails on one record.
struct FailingSelection : kx::WalkSelection {
    int64_t failOn = 0;
    StageVerdict TestEntry(const IndexFile&, int64_t) override { return StageVerdict::Undecided; }
    bool TestRecord(const DataFile&, int64_t n) override {
        if (n == failOn) throw std::runtime_error("formula failed");
        return true;
    }
};

TEST_F(Walk, AFailingSelectionLetsTheWalkGoOn) {
    // Callers that report a formula failure and go on must not meet the record again.
    FailingSelection sel;
    sel.failOn = 4;
    WalkOptions options;
    options.selection = &sel;
    RecordWalk walk(data, &index, kCount, options);
    std::vector<int64_t> selected;
    for (;;) {
        try {
            if (!walk.NextSelected()) break;
            selected.push_back(walk.RecordNumber());
        } catch (const std::runtime_error&) {
            EXPECT_EQ(walk.RecordNumber(), 4);
        }
    }
    EXPECT_EQ(selected, (std::vector<int64_t>{2, 5, 1}));
}

TEST_F(Walk, RecordNumberOrder) {
    WalkOptions options;
    options.order = WalkOrder::RecordNumber;
    std::vector<int64_t> seen;
    for (RecordWalk walk(data, nullptr, kRecords, options); walk.NextSelected();) {
        seen.push_back(walk.RecordNumber());
        EXPECT_EQ(data.Field(1).substr(1, 3), std::string(kNames[walk.RecordNumber()]).substr(1, 3));
    }
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7}));
    options.skipDeletedRecords = true;
    options.first = 2;
    options.last = 6;
    seen.clear();
    for (RecordWalk walk(data, nullptr, kRecords, options); walk.NextSelected();) seen.push_back(walk.RecordNumber());
    EXPECT_EQ(seen, (std::vector<int64_t>{2, 6}));
    // A record count the data file does not hold is a damaged database.
    options = {};
    options.order = WalkOrder::RecordNumber;
    RecordWalk walk(data, nullptr, 12, options);
    for (int n = 1; n <= 8; ++n) ASSERT_EQ(walk.Next(), WalkStep::Selected) << n;
    int code = 0;
    EXPECT_NE(ErrorOf([&] { walk.Next(); }, &code).find("W.DTA: record 9 of 12 is not in the file"), std::string::npos);
    EXPECT_EQ(code, kx::errBadFormat);
}

// A selection that answers from tables and notes what it was asked.
class ScriptedSelection : public kx::WalkSelection {
public:
    std::map<int64_t, StageVerdict> entry;  // default Undecided
    std::map<int64_t, bool> record;         // default true
    std::string log;
    StageVerdict TestEntry(const IndexFile& idx, int64_t n) override {
        log += "E" + std::to_string(n) + "(" + std::string(idx.KeyPart(1)) + ") ";
        auto it = entry.find(n);
        return it == entry.end() ? StageVerdict::Undecided : it->second;
    }
    bool TestRecord(const DataFile& d, int64_t n) override {
        log += "R" + std::to_string(n) + "(" + std::string(d.Field(1).substr(0, 5)) + ") ";
        auto it = record.find(n);
        return it == record.end() || it->second;
    }
};

TEST_F(Walk, SelectionOnTheEntryThenOnTheRecord) {
    ScriptedSelection sel;
    sel.entry = {{2, StageVerdict::Reject}, {4, StageVerdict::Accept}};
    sel.record = {{4, false}};
    WalkOptions options;
    options.selection = &sel;
    options.skipDeletedRecords = true;
    std::vector<int64_t> selected;
    Steps(options, kCount, &selected);
    EXPECT_EQ(selected, (std::vector<int64_t>{1}));
    // Rejected on its key parts: record 2 is never read. Accepted on its key
    // parts: record 4 is still read, and skipped as deleted before the record
    // stage. Undecided: record 5 is read and skipped, record 1 read and tested.
    // Entries naming no record reach neither stage.
    EXPECT_EQ(sel.log, "E2(BAK) E4(\xFE" "AV) E5(~VA) E1(ADA) R1(adams) ");

    // Without skipping, the record stage decides on the deleted record too.
    sel.log.clear();
    options.skipDeletedRecords = false;
    selected.clear();
    Steps(options, kCount, &selected);
    EXPECT_EQ(selected, (std::vector<int64_t>{5, 1}));
    EXPECT_EQ(sel.log, "E2(BAK) E4(\xFE" "AV) R4(\xFE" "avis) E5(~VA) R5(~vans) E1(ADA) R1(adams) ");

    // In record-number order only the record stage runs.
    sel.log.clear();
    options.order = WalkOrder::RecordNumber;
    options.last = 2;
    selected.clear();
    RecordWalk walk(data, nullptr, kRecords, options);
    while (walk.NextSelected()) selected.push_back(walk.RecordNumber());
    EXPECT_EQ(selected, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(sel.log, "R1(adams) R2(baker) ");
}

}  // namespace

namespace {

// Data files of `records` records with "\" records at the given places, and
// the count each way of finding it must give.
struct CountCase {
    int records;
    std::vector<int> endMarks;  // record numbers starting with "\"
    int64_t indexEntries;
    int64_t count;
    const char* why;
    kx::CountReach reach = kx::CountReach::WholeFile;
};

TEST(CountRecords, FindsTheEndOfDataRecordWhereItIsExpected) {
    const CountCase cases[] = {
        {11, {11}, 10, 10, "right after the indexed records"},
        {11, {11}, -1, 10, "no index count: among the last records"},
        {2000, {1001}, 1000, 1000, "records after it, found after the index count"},
        {2000, {1001}, 990, 1000, "records after it, index count off: the whole file is read"},
        {2000, {1800}, 5, 1799, "index count off: among the last 512 records"},
        {10, {}, 10, 10, "no end-of-data record: every record counts"},
        {600, {}, 3, 600, "no end-of-data record and a wrong index count"},
        {1, {1}, 0, 0, "an empty database"},
        {0, {}, 0, 0, "an empty data file"},
        {30, {4, 20}, 19, 19, "two marks: the one the index count names"},
        {30, {4, 20}, -1, 3, "two marks without an index count: the first of the last 512"},
        // The second database's count reads no further than the last 512 records.
        {2000, {1001}, -1, 2000, "last records only: a mark before them is not seen", kx::CountReach::LastRecords},
        {2000, {1800}, -1, 1799, "last records only: a mark among them", kx::CountReach::LastRecords},
        {2000, {1001}, 1000, 1000, "last records only: the mark the index count names", kx::CountReach::LastRecords},
        {0, {}, -1, 0, "last records only: an empty data file", kx::CountReach::LastRecords},
    };
    kxtest::TempDir dir;
    const DbLayout layout = Layout();
    const std::string path = dir.Path("C.DTA");
    for (const CountCase& c : cases) {
        {
            DataFile data;
            data.Open(path, layout, RecordFile::Create);
            for (int n = 1; n <= c.records; ++n) {
                data.Clear();
                bool mark = std::find(c.endMarks.begin(), c.endMarks.end(), n) != c.endMarks.end();
                data.SetField(1, mark ? "\\" : "rec");
                data.Write(n);
            }
            data.Close();
        }
        DataFile data;
        data.Open(path, layout, RecordFile::ReadOnly);
        EXPECT_EQ(kx::CountRecords(data, c.indexEntries, c.reach), c.count) << c.why;
        data.Close();
        if (c.reach == kx::CountReach::WholeFile) {
            EXPECT_EQ(kx::CountRecords(path, layout, c.indexEntries), c.count) << c.why;
        }
    }
}

}  // namespace
