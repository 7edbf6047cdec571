// Import runs over a real database: every export form read back gives the
// same live records, a clone appends back, and a write failure at any
// point leaves a database that opens with its records and entries.
#include <gtest/gtest.h>

#include <cerrno>
#include <tuple>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "exchange/exportrun.h"
#include "exchange/import.h"
#include "platform/errors.h"
#include "platform/writefault.h"
#include "program_runner.h"
#include "customers.h"
#include "temp_dir.h"

using namespace kx;
using namespace kx::exch;

namespace {

const std::vector<kxtest::Field>& kFields = kxtest::CustomerFields();

// Round trips: CUST is exported, the file imported into a new database EMPTY, and both are read
// back from disk. ca and db hold one database at a time, so each helper opens the one it needs.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        kxtest::StartHeadlessSuite();
        dir = temp.Dir();
        // Jones gets 0.00, not a blank amount: DIF writes a blank number as 0, which would come
        // back different from the original.
        kxtest::MakeCustomers(dir + "/CUST", "0.00");
    }
    void TearDown() override {
        CloseDatabaseFiles();
        
    }
    void Open(const std::string& base, plat::RecordFile::Mode mode) {
        CloseDatabaseFiles();
        LoadDatabaseIntoCommonArea(base);
        OpenDatabaseFiles(mode);
    }
    // Live records in data-file order.
    std::vector<std::string> Live(const std::string& base) {
        // Reads through a DataFile of its own, leaving ca and db alone. NextInDataFile moves n on
        // and passes over deleted records, so CUST gives three of its four. Whole record buffers
        // are returned, so padding and alignment count in comparisons.
        DbLayout l = ReadHeader(base + ".HDR");
        DataFile d;
        d.Open(base + ".DTA", l, plat::RecordFile::ReadOnly);
        std::vector<std::string> out;
        int64_t n = 0;
        while (NextInDataFile(d, n)) out.push_back(d.Buffer());
        d.Close();
        return out;
    }
    void Export(const ExportJob& job) {
        Open(dir + "/CUST", plat::RecordFile::ReadOnly);
        ExportRun run(job, db, int64_t(ca.recordCount));
        run.Open();
        while (run.Step()) {
        }
        run.Finish();
    }
    // Leaves CUST open, because the layout is built from db and ca. The header and index names are
    // there for a clone, which is three files.
    ExportJob Job(Target t, const std::string& out) {
        Open(dir + "/CUST", plat::RecordFile::ReadOnly);
        ExportJob job;
        job.target = t;
        job.layout.Reset(ca.fieldCount);
        for (int f = 1; f <= ca.fieldCount; ++f) job.layout.AddField(db.layout, f);
        job.outputName = dir + "/" + out;
        job.headerName = dir + "/NEW.HDR";
        job.indexName = dir + "/NEW.IDX";
        job.pointerWidth = ca.indexPointerWidth;
        return job;
    }
    // Imports into a fresh empty database EMPTY; returns the records added.
    int64_t Import(ImportKind kind, const std::string& file, const std::string& sep = ",") {
        kxtest::MakeDatabase(dir + "/EMPTY", kFields, {});
        Open(dir + "/EMPTY", plat::RecordFile::ReadWrite);
        // RunImportSource takes this by reference and raises it by the records it adds.
        int64_t count = int64_t(ca.recordCount);
        if (kind == ImportKind::Append) {
            // An append reads a database, not a text file: its own header describes the fields it
            // has, db.layout the fields they go to.
            auto src = MakeAppendSource(file + ".DTA", ReadHeader(file + ".HDR"), db.layout, 254);
            RunImportSource(db, *src, kind, count, {}, 5);
        } else {
            // Declared before src and so destroyed after it, as the source is made from it.
            ByteInput in;
            in.OpenFile(file);
            ImportOptions o;
            o.kind = kind;
            o.separator = sep;
            auto src = MakeSource(o, in, db.layout);
            RunImportSource(db, *src, kind, count, {}, 5);
        }
        // Closed before the callers read EMPTY from disk through Live.
        CloseDatabaseFiles();
        return count;
    }
    kxtest::TempDir temp{"import"};
    std::string dir;
};

TEST_F(ImportTest, EveryExportFormReadsBackToTheSameRecords) {
    const auto original = Live(dir + "/CUST");
    ASSERT_EQ(original.size(), 3u);
    struct Case {
        Target target;
        ImportKind kind;
        const char* file;
        const char* sep;
    } cases[] = {
        {Target::Regular, ImportKind::Regular, "OUT.WS", ","},
        {Target::Special, ImportKind::Special, "OUT.MM", ";"},
        {Target::WordPerfect, ImportKind::WordPerfect, "OUT.WP", ","},
        {Target::Dif, ImportKind::Dif, "OUT.DIF", ","},
        {Target::Fixed, ImportKind::Fixed, "OUT.FIX", ","},
        {Target::TextEditor, ImportKind::TextEditor, "OUT.SDF", ","},
    };
    for (const auto& c : cases) {
        ExportJob job = Job(c.target, c.file);
        // Both sides must use the same separator; the Special case takes a semicolon, so the comma
        // is not the sole one tried.
        job.answers.separator = c.sep;
        job.answers.headings = false;
        Export(job);
        EXPECT_EQ(Import(c.kind, dir + "/" + c.file, c.sep), 3) << c.file;
        EXPECT_EQ(Live(dir + "/EMPTY"), original) << c.file;
        // The result opens like any database, its index in order.
        LoadDatabaseIntoCommonArea(dir + "/EMPTY");
        EXPECT_EQ(ca.recordCount, 3);
    }
}

TEST_F(ImportTest, QuotesInsideValuesSurviveTheQuotedMailMergeForms) {
    // Replaces the CUST made by SetUp. The quotes stand in the middle, at both ends, doubled,
    // after a comma and alone, where a reader could take one for the end of a value.
    kxtest::MakeDatabase(dir + "/CUST", kFields,
                         {{"Sm\"ith", "\"Troy\"", "NY", "1.00"},
                          {"a\"\"b", "x,\"y", "\"", "2.00"},
                          {"Plain", "Rome", "CA", "3.00"}});
    const auto original = Live(dir + "/CUST");
    struct Case {
        Target target;
        ImportKind kind;
        const char* file;
        bool oneLine;
    } cases[] = {
        {Target::Regular, ImportKind::Regular, "Q.WS", true},
        {Target::Special, ImportKind::Special, "Q.MM", true},
        {Target::Special, ImportKind::Special, "Q1.MM", false},
    };
    for (const auto& c : cases) {
        ExportJob job = Job(c.target, c.file);
        job.answers.oneLine = c.oneLine;
        Export(job);
        EXPECT_EQ(Import(c.kind, dir + "/" + c.file), 3) << c.file;
        EXPECT_EQ(Live(dir + "/EMPTY"), original) << c.file;
    }
    const std::string ws = kxtest::ReadFile(dir + "/Q.WS");
    // Inner quotes are doubled inside the outer pair, so a value that starts and ends with one
    // shows three in a row.
    EXPECT_EQ(ws.substr(0, ws.find("\r\n")), "\"Sm\"\"ith\",\"\"\"Troy\"\"\",\"NY\",\"1.00\"");
    // Values without quotes are written as before.
    EXPECT_NE(ws.find("\"Plain\",\"Rome\",\"CA\",\"3.00\"\r\n"), std::string::npos) << ws;
    // Without quotes a value is written as it is.
    ExportJob bare = Job(Target::Special, "BARE.MM");
    bare.answers.quotes = false;
    Export(bare);
    EXPECT_EQ(kxtest::ReadFile(dir + "/BARE.MM").substr(0, 21), "Sm\"ith,\"Troy\",NY,1.00");
}

TEST_F(ImportTest, ACloneAppendsBack) {
    ExportJob job = Job(Target::Clone, "NEW.DTA");
    Export(job);
    EXPECT_EQ(Import(ImportKind::Append, dir + "/NEW"), 3);
    EXPECT_EQ(Live(dir + "/EMPTY"), Live(dir + "/CUST"));
    const std::string idx = kxtest::ReadFile(dir + "/EMPTY.IDX");
    ASSERT_EQ(idx.size(), 3u * 20u);
    // Entries are 20 characters long, so offset 20 is the second one, Jones. CITY has key width 0
    // and adds nothing between name and state.
    EXPECT_EQ(idx.substr(20, 8), "JONES CA");  // import rule: upper case, key widths 6 and 2
}

TEST_F(ImportTest, CancelKeepsTheMailMergeRecordButNotTheOthers) {
    kxtest::WriteFile(dir + "/IN.WS", "A,B,NY,1\r\nC,D,CA,2\r\n");
    kxtest::WriteFile(dir + "/IN.SDF", "A                   B           NY    1.00\r\nC\r\n");
    for (auto [kind, file, kept] : {std::tuple{ImportKind::Regular, "IN.WS", 1}, std::tuple{ImportKind::TextEditor, "IN.SDF", 0}}) {
        kxtest::MakeDatabase(dir + "/EMPTY", kFields, {});
        Open(dir + "/EMPTY", plat::RecordFile::ReadWrite);
        int64_t count = 0;
        ByteInput in;
        in.OpenFile(dir + "/" + file);
        ImportOptions o;
        o.kind = kind;
        auto src = MakeSource(o, in, db.layout);
        ImportHooks hooks;
        // True from the first time it is asked, so the second line of either file is not stored.
        hooks.cancelled = [] { return true; };
        auto r = RunImportSource(db, *src, kind, count, hooks, 5);
        CloseDatabaseFiles();
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(count, kept) << file;
        // count is what the run reports, Live what the file holds; the two must agree.
        EXPECT_EQ(int(Live(dir + "/EMPTY").size()), kept) << file;
        LoadDatabaseIntoCommonArea(dir + "/EMPTY");
        EXPECT_EQ(ca.recordCount, kept);
    }
}

// A full disk at any write: the database opens, with exactly the records
// counted, each with its entry, and the end-of-data record after them.
TEST_F(ImportTest, AWriteFailureLeavesAConsistentDatabase) {
    std::string lines;
    // Enough records for faults to strike at several points of the run. The amounts go from 0 to
    // 89 and start again.
    for (int i = 0; i < 5000; ++i) lines += "N" + std::to_string(i) + ",C,NY," + std::to_string(i % 90) + "\r\n";
    kxtest::WriteFile(dir + "/BIG.WS", lines);
    int fired = 0;
    for (int64_t point = 1; point < 400; ++point) {
        // A new database for each point, with one record in it, so that a failure must also spare
        // what was there before.
        kxtest::MakeDatabase(dir + "/EMPTY", kFields, {{"First", "X", "NY", "1.00"}});
        Open(dir + "/EMPTY", plat::RecordFile::ReadWrite);
        int64_t count = int64_t(ca.recordCount);
        ByteInput in;
        in.OpenFile(dir + "/BIG.WS");
        ImportOptions o;
        auto src = MakeSource(o, in, db.layout);
        // Set once the database and the source are ready, so that their preparation does not use
        // up the count.
        plat::SetWriteFault(point, ENOSPC);
        bool failed = false;
        try {
            // count is passed by reference, so after an exception it still tells how many records
            // the database should hold.
            RunImportSource(db, *src, ImportKind::Regular, count, {}, 5);
        } catch (const SuiteError& e) {
            failed = true;
            EXPECT_EQ(e.code(), errDiskFull);
        }
        const bool hit = plat::WriteFaultFired();
        // Cleared before closing, so that closing is not hit by it as well. An exception from
        // closing is swallowed, since the checks below go by the files on disk.
        plat::ClearWriteFault();
        try {
            CloseDatabaseFiles();
        } catch (const SuiteError&) {
        }
        // The run ended before reaching point, so the whole import is in: 1 record from before and
        // 5000 lines make 5001.
        if (!hit) {
            EXPECT_EQ(count, 5001);
            break;
        }
        ++fired;
        EXPECT_TRUE(failed) << point;
        EXPECT_TRUE(count >= 1 && count <= 5001) << point << ": " << count;
        LoadDatabaseIntoCommonArea(dir + "/EMPTY");  // throws for a short index or a bad file
        EXPECT_EQ(int64_t(ca.recordCount), count) << point;
        EXPECT_EQ(int64_t(Live(dir + "/EMPTY").size()), count) << point;
    }
    EXPECT_GE(fired, 3);
}

}  // namespace
