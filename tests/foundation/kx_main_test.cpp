#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/db/dbfiles.h"
#include "common/db/mbf.h"

#include "program_runner.h"

using kxtest::RunProgram;
using kxtest::ScreenRow;

namespace {

class KxMainTest : public ::testing::Test {
protected:
    kxtest::TempDir temp_{"main"};
    void SetUp() override {
        dir = temp_.Dir();
        kxtest::MakeSmallDatabase(dir + "/CUST", 5);
    }
    // A copy of kx-main with no programs beside it, so that every transfer
    // fails; as RunProgram names it.
    std::string MainAlone() {
        namespace fs = std::filesystem;
        fs::create_directory(dir + "/alone");
        fs::copy_file(std::string(KX_BIN_DIR) + "/kx-main", dir + "/alone/kx-main", fs::copy_options::overwrite_existing);
        return fs::relative(dir + "/alone/kx-main", KX_BIN_DIR).string();
    }
    std::string dir;
};

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

int CountOf(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(KxMainTest, ShowsItsMenuAndQuits) {
    auto r = RunProgram("kx-main", {"CUST"}, "<ESC>Y", dir);
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_TRUE(Contains(ScreenRow(r.screen, 12), "Kestrix normal termination.")) << r.screen;
}

TEST_F(KxMainTest, MenuShowsDatabaseAndChoicesWhenTheScriptRunsOut) {
    auto r = RunProgram("kx-main", {"cust"}, "", dir);  // lower-case name finds CUST.*
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(r.screen, "Kestrix Utilities"));
    EXPECT_TRUE(Contains(r.screen, "Database: CUST   Records: 5")) << r.screen;
    EXPECT_TRUE(Contains(r.screen, "<6> Sort the Index"));
    EXPECT_TRUE(Contains(r.screen, "<Esc> Quit"));
}

TEST_F(KxMainTest, QuitAnsweredOtherThanYesReturnsToTheMenu) {
    auto r = RunProgram("kx-main", {"CUST"}, "<ESC>N", dir);
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(Contains(r.screen, "Kestrix Utilities"));
    r = RunProgram("kx-main", {"CUST"}, "<ESC><ENTER>", dir);
    EXPECT_EQ(r.status, 0);
}

TEST_F(KxMainTest, MissingProgramShowsTheInsertDiskMessageEscReturns) {
    const std::string alone = MainAlone();
    auto r = RunProgram(alone, {"CUST", "--run", "report"}, "", dir);
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(ScreenRow(r.screen, 25), "Please insert the disk with KX-RPT.EXE program")) << r.screen;
    EXPECT_EQ(CountOf(r.tones, "700 1"), 1) << r.tones;

    // Any key retries (the message again, another beep); Esc goes back to the menu.
    r = RunProgram(alone, {"CUST", "--run", "report"}, "x<ESC>", dir);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(CountOf(r.tones, "700 1"), 2) << r.tones;
    EXPECT_TRUE(Contains(r.screen, "Kestrix Utilities")) << r.screen;
    EXPECT_FALSE(Contains(r.screen, "Please insert the disk"));
}

// Hand-over files left in the temporary directory (the runs use dir).
int HandOverFilesIn(const std::string& dir) {
    int n = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string f = e.path().filename().string();
        n += f.rfind("kestrix-common-", 0) == 0 || f.rfind("kestrix-keys-", 0) == 0;
    }
    return n;
}

// Only a missing program asks for its disk; a common area that cannot be
// written (no temporary directory) is the disk error it is, with its cause.
TEST_F(KxMainTest, ACommonAreaThatCannotBeWrittenIsNoMissingProgram) {
    const std::vector<std::string> env = {"TMPDIR=" + dir + "/missing"};
    auto r = RunProgram("kx-main", {"CUST"}, "6", dir, env);
    EXPECT_EQ(r.status, 3) << r.stderrText;
    const std::string row = ScreenRow(r.screen, 25);
    EXPECT_TRUE(Contains(row, "Error 76: common area: No such file or directory")) << r.screen;
    EXPECT_FALSE(Contains(r.screen, "Please insert the disk")) << r.screen;
    r = RunProgram("kx-main", {"CUST"}, "6x", dir, env);
    EXPECT_TRUE(Contains(r.screen, "Kestrix Utilities")) << "the menu goes on: " << r.screen;
}

// The common-area and keys files of a transfer go with every way out: a
// start that fails, a transfer there and back, a next program that ends at once.
TEST_F(KxMainTest, TransfersLeaveNoHandOverFiles) {
    auto r = RunProgram("kx-main", {"CUST", "--run", "report"}, "x<ESC>", dir);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(HandOverFilesIn(dir), 0) << "after a missing program and its retry";
    r = RunProgram("kx-main", {"CUST"}, "6<ESC>", dir);
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(Contains(r.screen, "Kestrix Utilities")) << r.screen;
    EXPECT_EQ(HandOverFilesIn(dir), 0) << "after the sort and back";
}

TEST_F(KxMainTest, NoSoundMeansNoBeep) {
    auto r = RunProgram(MainAlone(), {"--no-sound", "CUST", "--run", "report"}, "", dir);
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(Contains(ScreenRow(r.screen, 25), "Please insert the disk with KX-RPT.EXE program")) << r.screen;
    EXPECT_EQ(r.tones, "");
}

TEST_F(KxMainTest, MissingOrMalformedDatabaseExitsWithStatusTwo) {
    auto r = RunProgram("kx-main", {"NOSUCH"}, "", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Contains(r.stderrText, "NOSUCH.HDR")) << r.stderrText;

    kxtest::WriteFile(dir + "/CUST.HDR", "NOT A HEADER\r\n");
    r = RunProgram("kx-main", {"CUST"}, "", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Contains(r.stderrText, "CUST.HDR")) << r.stderrText;
    EXPECT_TRUE(Contains(r.stderrText, "not in correct format")) << r.stderrText;
}

// Decimal places beyond the field, or below none, would cut numbers or make
// the readers loop; the header's line is named.
TEST_F(KxMainTest, DecimalsOutsideTheFieldAreRefused) {
    const std::string header = kxtest::ReadFile(dir + "/CUST.HDR");
    const int length = kx::ReadHeader(dir + "/CUST.HDR").fields[1].length;
    for (const std::string& decimals : {std::string("-3"), std::to_string(length + 1), std::string("2147483647")}) {
        SCOPED_TRACE(decimals);
        kxtest::WriteFile(dir + "/CUST.HDR", kxtest::WithFirstFieldDecimals(header, decimals));
        auto r = RunProgram("kx-main", {"CUST"}, "", dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(Contains(r.stderrText, "line 6: field 1: decimals " + decimals + " is outside 0..")) << r.stderrText;
    }
}

TEST_F(KxMainTest, TruncatedIndexIsReported) {
    std::string idx = kxtest::ReadFile(dir + "/CUST.IDX");
    kxtest::WriteFile(dir + "/CUST.IDX", idx.substr(0, idx.size() - 3));
    auto r = RunProgram("kx-main", {"CUST"}, "", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Contains(r.stderrText, "CUST.IDX")) << r.stderrText;
}

TEST_F(KxMainTest, BadOptionsExitWithStatusTwo) {
    EXPECT_EQ(RunProgram("kx-main", {"--run", "nothing", "CUST"}, "", dir).status, 2);
    EXPECT_EQ(RunProgram("kx-main", {"--bogus", "CUST"}, "", dir).status, 2);
    EXPECT_EQ(RunProgram("kx-main", {}, "", dir).status, 2);
}

// kx-main -> kx-sort -> kx-main on one key script: the keys the first program
// leaves drive the next, the common area the sort changed comes back, and
// the hand-over files are gone afterwards.
TEST_F(KxMainTest, OneScriptRunsAcrossTransfersToTheSortAndBack) {
    const std::string tmp = dir + "/tmp";
    std::filesystem::create_directory(tmp);
    // Sort on NAME descending, back at the menu, quit.
    auto r = RunProgram("kx-main", {"CUST"}, "61<ENTER><ENTER>D<ENTER>", dir, {"TMPDIR=" + tmp});
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(r.screen, "Kestrix Utilities")) << r.screen;
    EXPECT_TRUE(Contains(r.screen, "Last sorted on NAME (descending)")) << r.screen;
    std::string idx = kxtest::ReadFile(dir + "/CUST.IDX");
    ASSERT_EQ(idx.size(), 5u * 18);
    std::string order;
    for (int k = 0; k < 5; ++k)
        order += std::to_string(int(kx::Mbf4ToDouble(reinterpret_cast<const uint8_t*>(idx.data()) + k * 18 + 14)));
    EXPECT_EQ(order, "54321");

    r = RunProgram("kx-main", {"CUST"}, "6<ESC><ESC>Y", dir, {"TMPDIR=" + tmp});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_TRUE(Contains(ScreenRow(r.screen, 12), "Kestrix normal termination.")) << r.screen;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "common-area or key files left behind";
}

// The drive table of kx-main reaches the sort: its work drive must be a
// mapped letter (a database above one sort group asks for it).
TEST_F(KxMainTest, DriveTableReachesTheSatellites) {
    kxtest::MakeSmallDatabase(dir + "/BIG", 2500);
    const std::string work = dir + "/work";
    std::filesystem::create_directory(work);
    const std::string keys = "61<ENTER><ENTER><ENTER><F10>D";

    auto r = RunProgram("kx-main", {"BIG"}, keys, dir);
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(r.screen, "Enter drive for sort workspace")) << r.screen;
    EXPECT_TRUE(Contains(r.tones, "700 1\n400 1\n")) << "D: refused with a beep: " << r.tones;

    r = RunProgram("kx-main", {"--drive", "D=" + work, "BIG"}, keys, dir);
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(r.screen, "Last sorted on NAME (ascending)")) << r.screen;
    EXPECT_FALSE(Contains(r.tones, "700 1")) << r.tones;
}

// A ";" (the table's separator) or "%" in a directory name survives the
// trip to the sort: before, D: below mapped to ".../w".
TEST_F(KxMainTest, DriveTableCarriesAnyDirectoryName) {
    kxtest::MakeSmallDatabase(dir + "/BIG", 2500);
    const std::string work = dir + "/w;1%3B";
    std::filesystem::create_directory(work);
    auto r = RunProgram("kx-main", {"--drive", "D=" + work, "BIG"}, "61<ENTER><ENTER><ENTER><F10>D", dir);
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(r.screen, "Last sorted on NAME (ascending)")) << r.screen;
    EXPECT_FALSE(Contains(r.tones, "700 1")) << "D: refused: " << r.tones;
}

TEST_F(KxMainTest, ScreenDumpGoesToTheDataDirectoryWithoutABeep) {
    std::filesystem::create_directory(dir + "/data");
    kxtest::MakeSmallDatabase(dir + "/data/SHOP", 2);
    auto r = RunProgram("kx-main", {"data/SHOP"}, "<ALT-S><ALT-S>", dir);
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_EQ(r.tones, "");
    std::string dump = kxtest::ReadFile(dir + "/data/SCREEN.DMP");
    EXPECT_EQ(CountOf(dump, "\r\n"), 52);
    EXPECT_TRUE(Contains(dump, "Kestrix Utilities"));
}

TEST_F(KxMainTest, BackFromTheShellWithoutABeep) {
    kxtest::WriteFile(dir + "/shell.sh", "#!/bin/sh\necho ran > \"$PWD/shell-ran\"\n");
    std::filesystem::permissions(dir + "/shell.sh", std::filesystem::perms::owner_all);
    auto r = RunProgram("kx-main", {"CUST"}, "<ALT-F9>", dir, {"SHELL=" + dir + "/shell.sh"});
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_EQ(kxtest::ReadFile(dir + "/shell-ran"), "ran\n");
    EXPECT_EQ(r.tones, "");
    EXPECT_TRUE(Contains(r.screen, "Kestrix Utilities"));
}

TEST_F(KxMainTest, FailedScreenDumpIsReportedAndTheMenuGoesOn) {
    std::filesystem::create_directory(dir + "/SCREEN.DMP");  // cannot be opened as a file
    auto r = RunProgram("kx-main", {"CUST"}, "<ALT-S><ENTER><ESC>Y", dir);
    EXPECT_EQ(r.status, 0) << r.stderrText;
    r = RunProgram("kx-main", {"CUST"}, "<ALT-S>", dir);
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(ScreenRow(r.screen, 25), "SCREEN.DMP")) << r.screen;
    EXPECT_TRUE(Contains(r.tones, "700 1\n400 1\n"));
}

TEST_F(KxMainTest, MalformedDatabaseMessagesNameTheFileAndTheFault) {
    const std::string hdr = kxtest::ReadFile(dir + "/CUST.HDR"), dta = kxtest::ReadFile(dir + "/CUST.DTA"),
                      idx = kxtest::ReadFile(dir + "/CUST.IDX");
    // The header with line n (from 1) replaced.
    auto withLine = [&](int n, const std::string& text) {
        size_t b = 0;
        for (int i = 1; i < n; ++i) b = hdr.find('\n', b) + 1;
        return hdr.substr(0, b) + text + hdr.substr(hdr.find('\r', b));
    };
    struct Case {
        const char* what;
        std::string hdr, dta, idx;
        const char* message;
    } cases[] = {
        {"empty header", "", dta, idx, "CUST.HDR: not in correct format (the file is empty)"},
        {"wrong signature", "KESTRIX 3.0\r\n" + hdr.substr(hdr.find('\n') + 1), dta, idx,
         "CUST.HDR: not in correct format (the first line is not \"KESTRIX 4.0\")"},
        {"short header", hdr.substr(0, hdr.size() / 2), dta, idx,
         "CUST.HDR: not in correct format (the file ends before all its fields are described)"},
        {"bad field line", "KESTRIX 4.0\r\n 1  2 \r\n 1  0  0  0  0  0 \r\nA\r\n 3  1 \r\n 0  0  1  0 \r\n\r\n", dta,
         idx, "CUST.HDR: line 6: field 1: length 0 is outside 1..250"},
        {"truncated data", hdr, dta.substr(0, dta.size() - 5), idx, "CUST.DTA: length"},
        {"lengths do not add up", hdr, dta + "x", idx, "is not a whole number of 41-byte records"},
        {"truncated index", hdr, dta, idx.substr(0, idx.size() - 18), "CUST.IDX: holds 4 entries for 5 records"},
        {"missing index", hdr, dta, "", "CUST.IDX: index file not found"},
        // Screen places feed the entry form; one off the screen made a 2 GB form line.
        {"column off the screen", withLine(5, " 3  2147483647 "), dta, idx,
         "CUST.HDR: line 5: field 1: screen position 3, 2147483647 is outside the screen (rows 1..25, columns 1..80)"},
        {"row off the screen", withLine(9, "-4  1 "), dta, idx,
         "CUST.HDR: line 9: field 2: screen position -4, 1 is outside the screen"},
        {"column 0", withLine(13, " 5  0 "), dta, idx, "CUST.HDR: line 13: field 3: screen position 5, 0 is outside"},
    };
    for (const auto& c : cases) {
        kxtest::WriteFile(dir + "/CUST.HDR", c.hdr);
        kxtest::WriteFile(dir + "/CUST.DTA", c.dta);
        std::filesystem::remove(dir + "/CUST.IDX");
        if (!c.idx.empty()) kxtest::WriteFile(dir + "/CUST.IDX", c.idx);
        auto r = RunProgram("kx-main", {"CUST"}, "", dir);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_TRUE(Contains(r.stderrText, c.message)) << c.what << ": " << r.stderrText;
        EXPECT_EQ(r.screen, "") << c.what << ": nothing is drawn";
    }
}

// The sort information file of an earlier run tells the menu how the index
// is ordered; leaving the sort at its first question keeps what it says.
TEST_F(KxMainTest, LastSortFromTheSortInformationFileOfAnEarlierRun) {
    kxtest::WriteFile(dir + "/CUST.SRT", " 1  0 \r\n");
    auto r = RunProgram("kx-main", {"CUST"}, "6<ESC>", dir);
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(ScreenRow(r.screen, 21), "Last sorted on NAME (descending)")) << r.screen;
    EXPECT_EQ(kxtest::ReadFile(dir + "/CUST.SRT"), " 1  0 \r\n");

    // Unreadable or out-of-range contents are no sort order; the menu still comes up.
    for (const char* info : {" 9  1 \r\n", "x y\r\n", " 1 \r\n", " 2  5 \r\n", ""}) {
        kxtest::WriteFile(dir + "/CUST.SRT", info);
        r = RunProgram("kx-main", {"CUST"}, "", dir);
        EXPECT_EQ(r.status, 3) << info << r.stderrText;
        EXPECT_TRUE(Contains(r.screen, "Kestrix Utilities")) << info;
        EXPECT_FALSE(Contains(r.screen, "Last sorted on")) << info << r.screen;
    }
}

// The century window set at kx-main reaches the programs it starts: the
// sort puts 01/05/03 after 12/31/99 with the default window, before it with
// a window from 1900.
TEST_F(KxMainTest, CenturyWindowReachesTheSatellites) {
    kxtest::MakeDatabase(dir + "/DATES", {{"NAME", 8, 0, 1}, {"BORN", 8, 0, 2}},
                         {{"a", "01/05/03"}, {"b", "12/31/99"}}, 2);
    auto order = [&] {
        const std::string idx = kxtest::ReadFile(dir + "/DATES.IDX");
        std::string out;
        for (size_t at = 0; at + 2 <= idx.size(); at += 2) out += std::to_string(int(uint8_t(idx[at])));
        return out;
    };
    const std::string keys = "2<ENTER><ENTER>A<F10>";
    struct Case {
        std::vector<std::string> args, env;
        const char* order;
    };
    const Case cases[] = {
        {{"DATES", "--run", "sort"}, {}, "21"},
        {{"DATES", "--century", "1900", "--run", "sort"}, {}, "12"},
        {{"DATES", "--run", "sort"}, {"KESTRIX_CENTURY=1900"}, "12"},
        {{"DATES", "--century", "1940", "--run", "sort"}, {"KESTRIX_CENTURY=1900"}, "21"},
    };
    for (const Case& c : cases) {
        auto r = RunProgram("kx-main", c.args, keys, dir, c.env);
        EXPECT_EQ(r.status, 3) << r.stderrText;
        EXPECT_EQ(order(), c.order) << c.args[1] << " " << (c.env.empty() ? "" : c.env[0]);
    }
    for (const Case& bad : {Case{{"DATES", "--century", "99"}, {}, ""}, Case{{"DATES", "--century", "19x0"}, {}, ""},
                            Case{{"DATES"}, {"KESTRIX_CENTURY=soon"}, ""}}) {
        auto r = RunProgram("kx-main", bad.args, "", dir, bad.env);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(Contains(r.stderrText, "1000 to 9900")) << r.stderrText;
    }
}
