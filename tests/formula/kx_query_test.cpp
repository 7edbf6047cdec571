// kx-query end to end on a small database written with the database files.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/db/dbfiles.h"
#include "program_runner.h"
#include "tools/dbtools/dbtools.h"

namespace {

namespace fs = std::filesystem;
using namespace kx;

struct QueryRun {
    int status = -1;
    std::string out, err;
};

// Each test gets a new fixture object and with it its own directory and database, so a test may
// damage the files, as the removal of CUST.IDX does.
class KxQuery : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = (dir_ / "CUST").string();
        MakeDatabase();
    }

    // NAME 20 (key 6), STATE 2 (key 2), AMOUNT numeric 8.2 (key 4), BIRTH
    // date (no key). The index visits records 5, 3, 1, 2 and a deleted 4.
    void MakeDatabase() {
        layout_ = tools::LayoutOf(
            {{"NAME", 20, 6, 1, 0}, {"STATE", 2, 2, 1, 0}, {"AMOUNT", 8, 4, 5, 2}, {"BIRTH", 8, 0, 2, 0}}, 2);
        tools::NewDatabase db;
        tools::CreateDatabase(base_, layout_, db);
        DataFile& data = db.data;
        IndexFile& index = db.index;
        const char* rows[5][4] = {{"SMITHSON", "CA", "120", "12/25/87"},
                                  {"Jones", "NY", "50", "01/01/90"},
                                  {"Brown", "TX", "300", "06/15/70"},
                                  {"Smith", "NY", "150", "02/29/88"},
                                  {"Garcia", "CA", "10", "11/11/11"}};
        const int order[5] = {5, 3, 1, 2, 4};
        for (int n = 1; n <= 5; ++n) {
            for (int i = 0; i < 4; ++i) tools::StoreValue(data, i + 1, rows[n - 1][i], 5);
            data.SetStatus(kStatusByte);
            data.Write(n);
        }
        // Entry k is built from record order[k - 1], read back from the data file, so the records
        // have to be written first. The order follows neither record number nor name.
        for (int k = 1; k <= 5; ++k) {
            data.Read(order[k - 1]);
            BuildIndexEntryImport(data, index, order[k - 1]);
            // A negative pointer marks the entry as deleted while its key parts stay filled in, so
            // record 4 is passed over because of the sign and not for want of a match.
            if (order[k - 1] == 4) index.SetPointer(-4);
            index.Write(k);
        }
        std::ostringstream quiet;
        tools::FinishDatabase("test", db, 5, quiet);
    }

    QueryRun Query(const std::vector<std::string>& args) {
        const kxtest::RunResult r = kxtest::RunProgram("kx-query", args, "", temp_.Dir());
        return {r.status, r.stdoutText, r.stderrText};
    }

    // Declared before dir_, which is initialised from it: members are built in the order of
    // declaration.
    kxtest::TempDir temp_{"query"};
    fs::path dir_ = temp_.Dir();
    std::string base_;
    DbLayout layout_;
};

TEST_F(KxQuery, SelectionInIndexOrder) {
    // Read as STATE = CA OR STATE = NY: the AMOUNT test joins NY into a text.
    QueryRun r = Query({base_, "STATE IS CA OR NY AND AMOUNT GT 100"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "5\n1\n2\n");
    // With the parentheses the amount counts for both states: of 10, 120 and 50 only SMITHSON's
    // 120 is above 100.
    EXPECT_EQ(Query({base_, "(STATE IS CA OR NY) AND AMOUNT GT 100"}).out, "1\n");
    EXPECT_EQ(r.err, "");
    // The deleted entry of record 4 is skipped; its record would match.
    r = Query({base_, "STATE = NY"});
    EXPECT_EQ(r.out, "2\n");
    r = Query({base_ + ".DTA", "AMOUNT > 0"});
    EXPECT_EQ(r.out, "5\n3\n1\n2\n");
    r = Query({base_, "RECORD NUMBER > 2"});
    EXPECT_EQ(r.out, "5\n3\n");
}

TEST_F(KxQuery, ShortKeyPartsDoNotLoseRecords) {
    // NAME's key part holds SMITHS and AMOUNT's "120." of 120.00.
    EXPECT_EQ(Query({base_, "NAME = SMITHSON"}).out, "1\n");
    // The four characters "120." fit 120.00 as well as 120.75, so the key part cannot settle
    // either comparison and the record has to.
    EXPECT_EQ(Query({base_, "AMOUNT > 120.5 OR AMOUNT = 120"}).out, "3\n1\n");
    // 11/11/11 is 2011 through the century window.
    EXPECT_EQ(Query({base_, "BIRTH BEFORE 01/01/80"}).out, "3\n");
    // Garcia comes first here and is absent above; read as 1911, 11/11/11 would pass both.
    EXPECT_EQ(Query({base_, "BIRTH BEFORE 01/01/2012"}).out, "5\n3\n1\n2\n");
}

TEST_F(KxQuery, Evaluate) {
    // Each output line holds the record number, a type code, the value as a number and the value
    // as text, split by tabs. The codes seen here are 1 for text, 4 for an error, 5 for a number
    // and 8 for a truth value.
    QueryRun r = Query({"--eval", base_, "AMOUNT * 2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "5\t5\t20\t20\n3\t5\t600\t600\n1\t5\t240\t240\n2\t5\t100\t100\n");
    r = Query({"--eval", base_, "NAME"});
    EXPECT_EQ(r.out, "5\t1\t0\tGarcia\n3\t1\t0\tBrown\n1\t1\t0\tSMITHSON\n2\t1\t0\tJones\n");
    r = Query({"--eval", base_, "AMOUNT / 3 > 30"});
    EXPECT_EQ(r.out, "5\t8\t0\tFalse\n3\t8\t1\tTrue\n1\t8\t1\tTrue\n2\t8\t0\tFalse\n");
    r = Query({"--eval", base_, "AMOUNT / 0"});
    EXPECT_EQ(r.out, "5\t4\t0\tERROR\n3\t4\t0\tERROR\n1\t4\t0\tERROR\n2\t4\t0\tERROR\n");
    r = Query({"--eval", base_, "AMOUNT / 3"});
    // The number column has 17 significant digits, enough to give back the same double; the text
    // column stops at 15.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "5\t5\t3.3333333333333335\t3.33333333333333");
}

TEST_F(KxQuery, EvaluateInAWidth) {
    QueryRun r = Query({"--eval", "--width", "9", base_, "AMOUNT * 20 2 DECIMALS COMMAS $"});
    EXPECT_EQ(r.status, 0) << r.err;
    // $200.00 has 7 characters and is padded on the left to 9; $6,000.00 fills the width exactly.
    EXPECT_EQ(r.out, "5\t5\t200\t  $200.00\n3\t5\t6000\t$6,000.00\n1\t5\t2400\t$2,400.00\n2\t5\t1000\t$1,000.00\n");
    r = Query({"--eval", "--width", "7", base_, "NAME CENTERED"});
    // Of 7 columns Garcia leaves one, which goes to the right, Brown leaves one for each side, and
    // SMITHSON loses its last letter.
    EXPECT_EQ(r.out, "5\t1\t0\tGarcia \n3\t1\t0\t Brown \n1\t1\t0\tSMITHSO\n2\t1\t0\t Jones \n");
    r = Query({"--eval", "--width", "4", base_, "AMOUNT * 100"});
    // 30000 needs 5 columns: a number that does not fit becomes asterisks, since cut digits would
    // read as another number, while the number column keeps the value.
    EXPECT_EQ(r.out, "5\t5\t1000\t1000\n3\t5\t30000\t****\n1\t5\t12000\t****\n2\t5\t5000\t5000\n");
}

TEST_F(KxQuery, TodayFixesTheClock) {
    QueryRun r = Query({"--eval", "--today", "12-25-87", base_, "TODAY + \" \" + DAYNAME"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "5\t1\t12\t12-25-87 Friday");
    // Born 11/11/11 (2011) and 01/01/90: after that day.
    r = Query({"--today", "12-25-87", base_, "AGE(BIRTH, TODAY) < 0"});
    // SMITHSON was born on that very day: the age is 0, not below it, so record 1 stays out.
    EXPECT_EQ(r.out, "5\n2\n");
}

TEST_F(KxQuery, TodayAgreesWithTheSuiteDate) {
    // KESTRIX_TODAY fixes the date for every program; --today takes its form too.
    const std::string formula = "TODAY + \" \" + DAYNAME + \" \" + YEAR";
    const std::string expected = "5\t1\t12\t12-25-87 Friday 1987";
    ASSERT_EQ(setenv("KESTRIX_TODAY", "12-25-1987", 1), 0);
    QueryRun fromEnv = Query({"--eval", base_, formula});
    // Unset before the next query, so that --today alone gives it the date.
    unsetenv("KESTRIX_TODAY");
    EXPECT_EQ(fromEnv.status, 0) << fromEnv.err;
    EXPECT_EQ(fromEnv.out.substr(0, fromEnv.out.find('\n')), expected);
    QueryRun fromOption = Query({"--eval", "--today", "12-25-1987", base_, formula});
    EXPECT_EQ(fromOption.out.substr(0, fromOption.out.find('\n')), expected);
    // 1987 has no 29 February, there is no month 13, and slashes are not taken in place of dashes.
    for (const char* bad : {"02-29-1987", "13-01-1987", "12/25/1987"})
        EXPECT_EQ(Query({"--eval", "--today", bad, base_, formula}).status, 2) << bad;
}

TEST_F(KxQuery, Failures) {
    QueryRun r = Query({base_, "STATE IS FOO BAR +"});
    // Status 1 means the formula was refused; status 2, further down, stands for files that are
    // not found.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Formula ended unexpectedly.\n");
    EXPECT_EQ(r.out, "");
    r = Query({base_, "NAMES2 = 1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "NAMES2 is not a valid field name or keyword.\n");
    r = Query({base_, "NAME"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Search criteria are unclear. Must be a comparison or number.\n");
    // PAGE can be evaluated, but a selection that uses it is refused.
    r = Query({"--eval", base_, "PAGE"});
    EXPECT_EQ(r.status, 0);
    r = Query({base_, "PAGE > 1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "PAGE is only valid in reports.\n");

    r = Query({(dir_ / "NOPE").string(), "STATE = CA"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("NOPE.HDR not found"), std::string::npos) << r.err;
    fs::remove(base_ + ".IDX");
    r = Query({base_, "STATE = CA"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("CUST.IDX not found"), std::string::npos) << r.err;

    EXPECT_EQ(Query({base_}).status, 2);
    EXPECT_EQ(Query({"--width", "5", base_, "NAME"}).status, 2);
    EXPECT_EQ(Query({"--today", "13-01-87", base_, "NAME = A"}).status, 2);
}

}  // namespace
