#include <gtest/gtest.h>

#include <string>

#include "program_runner.h"

using kxtest::RunProgram;
using kxtest::ScreenRow;

namespace {

class KxMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = kxtest::MakeTempDir("main");
        kxtest::MakeSmallDatabase(dir + "/CUST", 5);
    }
    void TearDown() override { kxtest::RemoveTree(dir); }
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
    // kx-rpt is not built here: the transfer fails.
    auto r = RunProgram("kx-main", {"CUST", "--run", "report"}, "", dir);
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(ScreenRow(r.screen, 25), "Please insert the disk with KX-RPT.EXE program")) << r.screen;
    EXPECT_EQ(CountOf(r.tones, "700 1"), 1) << r.tones;

    // Any key retries (the message again, another beep); Esc goes back to the menu.
    r = RunProgram("kx-main", {"CUST", "--run", "report"}, "x<ESC>", dir);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(CountOf(r.tones, "700 1"), 2) << r.tones;
    EXPECT_TRUE(Contains(r.screen, "Kestrix Utilities")) << r.screen;
    EXPECT_FALSE(Contains(r.screen, "Please insert the disk"));
}

TEST_F(KxMainTest, NoSoundMeansNoBeep) {
    auto r = RunProgram("kx-main", {"--no-sound", "CUST", "--run", "report"}, "", dir);
    EXPECT_EQ(r.status, 3);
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
