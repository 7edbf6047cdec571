#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "platform/errors.h"
#include "platform/files.h"

namespace kx::plat {

namespace {

constexpr int kPorts = 3;
constexpr size_t kFlushAt = 4096;
// A spooler's pipe is polled this often while it is full, and the wait hook
// runs between.
constexpr int kWaitMs = 50;

struct Port {
    std::string target;  // "" = not set: environment, then the default file
    int fd = -1;
    pid_t spooler = -1;  // the command, when the target starts with "|"; fd is its pipe
    std::string pending;
    bool givenUp = false;  // the wait hook gave the output up: dropped until the close
};

struct PrinterState {
    Port port[kPorts];
    std::string defaultDir;
    std::function<bool()> waitHook;
};

PrinterState& State() {
    static PrinterState s;
    return s;
}

bool ValidPort(int port) { return port >= 0 && port < kPorts; }

using Clock = std::chrono::steady_clock;

// KESTRIX_PRINTER_TIMEOUT seconds (10 when unset or not a number above 0).
Clock::duration Timeout() {
    double seconds = 10;
    if (const char* env = std::getenv("KESTRIX_PRINTER_TIMEOUT"); env && *env) {
        char* end = nullptr;
        const double v = std::strtod(env, &end);
        if (end && *end == '\0' && v > 0 && v < 1e6) seconds = v;
    }
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// One wait of a full pipe (or of a spooler that has not ended, fd -1): true
// when the hook gives the output up. The time the hook takes (a pause the
// user asked for) moves since on, so it does not count towards the time-out.
bool WaitAWhile(int fd, Clock::time_point& since) {
    if (fd >= 0) {
        struct pollfd pfd = {fd, POLLOUT, 0};
        ::poll(&pfd, 1, kWaitMs);
    } else {
        ::poll(nullptr, 0, kWaitMs);
    }
    auto& hook = State().waitHook;
    if (!hook) return false;
    const Clock::time_point before = Clock::now();
    const bool giveUp = hook();
    since += Clock::now() - before;
    return giveUp;
}

enum class Sent { All, Failed, TimedOut, GivenUp };

// A spooler that has gone away must give an error status, not kill the
// program with SIGPIPE. A spooler's pipe does not block: while it stays full
// the wait hook runs (the pause and cancel keys), and after the time-out the
// port counts as not ready.
Sent WriteAll(int fd, const char* p, size_t n) {
    sigset_t pipeSet, old, pendingBefore;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigpending(&pendingBefore);
    sigprocmask(SIG_BLOCK, &pipeSet, &old);
    Sent result = Sent::All;
    bool brokenPipe = false;
    Clock::time_point fullSince{};
    bool full = false;
    while (n > 0) {
        ssize_t r = ::write(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!full) {
                full = true;
                fullSince = Clock::now();
            } else if (Clock::now() - fullSince >= Timeout()) {
                result = Sent::TimedOut;
                break;
            }
            if (WaitAWhile(fd, fullSince)) {
                result = Sent::GivenUp;
                break;
            }
            continue;
        }
        if (r <= 0) {
            brokenPipe = r < 0 && errno == EPIPE;
            result = Sent::Failed;
            break;
        }
        full = false;
        p += r;
        n -= size_t(r);
    }
    if (brokenPipe && !sigismember(&pendingBefore, SIGPIPE)) {
        sigset_t pendingNow;
        sigpending(&pendingNow);
        if (sigismember(&pendingNow, SIGPIPE)) {
            struct timespec zero = {0, 0};
            sigtimedwait(&pipeSet, nullptr, &zero);
        }
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return result;
}

// The spooler command through the shell, reading a pipe that does not block
// us; its other streams are ours.
bool StartSpooler(Port& p, const std::string& command) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::dup2(fds[0], 0);
        // Its own process group, so that giving it up ends what it started.
        ::setpgid(0, 0);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    ::close(fds[0]);
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    p.fd = fds[1];
    p.spooler = pid;
    return true;
}

// Waits for the spooler after its pipe was closed, as long as the time-out
// and the hook allow; one that does not end then is stopped. true when it
// ended by itself with status 0.
bool EndSpooler(pid_t pid, bool giveUp) {
    Clock::time_point start = Clock::now();
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0 && errno != EINTR) return false;
        if (giveUp || Clock::now() - start >= Timeout() || WaitAWhile(-1, start)) break;
    }
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

bool OpenPort(Port& p, int index) {
    std::string target = PrinterTarget(index);
    if (!target.empty() && target[0] == '|') {
        std::string command = target.substr(1);
        if (command.find_first_not_of(" \t") == std::string::npos) return false;
        return StartSpooler(p, command);
    }
    std::string host;
    try {
        host = HostPath(target);
    } catch (const SuiteError&) {
        return false;
    }
    p.fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (p.fd < 0) return false;
    struct stat st;
    if (::fstat(p.fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(p.fd);
        p.fd = -1;
        return false;
    }
    return true;
}

Sent FlushPort(Port& p) {
    if (p.pending.empty()) return Sent::All;
    const Sent sent = p.fd >= 0 ? WriteAll(p.fd, p.pending.data(), p.pending.size()) : Sent::Failed;
    p.pending.clear();
    return sent;
}

// Closes the port; false when the close failed or the spooler command failed
// (or had to be stopped: given up, or not ended within the time-out).
bool ClosePort(Port& p, bool giveUp = false) {
    bool ok = true;
    if (p.fd >= 0) ok = ::close(p.fd) == 0 || errno == EINTR;
    if (p.spooler > 0) ok = EndSpooler(p.spooler, giveUp) && ok;
    p.spooler = -1;
    p.fd = -1;
    p.pending.clear();
    return ok;
}

// A port given up (the run was cancelled) closes without a fault.
bool FlushAndClose(Port& p) {
    if (p.givenUp) {
        p.givenUp = false;
        return true;
    }
    const Sent sent = FlushPort(p);
    if (sent == Sent::GivenUp) {
        ClosePort(p, true);
        return true;
    }
    return ClosePort(p, sent != Sent::All) && sent == Sent::All;
}

}  // namespace

void SetPrinterTarget(int port, const std::string& target) {
    if (!ValidPort(port)) return;
    Port& p = State().port[port];
    // Pending bytes belong to the old target, so they go out before the name changes.
    FlushAndClose(p);
    p.target = target;
}

std::string PrinterTarget(int port) {
    if (!ValidPort(port)) return {};
    const Port& p = State().port[port];
    if (!p.target.empty()) return p.target;
    std::string envName = "KESTRIX_LPT" + std::to_string(port + 1);
    if (const char* env = std::getenv(envName.c_str()); env && *env) return env;
    std::string file = "LPT" + std::to_string(port + 1) + ".PRN";
    const std::string& dir = State().defaultDir;
    if (dir.empty()) return file;
    char last = dir.back();
    // Port 0 with "/tmp" gives "/tmp/LPT1.PRN", while "C:" gives "C:LPT1.PRN" without a slash.
    return (last == '/' || last == '\\' || last == ':') ? dir + file : dir + "/" + file;
}

void SetPrinterDefaultDir(const std::string& dir) { State().defaultDir = dir; }

int PrinterOutByte(int port, int byte) {
    if (!ValidPort(port)) return kPrinterIoError;
    Port& p = State().port[port];
    if (p.givenUp) return kPrinterOk;
    if (p.fd < 0 && !OpenPort(p, port)) return kPrinterIoError;
    char c = char(byte & 0xFF);
    p.pending.push_back(c);
    if (c == '\n' || c == '\f' || p.pending.size() >= kFlushAt) {
        switch (FlushPort(p)) {
            case Sent::All: break;
            case Sent::GivenUp:
                // The run was cancelled: the rest of its output is dropped.
                ClosePort(p, true);
                p.givenUp = true;
                break;
            case Sent::TimedOut: ClosePort(p, true); return kPrinterIoError | kPrinterTimeOut;
            case Sent::Failed: ClosePort(p); return kPrinterIoError;
        }
    }
    return kPrinterOk;
}

void SetPrinterWaitHook(std::function<bool()> hook) { State().waitHook = std::move(hook); }

int ClosePrinters() {
    int status = kPrinterOk;
    // Goes on after a failure so that the other ports are still closed. A port never opened counts
    // as success.
    for (Port& p : State().port)
        if (!FlushAndClose(p)) status = kPrinterIoError;
    return status;
}

}  // namespace kx::plat
