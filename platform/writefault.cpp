#include "platform/writefault.h"

#include <atomic>
#include <csignal>

namespace kx::plat {

namespace {
int64_t failAt = 0;
// Counted by every thread that writes (the sort writes on several).
std::atomic<int64_t> passed{0};
int failErr = 0;
std::atomic<bool> fired{false};
}  // namespace

void SetWriteFault(int64_t n, int err) {
    failAt = n > 0 ? n : 0;
    failErr = err;
    passed = 0;
    fired = false;
}

void ClearWriteFault() { SetWriteFault(0, 0); }

bool WriteFaultFired() { return fired; }

int64_t WriteFaultPoints() { return passed; }

int WriteFaultCheck() {
    if (failAt == 0) return 0;
    if (passed.fetch_add(1) + 1 != failAt) return 0;
    fired = true;
    if (failErr == kWriteFaultKills) std::raise(SIGKILL);
    return failErr;
}

}  // namespace kx::plat
