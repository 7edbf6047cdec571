// The export run over a real database: selection, deleted and "~" records,
// clones that open like any database, and replacement of an existing file
// that survives every write failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "exchange/exportrun.h"
#include "fault_sweep.h"
#include "platform/writefault.h"
#include "program_runner.h"
#include "customers.h"
#include "temp_dir.h"

using namespace kx;
using namespace kx::exch;

namespace {

// Runs exports inside the test process. The open database lives in the globals ca and db, which
// the helpers read, so a test that loads another one puts ca back afterwards.
class ExportRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        kxtest::StartHeadlessSuite();
        dir = temp.Dir();
        base = dir + "/CUST";
        kxtest::MakeCustomers(base);
        // Entry 2 of the index marked deleted as well as its record: both are skipped.
        Open();
    }
    void TearDown() override {
        CloseDatabaseFiles();
        
    }
    void Open() {
        LoadDatabaseIntoCommonArea(base);
        OpenDatabaseFiles(plat::RecordFile::ReadOnly);
    }
    std::string Files() {
        return kxtest::ReadFile(base + ".DTA") + kxtest::ReadFile(base + ".IDX") + kxtest::ReadFile(base + ".HDR");
    }
    // Needs the database open, since field count, layout and pointer width come from ca and db.
    // Fields are numbered from 1 and written in the order given.
    ExportJob Job(Target t, std::vector<int> fields, const std::string& out) {
        ExportJob job;
        job.target = t;
        job.layout.Reset(ca.fieldCount);
        for (int f : fields) job.layout.AddField(db.layout, f);
        job.outputName = dir + "/" + out;
        job.pointerWidth = ca.indexPointerWidth;
        return job;
    }
    // The order of calls: Open, Step until it returns false with a Flush whenever one is due, then
    // Finish. If one of them throws, Finish is skipped and run is destroyed on the way out; the
    // failure tests below check what is on disk then.
    int64_t Run(const ExportJob& job) {
        ExportRun run(job, db, int64_t(ca.recordCount));
        run.Open();
        while (run.Step()) {
            if (run.FlushDue()) run.Flush();
        }
        run.Finish();
        return run.Written();
    }
    kxtest::TempDir temp{"exprun"};
    std::string dir, base;
};

TEST_F(ExportRunTest, RegularMailMergeSkipsTildeRecordsAndChangesNothing) {
    const std::string before = Files();
    ExportJob job = Job(Target::Regular, {1, 2, 4}, "OUT.WS");
    EXPECT_EQ(Run(job), 3);
    EXPECT_EQ(kxtest::ReadFile(job.outputName),
              "\"Smith~John\",\"Albany\",\"12.50\"\r\n\"Jones\",,\r\n\"Brown\",\"Utica\",\"-3.25\"\r\n");
    // Closed first, so that anything written on closing would show in the comparison.
    CloseDatabaseFiles();
    EXPECT_EQ(Files(), before);
}

TEST_F(ExportRunTest, SelectionFormulaPicksRecords) {
    ExportJob job = Job(Target::Special, {1}, "OUT.MM");
    // ~Gone meets the formula too, with NY and 1.00, but is left out for its ~. Jones fails on the
    // state and Brown on the amount, so one of the four records is written.
    std::string message;
    ASSERT_EQ(CompileFormula("STATE = \"NY\" AND AMOUNT > 0", FormulaContext::ExportSelection, job.selection, message), 0)
        << message;
    job.answers.quotes = false;
    job.answers.flip = true;
    EXPECT_EQ(Run(job), 1);
    EXPECT_EQ(kxtest::ReadFile(job.outputName), "John Smith\r\n");
}

TEST_F(ExportRunTest, DifCountsEveryRecordOfTheDatabase) {
    ExportJob job = Job(Target::Dif, {3, 4}, "OUT.DIF");
    job.answers.headings = false;
    EXPECT_EQ(Run(job), 3);
    const std::string out = kxtest::ReadFile(job.outputName);
    EXPECT_EQ(out.substr(0, 57), "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,2\r\n\"\"\r\nTUPLES\r\n0,6\r\n\"\"\r\nDATA\r\n");
    // Jones has no amount; the blank goes out as the number 0.
    EXPECT_NE(out.find("1,0\r\n\"CA\"\r\n0,0\r\nV\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 11), "-1,0\r\nEOD\r\n");
}

TEST_F(ExportRunTest, CloneOpensLikeAnyDatabase) {
    ExportJob job = Job(Target::Clone, {4, 1}, "NEW.DTA");
    job.headerName = dir + "/NEW.HDR";
    job.indexName = dir + "/NEW.IDX";
    // slots counts from 0, so this is NAME, the second field of the clone, which ca counts as
    // field 2 below.
    job.layout.slots[1].length = 4;  // NAME, key width 6, cut to 4
    job.layout.AddNewField("NOTE", 3, 1);
    EXPECT_EQ(Run(job), 3);
    CloseDatabaseFiles();
    // Loading the clone overwrites ca; the copy brings back the values of CUST at the end.
    CommonArea saved = ca;
    LoadDatabaseIntoCommonArea(dir + "/NEW");
    EXPECT_EQ(ca.recordCount, 3);
    EXPECT_EQ(ca.fieldCount, 3);
    EXPECT_EQ(ca.fieldKeyWidth[2], 4);
    EXPECT_EQ(ca.fieldLength[2], 4);
    EXPECT_EQ(ca.fieldName[3], "NOTE        ");
    OpenDatabaseFiles(plat::RecordFile::ReadOnly);
    ASSERT_TRUE(ReadRecord(1));
    // Eight characters of amount, four of name, three for the new blank NOTE, then the CR.
    EXPECT_EQ(db.data.Buffer(), "   12.50Smit   \r");
    ReadEntry(3);
    // Records are renumbered without gaps: Brown was the fourth in CUST and is the third here, as
    // ~Gone was not copied.
    EXPECT_EQ(PointerRecord(db.index.Pointer()), 3);
    EXPECT_EQ(std::string(db.index.Key()), std::string("-3.25   ") + "BROW" + "  ");
    ASSERT_TRUE(ReadRecord(4));
    EXPECT_TRUE(db.data.IsEndOfData());
    CloseDatabaseFiles();
    ca = saved;
}

TEST_F(ExportRunTest, CloneOfAnEmptyDatabase) {
    CloseDatabaseFiles();
    kxtest::MakeDatabase(base, {{"NAME", 20, 6, 1}}, {});
    Open();
    ExportJob job = Job(Target::Clone, {1}, "EMPTY.DTA");
    job.headerName = dir + "/EMPTY.HDR";
    job.indexName = dir + "/EMPTY.IDX";
    EXPECT_EQ(Run(job), 0);
    // An empty database is one end-of-data record: a backslash, blanks up to the field's 20
    // characters and the CR.
    EXPECT_EQ(kxtest::ReadFile(dir + "/EMPTY.DTA"), "\\" + std::string(19, ' ') + "\r");
    EXPECT_EQ(kxtest::ReadFile(dir + "/EMPTY.IDX"), "");
    EXPECT_EQ(ReadHeader(dir + "/EMPTY.HDR").FieldCount(), 1);
}

// Overwriting: every write, close, sync and rename failing in turn leaves
// the old file as it was and nothing beside it.
TEST_F(ExportRunTest, AFailedOverwriteLeavesTheOldFile) {
    kxtest::WriteFile(dir + "/OLD.FIX", "old contents");
    ExportJob job = Job(Target::Fixed, {1, 2, 3, 4}, "OLD.FIX");
    kxtest::FaultSweep sweep;
    sweep.dir = dir;
    sweep.unchanged = {dir + "/OLD.FIX", base + ".DTA", base + ".IDX"};
    sweep.run = [&] { Run(job); };
    // Three records of 20 + 12 + 2 + 8 = 42 characters, with nothing between them.
    sweep.verifyDone = [&] { EXPECT_EQ(kxtest::ReadFile(dir + "/OLD.FIX").size(), 3u * 42u); };
    EXPECT_GE(kxtest::SweepWriteFaults(sweep), 3);
}

// A clone's three files are put in place one after the other: whatever
// fails, each name holds either its old file or the whole new one.
TEST_F(ExportRunTest, AFailedCloneLeavesNoHalfWrittenFile) {
    const char* names[] = {"OLD.DTA", "OLD.HDR", "OLD.IDX"};
    ExportJob job = Job(Target::Clone, {1, 2, 3, 4}, "OLD.DTA");
    job.headerName = dir + "/OLD.HDR";
    job.indexName = dir + "/OLD.IDX";
    for (const char* n : names) std::filesystem::remove(dir + "/" + n);
    // A run without faults gives the contents that a file must match in full to count as new.
    Run(job);
    std::string fresh[3];
    for (int i = 0; i < 3; ++i) fresh[i] = kxtest::ReadFile(dir + "/" + names[i]);
    int fired = 0;
    for (int64_t point = 1; point < 200; ++point) {
        for (const char* n : names) kxtest::WriteFile(dir + "/" + n, std::string("old ") + n);
        // Set after the old files are written, so that just Run can meet the fault.
        plat::SetWriteFault(point, ENOSPC);
        bool failed = false;
        try {
            Run(job);
        } catch (const SuiteError& e) {
            failed = true;
            EXPECT_EQ(e.code(), errDiskFull);
        }
        const bool hit = plat::WriteFaultFired();
        plat::ClearWriteFault();
        // A fault that did not fire means that the run ended before reaching point, so there is no
        // later one to try.
        if (!hit) break;
        ++fired;
        EXPECT_TRUE(failed) << point;
        for (int i = 0; i < 3; ++i) {
            const std::string now = kxtest::ReadFile(dir + "/" + names[i]);
            EXPECT_TRUE(now == fresh[i] || now == std::string("old ") + names[i]) << point << " " << names[i];
        }
        for (auto& e : std::filesystem::directory_iterator(dir))
            EXPECT_NE(e.path().extension(), ".new") << point;
    }
    // Without this, a loop that ended at its first round would pass without testing a failure.
    EXPECT_GE(fired, 5);
}

}  // namespace
