// A keyboard macro recorded at kx-main's menu, carried through a transfer to
// the sort and back, replays in the next run of kx-main.
#include <gtest/gtest.h>

#include <filesystem>

#include "program_runner.h"

namespace {

namespace fs = std::filesystem;

class MacroProgramsTest : public ::testing::Test {
protected:
    kxtest::TempDir temp_{"macro"};
    void SetUp() override {
        dir_ = temp_.Dir();
        for (const char* ext : {".HDR", ".DTA", ".IDX"})
            fs::copy_file(std::string(KX_EXAMPLES_DIR) + "/SAMPLE" + ext, dir_ + "/SAMPLE" + ext);
    }
    std::string dir_;
};

TEST_F(MacroProgramsTest, MacroRecordedInMainReplaysAfterTransfers) {
    if (!fs::exists(std::string(KX_BIN_DIR) + "/kx-sort")) GTEST_SKIP() << "kx-sort not built";
    // Record "Q" into slot 3 (recording ends inside the quit box, which "N"
    // leaves), go to the sort, leave it with Esc, then press F3.
    const std::string record = "<ALT-M><F3>Q<ALT-M>N";
    kxtest::RunResult r = kxtest::RunProgram("kx-main", {"SAMPLE"}, record + "6<ESC><F3>", dir_);
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_NE(kxtest::ScreenRow(r.screen, 6).find("Are you sure you want to Quit (Y/N)? Y"), std::string::npos)
        << r.screen;

    // Without the recording F3 is just a refused key at the menu.
    r = kxtest::RunProgram("kx-main", {"SAMPLE"}, "6<ESC><F3>", dir_);
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_NE(kxtest::ScreenRow(r.screen, 3).find("Kestrix Utilities"), std::string::npos) << r.screen;
    EXPECT_EQ(kxtest::ScreenRow(r.screen, 6).find("Are you sure"), std::string::npos);
}

}  // namespace
