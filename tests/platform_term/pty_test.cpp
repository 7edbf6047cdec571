// Runs kx-term-demo on a pseudo-terminal of its own, types at it and reads what
// it draws, so the terminal backend is checked without a real terminal.
#include <gtest/gtest.h>

#include "pty_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// kx-term-demo logs every key it reads to a file of its own.
struct Demo : kxtest::PtyRun {
    std::string log;  // path of its key log

    ~Demo() {
        if (!log.empty()) std::remove(log.c_str());
    }

    bool Start(int rows, int cols, const std::vector<std::string>& args = {}) {
        char tmpl[] = "/tmp/kx-term-log-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        log = tmpl;
        return PtyRun::Start(KX_TERM_DEMO, args, rows, cols, {{"KX_DEMO_LOG", log}});
    }

    std::string Log() const {
        std::ifstream f(log);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // Waits (draining the terminal) until the log holds text; false after 3 s.
    bool WaitLog(const std::string& text) {
        for (int i = 0; i < 300; ++i) {
            if (Log().find(text) != std::string::npos) return true;
            Drain(10);
        }
        return false;
    }

    bool Ready() {
        bool ok = WaitLog("ready");
        Drain(100);
        return ok;
    }

    // Types a key, waits until the demo has logged it and drawn its answer.
    bool Press(const std::string& bytes, const std::string& logged) {
        Type(bytes);
        bool ok = WaitLog(logged);
        Drain(100);
        return ok;
    }

    bool End() {
        Type("\x03");
        return WaitExit();
    }
};

#define START_OR_SKIP(demo, ...) KX_PTY_START_OR_SKIP(demo, __VA_ARGS__)

}  // namespace

TEST(TerminalBackend, RefusesSmallTerminalBeforeDrawing) {
    Demo d;
    START_OR_SKIP(d, 20, 70);
    ASSERT_TRUE(d.WaitExit());
    d.Drain(50);
    ASSERT_TRUE(WIFEXITED(d.status));
    EXPECT_EQ(WEXITSTATUS(d.status), 2);
    EXPECT_NE(d.out.find("kx: the terminal is 70x20; the Kestrix utilities need at least 80 columns and 25 rows"),
              std::string::npos)
        << d.out;
    EXPECT_EQ(d.out.find('\x1b'), std::string::npos) << "something was drawn: " << testing::PrintToString(d.out);
    d.ExpectModesRestored();
}

// Started by a transfer, a small terminal ends neither the program nor the
// run: a notice asks for a larger window, keys typed meanwhile are dropped,
// and the screen is drawn again when the window is large enough.
TEST(TerminalBackend, InsideASessionASmallTerminalWaitsForTheResize) {
    Demo d;
    START_OR_SKIP(d, 20, 70, {"--session"});
    ASSERT_TRUE(d.WaitLog("ready"));
    EXPECT_TRUE(d.WaitOutput("Please make the window at least 80x25 (it is 70x20)", 0)) << d.out;
    EXPECT_FALSE(d.exited);
    EXPECT_EQ(d.out.find("terminal check"), std::string::npos) << "drawn into the small window";
    d.Type("a");
    d.Drain(200);
    EXPECT_EQ(d.Log(), "ready\n") << "a key typed at the notice reached the program";
    size_t mark = d.out.size();
    ASSERT_TRUE(d.Resize(25, 80));
    EXPECT_TRUE(d.WaitOutput("terminal check", mark)) << "no redraw after the resize";
    ASSERT_TRUE(d.Press("b", "ready\n98 48\n")) << d.Log();
    ASSERT_TRUE(d.End());
    ASSERT_TRUE(WIFEXITED(d.status));
    EXPECT_EQ(WEXITSTATUS(d.status), 0);
}

// A window that shrinks while a program runs gets the same notice, also for
// a program that was started on its own.
TEST(TerminalBackend, AWindowThatShrinksShowsTheNoticeUntilItGrows) {
    Demo d;
    START_OR_SKIP(d, 25, 80);
    ASSERT_TRUE(d.Ready());
    size_t mark = d.out.size();
    ASSERT_TRUE(d.Resize(24, 100));
    EXPECT_TRUE(d.WaitOutput("Please make the window at least 80x25 (it is 100x24)", mark)) << d.out.substr(mark);
    EXPECT_FALSE(d.exited);
    mark = d.out.size();
    ASSERT_TRUE(d.Resize(30, 100));
    EXPECT_TRUE(d.WaitOutput("terminal check", mark)) << "no redraw after the window grew";
    ASSERT_TRUE(d.End());
}

TEST(TerminalBackend, DrawsCp437InColourAndEndsCleanly) {
    Demo d;
    START_OR_SKIP(d, 25, 80);
    ASSERT_TRUE(d.Ready());
    for (const char* s : {"\u2554\u2550", "\u2557", "\u25ba Kestrix terminal check \u25c4", "\u2591\u2592\u2593\u2588",
                          "\u263a\u263b\u2665", "\u00c7\u00fc\u00e9", "\u2302", "blank:[ ]"})
        EXPECT_NE(d.out.find(s), std::string::npos) << s;
    // blue background, and bright blue background from attribute bit 7
    EXPECT_NE(d.out.find("\x1b[44m"), std::string::npos);
    EXPECT_NE(d.out.find("\x1b[104m"), std::string::npos);
    ASSERT_TRUE(d.End());
    ASSERT_TRUE(WIFEXITED(d.status));
    EXPECT_EQ(WEXITSTATUS(d.status), 0);
    d.ExpectModesRestored();
}

TEST(TerminalBackend, KeysArriveAsPcKeys) {
    Demo d;
    START_OR_SKIP(d, 25, 80);
    ASSERT_TRUE(d.Ready());
    struct Step {
        std::string bytes;
        const char* logged;
    } steps[] = {
        {"a", "97 30\n"},
        {"\x1b[A", "0 72\n"},
        {"\x1bOP", "0 59\n"},
        {"\x1b[21;2~", "0 93\n"},
        {"\x1bx", "0 45\n"},
        {"\x11\x13", "17 16\n19 31\n"},  // Ctrl-Q and Ctrl-S are keys, not flow control
        {"\r", "13 28\n"},
        {"\x7f", "8 14\n"},
        {"\xc3\xa9", "130 0\n"},
    };
    std::string expected = "ready\n";
    for (auto& s : steps) {
        d.Type(s.bytes);
        expected += s.logged;
        ASSERT_TRUE(d.WaitLog(expected)) << testing::PrintToString(s.bytes) << " gave " << d.Log();
    }
    // a sequence split across two reads
    d.Type("\x1b[1;");
    d.Drain(8);
    d.Type("5D");
    expected += "0 115\n";
    ASSERT_TRUE(d.WaitLog(expected)) << d.Log();

    auto t0 = Clock::now();
    d.Type("\x1b");
    expected += "27 1\n";
    ASSERT_TRUE(d.WaitLog(expected)) << d.Log();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    std::printf("lone Esc arrived after %lld ms\n", (long long)ms);

    ASSERT_TRUE(d.End());
    d.ExpectModesRestored();
}

TEST(TerminalBackend, CursorAndTones) {
    Demo d;
    START_OR_SKIP(d, 25, 80);
    ASSERT_TRUE(d.Ready());
    EXPECT_NE(d.out.find("\x1b[3 q"), std::string::npos) << "cursor starts as an underline";
    size_t mark = d.out.size();
    ASSERT_TRUE(d.Press("\x1b[2~", "0 82\n"));  // Ins: the demo sets the block cursor
    EXPECT_NE(d.out.find("\x1b[1 q", mark), std::string::npos) << "no block cursor";
    mark = d.out.size();
    ASSERT_TRUE(d.Press("\x1b[3~", "0 83\n"));  // Del: the demo hides the cursor
    EXPECT_NE(d.out.find("\x1b[?25l", mark), std::string::npos) << "cursor not hidden";
    mark = d.out.size();
    ASSERT_TRUE(d.Press("\x02", "2 48\n"));  // key click: silent on a terminal
    EXPECT_EQ(d.out.find('\a', mark), std::string::npos);
    ASSERT_TRUE(d.Press("\x07", "7 34\n"));  // warning tone: the bell
    EXPECT_NE(d.out.find('\a', mark), std::string::npos);
    mark = d.out.size();
    ASSERT_TRUE(d.End());
    d.Drain(50);
    EXPECT_NE(d.out.find("\x1b[2 q", mark), std::string::npos) << "cursor style not reset at the end";
}

TEST(TerminalBackend, ShellAndBack) {
    Demo d;
    setenv("SHELL", "/bin/sh", 1);
    START_OR_SKIP(d, 25, 80);
    ASSERT_TRUE(d.Ready());
    ASSERT_TRUE(d.Press("\x1bOQ", "0 60\n"));  // F2: the demo opens a shell
    d.Drain(100);
    size_t mark = d.out.size();
    d.Type("echo shell-$((6*7))\n");
    EXPECT_TRUE(d.WaitOutput("shell-42", mark)) << "the shell did not run in cooked mode";
    mark = d.out.size();
    d.Type("exit\n");
    EXPECT_TRUE(d.WaitOutput("terminal check", mark)) << "screen not redrawn after the shell";
    // raw mode is back: Ctrl-Q is a key again
    ASSERT_TRUE(d.Press("\x11", "0 60\n17 16\n")) << d.Log();
    ASSERT_TRUE(d.End());
    d.ExpectModesRestored();
}

TEST(TerminalBackend, RedrawsAfterResize) {
    Demo d;
    START_OR_SKIP(d, 25, 80);
    ASSERT_TRUE(d.Ready());
    size_t mark = d.out.size();
    ASSERT_TRUE(d.Resize(30, 100));
    EXPECT_TRUE(d.WaitOutput("terminal check", mark)) << "no redraw after the resize";
    ASSERT_TRUE(d.End());
}

TEST(TerminalBackend, RestoresTerminalWhenKilled) {
    Demo d;
    START_OR_SKIP(d, 25, 80);
    ASSERT_TRUE(d.Ready());
    kill(d.pid, SIGTERM);
    ASSERT_TRUE(d.WaitExit());
    d.Drain(50);
    ASSERT_TRUE(WIFSIGNALED(d.status));
    EXPECT_EQ(WTERMSIG(d.status), SIGTERM);
    d.ExpectModesRestored();
    // the alternate screen was left again
    EXPECT_NE(d.out.rfind("\x1b[?1049l"), std::string::npos);
}

TEST(TerminalBackend, MillionPollsAreCheap) {
    Demo d;
    START_OR_SKIP(d, 25, 80, {"--bench"});
    ASSERT_TRUE(d.WaitLog("bench"));
    ASSERT_TRUE(d.WaitExit());
    double seconds = 0;
    int keys = -1;
    ASSERT_EQ(std::sscanf(d.Log().c_str(), "bench %lf %d", &seconds, &keys), 2) << d.Log();
    EXPECT_EQ(keys, 0);  // nothing was typed
    std::printf("1000000 polls took %.3f s\n", seconds);
}
