#include "platform/writefault.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace kx::plat {

namespace {
int64_t failAt = 0;
int64_t passed = 0;
int failErr = 0;
bool fired = false;
bool killAtPoint = false;

// KESTRIX_WRITE_FAULT=N fails the Nth point of this process with ENOSPC;
// N:kill ends the process there with SIGKILL instead, as a crash would.
// For tests that drive whole programs.
void ReadEnvironment() {
    static bool read = false;
    if (read) return;
    read = true;
    const char* v = std::getenv("KESTRIX_WRITE_FAULT");
    if (!v || !*v) return;
    char* end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    if (n <= 0) return;
    failAt = n;
    failErr = ENOSPC;
    killAtPoint = end && std::strcmp(end, ":kill") == 0;
}
}  // namespace

void SetWriteFault(int64_t n, int err) {
    ReadEnvironment();
    killAtPoint = false;
    failAt = n > 0 ? n : 0;
    failErr = err;
    passed = 0;
    fired = false;
}

void ClearWriteFault() { SetWriteFault(0, 0); }

bool WriteFaultFired() { return fired; }

int64_t WriteFaultPoints() { return passed; }

int WriteFaultCheck() {
    ReadEnvironment();
    if (failAt == 0) return 0;
    if (++passed != failAt) return 0;
    fired = true;
    if (killAtPoint) std::raise(SIGKILL);
    return failErr;
}

}  // namespace kx::plat
