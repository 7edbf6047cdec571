// kx-rpt as a whole program from key scripts: the menu and its dispatch, the
// report-format list, erase and rename, loading, the chain's Esc paths and
// save dialogue, the transfers to the sort and to kx-main, quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "program_runner.h"
#include "pty_run.h"
#include "report/design.h"

using kxtest::RunProgram;
using kxtest::ScreenRow;

namespace {

using kxtest::Contains;
int Beeps(const std::string& tones) { return kxtest::WarningBeeps(tones); }

// The chain up to the save question from a new design: editor F10, options
// F10, selection Enter.
const std::string kToSave = "1<F10><F10><ENTER>";

class ReportProgram : public ::testing::Test {
protected:
    kxtest::TempDir temp_{"rpt"};
    void SetUp() override {
        dir = temp_.Dir();
        kxtest::MakeSmallDatabase(dir + "/CUST", 5);
    }

    kxtest::RunResult Run(const std::string& keys) { return RunProgram("kx-rpt", {"--db", "CUST"}, keys, dir); }
    std::string Row(const kxtest::RunResult& r, int row) { return ScreenRow(r.screen, row); }
    std::string At(const kxtest::RunResult& r, int row, int column, size_t n) {
        return kxtest::ScreenColumns(r.screen, row, column, int(n));
    }
    std::string Path(const std::string& name) { return dir + "/" + name; }

    // Each case's keys from the start; the screen shows the text there
    // (and, when beeps >= 0, that many warning beeps sounded).
    struct ScreenCase {
        const char* keys;
        int row, column;
        const char* shown;
        int beeps = -1;
    };
    void Check(const std::vector<ScreenCase>& cases) {
        for (const auto& c : cases) {
            auto r = Run(c.keys);
            ASSERT_EQ(r.status, 3) << c.keys << "\n" << r.stderrText;
            EXPECT_EQ(At(r, c.row, c.column, std::string(c.shown).size()), c.shown) << c.keys << "\n" << r.screen;
            if (c.beeps >= 0) {
                EXPECT_EQ(Beeps(r.tones), c.beeps) << c.keys << "\n" << r.tones;
            }
        }
    }
    bool Exists(const std::string& name) { return std::filesystem::exists(Path(name)); }

    // A report format file for the three fields of the database: one detail
    // line with NAME, a title.
    std::string Format(const std::string& title, bool levelOne = false) {
        using namespace kx;
        ca = CommonArea{};
        FillCommonDefaults(ca, DefaultsOptions{});
        ca.fieldCount = 3;
        rpt::ReportDesign d;
        rpt::ClearDesign(d);
        d.title1 = title;
        d.detail[1][1] = 1001;
        for (int c = 2; c <= 20; ++c) d.detail[1][size_t(c)] = rpt::kCellContinuation;
        if (levelOne) {
            d.levelCount = 1;
            d.level[1].printLevel = ca.trueValue;
            d.level[1].triggerField = 2;
        }
        d.selectionText = "ALL";
        d.selectAll = ca.trueValue;
        rpt::ComputeReportWidth(d);
        return rpt::FormatReportFile(d);
    }
    void WriteFormat(const std::string& name, const std::string& title = "T") {
        kxtest::WriteFile(Path(name + ".REP"), Format(title));
    }

    std::string dir;
};

TEST_F(ReportProgram, MenuScreen) {
    auto r = Run("");
    ASSERT_EQ(r.status, 3) << r.stderrText;
    EXPECT_EQ(At(r, 2, 34, 11), "Report Menu");
    EXPECT_EQ(At(r, 7, 25, 23), "1 - Design a new Report");
    EXPECT_EQ(At(r, 9, 25, 29), "2 - Choose an existing Report");
    EXPECT_EQ(At(r, 11, 20, 38), std::string(38, ' '));  // no report in memory
    EXPECT_EQ(At(r, 13, 20, 38), std::string(38, ' '));
    EXPECT_EQ(At(r, 16, 25, 18), "5 - Sort the Index");
    EXPECT_EQ(At(r, 18, 25, 23), "O - Quit all processing");
    EXPECT_EQ(At(r, 23, 57, 18), "<Esc> to Main Menu");
    EXPECT_EQ(At(r, 25, 34, 9), "Selection");
}

TEST_F(ReportProgram, MenuDispatch) {
    WriteFormat("ONE");
    const std::vector<ScreenCase> cases = {
        {"3", 2, 34, "Report Menu", 1},  // no report in memory
        {"4", 2, 34, "Report Menu", 1},
        {"e", 2, 34, "Report Menu", 1},
        {"O", 2, 34, "Report Menu", 1},  // the letter O is not quit
        {"x<F1>", 2, 34, "Report Menu", 2},
        {"1", 1, 34, "Report  Format", 0},
        {"d", 1, 34, "Report  Format", 0},
        {"2", 2, 32, "Select a Report", 0},
        {"c", 2, 32, "Select a Report", 0},
        {"0", 6, 21, "Are you sure you want to Quit (Y/N)? ", 0},
        {"q", 6, 21, "Are you sure you want to Quit (Y/N)? ", 0},
        {"qn", 2, 34, "Report Menu", 0},
        {"q<ESC>", 2, 34, "Report Menu", 0},
        // A report in memory: choices 3 and 4 are offered and work.
        {"21<ENTER><ESC>y", 11, 25, "3 - Edit the current Report", 0},
        {"21<ENTER><ESC>y", 13, 25, "4 - Print the Report again", 0},
        {"21<ENTER><ESC>y3", 1, 34, "Report  Format", 0},
        {"21<ENTER><ESC>yp", 2, 30, "Report Output Options", 0},
        {"5", 1, 36, "Sort Section", 0},
        {"<ESC>", 3, 31, "Kestrix Utilities", 0},
    };
    Check(cases);
}

TEST_F(ReportProgram, QuitEndsTheSuite) {
    for (const char* keys : {"qy", "0<ENTER>"}) {
        auto r = Run(keys);
        EXPECT_EQ(r.status, 0) << keys << r.stderrText;
        EXPECT_EQ(At(r, 12, 1, 55), "Kestrix normal termination.  (Remember to make backups)") << r.screen;
    }
}

TEST_F(ReportProgram, StartedOnItsOwn) {
    auto r = RunProgram("kx-rpt", {}, "", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Contains(r.stderrText, "kx-main")) << r.stderrText;
}

TEST_F(ReportProgram, MainProgramReachesTheReport) {
    for (const auto& args : {std::vector<std::string>{"--run", "report", "CUST"}, std::vector<std::string>{"CUST"}}) {
        auto r = RunProgram("kx-main", args, args.size() == 1 ? "1" : "", dir);
        ASSERT_EQ(r.status, 3) << r.stderrText;
        EXPECT_EQ(At(r, 2, 34, 11), "Report Menu") << r.screen;
    }
}

TEST_F(ReportProgram, NoFormatsMessage) {
    auto r = Run("2");
    EXPECT_EQ(At(r, 12, 13, 40), "There are no Report formats on this disk");
    EXPECT_EQ(Row(r, 1), "\xe2\x94\x8c" + [] {
        std::string s;
        for (int i = 0; i < 77; ++i) s += "\xe2\x94\x80";
        return s;
    }() + "\xe2\x94\x90 ");
    r = Run("2x");
    EXPECT_EQ(At(r, 2, 34, 11), "Report Menu");
}

TEST_F(ReportProgram, ListOfSixteenFormatsSorted) {
    // Written in an order that is not the list's.
    std::vector<std::string> names;
    for (int i = 16; i >= 1; --i) names.push_back(std::string(1, char('A' + (i * 7) % 16)) + std::to_string(i));
    for (const auto& n : names) WriteFormat(n);
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    auto r = Run("2");
    ASSERT_EQ(r.status, 3);
    for (int i = 1; i <= 15; ++i) {
        const std::string number = (i < 10 ? " " : "") + std::to_string(i);
        EXPECT_EQ(At(r, 3 + i, 4, 3 + sorted[size_t(i - 1)].size()), number + " " + sorted[size_t(i - 1)])
            << r.screen;
    }
    EXPECT_EQ(At(r, 4, 17, 3 + sorted[15].size()), "16 " + sorted[15]) << r.screen;
    EXPECT_EQ(At(r, 5, 17, 5), "     ");
    EXPECT_EQ(At(r, 2, 32, 15), "Select a Report");
    EXPECT_EQ(At(r, 23, 5, 68), "Enter Number of Report to load or press <Enter> to define new Report");
    EXPECT_EQ(At(r, 25, 15, 46), "<Alt-E>rase format  <Alt-R>ename format  <Esc>");
}

TEST_F(ReportProgram, NumberAndNameEntry) {
    WriteFormat("ALPHA", "First title");
    WriteFormat("BETA", "Second title");
    const std::vector<ScreenCase> cases = {
        {"20<ENTER>", 2, 32, "Select a Report", 1},      // no list number 0
        {"23<ENTER>", 2, 32, "Select a Report", 1},      // beyond the list
        {"2<ESC>", 2, 34, "Report Menu", 0},
        {"22<ENTER>", 1, 34, "Report  Format", 0},       // loads BETA
        {"2<ENTER>", 23, 27, "Enter name of Report design", 0},
        {"2<ENTER><ESC>", 2, 32, "Select a Report", 0},  // back to the list
        {"2<ENTER>beta<ENTER>", 1, 34, "Report  Format", 0},
        {"2<ENTER>new1<ENTER>", 1, 34, "Report  Format", 0},
    };
    Check(cases);
    // A name on the disk in lower case is found by its upper-cased name:
    // loaded (choice 3 offered afterwards), not a new design.
    WriteFormat("gamma");
    auto lower = Run("2<ENTER>Gamma<ENTER><ESC>y");
    EXPECT_EQ(At(lower, 11, 25, 27), "3 - Edit the current Report") << lower.screen;
    // What was loaded is what the save dialogue offers and writes.
    auto r = Run("2<ENTER>beta<ENTER><F10><F10><ENTER>y");
    EXPECT_EQ(At(r, 22, 37, 4), "BETA") << r.screen;
    r = Run("22<ENTER><F10><F10><ENTER>y<ENTER>y<F10>");
    EXPECT_EQ(kxtest::ReadFile(Path("BETA.REP")), Format("Second title"));
    r = Run("2<ENTER>new1<ENTER><F10><F10><ENTER>y<ENTER><F10>");
    EXPECT_TRUE(Exists("NEW1.REP"));
}

TEST_F(ReportProgram, EraseFormats) {
    WriteFormat("A");
    WriteFormat("B");
    WriteFormat("C");
    auto r = Run("2<ALT-E>2<ENTER>");
    EXPECT_EQ(At(r, 23, 29, 20), "Delete format (Y/N)?") << r.screen;
    EXPECT_EQ(At(r, 21, 24, 31), "Enter number of format to ERASE");
    r = Run("2<ALT-E>2<ENTER>n");
    EXPECT_TRUE(Exists("B.REP"));
    EXPECT_EQ(At(r, 5, 7, 1), "B") << r.screen;
    r = Run("2<ALT-E>9<ENTER>");  // outside the list: asked again
    EXPECT_EQ(Beeps(r.tones), 1);
    EXPECT_EQ(At(r, 21, 24, 31), "Enter number of format to ERASE");
    r = Run("2<ALT-E><ESC>");
    EXPECT_EQ(At(r, 2, 32, 15), "Select a Report");
    r = Run("2<ALT-E>2<ENTER>Y");
    EXPECT_FALSE(Exists("B.REP"));
    EXPECT_TRUE(Exists("A.REP"));
    EXPECT_TRUE(Exists("C.REP"));
    EXPECT_EQ(At(r, 5, 4, 4), " 2 C") << r.screen;  // the list again, without B
}

TEST_F(ReportProgram, RenameFormats) {
    WriteFormat("A", "kept");
    WriteFormat("B");
    auto r = Run("2<ALT-R>1<ENTER>");
    EXPECT_EQ(At(r, 21, 18, 34), "Enter the NEW NAME for this format");
    r = Run("2<ALT-R>1<ENTER>zulu<ENTER>");
    EXPECT_FALSE(Exists("A.REP"));
    EXPECT_EQ(kxtest::ReadFile(Path("ZULU.REP")), Format("kept"));
    EXPECT_EQ(At(r, 5, 4, 7), " 2 ZULU") << r.screen;
    // Onto an existing format: refused, both stay.
    r = Run("2<ALT-R>1<ENTER>zulu<ENTER>");
    EXPECT_TRUE(Contains(Row(r, 25), "ZULU.REP exists")) << r.screen;
    EXPECT_TRUE(Exists("B.REP"));
    EXPECT_EQ(kxtest::ReadFile(Path("ZULU.REP")), Format("kept"));
    r = Run("2<ALT-R>2<ENTER><ESC>");
    EXPECT_TRUE(Exists("ZULU.REP"));
}

TEST_F(ReportProgram, RefusedFormatClearsTheDesign) {
    WriteFormat("GOOD");
    std::string bad = Format("T");
    bad.replace(bad.find("\r\n1\r\n"), 5, "\r\n56\r\n");  // 56 detail lines
    kxtest::WriteFile(Path("BAD.REP"), bad);
    // A good report in memory first, then the bad one.
    auto r = Run("22<ENTER><ESC>y21<ENTER>");
    EXPECT_TRUE(Contains(Row(r, 25), "Error 9 at 4  ")) << r.screen;
    EXPECT_EQ(Beeps(r.tones), 1);
    r = Run("22<ENTER><ESC>y21<ENTER>x");
    EXPECT_EQ(At(r, 2, 34, 11), "Report Menu");
    EXPECT_EQ(At(r, 11, 25, 27), std::string(27, ' ')) << r.screen;  // no report in memory
    kxtest::WriteFile(Path("BAD.REP"), "Kestrix Report 4.0\r\nT\r\n");
    r = Run("21<ENTER>");
    EXPECT_TRUE(Contains(Row(r, 25), "Error 62 at 3  ")) << r.screen;
}

TEST_F(ReportProgram, ChainEscPaths) {
    WriteFormat("LEVELS");
    kxtest::WriteFile(Path("LEVELS.REP"), Format("T", true));
    const std::vector<ScreenCase> cases = {
        {"1<F10>", 1, 29, "Optional Specifications"},
        {"1<F10>", 25, 58, "<Alt-P> skip to Print"},
        {"1<F10><ESC>", 1, 34, "Report  Format"},          // options: back to the editor
        {"1<F10><F10>", 1, 33, "Record Selection"},       // no subtotals: straight on
        {"1<F10><F10><ESC>", 1, 29, "Optional Specifications"},
        {"1<F10><F10><ENTER>", 11, 27, "Save Report Format (Y/N)? N"},
        {"1<F10><F10><ENTER><ESC>", 1, 33, "Record Selection"},
        {"1<F10><F10><ENTER>n", 2, 30, "Report Output Options"},
        {"1<F10><F10><ENTER><ENTER>", 2, 30, "Report Output Options"},
        {"1<F10><F10><ENTER><F10>", 2, 30, "Report Output Options"},
        {"1<F10><F10><ENTER>n<ESC>", 1, 33, "Record Selection"},
        {"1<F10><F10><ENTER>n<F10>", 11, 30, "  Press any key When ready"},
        {"1<F10><F10><ENTER>n<F10><ESC>", 2, 30, "Report Output Options"},
        {"1<F10><ALT-P>", 11, 30, "  Press any key When ready"},
        {"1<ALT-P>", 11, 30, "  Press any key When ready"},
        {"1<ALT-P><ESC>", 2, 30, "Report Output Options"},
        {"1<ALT-P><ESC><ESC>", 1, 33, "Record Selection"},
        // Level-1 subtotals on: the subtotal step comes between.
        {"21<ENTER><F10><F10>", 1, 30, "Level 1 Subtotal Specs"},
        {"21<ENTER><F10><F10><ESC>", 1, 29, "Optional Specifications"},
        {"21<ENTER><F10><F10><F10>", 1, 33, "Record Selection"},
        {"21<ENTER><F10><F10><ALT-P>", 11, 30, "  Press any key When ready"},
        // After printing, the menu.
        {"1<ALT-P>x<WAIT>x", 2, 34, "Report Menu"},  // a key typed ahead would pause the run
    };
    Check(cases);
}

TEST_F(ReportProgram, WhenReadyBoxHoldsTheContinueTextApartFromItsWords) {
    const auto r = Run("1<ALT-P>");
    EXPECT_TRUE(kxtest::InsideFrame(Row(r, 11), kxtest::ContinueText() + "When ready")) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 11), " When ready")) << r.screen;
}

TEST_F(ReportProgram, SelectionFormulaIsTried) {
    auto r = Run("1<F10><F10><CTRL-HOME>NAME ===<ENTER>");
    EXPECT_FALSE(Row(r, 25).find_first_not_of(' ') == std::string::npos) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 25), "  Press any key ")) << r.screen;
    r = Run("1<F10><F10><CTRL-HOME>NAME ===<ENTER>x");
    EXPECT_EQ(At(r, 1, 33, 16), "Record Selection");
    r = Run("1<F10><F10><CTRL-HOME>NAME = \"Name1\"<ENTER>");
    EXPECT_EQ(At(r, 11, 27, 25), "Save Report Format (Y/N)?") << r.screen;
}

TEST_F(ReportProgram, SaveDialogue) {
    // A new design saved under a name.
    auto r = Run(kToSave + "y");
    EXPECT_EQ(At(r, 23, 26, 28), "Enter name for report format") << r.screen;
    r = Run(kToSave + "ysales<ENTER>");
    EXPECT_EQ(At(r, 2, 30, 21), "Report Output Options");
    ASSERT_TRUE(Exists("SALES.REP"));
    const std::string saved = kxtest::ReadFile(Path("SALES.REP"));
    EXPECT_EQ(saved.substr(0, 20), "Kestrix Report 4.0\r\n");
    // An empty name and Esc ask again.
    r = Run(kToSave + "y<ENTER>");
    EXPECT_EQ(At(r, 23, 26, 28), "Enter name for report format");
    r = Run(kToSave + "y<ESC>");
    EXPECT_EQ(At(r, 23, 26, 28), "Enter name for report format");
    // An existing file: the box, "N" asks for the name again, "Y" writes.
    kxtest::WriteFile(Path("SALES.REP"), "old");
    r = Run(kToSave + "ysales<ENTER>");
    EXPECT_EQ(At(r, 14, 25, 16), "SALES.REP exists") << r.screen;
    EXPECT_EQ(At(r, 15, 33, 16), "Overwrite (Y/N)?");
    r = Run(kToSave + "ysales<ENTER>n");
    EXPECT_EQ(At(r, 23, 26, 28), "Enter name for report format");
    EXPECT_EQ(kxtest::ReadFile(Path("SALES.REP")), "old");
    r = Run(kToSave + "ysales<ENTER>y");
    EXPECT_EQ(kxtest::ReadFile(Path("SALES.REP")), saved);
    EXPECT_EQ(At(r, 2, 30, 21), "Report Output Options");
}

// A write-protected format is not replaced: the file message, then the menu.
TEST_F(ReportProgram, SaveOverAWriteProtectedFormatIsRefused) {
    kxtest::WriteFile(Path("SALES.REP"), "old");
    std::filesystem::permissions(Path("SALES.REP"), std::filesystem::perms::owner_read);
    auto r = Run(kToSave + "ysales<ENTER>y");
    EXPECT_TRUE(Contains(Row(r, 25), " Bad file name, disk not ready or write protect" + kxtest::ContinueText()))
        << r.screen;
    r = Run(kToSave + "ysales<ENTER>yx");
    EXPECT_EQ(At(r, 2, 34, 11), "Report Menu") << r.screen;
    EXPECT_EQ(kxtest::ReadFile(Path("SALES.REP")), "old");
    EXPECT_EQ(std::filesystem::status(Path("SALES.REP")).permissions(), std::filesystem::perms::owner_read);
}

TEST_F(ReportProgram, ExistsBoxShowsTheEndOfALongFileName) {
    const std::string sub = "a-rather-long-directory";
    std::filesystem::create_directory(Path(sub));
    kxtest::MakeSmallDatabase(Path(sub + "/CUST"), 3);
    kxtest::WriteFile(Path(sub + "/SALES.REP"), "old");
    auto r = RunProgram("kx-rpt", {"--db", sub + "/CUST"}, kToSave + "ysales<ENTER>", dir);
    const std::string file = sub + "/SALES.REP";
    EXPECT_EQ(At(r, 14, 25, 30), file.substr(file.size() - 23) + " exists") << r.screen;
}

TEST_F(ReportProgram, SortAndBackToTheReportMenu) {
    // The sort's first level Esc ends the sort, which transfers back here.
    auto r = Run("5<ESC>");
    ASSERT_EQ(r.status, 3) << r.stderrText;
    EXPECT_EQ(At(r, 2, 34, 11), "Report Menu") << r.screen;
    // The files were opened again: a report works as before the sort.
    WriteFormat("AFTER");
    r = Run("5<ESC>21<ENTER>");
    EXPECT_EQ(At(r, 1, 34, 14), "Report  Format") << r.screen;
    // A sort that is carried out comes back here too.
    r = Run("51<ENTER><ENTER>A<F10><ENTER>");
    EXPECT_EQ(At(r, 2, 34, 11), "Report Menu") << r.screen;
    EXPECT_TRUE(Exists("CUST.SRT"));
}

}  // namespace

namespace {

// A spooler that never reads: the report does not hang in a pipe write.
// Once the pipe has stayed full for the time-out the printer is not ready
// (the output destination's error, Esc to the menu) and the command is
// stopped.
TEST_F(ReportProgram, SpoolerThatNeverReadsIsNotReadyAndEscLeaves) {
    kxtest::MakeSmallDatabase(Path("MANY"), 6000);  // far more than a pipe holds
    const std::vector<std::string> env = {"KESTRIX_PRINTER_TIMEOUT=1",
                                          "KESTRIX_LPT1=|echo $$ > PID; exec sleep 1000"};
    // Field 1 on one line, on to the printer, "When ready", then no key for the run.
    const std::string print = "11<ENTER><F10><F10><ENTER>NP<F10> <WAIT>";
    auto r = RunProgram("kx-rpt", {"--db", "MANY"}, print, dir, env);
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(Row(r, 25), " Bad file name, disk not ready or write protect")) << r.screen;
    const std::string pid = kxtest::ReadFile(Path("PID"));
    ASSERT_FALSE(pid.empty());
    EXPECT_FALSE(std::filesystem::exists("/proc/" + pid.substr(0, pid.find('\n'))));
    r = RunProgram("kx-rpt", {"--db", "MANY"}, print + "<ESC>", dir, env);
    EXPECT_EQ(At(r, 2, 34, 11), "Report Menu") << r.screen;
}

// On a terminal, with the spooler's pipe full: a key pauses the run and Esc
// cancels it, the report ends as a cancelled one and the command is stopped.
TEST_F(ReportProgram, SpoolerThatNeverReadsIsCancelledWithEsc) {
    kxtest::MakeSmallDatabase(Path("MANY"), 6000);
    kxtest::PtyRun run;
    KX_PTY_START_OR_SKIP(run, std::string(KX_BIN_DIR) + "/kx-rpt", {"--db", "MANY"}, 25, 80,
                         {{"KESTRIX_LPT1", "|echo $$ > PID; exec sleep 1000"}}, dir);
    ASSERT_TRUE(run.WaitOutput("Report Menu", 0, 5000)) << run.out;
    const std::string f10 = "\x1b[21~";
    size_t mark = run.out.size();
    run.Type("11\r");
    ASSERT_TRUE(run.WaitOutput("NAME", mark, 5000));
    for (const std::string& keys : {f10, f10, std::string("\r"), std::string("N"), std::string("P"), f10}) {
        run.Drain(150);
        run.Type(keys);
    }
    ASSERT_TRUE(run.WaitOutput("When ready", mark, 5000)) << run.out.substr(mark);
    run.Type(" ");
    // The pipe fills within the first records; the run then waits on it.
    run.Drain(1500);
    mark = run.out.size();
    run.Type("x");
    ASSERT_TRUE(run.WaitOutput("to cancel", mark, 5000)) << run.out.substr(mark);
    mark = run.out.size();
    run.Type("\x1b");
    EXPECT_TRUE(run.WaitOutput("End of Report.", mark, 5000)) << run.out.substr(mark);
    EXPECT_FALSE(kxtest::Contains(run.out, "Printed 6000 records"));  // cancelled on the way
    const std::string pid = kxtest::ReadFile(Path("PID"));
    ASSERT_FALSE(pid.empty());
    EXPECT_FALSE(std::filesystem::exists("/proc/" + pid.substr(0, pid.find('\n'))));
}

TEST_F(ReportProgram, MissingDataFileIsReportedUntilTheUserLeaves) {
    // The common area as kx-main hands it over, then the data file goes.
    kx::ca = kx::CommonArea{};
    kx::FillCommonDefaults(kx::ca, kx::DefaultsOptions{});
    kx::LoadDatabaseIntoCommonArea(Path("CUST"));
    kx::ca.suiteActive = kx::ca.trueValue;
    std::filesystem::remove(Path("CUST.DTA"));
    auto started = [&](const std::string& keys) {
        kx::SaveCommonArea(kx::ca, Path("common.kx"));
        return RunProgram("kx-rpt", {"--common", "common.kx"}, keys, dir);
    };
    auto r = started("");
    EXPECT_TRUE(Contains(Row(r, 25), " A file of the database is missing")) << r.screen;
    EXPECT_EQ(Beeps(r.tones), 1);
    // No menu over a database that is not open: the open is tried again.
    r = started("x");
    EXPECT_TRUE(Contains(Row(r, 25), " A file of the database is missing")) << r.screen;
    EXPECT_EQ(Beeps(r.tones), 2);
    r = started("<ESC>");
    EXPECT_TRUE(Contains(r.screen, "Kestrix Utilities")) << r.screen;
}

}  // namespace

namespace {

TEST_F(ReportProgram, MissingProgramAsksForItsDisk) {
    // A copy of kx-rpt with no programs beside it.
    namespace fs = std::filesystem;
    fs::create_directory(Path("alone"));
    fs::copy_file(std::string(KX_BIN_DIR) + "/kx-rpt", Path("alone/kx-rpt"));
    const std::string alone = fs::relative(Path("alone/kx-rpt"), KX_BIN_DIR).string();
    auto r = RunProgram(alone, {"--db", "CUST"}, "5", dir);
    EXPECT_TRUE(Contains(Row(r, 24), "Insert disk with KX-SORT  ")) << r.screen;
    EXPECT_EQ(Beeps(r.tones), 1);
    r = RunProgram(alone, {"--db", "CUST"}, "5x", dir);  // tried again
    EXPECT_TRUE(Contains(Row(r, 24), "Insert disk with KX-SORT")) << r.screen;
    EXPECT_EQ(Beeps(r.tones), 2);
    r = RunProgram(alone, {"--db", "CUST"}, "5<ESC>", dir);
    EXPECT_EQ(At(r, 2, 34, 11), "Report Menu") << r.screen;
    r = RunProgram(alone, {"--db", "CUST"}, "<ESC>", dir);
    EXPECT_TRUE(Contains(Row(r, 24), "Insert disk with KX-MAIN  ")) << r.screen;
    r = RunProgram(alone, {"--db", "CUST"}, "<ESC><ESC>", dir);
    EXPECT_EQ(At(r, 2, 34, 11), "Report Menu") << r.screen;
}

}  // namespace
