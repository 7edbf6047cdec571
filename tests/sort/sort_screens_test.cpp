// The sort's screens in the process: texts at their places in their colours,
// and the field entries whatever entry parameters the previous program left.
#include <gtest/gtest.h>

#include "common/suite/common_area.h"
#include "common/ui/getchar4.h"
#include "common/ui/getinkey.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "sort/sortengine.h"
#include "sort/sortscreens.h"
#include "sort_fixture.h"

using namespace kx;
using namespace kx::csort;

namespace {

class SortScreens : public ::testing::Test {
protected:
    kxtest::TempDir temp_{"screens"};
    void SetUp() override {
        kxtest::UseHeadless();
        dir = temp_.Dir();
        std::vector<std::vector<std::string>> rows;
        for (int i = 1; i <= 100; ++i)
            rows.push_back({std::string("name").append(std::to_string(i)), std::to_string(i % 7)});
        kxtest::MakeSortDatabase(dir + "/CUST", {{"NAME", 12, 6, 1}, {"AMOUNT", 8, 8, 5}}, rows);
        ca.sortWorkPrefix = dir + "/";
        SetEntryVariant(EntryVariant::Sort);
        UseSortKeyReader(true);
        OpenDataFile();
    }
    void TearDown() override {
        CleanupFiles();
        CloseDataFile();
        SetEntryVariant(EntryVariant::Report);
        UseSortKeyReader(false);
        plat::SetEnv("KESTRIX_SORT_MEMORY", "");
    }

    // The dialogue until the keys run out.
    void Dialogue(const std::string& keys) {
        plat::HeadlessClearKeys();
        plat::HeadlessFeedKeys(keys);
        EXPECT_THROW(RunSpecification(), plat::HeadlessKeysExhausted);
    }

    // Text at (row, column), every character in colour.
    static void ExpectShown(int row, int column, const std::string& text, int color) {
        for (size_t i = 0; i < text.size(); ++i) {
            plat::Cell c = plat::GetCell(row, column + int(i));
            ASSERT_EQ(char(c.ch), text[i]) << text << " at " << row << "," << column + int(i) << "\n"
                                           << plat::ScreenAsUtf8();
            ASSERT_EQ(int(c.attr), color) << text << " at " << row << "," << column + int(i);
        }
    }

    std::string dir;
};

}  // namespace

TEST_F(SortScreens, SortSectionAndTheLevelQuestions) {
    Dialogue("1\r5:9 \rd");  // the blank overwrites the rest of "1:12"
    ExpectShown(1, 36, "Sort Section", ca.colorPrompt);
    ExpectShown(2, 1, "   fields           sort level", ca.colorHeading);
    ExpectShown(3, 1, "  1", ca.colorDosBack + 16 * ca.colorDosText);
    ExpectShown(3, 4, " NAME        ", ca.colorNormal);
    ExpectShown(3, 23, "First  " + std::string(10, ' ') + " 5 thru 9", ca.colorPrompt);
    ExpectShown(3, 59, "Descending", ca.colorPrompt);
    ExpectShown(25, 20, "Second  Field number to sort on", ca.colorNormal);
    ExpectShown(25, 55, "   ", ca.colorAnswer);
    ExpectShown(25, 62, "or ", ca.colorNormal);
    ExpectShown(25, 65, "<F10>", ca.colorPrompt);

    Dialogue("1\r");
    ExpectShown(25, 15, "Portion of field to sort (example  1:10)", ca.colorPrompt);
    ExpectShown(25, 57, "1:12   ", ca.colorAnswer);

    Dialogue("2\r");
    ExpectShown(25, 18, "Sort into ", ca.colorNormal);
    ExpectShown(25, 28, "<A>", ca.colorPrompt);
    ExpectShown(25, 31, "scending or ", ca.colorNormal);
    ExpectShown(25, 43, "<D>", ca.colorPrompt);
    ExpectShown(25, 46, "escending order?", ca.colorNormal);
    ExpectShown(25, 64, "A", ca.colorAnswer);
    EXPECT_EQ(plat::CursorRow(), 25);
    EXPECT_EQ(plat::CursorCol(), 64);

    Dialogue("1\r\r\x1b" "5:9 \r");  // a shorter portion after Esc at the order question
    ExpectShown(3, 40, " 5 thru 9" + std::string(10, ' '), ca.colorPrompt);

    Dialogue("1\r\ra0\r");  // the record number at the second level
    ExpectShown(23, 5, "RECORD NUMBER", ca.colorPrompt);
    ExpectShown(23, 23, "Second ", ca.colorPrompt);
}

TEST_F(SortScreens, PlanAndDriveQuestion) {
    kxtest::SetLevels({{1, 1, 12, 1}});
    plat::SetEnv("KESTRIX_SORT_MEMORY", "600");  // 30 keys: four groups
    ASSERT_TRUE(PlanSort());
    ExpectShown(25, 54, "Available memory:", ca.colorPrompt);
    plat::HeadlessClearKeys();
    EXPECT_THROW(RunGroups(), plat::HeadlessKeysExhausted);
    ExpectShown(11, 23, "\xC9\xCD", ca.colorHighlight);  // the box's corner and frame
    ExpectShown(12, 25, "Enter drive for sort workspace", ca.colorHighlight);
}

// Every 20th entry number of the new index, in colorHighlight from one
// group and in colorHeading from the final merge.
TEST_F(SortScreens, SavingCounterShowsEvery20thEntry) {
    for (bool groups : {false, true}) {
        std::vector<std::vector<std::string>> rows;
        for (int i = 1; i <= 47; ++i) rows.push_back({std::string("n").append(std::to_string(i % 13)), "1"});
        CloseDataFile();
        kxtest::MakeSortDatabase(dir + "/CUST", {{"NAME", 12, 6, 1}, {"AMOUNT", 8, 8, 5}}, rows);
        ca.sortWorkPrefix = dir + "/";
        plat::SetEnv("KESTRIX_SORT_MEMORY", groups ? "300" : "");
        plat::HeadlessClearKeys();
        plat::HeadlessFeedKeys("\r");
        ASSERT_TRUE(kxtest::RunEngine({{1, 1, 12, 1}}));
        EXPECT_EQ(sortState.groupCount > 1, groups);
        ExpectShown(17, 20, "Saving new Index entries - Record:", ca.colorHighlight);
        ExpectShown(17, 54, " 40", groups ? ca.colorHeading : ca.colorHighlight);
        EXPECT_EQ(plat::GetCell(17, 57).ch, ' ');  // not 47: only every 20th is shown
    }
}

TEST_F(SortScreens, EntriesIgnoreTheEntryParametersOfTheProgramBefore) {
    // A layout-editor line left these: Home on an empty field would end the
    // entry with the value of an earlier one (field 2).
    ca.entryMode = 1;
    ca.entryLayoutMode = ca.trueValue;
    ca.entryValue = 2;
    plat::HeadlessClearTones();
    Dialogue(std::string("\0G", 2));
    ExpectShown(25, 20, "First   Field number to sort on", ca.colorNormal);
    EXPECT_EQ(plat::GetCell(4, 23).ch, ' ');  // field 2 not chosen
    // Each finished entry clicks twice (once only on a layout-editor line).
    ca.soundOn = ca.trueValue;
    plat::HeadlessClearTones();
    Dialogue("1\r\r");
    std::string tones = plat::HeadlessTones();
    EXPECT_EQ(tones, "500 0.25\n500 0.25\n500 0.25\n500 0.25\n");
}
