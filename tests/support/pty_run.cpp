/*
 * Runs a program on a new pseudo-terminal, with the test holding the master end and the child
 * using the slave as its standard streams. Start comes first; Drain then gathers output into out
 * and notices the child's exit, and both wait methods are built on it. The parent keeps the slave
 * open too, so the terminal modes can still be read after the child has gone.
 */
#include "pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

namespace kxtest {

namespace {
using Clock = std::chrono::steady_clock;
}

PtyRun::~PtyRun() {
    // Once waitpid has reaped the child, its pid may belong to another process, so it must not be
    // signalled.
    if (pid > 0 && !exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
}

bool PtyRun::Start(const std::string& program, const std::vector<std::string>& args, int rows, int cols,
                   const std::vector<std::pair<std::string, std::string>>& env, const std::string& dir) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    const char* name = ptsname(master);
    if (!name) return false;
    slave = open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) return false;
    winsize ws{};
    ws.ws_row = (unsigned short)rows;
    ws.ws_col = (unsigned short)cols;
    // Set before the fork, so the program finds the right size from its first query.
    ioctl(slave, TIOCSWINSZ, &ws);
    tcgetattr(slave, &before);

    pid = fork();
    if (pid == 0) {
        // Only a session leader without a terminal can take the slave as its controlling terminal.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        // Cleared before env is applied, so a test can still set any of these itself.
        for (const char* v : {"KESTRIX_KEYS", "KESTRIX_KEYS_DECODED", "KESTRIX_HEADLESS", "LINES", "COLUMNS"})
            unsetenv(v);
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid > 0;
}

void PtyRun::Drain(int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    // Runs at least once, so even Drain(0) polls for output and exit.
    do {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) out.append(buf, size_t(n));
        }
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    } while (Clock::now() < end);
}

bool PtyRun::WaitExit(int ms) {
    // The default 3000 ms gives at most 300 drains of 10 ms; under 10 ms there are none.
    for (int i = 0; i < ms / 10 && !exited; ++i) Drain(10);
    return exited;
}

bool PtyRun::WaitOutput(const std::string& text, size_t from, int ms) {
    // Searching all of out again from the start position finds text split between two reads.
    for (int i = 0; i < ms / 10 && out.find(text, from) == std::string::npos; ++i) Drain(10);
    return out.find(text, from) != std::string::npos;
}

bool PtyRun::Resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = (unsigned short)rows;
    ws.ws_col = (unsigned short)cols;
    return ioctl(master, TIOCSWINSZ, &ws) == 0;
}

void PtyRun::Type(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

void PtyRun::ExpectModesRestored() {
    termios now{};
    ASSERT_EQ(tcgetattr(slave, &now), 0);
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_EQ(now.c_iflag & (ICRNL | IXON), before.c_iflag & (ICRNL | IXON));
}

}  // namespace kxtest
