/*
 * Collects the bytes sent to each printer port in a buffer and writes them out at a newline, a
 * form feed or 4096 bytes. The first byte opens the port, either as a command run through popen or
 * as a file opened for appending. A failed flush closes the port again, so the next byte makes a
 * fresh attempt to open it. All ports share one static state without a lock.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/errors.h"
#include "platform/files.h"

namespace kx::plat {

namespace {

constexpr int kPorts = 3;
constexpr size_t kFlushAt = 4096;

struct Port {
    std::string target;  // "" = not set: environment, then the default file
    // -1 means closed. For a spooler this is the descriptor inside pipe, so pclose must release
    // it, not close().
    int fd = -1;
    std::FILE* pipe = nullptr;  // spooler command, when the target starts with "|"
    std::string pending;
};

struct PrinterState {
    Port port[kPorts];
    std::string defaultDir;
};

PrinterState& State() {
    static PrinterState s;
    return s;
}

bool ValidPort(int port) { return port >= 0 && port < kPorts; }

// A spooler that has gone away must give an error status, not kill the
// program with SIGPIPE.
bool WriteAll(int fd, const char* p, size_t n) {
    sigset_t pipeSet, old, pendingBefore;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigpending(&pendingBefore);
    sigprocmask(SIG_BLOCK, &pipeSet, &old);
    bool ok = true;
    bool brokenPipe = false;
    while (n > 0) {
        ssize_t r = ::write(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            brokenPipe = r < 0 && errno == EPIPE;
            ok = false;
            break;
        }
        p += r;
        n -= size_t(r);
    }
    // The failed write leaves SIGPIPE pending while it is blocked, and restoring the old mask
    // would deliver it. It is taken off here with a zero timeout, unless one was already pending
    // before the write and so belongs to someone else.
    if (brokenPipe && !sigismember(&pendingBefore, SIGPIPE)) {
        sigset_t pendingNow;
        sigpending(&pendingNow);
        if (sigismember(&pendingNow, SIGPIPE)) {
            struct timespec zero = {0, 0};
            sigtimedwait(&pipeSet, nullptr, &zero);
        }
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

bool OpenPort(Port& p, int index) {
    std::string target = PrinterTarget(index);
    if (!target.empty() && target[0] == '|') {
        std::string command = target.substr(1);
        if (command.find_first_not_of(" \t") == std::string::npos) return false;
        // The "e" sets close-on-exec: a program started later would otherwise inherit the write
        // end, and the spooler would not see end of input.
        p.pipe = ::popen(command.c_str(), "we");
        if (!p.pipe) return false;
        p.fd = fileno(p.pipe);
        return true;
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

bool FlushPort(Port& p) {
    if (p.pending.empty()) return true;
    bool ok = p.fd >= 0 && WriteAll(p.fd, p.pending.data(), p.pending.size());
    // Dropped after a failure too, since part of the bytes may already be out and would be printed
    // twice.
    p.pending.clear();
    return ok;
}

// Closes the port; false when the close failed or the spooler command failed.
bool ClosePort(Port& p) {
    bool ok = true;
    if (p.pipe) {
        // pclose waits for the command to end, so its exit status counts as part of the result.
        int status = ::pclose(p.pipe);
        ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    } else if (p.fd >= 0) {
        ok = ::close(p.fd) == 0 || errno == EINTR;
    }
    p.pipe = nullptr;
    p.fd = -1;
    p.pending.clear();
    return ok;
}

bool FlushAndClose(Port& p) {
    bool ok = FlushPort(p);
    // ClosePort stands first because && would skip it after a failed flush.
    return ClosePort(p) && ok;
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
    if (p.fd < 0 && !OpenPort(p, port)) return kPrinterIoError;
    char c = char(byte & 0xFF);
    p.pending.push_back(c);
    if (c == '\n' || c == '\f' || p.pending.size() >= kFlushAt) {
        if (!FlushPort(p)) {
            ClosePort(p);
            return kPrinterIoError;
        }
    }
    return kPrinterOk;
}

int ClosePrinters() {
    int status = kPrinterOk;
    // Goes on after a failure so that the other ports are still closed. A port never opened counts
    // as success.
    for (Port& p : State().port)
        if (!FlushAndClose(p)) status = kPrinterIoError;
    return status;
}

}  // namespace kx::plat
