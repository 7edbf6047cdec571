// Headless screen and scripted keyboard, common area filled as kx-main fills
// it, and a fresh directory for files.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/suite/defaults.h"
#include "common/ui/getinkey.h"
#include "platform/backend.h"
#include "platform/screen.h"
#include "program_runner.h"

namespace kxtest {

using namespace kx;

namespace fs = std::filesystem;

// Queue encoding of an extended key (256 + scan code).
inline std::string Ext(int code) { return std::string{char(0), char(code - 256)}; }
inline std::string Key(int code) { return code >= 256 ? Ext(code) : std::string(1, char(code)); }

class ComponentsTest : public ::testing::Test, protected TempFiles {
protected:
    void SetUp() override {
        kxtest::StartHeadlessSuite();
        UseSortKeyReader(false);
        plat::SetScreenColor(7);
        plat::ClearScreen();
        plat::SetCursorVisible(true);
        plat::SetCursorShape(6, 7);
        ca.dataPath = dir_.string() + "/";
    }
    void TearDown() override { UseSortKeyReader(false); }

    static void Type(const std::string& queueBytes) { plat::HeadlessFeedKeys(queueBytes); }

    // Every key GetKey delivers until the typed keys are used up (a reader
    // that types forever stops at 5000 keys).
    static std::vector<int> ReadAll() {
        std::vector<int> codes;
        try {
            while (codes.size() < 5000) {
                int code = 0;
                std::string text;
                GetKey(code, text);
                codes.push_back(code);
            }
        } catch (const plat::HeadlessKeysExhausted&) {
        }
        return codes;
    }

    static std::string Tones() { return plat::HeadlessTones(); }

    // Characters of a row, columns from..to.
    static std::string RowText(int row, int from = 1, int to = 80) {
        std::string s;
        for (int c = from; c <= to; ++c) s += char(plat::GetCell(row, c).ch);
        return s;
    }
    static int AttrAt(int row, int col) { return plat::GetCell(row, col).attr; }
    static int CharAt(int row, int col) { return plat::GetCell(row, col).ch; }
};

}  // namespace kxtest
