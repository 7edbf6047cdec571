// The layout editor inside kx-rpt, driven by a key script: a design placed
// with fields, the record number and a formula field, saved through the
// chain, and shown again when the saved format is chosen.
#include <gtest/gtest.h>

#include <string>

#include "common/suite/common_area.h"
#include "common/suite/defaults.h"
#include "program_runner.h"
#include "report/design.h"

using kxtest::RunProgram;
using kxtest::ScreenRow;

namespace {

class EditorProgram : public ::testing::Test {
protected:
    kxtest::TempDir temp_{"edprog"};
    void SetUp() override {
        dir = temp_.Dir();
        kxtest::MakeSmallDatabase(dir + "/CUST", 3);  // 4-byte record pointers
    }
    kxtest::RunResult Run(const std::string& keys) { return RunProgram("kx-rpt", {"--db", "CUST"}, keys, dir); }
    std::string dir;
};

// Columns from..from+n-1 (from 1) of a UTF-8 screen row.
std::string Cols(const std::string& row, int from, int n) {
    std::string out;
    int column = 0;
    for (size_t i = 0; i < row.size();) {
        size_t len = 1;
        const unsigned char c = (unsigned char)row[i];
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        ++column;
        if (column >= from && column < from + n) out += row.substr(i, len);
        i += len;
    }
    return out;
}

const std::string kDesign = "1NAME<ENTER>0<ENTER>AMOUNT * 2<ENTER>TWICE<ENTER><ENTER><ENTER>";

}  // namespace

TEST_F(EditorProgram, APlacedDesignIsSavedAndShownAgain) {
    auto r = Run(kDesign);
    ASSERT_EQ(r.status, 3) << r.stderrText;
    EXPECT_EQ(Cols(ScreenRow(r.screen, 18), 10, 19), "══► FIELD MODE ◄═══") << r.screen;
    // NAME over 1..20, the record number (8 wide with 4-byte pointers) at 22,
    // the formula field (the width of its result) at 31.
    EXPECT_EQ(Cols(ScreenRow(r.screen, 11), 1, 43),
              "1  ║NAME■■■■■■■■■■■■■■■■ ■■■■■■■■ TWICE■■■ ") << r.screen;
    EXPECT_EQ(Cols(ScreenRow(r.screen, 8), 4, 40), "║NAME                             TWICE ") << r.screen;

    r = Run(kDesign + "<F10><F10><ENTER>ysales<ENTER>");
    ASSERT_EQ(r.status, 3) << r.stderrText;
    kx::ca = kx::CommonArea{};
    kx::FillCommonDefaults(kx::ca, kx::DefaultsOptions{});
    kx::rpt::ReportDesign d;
    kx::rpt::ClearDesign(d);
    ASSERT_NO_THROW(kx::rpt::LoadDesign(dir + "/SALES.REP", d, 3));
    EXPECT_EQ(d.detail[1][1], 1001);
    EXPECT_EQ(d.detail[1][22], 1000);
    EXPECT_EQ(kx::rpt::PlacementWidth(d.detail[1], 22), 8);
    EXPECT_EQ(d.detail[1][31], 2001);
    ASSERT_EQ(d.FormulaCount(), 1);
    EXPECT_EQ(d.formulas[0].name, "TWICE       ");
    EXPECT_EQ(d.formulas[0].formula, "AMOUNT * 2");
    EXPECT_EQ(d.formulas[0].type, 5);
    EXPECT_EQ(d.reportWidth, 30 + d.formulas[0].length);

    // Chosen from the list: the editor starts with the title, the design shown.
    r = Run("21<ENTER>");
    ASSERT_EQ(r.status, 3) << r.stderrText;
    EXPECT_EQ(Cols(ScreenRow(r.screen, 18), 10, 19), "═► TITLE SECTION ◄═") << r.screen;
    EXPECT_EQ(Cols(ScreenRow(r.screen, 11), 1, 43),
              "1  ║NAME■■■■■■■■■■■■■■■■ ■■■■■■■■ TWICE■■■ ") << r.screen;
}
