// A program run on a pseudo-terminal of its own: the test types at it and
// reads what it draws, so the terminal backend is driven as a user drives it.
#pragma once
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <utility>
#include <vector>

namespace kxtest {

struct PtyRun {
    pid_t pid = -1;
    int master = -1;
    int slave = -1;
    std::string out;  // everything the program wrote to its terminal
    termios before{};
    int status = 0;
    bool exited = false;

    PtyRun() = default;
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;
    // Kills a program still running.
    ~PtyRun();

    // Starts program with args on a rows x cols terminal (TERM xterm-256color,
    // no key script), with env set and in dir when given; false when this
    // machine offers no pseudo-terminals.
    bool Start(const std::string& program, const std::vector<std::string>& args, int rows, int cols,
               const std::vector<std::pair<std::string, std::string>>& env = {}, const std::string& dir = "");
    // Reads what the program writes for ms milliseconds.
    void Drain(int ms);
    // Waits (draining) up to ms for the end of the program.
    bool WaitExit(int ms = 3000);
    // Waits (draining) up to ms until the program has written text since position from.
    bool WaitOutput(const std::string& text, size_t from, int ms = 1000);
    // The kernel sends the program SIGWINCH.
    bool Resize(int rows, int cols);
    // Writes the bytes in one write, as keys typed together arrive.
    void Type(const std::string& bytes);
    // The terminal modes found at the start are back (gtest expectations).
    void ExpectModesRestored();
};

}  // namespace kxtest

// Starts run or skips the test where there are no pseudo-terminals.
#define KX_PTY_START_OR_SKIP(run, ...) \
    if (!(run).Start(__VA_ARGS__)) GTEST_SKIP() << "no pseudo-terminal available"
