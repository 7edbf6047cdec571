#include "platform/exitfiles.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/files.h"

namespace kx::plat {

namespace {

// A slot is claimed (free -> writing), its path written, then published with
// a release store (writing -> ready). A signal arriving at any point sees
// either a ready slot with a whole path or a slot it leaves alone.
enum SlotState : int { kFree, kWriting, kReady };
static_assert(std::atomic<int>::is_always_lock_free, "slot states must be usable in a signal handler");

constexpr int kSlots = 8;
constexpr size_t kPathMax = 4096;
struct Slot {
    std::atomic<int> state{kFree};
    char path[kPathMax];
};
Slot slots[kSlots];

constexpr int kMaxExitHooks = 8;
void (*exitHooks[kMaxExitHooks])() = {};

}  // namespace

int RemoveAtExit(const std::string& suitePath) { return RemoveHostPathAtExit(HostPath(suitePath)); }

int RemoveHostPathAtExit(const std::string& host) {
    if (host.empty() || host.size() >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (slots[i].state.compare_exchange_strong(expected, kWriting, std::memory_order_acquire)) {
            std::memcpy(slots[i].path, host.c_str(), host.size() + 1);
            slots[i].state.store(kReady, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void KeepAtExit(int handle) {
    if (handle >= 0 && handle < kSlots) {
        int expected = kReady;
        slots[handle].state.compare_exchange_strong(expected, kFree, std::memory_order_acq_rel);
    }
}

void KeepAtExit(const std::string& suitePath) {
    const std::string host = HostPath(suitePath);
    for (auto& s : slots) {
        int expected = kReady;
        if (s.state.load(std::memory_order_acquire) == kReady && host == s.path)
            s.state.compare_exchange_strong(expected, kFree, std::memory_order_acq_rel);
    }
}

void RemoveNotedFiles() {
    for (auto& s : slots) {
        // Taken back to writing while it is unlinked, so that nothing else
        // claims the slot and overwrites the path under the unlink.
        int expected = kReady;
        if (s.state.compare_exchange_strong(expected, kWriting, std::memory_order_acquire)) {
            ::unlink(s.path);
            s.state.store(kFree, std::memory_order_release);
        }
    }
}

void AddExitHook(void (*fn)()) {
    for (auto& h : exitHooks)
        if (h == fn) return;
    for (auto& h : exitHooks)
        if (!h) {
            h = fn;
            return;
        }
}

void RunExitHooks() {
    for (auto& h : exitHooks) {
        if (auto fn = h) {
            h = nullptr;
            try {
                fn();
            } catch (...) {
            }
        }
    }
}

}  // namespace kx::plat
