// kx-rpt as a whole program printing a saved report format to a disk file:
// the chain's keys from the menu to "End of Report", and an end of the
// program in the middle of a run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/db/dbjournal.h"
#include "program_runner.h"

namespace {

const std::string kSource = KX_PRINT_TEST_DIR;

// A detail line of CUSTLIST: NAME 20, CITY 12, AMOUNT 8 wide, 80 columns.
std::string Line(const char* name, const char* city, const char* amount) {
    char b[128];
    std::snprintf(b, sizeof b, "%-20s %-12s %8s%38s\r\n", name, city, amount, "");
    return b;
}

class PrintProgram : public ::testing::Test {
protected:
    kxtest::TempDir temp_{"rptprog"};
    void SetUp() override {
        dir_ = temp_.Dir();
        kxtest::MakeSmallDatabase(dir_ + "/CUST", 30);
        kxtest::WriteFile(dir_ + "/CUSTLIST.REP", kxtest::ReadFile(kSource + "/fixtures/CUSTLIST.REP"));
    }
    kxtest::RunResult Run(const std::string& keys) {
        return kxtest::RunProgram("kx-rpt", {"--db", "CUST"}, keys, dir_, {"KESTRIX_TODAY=12-05-2026"});
    }
    std::string dir_;
};

// Report 1 from the list, the editor and the options left with F10, all
// records, no save, to the disk file OUT.TXT, "When ready" answered.
const std::string kToPrint = "21<ENTER><F10><F10><ENTER>nD<CTRL-HOME>OUT.TXT<ENTER><F10>x";

TEST_F(PrintProgram, DiskReportAndTheEndMessage) {
    const kxtest::RunResult r = Run(kToPrint);
    EXPECT_EQ(r.status, 3) << r.stderrText;  // waits at the end message
    EXPECT_NE(kxtest::ScreenRow(r.screen, 25).find("End of Report.  Printed 30 records"), std::string::npos)
        << r.screen;
    const std::string out = kxtest::ReadFile(dir_ + "/OUT.TXT");
    EXPECT_NE(out.find("Dec. 5, 2026"), std::string::npos);
    EXPECT_NE(out.find(Line("Name30", "City2", "307.50")), std::string::npos) << out;
    // The menu comes back after the key (the key waits for the end message);
    // the file is there now, so it is overwritten.
    const kxtest::RunResult overwrite = Run("21<ENTER><F10><F10><ENTER>nD<CTRL-HOME>OUT.TXT<ENTER>");
    EXPECT_NE(kxtest::ScreenRow(overwrite.screen, 14).find("OUT.TXT exists"), std::string::npos) << overwrite.screen;
    EXPECT_NE(kxtest::ScreenRow(overwrite.screen, 15).find("Overwrite (Y/N)?"), std::string::npos);
    kxtest::WriteFile(dir_ + "/OUT.TXT", "old");
    const std::string toPrintOverwriting = "21<ENTER><F10><F10><ENTER>nD<CTRL-HOME>OUT.TXT<ENTER>y<F10>x";
    const kxtest::RunResult again = Run(toPrintOverwriting + "<WAIT>x");
    EXPECT_NE(kxtest::ScreenRow(again.screen, 2).find("Report Menu"), std::string::npos) << again.screen;
    EXPECT_EQ(kxtest::ReadFile(dir_ + "/OUT.TXT"), out);
}

TEST_F(PrintProgram, TotalsOnlyDesignPrintsTheSameAfterSaveAndLoad) {
    // CUSTLIST with totals only (the last optional specification), field 3
    // listed, saved over itself, printed; then loaded and printed again.
    const kxtest::RunResult first =
        Run("21<ENTER><F10><UP>T<F10><CTRL-HOME>3<ENTER><ENTER>y<ENTER>yD<CTRL-HOME>OUT.TXT<ENTER><F10>x");
    EXPECT_EQ(first.status, 3) << first.stderrText;
    const std::string before = kxtest::ReadFile(dir_ + "/OUT.TXT");
    EXPECT_NE(before.find("4766.25"), std::string::npos) << before;  // 10.25 + 20.50 + ... + 307.50
    std::remove((dir_ + "/OUT.TXT").c_str());
    // The level screen comes between the options and the selection now.
    const kxtest::RunResult again = Run("21<ENTER><F10><F10><F10><ENTER>nD<CTRL-HOME>OUT.TXT<ENTER><F10>x");
    EXPECT_EQ(again.status, 3) << again.stderrText;
    EXPECT_EQ(kxtest::ReadFile(dir_ + "/OUT.TXT"), before);
}

TEST_F(PrintProgram, LeavingInTheMiddleOfARunKeepsWhatWasPrinted) {
    // A key typed ahead pauses the run after the first record; the script
    // ends there and the program with it.
    const kxtest::RunResult r = Run(kToPrint + "y");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(kxtest::ScreenRow(r.screen, 25).find("Press <Esc> to cancel or <Spacebar> to continue"),
              std::string::npos)
        << r.screen;
    const std::string out = kxtest::ReadFile(dir_ + "/OUT.TXT");
    EXPECT_NE(out.find(Line("Name1", "City1", "10.25")), std::string::npos) << out;
    EXPECT_EQ(out.find(Line("Name2", "City2", "20.50")), std::string::npos) << out;
}

// The database's own files named as the output file, in any case or
// through a link: refused with the export's message, the name is asked for
// again, and the files stay as they were.
TEST_F(PrintProgram, OutputFileThatIsADatabaseFileIsRefused) {
    namespace fs = std::filesystem;
    fs::create_symlink("CUST.DTA", dir_ + "/LINK.TXT");
    std::string before;
    for (const char* f : {"CUST.DTA", "CUST.IDX", "CUST.HDR"}) before += kxtest::ReadFile(dir_ + "/" + f);
    for (const char* name : {"cust.idx", "CUST.DTA", "Cust.Hdr", "LINK.TXT"}) {
        const std::string keys = std::string("21<ENTER><F10><F10><ENTER>nD<CTRL-HOME>") + name + "<ENTER>";
        kxtest::RunResult r = Run(keys);
        EXPECT_NE(kxtest::ScreenRow(r.screen, 25).find("File name can't be the same as current file"),
                  std::string::npos)
            << name << "\n" << r.screen;
        // Y would have been the overwrite answer; here it is the key for
        // the message, and the name entry comes again.
        r = Run(keys + "y");
        EXPECT_NE(kxtest::ScreenRow(r.screen, 8).find("Enter name for OUTPUT FILE:"), std::string::npos)
            << name << "\n" << r.screen;
        std::string now;
        for (const char* f : {"CUST.DTA", "CUST.IDX", "CUST.HDR"}) now += kxtest::ReadFile(dir_ + "/" + f);
        EXPECT_TRUE(now == before) << name;
    }
}

// Links planted at the output file's old temporary name and at the output
// file itself: the report does not write through them.
TEST_F(PrintProgram, ReportToDiskWritesThroughNoLink) {
    namespace fs = std::filesystem;
    kxtest::WriteFile(dir_ + "/KEEP.TXT", "kept");
    fs::create_symlink("KEEP.TXT", dir_ + "/OUT.TXT.new");
    const kxtest::RunResult r = Run(kToPrint);
    EXPECT_NE(kxtest::ScreenRow(r.screen, 25).find("End of Report.  Printed 30 records"), std::string::npos)
        << r.screen;
    EXPECT_EQ(kxtest::ReadFile(dir_ + "/KEEP.TXT"), "kept");
    const std::string out = kxtest::ReadFile(dir_ + "/OUT.TXT");
    EXPECT_NE(out.find(Line("Name30", "City2", "307.50")), std::string::npos) << out;
    fs::remove(dir_ + "/OUT.TXT");
    fs::create_symlink("KEEP.TXT", dir_ + "/OUT.TXT");
    Run("21<ENTER><F10><F10><ENTER>nD<CTRL-HOME>OUT.TXT<ENTER>y<F10>x");
    EXPECT_EQ(kxtest::ReadFile(dir_ + "/KEEP.TXT"), "kept");
    EXPECT_FALSE(fs::is_symlink(dir_ + "/OUT.TXT"));
    EXPECT_EQ(kxtest::ReadFile(dir_ + "/OUT.TXT"), out);
    EXPECT_TRUE(kxtest::TemporariesIn(dir_).empty());
}

// The print run reads under the shared lock: refused while a writer holds
// the database (nothing written), run while another reader holds it.
TEST_F(PrintProgram, ARunIsRefusedWhileAWriterHoldsTheDatabase) {
    {
        kx::DatabaseLock writer;
        writer.ForWriting(dir_ + "/CUST");
        const kxtest::RunResult r = Run(kToPrint);
        EXPECT_TRUE(kxtest::Contains(r.screen, "CUST is in use by another program")) << r.screen;
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/OUT.TXT")) << "a refused run opened its output";
    }
    kx::DatabaseLock reader;
    reader.ForReading(dir_ + "/CUST");
    const kxtest::RunResult r = Run(kToPrint);
    EXPECT_NE(kxtest::ScreenRow(r.screen, 25).find("End of Report.  Printed 30 records"), std::string::npos)
        << r.screen;
}

}  // namespace
