// The layout editor in the process: a small database with its first record
// in the field buffers, a design, keys in key-name notation, and the screen
// and the design to look at afterwards.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "report/crpt.h"
#include "report/design.h"
#include "report/editor.h"
#include "temp_dir.h"

namespace edtest {

// Fields: 1 NAME 20, 2 CITY 10, 3 AMOUNT 8 numeric (2 decimals), 4 QTY 4
// numeric, 5 NOTE 30, 6 STATE 2, 7 ZIP 5; 2-byte record pointers.
constexpr int kFields = 7;

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the editor until it ends or the keys run out (nullopt); New on a
    // cleared design.
    std::optional<kx::rpt::EditorExit> New(const std::string& keys);
    std::optional<kx::rpt::EditorExit> Edit(const std::string& keys);

    // Screen bytes (CP437) of row r from column c, n cells.
    static std::string Screen(int row, int column, int n);
    static int Color(int row, int column);
    // Text at (row, column), every character in colour (-1: any colour).
    static void ExpectShown(int row, int column, const std::string& text, int color = -1);

    // The cells of a detail line as text: characters, "[n" for the start of
    // field number n, "~" for a continuation, "." for 0.
    std::string Cells(int line, int from, int to) const;
    std::string HeadingCells(int row, int from, int to) const;
    int Cell(int line, int column) const { return d.detail[size_t(line)][size_t(column)]; }

    // Warning beeps sounded since the last HeadlessClearTones.
    int Beeps();

    kx::rpt::ReportDesign& d = kx::rpt::rs.design;
    kxtest::TempDir temp_{"editor"};
    std::string dir;
};

// Key-name notation with the named cursor keys the script decoder lacks:
// {CR} Ctrl-Right, {CL} Ctrl-Left, {CPU} Ctrl-PgUp, {CPD} Ctrl-PgDn.
std::string Keys(const std::string& text);

}  // namespace edtest
