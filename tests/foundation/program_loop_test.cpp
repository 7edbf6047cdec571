// The loop every utility stands on, run as whole programs: a database that
// cannot be opened leaves a way out (Esc to the caller, Q to quit, another key
// tries again), and a read-only one still serves the runs that only read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/suite/common_area.h"
#include "common/suite/defaults.h"
#include "program_runner.h"

using kxtest::Contains;
using kxtest::RunProgram;
using kxtest::ScreenRow;

namespace fs = std::filesystem;

namespace {

class ProgramLoop : public ::testing::Test {
protected:
    void SetUp() override {
        dir = temp.Dir();
        kxtest::MakeSmallDatabase(dir + "/DB", 5);
        kx::ca = kx::CommonArea{};
        kx::FillCommonDefaults(kx::ca, kx::DefaultsOptions{});
        kx::LoadDatabaseIntoCommonArea(dir + "/DB");
        kx::ca.suiteActive = kx::ca.trueValue;
        kx::ca.returnProgram = "KX-MAIN.EXE";
    }
    // The program started by a transfer, as kx-main hands it over.
    kxtest::RunResult Started(const std::string& program, const std::string& keys, int mode = 0,
                              bool unprivileged = false) {
        kx::ca.programMode = mode;
        kx::SaveCommonArea(kx::ca, dir + "/common.kx");
        const std::vector<std::string> args = {"--common", "common.kx"};
        return unprivileged ? kxtest::RunProgramUnprivileged(program, args, keys, dir)
                            : RunProgram(program, args, keys, dir);
    }
    std::string Row(const kxtest::RunResult& r, int row) { return ScreenRow(r.screen, row); }

    kxtest::TempDir temp{"loop"};
    std::string dir;
};

TEST_F(ProgramLoop, MissingDatabaseFileLeavesEveryProgramAWayOut) {
    struct Case {
        const char* program;
        const char* hint;
    } programs[] = {
        {"kx-rpt", "<Esc> to Main Menu, <Q> to Quit"},
        {"kx-exp", "<Esc> to Main Menu, <Q> to Quit"},
        {"kx-srch", "<Esc> to Main Menu, <Q> to Quit"},
        {"kx-sort", "<Esc> to go back, <Q> to Quit"},
    };
    for (const char* missing : {"DB.DTA", "DB.IDX"}) {
        if (std::string(missing) == "DB.IDX") fs::rename(dir + "/DB.DTA.x", dir + "/DB.DTA");
        fs::rename(dir + "/" + missing, dir + "/" + missing + ".x");
        for (const auto& c : programs) {
            // The sort reads only the data file.
            if (std::string(c.program) == "kx-sort" && std::string(missing) == "DB.IDX") continue;
            SCOPED_TRACE(std::string(c.program) + " without " + missing);
            auto r = Started(c.program, "");
            EXPECT_EQ(r.status, 3) << r.stderrText;
            EXPECT_TRUE(Contains(Row(r, 25), " A file of the database is missing")) << r.screen;
            EXPECT_TRUE(Contains(Row(r, 24), c.hint)) << r.screen;
            EXPECT_EQ(kxtest::WarningBeeps(r.tones), 1);
            // Any other key tries again and meets the same message.
            r = Started(c.program, "x");
            EXPECT_TRUE(Contains(Row(r, 25), " A file of the database is missing")) << r.screen;
            EXPECT_EQ(kxtest::WarningBeeps(r.tones), 2);
            // Esc goes back to kx-main.
            r = Started(c.program, "x<ESC>");
            EXPECT_EQ(r.status, 3) << r.stderrText;
            EXPECT_TRUE(Contains(r.screen, "Kestrix Utilities")) << r.screen;
            // Q asks the quit question; Enter ends the suite.
            r = Started(c.program, "Q<ENTER>");
            EXPECT_EQ(r.status, 0) << r.screen;
            EXPECT_TRUE(Contains(Row(r, 12), "Kestrix normal termination")) << r.screen;
            // Answered N, the message comes again.
            r = Started(c.program, "QN");
            EXPECT_TRUE(Contains(Row(r, 25), " A file of the database is missing")) << r.screen;
        }
    }
}

// Read-only files are opened for reading: the export runs, and a run that
// would change the database says so before it writes anything.
TEST_F(ProgramLoop, ReadOnlyDatabaseIsExportedAndReportedButNotChanged) {
    if (!kxtest::CanRunUnprivileged()) GTEST_SKIP() << "no way to run without privileges here";
    const std::string before = kxtest::ReadFile(dir + "/DB.DTA") + kxtest::ReadFile(dir + "/DB.IDX");
    for (const char* f : {"DB.DTA", "DB.IDX", "DB.HDR"})
        fs::permissions(dir + "/" + f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    auto r = Started("kx-exp", "2R1-3<F10><ENTER>OUT<ENTER>N", 0, true);
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(Row(r, 9), "Exporting of File is complete")) << r.screen;
    EXPECT_EQ(kxtest::CountOf(kxtest::ReadFile(dir + "/OUT.WS"), "\r\n"), 5);

    r = Started("kx-exp", "1R", 0, true);
    EXPECT_TRUE(Contains(Row(r, 25), " The database is write protected")) << r.screen;
    r = Started("kx-exp", "1R<ESC>", 0, true);
    EXPECT_TRUE(Contains(Row(r, 3), "Import/Export/Clone Menu")) << r.screen;

    r = Started("kx-rpt", "", 0, true);
    EXPECT_TRUE(Contains(Row(r, 2), "Report Menu")) << r.screen;
    EXPECT_EQ(kxtest::WarningBeeps(r.tones), 0);
    // Field 1 on a line, printed to the screen.
    r = Started("kx-rpt", "11<ENTER><F10><F10><ENTER>NS<F10> <WAIT>", 0, true);
    EXPECT_TRUE(Contains(Row(r, 25), "End of Report.  Printed 5 records")) << r.screen;

    r = Started("kx-sort", "1<ENTER><ENTER>A<F10>", 0, true);
    EXPECT_TRUE(Contains(Row(r, 25), " The database is write protected")) << r.screen;

    for (int mode : {kx::ca.modeReplace, kx::ca.modeDelete}) {
        r = Started("kx-srch", "", mode, true);
        EXPECT_TRUE(Contains(Row(r, 25), " The database is write protected")) << r.screen;
    }
    r = Started("kx-srch", "1<ENTER><ENTER><F10>SAY", kx::ca.modeDupWithin, true);
    EXPECT_TRUE(Contains(Row(r, 25), " The database is write protected")) << r.screen;
    EXPECT_EQ(kxtest::ReadFile(dir + "/DB.DTA") + kxtest::ReadFile(dir + "/DB.IDX"), before);
}

// Duplicates between two databases delete from either: a second database
// that may not be written is said so before the walk.
TEST_F(ProgramLoop, ReadOnlySecondDatabaseIsNotOfferedForDeletion) {
    if (!kxtest::CanRunUnprivileged()) GTEST_SKIP() << "no way to run without privileges here";
    kxtest::MakeSmallDatabase(dir + "/OTHER", 5);
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    for (const char* f : {"DB.DTA", "DB.IDX", "DB.HDR"}) fs::permissions(dir + "/" + f, readOnly | fs::perms::others_write);
    for (const char* f : {"OTHER.DTA", "OTHER.IDX", "OTHER.HDR"}) fs::permissions(dir + "/" + f, readOnly);
    const std::string before = kxtest::ReadFile(dir + "/OTHER.DTA") + kxtest::ReadFile(dir + "/OTHER.IDX");
    auto r = Started("kx-srch", "OTHER<ENTER>1<ENTER>1<ENTER>20<ENTER><F10>SAYA", kx::ca.modeDupBetween, true);
    EXPECT_TRUE(Contains(Row(r, 25), " The database is write protected")) << r.screen;
    // Without deletion the search runs.
    r = Started("kx-srch", "OTHER<ENTER>1<ENTER>1<ENTER>20<ENTER><F10>SAN <WAIT>", kx::ca.modeDupBetween, true);
    EXPECT_TRUE(Contains(r.screen, "Found 5 duplicates")) << r.screen;
    EXPECT_EQ(kxtest::ReadFile(dir + "/OTHER.DTA") + kxtest::ReadFile(dir + "/OTHER.IDX"), before);
}

}  // namespace
