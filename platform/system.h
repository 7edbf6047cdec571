// Program start, shell, clock, tone, signals and process-level settings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kx::plat {

struct StartOptions {
    bool mono = false;
    // Started by a transfer inside a run of the suite: a terminal smaller
    // than 80x25 shows a notice until it is resized instead of ending the
    // run. A program started on its own refuses it (InitPlatform fails).
    bool insideSession = false;
};

// Chooses the backend: headless when KESTRIX_KEYS is set or stdin/stdout is
// not a terminal and KESTRIX_HEADLESS=1; otherwise the terminal. Installs the
// handlers that restore the terminal on exit and fatal signals.
// Returns false (after printing a message on stderr) when no usable screen.
bool InitPlatform(const StartOptions& opts);
// The handlers that remove the noted files (exitfiles.h) on a fatal signal or an
// uncaught error; InitPlatform installs them, a program may do so earlier.
void CatchFatalSignals();
bool IsHeadless();

// Restores the terminal and writes KESTRIX_SCREEN, then exits with status.
// A farewell text (CP437) is printed on the restored terminal.
[[noreturn]] void ExitProgram(int status, const std::string& farewell = "");

// Replaces the running program by the sibling named like "KX-SORT",
// "KX-SORT.EXE" or "kx-sort" (found beside the running executable), passing
// args. Returns only on failure, by throwing SuiteError: 53 when the program
// is missing or cannot be started, the disk error of writing the keys a
// headless script has left. handOver names files the next program takes
// over (the common area): they, and the keys file, are removed at every
// other way out (a failed start, a fatal signal before it).
void ExecSibling(const std::string& programName, const std::vector<std::string>& args,
                 const std::vector<std::string>& handOver = {});
// Maps a suite program name to the executable path; "" when missing.
std::string SiblingPath(const std::string& programName);

// Runs $SHELL with the terminal restored around it.
void RunShell();

// Clock.
struct DateTime {
    int year, month, day, hour, minute, second;
};
// The date is the one KESTRIX_TODAY=MM-DD-YYYY names when it is set to a valid
// date (reports and formulas reproducible in tests); the time is the clock's.
DateTime Now();
// MM-DD-YYYY into its parts; false when the text is not a valid date of that
// form (the parts may then be partly set).
bool ParseFixedDate(const std::string& s, int& year, int& month, int& day);
double SecondsSinceMidnight();
// Milliseconds of a cheap monotonic clock (a few ms resolution).
int64_t CoarseMillis();
// Seconds since 1970 (UTC), and such a moment in local time.
int64_t UnixTimeNow();
DateTime LocalTimeOf(int64_t unixSeconds);
void SleepSeconds(double s);
// Whether standard input (0), output (1) or error (2) is a terminal: the
// command-line tool asks no question and draws no progress otherwise.
bool IsTerminal(int stream);

// Tone of hz for ticks clock ticks (1/18.2 s). Headless runs record them
// in KESTRIX_TONES.
void Tone(int hz, double ticks);

// Directory holding the running executable.
std::string ExecutableDir();

// Environment lookup ("" when unset).
std::string GetEnv(const std::string& name);
void SetEnv(const std::string& name, const std::string& value);

}  // namespace kx::plat
