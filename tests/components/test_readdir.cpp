// Directory listing: names without the extension, order, the 90-name limit.
#include "common/ui/readdir.h"
#include "fixture.h"
#include "platform/files.h"

namespace kxtest {

using namespace kx;
namespace {

using ListFilesTest = ComponentsTest;

// The list counts from 1: names[0] is unused and count leaves it out. The mask drops NOTES.TXT,
// and the rest come back sorted whatever the order they were created in.
TEST_F(ListFilesTest, NamesWithoutTheExtensionInNameOrder) {
    for (const char* n : {"SALES.REP", "ACCOUNTS.REP", "MAIL.REP", "NOTES.TXT"}) Put(n, "");
    std::vector<std::string> names;
    int count = -1;
    ListFiles(ca.dataPath + "*.REP", names, count, ".REP");
    ASSERT_EQ(count, 3);
    EXPECT_EQ(names[1], "ACCOUNTS");
    EXPECT_EQ(names[2], "MAIL");
    EXPECT_EQ(names[3], "SALES");
}

TEST_F(ListFilesTest, NameWithoutTheExtensionIsStoredWhole) {
    Put("A.REP", "");
    Put("B.TXT", "");
    // The mask *.* lets this name through. Cutting at the first ".REP" also drops ".BAK" behind it
    // and leaves "C".
    Put("C.REP.BAK", "");
    std::vector<std::string> names;
    int count = 0;
    ListFiles(ca.dataPath + "*.*", names, count, ".REP");
    ASSERT_EQ(count, 3);
    EXPECT_EQ(names[1], "A");
    EXPECT_EQ(names[2], "B.TXT");
    EXPECT_EQ(names[3], "C");  // cut at the first occurrence
}

// Both the mask and the cut ignore case, while the name itself keeps its lower case.
TEST_F(ListFilesTest, ExtensionIsFoundWhateverItsCase) {
    Put("budget.rep", "");
    std::vector<std::string> names;
    int count = 0;
    ListFiles(ca.dataPath + "*.REP", names, count, ".REP");
    ASSERT_EQ(count, 1);
    EXPECT_EQ(names[1], "budget");
}

TEST_F(ListFilesTest, NoMatchLeavesTheNamesAlone) {
    Put("X.TXT", "");
    // Old content and a count of 7 show the difference: count is set to 0, but the vector is not
    // touched, so callers must go by count.
    std::vector<std::string> names = {"", "keep"};
    int count = 7;
    ListFiles(ca.dataPath + "*.REP", names, count, ".REP");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, (std::vector<std::string>{"", "keep"}));
}

TEST_F(ListFilesTest, StopsAtNinetyNames) {
    // Of R000 to R094 the first ninety in name order are kept, so R090 to R094 are dropped without
    // an error.
    for (int i = 0; i < 95; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "R%03d.REP", i);
        Put(n, "");
    }
    std::vector<std::string> names;
    int count = 0;
    ListFiles(ca.dataPath + "*.REP", names, count, ".REP");
    EXPECT_EQ(count, 90);
    EXPECT_EQ(names[1], "R000");
    EXPECT_EQ(names[90], "R089");
}

// A directory that does not exist and a drive letter without a mapping both give an empty list
// instead of an exception.
TEST_F(ListFilesTest, DiskErrorEndsTheListQuietly) {
    std::vector<std::string> names;
    int count = 5;
    EXPECT_NO_THROW(ListFiles(ca.dataPath + "missing/*.REP", names, count, ".REP"));
    EXPECT_EQ(count, 0);
    plat::ClearDrives();
    EXPECT_NO_THROW(ListFiles("Q:\\*.REP", names, count, ".REP"));  // a drive that is not there
    EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace kxtest
