// The exit registry: noted files go at an exit and at a fatal signal, kept
// ones stay, and a signal never removes a path that was not wholly noted.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "platform/exitfiles.h"
#include "platform/files.h"
#include "platform/system.h"
#include "temp_dir.h"

namespace kxtest {

using namespace kx;
namespace {

class ExitFilesTest : public TempDirTest {
protected:
    void Touch(const std::string& path) const { Put(fs::path(path).filename().string(), "x"); }
};

TEST_F(ExitFilesTest, NotedFilesGoAtAnExitOrAFatalSignalKeptOnesStay) {
    struct WayOut {
        const char* name;
        void (*leave)();
        bool signalled;
    };
    const WayOut ways[] = {
        {"exit", [] { plat::ExitProgram(0); }, false},
        {"signal", [] { std::raise(SIGTERM); }, true},
    };
    for (const auto& way : ways) {
        const std::string work = Path("WORK.TMP"), kept = Path("KEPT.IDX"), byName = Path("NAMED.TMP");
        for (auto& p : {work, kept, byName}) Touch(p);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            plat::CatchFatalSignals();
            plat::RemoveHostPathAtExit(work);
            plat::KeepAtExit(plat::RemoveHostPathAtExit(kept));
            plat::RemoveAtExit(byName);
            plat::KeepAtExit(byName);
            way.leave();
            std::_Exit(99);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (way.signalled)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << way.name << " status " << status;
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << way.name << " status " << status;
        EXPECT_FALSE(fs::exists(work)) << way.name;
        EXPECT_TRUE(fs::exists(kept)) << way.name;
        EXPECT_TRUE(fs::exists(byName)) << way.name;
    }
}

TEST_F(ExitFilesTest, AFullTableNotesNothingMore) {
    std::vector<int> handles;
    for (int i = 0;; ++i) {
        const int h = plat::RemoveHostPathAtExit(Path("F" + std::to_string(i)));
        if (h < 0) break;
        handles.push_back(h);
        ASSERT_LT(i, 1000) << "the table never fills";
    }
    EXPECT_FALSE(handles.empty());
    EXPECT_EQ(plat::RemoveHostPathAtExit(std::string(5000, 'x')), -1);  // too long in any case
    for (int h : handles) plat::KeepAtExit(h);
    EXPECT_GE(plat::RemoveHostPathAtExit(Path("AGAIN")), 0);  // kept slots are free again
    plat::KeepAtExit(Path("AGAIN"));
}

// A child notes and keeps two paths of the same length over and over, so that
// each is written into the slot the other just left; it is killed at random
// moments. A slot read while half written would name a mix of the two, and
// every such mix exists here as a file: none may go. The two paths themselves
// may, and some must, or the handler never ran while a path was noted.
TEST_F(ExitFilesTest, ASignalWhileAPathIsNotedRemovesOnlyWholePaths) {
    constexpr int kLength = 120;
    auto mix = [&](char head, char tail, int j) { return Path(std::string(j, head) + std::string(kLength - j, tail)); };
    const std::string a = mix('a', 'a', kLength), b = mix('b', 'b', kLength);
    std::vector<std::string> mixes;
    for (int j = 1; j < kLength; ++j) {
        mixes.push_back(mix('a', 'b', j));
        mixes.push_back(mix('b', 'a', j));
    }
    for (auto& m : mixes) Touch(m);

    std::mt19937 random(25);
    int wholeRemoved = 0;
    for (int round = 0; round < 150; ++round) {
        Touch(a);
        Touch(b);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            plat::CatchFatalSignals();
            (void)!::write(ready[1], "r", 1);
            for (;;) {
                plat::KeepAtExit(plat::RemoveHostPathAtExit(a));
                plat::KeepAtExit(plat::RemoveHostPathAtExit(b));
            }
        }
        ::close(ready[1]);
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::usleep(std::uniform_int_distribution<unsigned>(0, 300)(random));
        ::kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
        for (auto& m : mixes) ASSERT_TRUE(fs::exists(m)) << "round " << round << ": a half-written path was removed";
        wholeRemoved += !fs::exists(a) + !fs::exists(b);
    }
    EXPECT_GT(wholeRemoved, 0);
}

}  // namespace
}  // namespace kxtest
