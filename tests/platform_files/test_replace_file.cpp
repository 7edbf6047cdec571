// Replacement files: the old file stays whole until the new one is complete,
// at every failure point; and the write-fault hook itself.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "fault_sweep.h"
#include "platform/exitfiles.h"
#include "platform/files.h"
#include "platform/replacefile.h"
#include "platform/system.h"
#include "platform/writefault.h"
#include "temp_dir.h"

namespace kxtest {

using namespace kx;
namespace {

class ReplaceFileTest : public TempDirTest {
protected:
    // Names in the directory that are temporaries of a replacement of name.
    std::vector<std::string> TemporariesOf(const std::string& name) const {
        std::vector<std::string> found;
        for (auto& e : fs::directory_iterator(dir_))
            if (plat::ReplacementFile::IsTemporaryOf(e.path().filename().string(), name))
                found.push_back(e.path().filename().string());
        return found;
    }
};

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
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(TemporariesOf("A.DTA").empty());
}

TEST_F(ReplaceFileTest, AnythingButCommitLeavesTheOldFile) {
    Put("A.DTA", "OLD1");
    {
        plat::ReplacementFile r;
        r.Begin(Path("a.dta"));  // found whatever the case
        EXPECT_EQ(r.Target(), Path("A.DTA"));
        EXPECT_EQ(r.Path().rfind(Path("A.DTA"), 0), 0u);
        EXPECT_TRUE(plat::ReplacementFile::IsTemporaryOf(fs::path(r.Path()).filename().string(), "A.DTA"))
            << r.Path();
        plat::ByteFile f;
        f.Open(r.Path(), plat::ByteFile::Create);
        f.AppendData("NEW", 3);
        f.Close();
        EXPECT_TRUE(fs::exists(r.Path()));
    }  // the destructor discards
    EXPECT_EQ(Slurp(Path("A.DTA")), "OLD1");
    EXPECT_TRUE(TemporariesOf("A.DTA").empty());

    // The removal of noted files at every way out (a fatal signal's included) takes it too.
    plat::ReplacementFile r;
    r.Begin(Path("A.DTA"));
    plat::RemoveNotedFiles();
    EXPECT_TRUE(TemporariesOf("A.DTA").empty());
    EXPECT_EQ(Slurp(Path("A.DTA")), "OLD1");
    r.Discard();
    EXPECT_THROW(r.Commit(), SuiteError);  // nothing begun
}

TEST_F(ReplaceFileTest, ATargetThatCannotBeWrittenIsRefused) {
    fs::create_directories(Path("DIR"));
    plat::ReplacementFile r;
    EXPECT_NE(ErrorCodeOf([&] { r.Begin(Path("DIR")); }), 0);
    EXPECT_FALSE(r.Active());
    EXPECT_TRUE(TemporariesOf("DIR").empty());
    EXPECT_EQ(ErrorCodeOf([&] { r.Begin(Path("NOWHERE/A.DTA")); }), errFileNotFound);
    // Write-protected: no write bit, whoever runs the program.
    Put("RO.DTA", "OLD");
    ::chmod(Path("RO.DTA").c_str(), 0444);
    EXPECT_EQ(ErrorCodeOf([&] { r.Begin(Path("RO.DTA")); }), errPermissionDenied);
    EXPECT_TRUE(TemporariesOf("RO.DTA").empty());
    EXPECT_EQ(Slurp(Path("RO.DTA")), "OLD");
    // A FIFO is refused at once (an open for writing would wait for a reader).
    ASSERT_EQ(::mkfifo(Path("PIPE").c_str(), 0666), 0);
    EXPECT_EQ(ErrorCodeOf([&] { r.Begin(Path("PIPE")); }), errBadFileName);
    EXPECT_EQ(ErrorCodeOf([&] { r.Begin(""); }), errBadFileName);
    // A link to a directory is a directory.
    fs::create_directory_symlink(Path("DIR"), Path("TODIR"));
    EXPECT_NE(ErrorCodeOf([&] { r.Begin(Path("TODIR")); }), 0);
}

// Links planted at the old temporary name or at the target: nothing is
// written through them, the link at the target is replaced by the new file.
TEST_F(ReplaceFileTest, NoLinkIsFollowed) {
    Put("DB.DTA", "DATA");
    fs::create_symlink("DB.DTA", Path("OUT.WS.new"));
    fs::create_symlink("DB.DTA", Path("LINKED.WS"));
    RewriteText(Path("OUT.WS"));
    RewriteText(Path("LINKED.WS"));
    EXPECT_EQ(Slurp(Path("DB.DTA")), "DATA");
    EXPECT_EQ(Slurp(Path("OUT.WS")), "new text\r\n");
    EXPECT_FALSE(fs::is_symlink(Path("LINKED.WS")));
    EXPECT_EQ(Slurp(Path("LINKED.WS")), "new text\r\n");
    EXPECT_TRUE(fs::is_symlink(Path("OUT.WS.new")));  // not ours: left alone

    // The file classes refuse to create through a link at all.
    plat::ByteFile b;
    EXPECT_EQ(ErrorCodeOf([&] { b.Open(Path("OUT.WS.new"), plat::ByteFile::Create); }), errBadFileName);
    plat::RecordFile f;
    EXPECT_EQ(ErrorCodeOf([&] { f.Open(Path("OUT.WS.new"), 4, plat::RecordFile::Create); }), errBadFileName);
    plat::TextWriter w;
    EXPECT_EQ(ErrorCodeOf([&] { w.Open(Path("OUT.WS.new")); }), errBadFileName);
    EXPECT_EQ(Slurp(Path("DB.DTA")), "DATA");
}

// A temporary whose writer was killed (nobody holds its lock) goes with the
// next replacement of the same target; one a running writer holds stays, and
// so does anything that only looks like one.
TEST_F(ReplaceFileTest, TheNextReplacementRemovesStaleTemporaries) {
    Put("OUT.WS", "old");
    Put("OUT.WS.kx-stale1.new", "left by a kill");
    Put("OTHER.WS.kx-stale2.new", "another target's");
    Put("OUT.WS.kx-STALE3.new", "not our spelling");
    fs::create_symlink("OUT.WS", Path("OUT.WS.kx-link00.new"));
    plat::ReplacementFile running;
    running.Begin(Path("OUT.WS"));
    EXPECT_FALSE(fs::exists(Path("OUT.WS.kx-stale1.new")));
    RewriteText(Path("OUT.WS"));
    EXPECT_TRUE(fs::exists(running.Path())) << "a live writer's temporary was taken for stale";
    EXPECT_TRUE(fs::exists(Path("OTHER.WS.kx-stale2.new")));
    EXPECT_TRUE(fs::exists(Path("OUT.WS.kx-STALE3.new")));
    EXPECT_TRUE(fs::is_symlink(Path("OUT.WS.kx-link00.new")));
    EXPECT_EQ(TemporariesOf("OUT.WS").size(), 2u);  // the running one and the link
    // The same without a replacement (a roll-back cleaning up after a kill).
    Put("OUT.WS.kx-stale4.new", "left by another kill");
    plat::ReplacementFile::RemoveStaleTemporaries(Path("out.ws"));
    EXPECT_FALSE(fs::exists(Path("OUT.WS.kx-stale4.new")));
    EXPECT_TRUE(fs::exists(running.Path()));
    running.Discard();
    EXPECT_EQ(Slurp(Path("OUT.WS")), "new text\r\n");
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

// A writer killed in the middle of its file: SIGTERM (and the other signals
// that end a program) removes the temporary at once; SIGKILL, which nothing
// can catch, leaves it to the next replacement of the target. The old file
// stays whole either way.
TEST_F(ReplaceFileTest, AKilledWriterLeavesNoTemporaryBehind) {
    for (int sig : {SIGTERM, SIGKILL}) {
        Put("OUT.WS", "old");
        const pid_t pid = ::fork();
        if (pid == 0) {
            plat::CatchFatalSignals();
            plat::ReplacementFile r;
            r.Begin(Path("OUT.WS"));
            plat::ByteFile f;
            f.Open(r.Path(), plat::ByteFile::Create);
            f.AppendData("half", 4);
            ::raise(sig);
            ::_exit(99);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(Slurp(Path("OUT.WS")), "old");
        EXPECT_EQ(TemporariesOf("OUT.WS").size(), sig == SIGKILL ? 1u : 0u) << sig;
        RewriteText(Path("OUT.WS"));
        EXPECT_TRUE(TemporariesOf("OUT.WS").empty()) << sig;
        EXPECT_EQ(Slurp(Path("OUT.WS")), "new text\r\n");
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
