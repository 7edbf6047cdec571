/*
 * Checks how DOS-style names with backslashes, drive letters and any letter case are turned into
 * host paths, and how the file and directory calls behave on top of that. Fixture tests create
 * their files in a fresh directory and compare against the exact spelling on disk. The drive
 * table, the current directory and TMPDIR are shared by the whole process, so tests that change
 * them put them back.
 */
#include <cstdlib>

#include "platform/errors.h"
#include "platform/files.h"
#include "tests/platform_files/temp_dir.h"

namespace kxtest {

using namespace kx;
namespace {

using namespace kx::plat;

class PathTest : public TempDirTest {
protected:
    void TearDown() override {
        // The drive table outlives the test object. A mapping left behind would point into a
        // directory that is removed next.
        ClearDrives();
        TempDirTest::TearDown();
    }
};

// A colon alone is enough: C:CUST.HDR has no slash but still names a place.
TEST(HasDirectoryPart, BackslashSlashAndColonCount) {
    struct Case {
        const char* name;
        bool expected;
    } cases[] = {
        {"CUST.HDR", false}, {"DATA\\CUST.HDR", true}, {"data/cust.hdr", true},
        {"C:CUST.HDR", true}, {"", false},           {"CUST", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HasDirectoryPart(c.name), c.expected) << c.name;
}

TEST_F(PathTest, BackslashIsReadAsSlash) {
    Put("DATA/CUST.HDR", "x");
    EXPECT_EQ(HostPath(Path("DATA") + "\\CUST.HDR"), Path("DATA/CUST.HDR"));
}

TEST_F(PathTest, ExistingFileIsFoundIgnoringCaseBothWays) {
    Put("CUST.HDR", "upper");
    Put("orders.dta", "lower");
    // The result carries the spelling found on disk, not the one asked for.
    EXPECT_EQ(HostPath(Path("cust.hdr")), Path("CUST.HDR"));
    EXPECT_EQ(HostPath(Path("Cust.Hdr")), Path("CUST.HDR"));
    EXPECT_EQ(HostPath(Path("ORDERS.DTA")), Path("orders.dta"));
}

TEST_F(PathTest, SameFileSeesThroughSpellingsAndLinks) {
    Put("DATA/CUST.DTA", "x");
    Put("DATA/OTHER.DTA", "x");
    // The link gives the same file a second path that no comparison of names could match.
    fs::create_symlink(Path("DATA"), Path("LINKED"));
    EXPECT_TRUE(SameFile(Path("DATA/CUST.DTA"), Path("data\\cust.dta")));
    EXPECT_TRUE(SameFile(Path("DATA/CUST.DTA"), Path("DATA/../DATA/CUST.DTA")));
    EXPECT_TRUE(SameFile(Path("LINKED/CUST.DTA"), Path("DATA/CUST.DTA")));
    EXPECT_FALSE(SameFile(Path("DATA/CUST.DTA"), Path("DATA/OTHER.DTA")));
    // A missing file equals nothing, and asking about it does not throw.
    EXPECT_FALSE(SameFile(Path("DATA/CUST.DTA"), Path("DATA/MISSING.DTA")));
}

TEST_F(PathTest, DirectoryComponentsAreFoundIgnoringCase) {
    Put("Data/Sub/CUST.HDR", "x");
    EXPECT_EQ(HostPath(Path("DATA\\sub\\cust.hdr")), Path("Data/Sub/CUST.HDR"));
}

// Both names must be able to exist side by side, so this needs a file system that tells case
// apart. Taking the first match that ignores case could return the wrong one of the two.
TEST_F(PathTest, ExactNameWinsOverCaseVariant) {
    Put("cust.hdr", "lower");
    Put("CUST.HDR", "upper");
    EXPECT_EQ(HostPath(Path("CUST.HDR")), Path("CUST.HDR"));
    EXPECT_EQ(HostPath(Path("cust.hdr")), Path("cust.hdr"));
}

TEST_F(PathTest, MissingFileKeepsTypedNameInFoundDirectory) {
    Put("DATA/CUST.HDR", "x");
    // The directory is found; the new file's name stays as typed so it can be created.
    EXPECT_EQ(HostPath(Path("data\\New.Dta")), Path("DATA/New.Dta"));
    // Nothing on this path exists, so the parts stay as typed and just the backslashes change.
    EXPECT_EQ(HostPath(Path("nodir\\sub\\X.DTA")), Path("nodir/sub/X.DTA"));
}

TEST_F(PathTest, DriveLetterMapsThroughDriveTable) {
    Put("DATA/CUST.HDR", "x");
    // Mapped in lower case and looked up in upper case below, so the letter's case does not
    // matter.
    MapDrive('c', dir_.string());
    EXPECT_EQ(DriveDir('C'), dir_.string());
    EXPECT_EQ(HostPath("C:\\DATA\\CUST.HDR"), Path("DATA/CUST.HDR"));
    // Without a slash after the colon the name still starts at the mapped directory.
    EXPECT_EQ(HostPath("c:data\\cust.hdr"), Path("DATA/CUST.HDR"));
    EXPECT_EQ(HostPath("C:"), dir_.string());
    EXPECT_TRUE(FileExists("C:\\data\\CUST.HDR"));
}

TEST_F(PathTest, UnmappedDriveIsDiskNotReady) {
    MapDrive('C', dir_.string());
    EXPECT_EQ(ErrorCodeOf([] { HostPath("D:\\CUST.HDR"); }), errDiskNotReady);
    // The same error comes through opening a file, even with Create.
    EXPECT_EQ(ErrorCodeOf([] { RecordFile f; f.Open("A:X.DTA", 10, RecordFile::Create); }), errDiskNotReady);
    ClearDrives();
    EXPECT_EQ(ErrorCodeOf([] { HostPath("C:\\CUST.HDR"); }), errDiskNotReady);
    // Asking for the directory of an unmapped drive gives an empty string, while resolving a path
    // on it throws.
    EXPECT_EQ(DriveDir('C'), "");
}

TEST(WildcardMatch, DosPatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool expected;
    } cases[] = {
        {"*.REP", "SALES.REP", true},
        {"*.REP", "sales.rep", true},
        {"*.rep", "SALES.REP", true},
        {"*.REP", "SALES.REPX", false},
        {"*.REP", "SALES.DTA", false},
        {"*.REP", "REP", false},
        {"*.*", "README", true},
        {"*.*", "A.B", true},
        {"*", "A.B", true},
        {"CUST.*", "CUST", true},
        {"CUST.*", "CUST.HDR", true},
        {"CUST.*", "CUSTX.HDR", false},
        {"C?ST.HDR", "CUST.HDR", true},
        {"C?ST.HDR", "CST.HDR", false},
        {"CUST????.HDR", "CUST.HDR", true},
        {"CUST????.HDR", "CUST1234.HDR", true},
        {"CUST????.HDR", "CUST12345.HDR", false},
        {"CUST.??", "CUST.D1", true},
        {"CUST.??", "CUST.DEL", false},
        {"?", "", true},
        {"A*B*C", "AXXBYYC", true},
        {"A*B*C", "AXXBYY", false},
        {"", "", true},
        {"", "A", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.expected) << c.pattern << " vs " << c.name;
}

TEST_F(PathTest, FindFilesSortedOrdinaryFilesOnly) {
    Put("b.rep", "");
    Put("A.REP", "");
    Put("C.REP", "");
    Put("D.DTA", "");
    fs::create_directories(dir_ / "DIR.REP");
    // The order ignores case: plain byte order would put b.rep after C.REP. DIR.REP fits the
    // pattern but is a directory, so it is left out.
    EXPECT_EQ(FindFiles(Path("*.REP")), (std::vector<std::string>{"A.REP", "b.rep", "C.REP"}));
    // No match is an empty list, unlike a missing directory, which is an error.
    EXPECT_EQ(FindFiles(Path("*.xyz")), std::vector<std::string>{});
}

TEST_F(PathTest, FindFilesThroughDriveAndBackslashes) {
    Put("DATA/X.REP", "");
    Put("DATA/Y.REP", "");
    MapDrive('E', dir_.string());
    // The results are bare names, so a caller has to add the directory again before opening one.
    EXPECT_EQ(FindFiles("E:\\data\\*.rep"), (std::vector<std::string>{"X.REP", "Y.REP"}));
}

TEST_F(PathTest, FindFilesInMissingDirectoryIsPathNotFound) {
    EXPECT_EQ(ErrorCodeOf([&] { FindFiles(Path("nodir/*.REP")); }), errPathNotFound);
}

TEST_F(PathTest, DeleteRenameExistsLength) {
    Put("A.DTA", "12345");
    EXPECT_TRUE(FileExists(Path("A.DTA")));
    EXPECT_TRUE(FileExists(Path("a.dta")));
    EXPECT_EQ(FileLength(Path("a.dta")), 5);
    // A missing file gives -1, which keeps it apart from an empty file of length 0.
    EXPECT_EQ(FileLength(Path("none.dta")), -1);
    EXPECT_FALSE(FileExists(dir_.string()));  // a directory is not a file

    RenameFile(Path("a.dta"), Path("B.DTA"));
    EXPECT_FALSE(FileExists(Path("A.DTA")));
    EXPECT_EQ(Slurp(Path("B.DTA")), "12345");

    DeleteFile(Path("b.dta"));
    EXPECT_FALSE(fs::exists(dir_ / "B.DTA"));
    EXPECT_NO_THROW(DeleteFile(Path("B.DTA")));  // missing file is not an error
    EXPECT_NO_THROW(DeleteFile(Path("nodir/B.DTA")));

    std::string text;
    EXPECT_EQ(ErrorCodeOf([&] { RenameFile(Path("GONE.DTA"), Path("X.DTA")); }, &text), errFileNotFound);
    EXPECT_NE(text.find("GONE.DTA: No such file or directory"), std::string::npos) << text;
}

TEST_F(PathTest, DirectoryOperations) {
    // Kept so that the process can go back. Staying in WORK would leave later tests in a directory
    // that is about to be removed.
    std::string before = CurrentDirectory();
    MakeDirectory(Path("WORK"));
    EXPECT_TRUE(fs::is_directory(dir_ / "WORK"));
    EXPECT_EQ(ErrorCodeOf([&] { MakeDirectory(Path("WORK")); }), errPathAccess);

    ChangeDirectory(Path("work"));
    // The system reports the current directory with links resolved, so the expected path must be
    // made canonical too.
    EXPECT_EQ(fs::path(CurrentDirectory()), fs::canonical(dir_ / "WORK"));
    ChangeDirectory(before);
    EXPECT_EQ(CurrentDirectory(), before);

    RemoveDirectory(Path("work"));
    EXPECT_FALSE(fs::exists(dir_ / "WORK"));
    EXPECT_EQ(ErrorCodeOf([&] { ChangeDirectory(Path("WORK")); }), errPathNotFound);
    // A missing parent is path not found, whereas a directory that already exists is a path access
    // error.
    EXPECT_EQ(ErrorCodeOf([&] { MakeDirectory(Path("NO/SUB")); }), errPathNotFound);
}

TEST_F(PathTest, FreeSpaceOfDirectoryAndOfFileToBeCreated) {
    auto expected = fs::space(dir_).available;
    int64_t dirFree = FreeSpace(dir_.string());
    EXPECT_GT(dirFree, 0);
    // Same filesystem, measured moments apart: within 64 MiB of each other.
    EXPECT_NEAR(double(dirFree), double(expected), 64.0 * 1024 * 1024);
    // The file does not exist yet, so the answer must come from the directory that would hold it.
    EXPECT_NEAR(double(FreeSpace(Path("NOTYET.TMP"))), double(dirFree), 64.0 * 1024 * 1024);
}

TEST_F(PathTest, MakeTempFileInTmpdirPrivate) {
    const char* old = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the text that getenv returned. Afterwards the old
    // pointer is tested just for null, to tell an unset variable from an empty one.
    std::string saved = old ? old : "";
    ::setenv("TMPDIR", dir_.c_str(), 1);
    std::string a = MakeTempFile("kxsort");
    std::string b = MakeTempFile("kxsort");
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_NE(a, b);
    EXPECT_EQ(fs::path(a).parent_path(), dir_);
    EXPECT_EQ(fs::path(a).filename().string().rfind("kxsort", 0), 0u);
    ASSERT_TRUE(fs::is_regular_file(a));
    // Reading and writing for the owner and nothing for anyone else, mode 0600.
    EXPECT_EQ(fs::status(a).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace kxtest
