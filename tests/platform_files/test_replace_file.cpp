// Replacement files: the old file stays whole until the new one is complete,
// at every failure point; and the write-fault hook itself.
#include <sys/stat.h>

#include <cerrno>

#include "fault_sweep.h"
#include "platform/files.h"
#include "platform/replacefile.h"
#include "platform/system.h"
#include "platform/writefault.h"
#include "temp_dir.h"

namespace kxtest {

using namespace kx;
namespace {

using ReplaceFileTest = TempDirTest;

// Rewrites a file through a RecordFile (three records) or a TextWriter (a
// line), the two ways the programs write.
void RewriteRecords(const std::string& target) {
    plat::ReplacementFile r;
    // Begin comes first because it sets the name that Path returns. The new file must also be
    // closed before Commit, or data still held in memory would miss the exchange.
    r.Begin(target);
    plat::RecordFile f;
    f.Open(r.Path(), 4, plat::RecordFile::Create);
    // Each text is exactly the 4 bytes of a record, so the closing zero of the string is not
    // written.
    for (int n = 1; n <= 3; ++n) f.Write(n, ("NEW" + std::to_string(n)).c_str());
    f.Close();
    r.Commit();
}

void RewriteText(const std::string& target) {
    plat::ReplacementFile r;
    r.Begin(target);
    plat::TextWriter w;
    w.Open(r.Path());
    w.WriteLine("new text");
    w.Close();
    r.Commit();
}

TEST_F(ReplaceFileTest, CommitPutsTheNewFileInPlaceWithTheOldPermissions) {
    Put("A.DTA", "OLD1OLD2");
    ::chmod(Path("A.DTA").c_str(), 0640);
    RewriteRecords(Path("A.DTA"));
    RewriteText(Path("NEW.TXT"));  // one that does not exist yet
    EXPECT_EQ(Slurp(Path("A.DTA")), "NEW1NEW2NEW3");
    EXPECT_EQ(Slurp(Path("NEW.TXT")), "new text\r\n");
    struct stat st;
    ASSERT_EQ(::stat(Path("A.DTA").c_str(), &st), 0);
    // The mask drops the file type bits that stat returns along with the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(fs::exists(Path("A.DTA.new")));
}

TEST_F(ReplaceFileTest, AnythingButCommitLeavesTheOldFile) {
    Put("A.DTA", "OLD1");
    {
        plat::ReplacementFile r;
        r.Begin(Path("a.dta"));  // found whatever the case
        EXPECT_EQ(r.Path(), Path("A.DTA") + ".new");
        plat::ByteFile f;
        f.Open(r.Path(), plat::ByteFile::Create);
        // Real data is written and closed here, so it is the missing Commit, and not an empty
        // file, that keeps the old one.
        f.AppendData("NEW", 3);
        f.Close();
        EXPECT_TRUE(fs::exists(r.Path()));
    }  // the destructor discards
    EXPECT_EQ(Slurp(Path("A.DTA")), "OLD1");
    EXPECT_FALSE(fs::exists(Path("A.DTA.new")));

    // The cleanups of every way out (a fatal signal's included) remove it too.
    plat::ReplacementFile r;
    r.Begin(Path("A.DTA"));
    // Run while r is still active, as on a way out that does not reach its destructor.
    plat::RunCleanups();
    EXPECT_FALSE(fs::exists(Path("A.DTA.new")));
    EXPECT_EQ(Slurp(Path("A.DTA")), "OLD1");
    r.Discard();
    EXPECT_THROW(r.Commit(), SuiteError);  // nothing begun
}

TEST_F(ReplaceFileTest, ATargetThatCannotBeWrittenIsRefused) {
    fs::create_directories(Path("DIR"));
    plat::ReplacementFile r;
    EXPECT_NE(ErrorCodeOf([&] { r.Begin(Path("DIR")); }), 0);
    // A Begin that fails leaves the object inactive, with no .new file to remove.
    EXPECT_FALSE(r.Active());
    EXPECT_FALSE(fs::exists(Path("DIR.new")));
    EXPECT_EQ(ErrorCodeOf([&] { r.Begin(Path("NOWHERE/A.DTA")); }), errFileNotFound);
    Put("RO.DTA", "OLD");
    ::chmod(Path("RO.DTA").c_str(), 0444);
    // Root may write whatever the mode says, so the refusal cannot be shown there. The checks
    // above have already run by then.
    if (::access(Path("RO.DTA").c_str(), W_OK) == 0) GTEST_SKIP() << "this user writes to read-only files";
    EXPECT_EQ(ErrorCodeOf([&] { r.Begin(Path("RO.DTA")); }), errPermissionDenied);
    EXPECT_FALSE(fs::exists(Path("RO.DTA.new")));
}

TEST_F(ReplaceFileTest, EveryWriteFailurePointLeavesTheOldFile) {
    struct Case {
        void (*rewrite)(const std::string&);
        const char* old;
        const char* now;
        int points;  // write(s), close, sync, rename
    };
    // The last number is how many points can fail. Close, sync and rename make three, so the
    // records take one write and the text line takes two.
    const Case cases[] = {{RewriteRecords, "OLD1OLD2", "NEW1NEW2NEW3", 4}, {RewriteText, "old\r\n", "new text\r\n", 5}};
    for (const Case& c : cases) {
        for (int err : {ENOSPC, EIO}) {
            kxtest::FaultSweep sweep;
            sweep.dir = dir_.string();
            sweep.unchanged = {Path("A.DTA")};
            sweep.err = err;
            sweep.expectedCode = ErrorCodeFromErrno(err);
            // The old contents are put back here, because a run that succeeds leaves the new ones
            // in A.DTA.
            sweep.prepare = [&] { Put("A.DTA", c.old); };
            sweep.run = [&] { c.rewrite(Path("A.DTA")); };
            EXPECT_EQ(kxtest::SweepWriteFaults(sweep), c.points) << c.now << " " << err;
            // Once the sweep is over the new contents are in place, so a run without a fault did
            // complete.
            EXPECT_EQ(Slurp(Path("A.DTA")), c.now);
        }
    }
}

TEST(WriteFault, FailsTheChosenPointOnce) {
    // The second check from now on is to fail with EIO.
    plat::SetWriteFault(2, EIO);
    EXPECT_EQ(plat::WriteFaultCheck(), 0);
    EXPECT_FALSE(plat::WriteFaultFired());
    EXPECT_EQ(plat::WriteFaultCheck(), EIO);
    EXPECT_TRUE(plat::WriteFaultFired());
    EXPECT_EQ(plat::WriteFaultCheck(), 0);
    // Checks after the fault are counted too, so the total is 3 and not 2.
    EXPECT_EQ(plat::WriteFaultPoints(), 3);
    plat::ClearWriteFault();
    EXPECT_EQ(plat::WriteFaultCheck(), 0);
    // Clearing also resets the record that a fault has fired, so it must be asked for before.
    EXPECT_FALSE(plat::WriteFaultFired());
}

}  // namespace
}  // namespace kxtest
