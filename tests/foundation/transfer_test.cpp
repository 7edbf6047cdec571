#include <gtest/gtest.h>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/suite/defaults.h"
#include "common/ui/getinkey.h"
#include "common/ui/screens.h"
#include "common/suite/transfer.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "program_runner.h"
#include "pty_run.h"
#include "temp_dir.h"

using namespace kx;

namespace {

class TransferScreens : public ::testing::Test {
protected:
    void SetUp() override {
        kxtest::StartHeadlessSuite();
    }
    static std::string Row(int r) {
        std::string s;
        for (int c = 1; c <= 80; ++c) s += char(plat::GetCell(r, c).ch);
        return s;
    }
};

// First and last column of the box frame on a row.
std::pair<int, int> FrameSpan(int row) {
    // Zero means no corner seen yet, which works because columns start at 1. A row without corners
    // gives {0, 0}.
    int first = 0, last = 0;
    for (int c = 1; c <= 80; ++c) {
        uint8_t ch = plat::GetCell(row, c).ch;
        // Side frame characters (186) do not count, so the caller must pass the row that holds the
        // corners.
        if (ch == 201 || ch == 187) {
            if (!first) first = c;
            last = c;
        }
    }
    return {first, last};
}

}  // namespace

TEST_F(TransferScreens, ExchangeNoticeBoxGrowsWithTheCaption) {
    ShowTransferNotice(TransferStyle::Exchange, "Main Menu");
    auto [first, last] = FrameSpan(10);
    EXPECT_EQ(first, 23);
    // The corners are left out: 58 - 23 - 1 = 34.
    EXPECT_EQ(last - first - 1, 34);  // "Main Menu" gives a box 34 columns wide
    // Offset 24 is column 25, and 33 characters end in column 57, right before the frame in column
    // 58.
    EXPECT_EQ(Row(11).substr(24, 33), "Transferring to Main Menu section");
    EXPECT_EQ(plat::GetCell(11, 58).ch, 186);  // the text fills the box exactly
    EXPECT_EQ(plat::GetCell(11, 25).attr, ca.colorInfo);
    EXPECT_FALSE(plat::CursorVisible());
}

TEST_F(TransferScreens, SearchNoticeUsesItsOwnCaptionBlank) {
    // The caption brings its own trailing blank. A second one added by the notice would push
    // "section" one place right and break the match.
    ShowTransferNotice(TransferStyle::Search, "Main ");
    EXPECT_EQ(Row(11).substr(24, 28), "Transferring to Main section");
}

TEST_F(TransferScreens, ReportNoticeIsCentredOnColumn40) {
    ShowTransferNotice(TransferStyle::Report, "Sort");
    auto [first, last] = FrameSpan(9);
    EXPECT_EQ(first, 20);
    EXPECT_EQ(last, 61);
    // "Transferring to Sort" has 20 characters: it starts at column 30.
    EXPECT_EQ(Row(10).substr(29, 20), "Transferring to Sort");
}

// The Report text drops .EXE when it is given. The other two styles end up with exactly one .EXE,
// whether or not the name came with it.
TEST_F(TransferScreens, InsertDiskTexts) {
    EXPECT_EQ(InsertDiskText(TransferStyle::Report, "KX-SORT"), "Insert disk with KX-SORT");
    EXPECT_EQ(InsertDiskText(TransferStyle::Report, "KX-MAIN.EXE"), "Insert disk with KX-MAIN");
    EXPECT_EQ(InsertDiskText(TransferStyle::Exchange, "KX-SORT.EXE"), "Please insert the disk with KX-SORT.EXE program");
    EXPECT_EQ(InsertDiskText(TransferStyle::Search, "KX-MAIN"), "Please insert the disk with KX-MAIN.EXE program");
}

TEST_F(TransferScreens, QuitQuestionAcceptsYAndEnterOnly) {
    struct Case {
        std::string key;
        bool quits;
    } cases[] = {{"Y", true}, {"y", true}, {"\r", true}, {"N", false}, {"\x1b", false}, {"x", false}};
    for (const auto& c : cases) {
        // Keys left from the case before would otherwise answer this question.
        plat::HeadlessClearKeys();
        plat::HeadlessFeedKeys(c.key);
        EXPECT_EQ(AskQuit(), c.quits) << int(c.key[0]);
        // The 38 characters end in column 58, the answer cell. It still shows the offered Y after
        // N or Escape, so the key typed is not echoed there.
        EXPECT_EQ(Row(6).substr(20, 38), "Are you sure you want to Quit (Y/N)? Y");
        EXPECT_EQ(plat::GetCell(6, 58).attr, ca.colorAnswer);
    }
}

TEST_F(TransferScreens, MessagesAreCentredOnColumn41AndCleared) {
    ca.continueText = "";
    // The key is queued before the call, as nobody can press one during the test.
    plat::HeadlessFeedKeys("x");
    ShowErrorMessage("ABCD");  // 41 - 2 = 39
    EXPECT_EQ(Row(25), std::string(80, ' '));
    EXPECT_EQ(CentreColumn41(4), 39);
    EXPECT_EQ(CentreColumn41(5), 38);  // 38.5 rounds to even
    EXPECT_EQ(CentreColumn41(7), 38);  // 37.5 rounds to even
    // A number that is not negative keeps a blank where the minus sign would stand.
    EXPECT_EQ(NumberText(61), " 61");
    EXPECT_EQ(NumberText(-3), "-3");
}

// The screens centre odd lengths three ways; each keeps the column it shows.
TEST(CentredOnTest, EachHalfRoundsAsItsScreens) {
    struct Case {
        int centre, length;
        HalfColumn half;
        int column;
    } cases[] = {
        {40, 4, HalfColumn::HalfRight, 38},  {40, 5, HalfColumn::HalfRight, 38},
        {41, 3, HalfColumn::HalfRight, 40},  {41, 3, HalfColumn::EvenColumn, 40},
        {41, 5, HalfColumn::EvenColumn, 38}, {40, 5, HalfColumn::EvenColumn, 38},
        {41, 3, HalfColumn::EvenHalf, 39},   {41, 5, HalfColumn::EvenHalf, 39},
        {41, 7, HalfColumn::EvenHalf, 37},   {41, 6, HalfColumn::EvenHalf, 38},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CentredOn(c.centre, c.length, c.half), c.column)
            << c.centre << " " << c.length << " " << int(c.half);
}

TEST(NumberTextTest, WholeNumbersMatchThePrintfForm) {
    // Whole numbers of up to 15 digits print in full, and 1e15 changes to the exponent form.
    // Negative zero gets the leading blank and still shows its own minus sign.
    const struct {
        double n;
        const char* text;
    } cases[] = {
        {0, " 0"},        {-0.0, " -0"},        {1, " 1"},   {-1, "-1"},
        {1000000, " 1000000"}, {-987654321, "-987654321"}, {999999999999999, " 999999999999999"},
        {-999999999999999, "-999999999999999"}, {1e15, " 1e+15"}, {2.5, " 2.5"}, {-0.125, "-0.125"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberText(c.n), c.text) << c.n;
}

TEST_F(TransferScreens, WarningBeepOnlyWithSound) {
    plat::HeadlessClearTones();
    WarningBeep();
    EXPECT_EQ(plat::HeadlessTones(), "700 1\n400 1\n");
    // Emptying the log first makes the empty result below prove that the second call added
    // nothing.
    plat::HeadlessClearTones();
    ca.soundOn = ca.falseValue;
    WarningBeep();
    EXPECT_EQ(plat::HeadlessTones(), "");
}

// Keys typed ahead of a transfer travel in keyQueue, taken as the next
// program's reader takes them.
TEST_F(TransferScreens, WaitingKeysGoToTheKeyQueueForTheNextProgram) {
    struct Case {
        bool sortReader;
        std::string want;
    } cases[] = {
        // Ctrl-W is F10 for every reader but the sort's, Ctrl-Q Esc for all.
        {false, std::string("2") + char(0) + char(68) + char(27)},
        {true, std::string("2") + char(23) + char(27)},
    };
    for (const Case& c : cases) {
        plat::HeadlessClearKeys();
        ca.keyQueue = "x";
        plat::HeadlessFeedKeys(std::string("2") + char(23) + char(17));
        plat::HeadlessFeedWait();
        plat::HeadlessFeedKeys("9");
        QueueWaitingKeys(c.sortReader);
        // After what was queued before; a wait of a script stops the move.
        EXPECT_EQ(ca.keyQueue, "x" + c.want) << c.sortReader;
    }
    plat::HeadlessClearKeys();
    ca.keyQueue.clear();
}

// In a terminal, keys typed together at kx-main's menu: the first starts the
// report program, the second reaches its menu.
TEST(TransferOnATerminal, KeysTypedTogetherReachTheNextProgram) {
    kxtest::TempDir temp("ptykeys");
    kxtest::MakeDatabase(temp.Dir() + "/CUST", {{"NAME", 10, 4, 1}}, {{"Smith"}});
    kxtest::PtyRun run;
    KX_PTY_START_OR_SKIP(run, std::string(KX_BIN_DIR) + "/kx-main", {"--no-sound", "CUST"}, 25, 80, {}, temp.Dir());
    ASSERT_TRUE(run.WaitOutput("Kestrix Utilities", 0, 5000)) << run.out;
    run.Drain(200);
    const size_t mark = run.out.size();
    run.Type("12");
    EXPECT_TRUE(run.WaitOutput("There are no Report formats", mark, 5000)) << run.out.substr(mark);
}

// The drive table of a run: what kx-main writes reads back whatever the
// directory holds, and an entry that names no drive letter is passed over
// rather than stopping the next program's start.
TEST(DriveTable, EntriesReadBackAndBadOnesArePassedOver) {
    using Entries = std::vector<std::pair<char, std::string>>;
    std::string table = AddDriveTableEntry("", 'C', "/data/a;b%c");
    table = AddDriveTableEntry(table, 'd', "/x");
    EXPECT_EQ(ParseDriveTable(table), (Entries{{'C', "/data/a;b%c"}, {'d', "/x"}}));
    EXPECT_EQ(ParseDriveTable("1=/x;C=;=/y;;E=/e;\xff=/z"), (Entries{{'E', "/e"}}));
}
