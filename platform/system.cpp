#include "platform/system.h"

#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <thread>

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/exitfiles.h"
#include "platform/files.h"
#include "platform/mapguard.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/writefault.h"

namespace kx::plat {

namespace {
bool headless = false;
volatile std::sig_atomic_t inFatal = 0;

void WriteScreenFile() {
    std::string path = GetEnv("KESTRIX_SCREEN");
    if (path.empty()) return;
    std::string text = ScreenAsUtf8();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

void FatalSignal(int sig) {
    if (!inFatal) {
        inFatal = 1;
        RemoveNotedFiles();
        CurrentBackend().Suspend();
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// An uncaught error ends the program as an exit does: files closed first.
void OnTerminate() {
    RunExitHooks();
    RemoveNotedFiles();
    CurrentBackend().Suspend();
    if (auto ep = std::current_exception()) {
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kx: unexpected error: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "kx: unexpected error\n");
        }
    }
    std::_Exit(70);
}

// "KX-SORT", "KX-SORT.EXE", "c:\kx\kx-sort.exe" -> "kx-sort".
std::string ExecutableName(const std::string& programName) {
    std::string n = programName;
    auto cut = n.find_last_of("/\\:");
    if (cut != std::string::npos) n = n.substr(cut + 1);
    std::string lower;
    for (char c : n) lower += char(std::tolower((unsigned char)c));
    // The length must exceed 4, so a name that is just ".exe" is not cut down to nothing.
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".exe") == 0) lower.resize(lower.size() - 4);
    return lower;
}
}  // namespace

// KESTRIX_WRITE_FAULT=PROGRAM:N:ERRNO: the Nth write point of that program
// (its executable's name) fails with ERRNO, so that whole-program tests can
// show what a full or broken disk does (writefault.h); PROGRAM:N:kill kills
// it there.
void WriteFaultFromEnvironment() {
    const std::string v = GetEnv("KESTRIX_WRITE_FAULT");
    const size_t a = v.find(':'), b = v.rfind(':');
    if (a == std::string::npos || b == a || v.compare(0, a, program_invocation_short_name) != 0) return;
    const std::string err = v.substr(b + 1);
    SetWriteFault(std::atoll(v.substr(a + 1, b - a - 1).c_str()),
                  err == "kill" ? kWriteFaultKills : std::atoi(err.c_str()));
}

bool InitPlatform(const StartOptions& opts) {
    WriteFaultFromEnvironment();
    SetMonochrome(opts.mono);
    headless = !GetEnv("KESTRIX_KEYS").empty() || !GetEnv("KESTRIX_KEYS_DECODED").empty() ||
               GetEnv("KESTRIX_HEADLESS") == "1";
    if (headless) {
        SetBackend(MakeHeadlessBackend());
        HeadlessTakeOverKeys();
    } else {
        if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
            std::fprintf(stderr,
                         "kx: standard input and output must be a terminal (or set KESTRIX_KEYS "
                         "for a headless run)\n");
            return false;
        }
        try {
            SetBackend(MakeTerminalBackend(opts.mono, opts.insideSession));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return false;
        }
    }
    CatchFatalSignals();
    return true;
}

void CatchFatalSignals() {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL})
        std::signal(sig, FatalSignal);
    GuardMappedReads();  // a cut mapped file is not fatal; other bus errors still reach FatalSignal
    std::set_terminate(OnTerminate);
}

bool IsHeadless() { return headless || CurrentBackend().Headless(); }

namespace {
// Every way out of the program, an exit or a transfer: noted files removed,
// printers flushed, the last screen written, the terminal given back.
void LeaveProgram() {
    RemoveNotedFiles();
    // The run that waited on a printer is over: no pause check from here.
    SetPrinterWaitHook({});
    ClosePrinters();
    WriteScreenFile();
    CurrentBackend().Suspend();
    std::fflush(stdout);
    std::fflush(stderr);
}
}  // namespace

void ExitProgram(int status, const std::string& farewell) {
    RunExitHooks();
    LeaveProgram();
    if (!farewell.empty() && !CurrentBackend().Headless()) std::printf("%s\n", Cp437ToUtf8(farewell).c_str());
    std::fflush(stdout);
    std::exit(status);
}

std::string ExecutableDir() {
    char buf[4096];
    // readlink does not terminate the text, so one byte is held back for the 0 added below.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    std::string p(buf);
    auto slash = p.find_last_of('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

std::string SiblingPath(const std::string& programName) {
    std::string path = ExecutableDir() + "/" + ExecutableName(programName);
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

void ExecSibling(const std::string& programName, const std::vector<std::string>& args,
                 const std::vector<std::string>& handOver) {
    std::string path = SiblingPath(programName);
    if (path.empty()) KX_THROW(errFileNotFound, programName + ": program not found");

    // Files for the next program: removed at every way out but the start.
    std::vector<std::string> files = handOver;
    auto release = [&] {
        for (auto& f : files) {
            KeepAtExit(f);
            std::remove(f.c_str());
        }
        // An empty value unsets the variable, so that nothing started later looks for the deleted
        // keys file.
        SetEnv("KESTRIX_KEYS_DECODED", "");
    };
    for (auto& f : files) RemoveAtExit(f);
    // Keys of a headless script continue in the next program.
    if (CurrentBackend().Headless()) {
        try {
            // The unused script keys travel in a temporary file named by KESTRIX_KEYS_DECODED. It
            // joins files at once, so release covers it if writing it fails.
            files.push_back(MakeTempFile("kestrix-keys-"));
            RemoveAtExit(files.back());
            const std::string rest = RemainingScriptKeys();
            ByteFile f;
            f.Open(files.back(), ByteFile::Create);
            f.WriteAt(0, rest.data(), rest.size());
            f.Close();
        } catch (...) {
            release();
            throw;
        }
        SetEnv("KESTRIX_KEYS_DECODED", files.back());
    }
    // A transfer is a way out of this program: its noted files go now (a
    // missing target, above, leaves them for the retry); the hand-over
    // files are noted again for a signal before the start.
    for (auto& f : files) KeepAtExit(f);
    LeaveProgram();
    for (auto& f : files) RemoveAtExit(f);

    // The pointers refer to path and args, which must stay unchanged until execv. The closing null
    // marks the end of the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Returns only on failure. On success no destructor or atexit handler of this program runs, so
    // all flushing had to happen in LeaveProgram.
    execv(path.c_str(), argv.data());

    // Saved at once, because Resume and release make calls that can change errno.
    int err = errno;
    CurrentBackend().Resume();
    release();
    KX_THROW(errFileNotFound, programName + ": " + std::strerror(err));
}

void RunShell() {
    std::string shell = GetEnv("SHELL");
    if (shell.empty()) shell = "/bin/sh";
    CurrentBackend().Suspend();
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        execl(shell.c_str(), shell.c_str(), (char*)nullptr);
        // Reached only when the shell cannot be started. _Exit keeps the child from running the
        // parent's atexit handlers or flushing its copied buffers.
        std::_Exit(127);
    }
    if (pid > 0) {
        int status = 0;
        // A signal handled meanwhile, such as a window resize, interrupts the wait; it is repeated
        // until the shell has ended.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    CurrentBackend().Resume();
}

bool ParseFixedDate(const std::string& s, int& year, int& month, int& day) {
    // Leap years by the calendar: 02-29-1900 is no date.
    if (s.size() != 10 || s[2] != '-' || s[5] != '-') return false;
    // Checked before atoi, which would also accept blanks and signs such as "+1".
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    month = std::atoi(s.substr(0, 2).c_str());
    day = std::atoi(s.substr(3, 2).c_str());
    year = std::atoi(s.substr(6, 4).c_str());
    if (month < 1 || month > 12 || day < 1 || year < 1) return false;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The table gives February 29 days and this line lowers it to 28 outside leap years:
    // 02-29-2000 passes because 2000 divides by 400, 02-29-2023 fails.
    return day <= (month == 2 && !leap ? 28 : kDays[month - 1]);
}

DateTime Now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    DateTime now{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    // Read at every call: tests and tools set it while the program runs.
    int y, m, d;
    // Parsed into separate variables because a refused date may already have set some of them:
    // with 02-30-2024 the clock's own date stays whole.
    if (const char* fixed = std::getenv("KESTRIX_TODAY"); fixed && ParseFixedDate(fixed, y, m, d))
        now.year = y, now.month = m, now.day = d;
    return now;
}

int64_t UnixTimeNow() { return int64_t(std::time(nullptr)); }

bool IsTerminal(int stream) { return stream >= 0 && stream <= 2 && isatty(stream) == 1; }

DateTime LocalTimeOf(int64_t unixSeconds) {
    std::time_t t = std::time_t(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

double SecondsSinceMidnight() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The fraction comes from the same clock reading as the whole seconds, so the two cannot
    // disagree. At 01:02:03.25 local time the sum is 3600 + 120 + 3 + 0.25 = 3723.25.
    double frac = std::chrono::duration<double>(now.time_since_epoch()).count();
    frac -= std::floor(frac);
    return tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + frac;
}

void SleepSeconds(double s) {
    // Zero, negative values and NaN all fail this test and return at once.
    if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

void Tone(int hz, double ticks) { CurrentBackend().Tone(hz, ticks); }

std::string GetEnv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? std::string(v) : std::string();
}

void SetEnv(const std::string& name, const std::string& value) {
    // Storing an empty value removes the variable. GetEnv returns "" for unset and empty alike, so
    // its callers see no difference.
    if (value.empty())
        unsetenv(name.c_str());
    else
        setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace kx::plat
