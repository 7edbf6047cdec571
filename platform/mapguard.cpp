/*
 * Keeps a fixed table of mapped address ranges that a SIGBUS handler can search without taking a
 * lock. Map claims a slot, maps the file and publishes the range. A fault inside a published range
 * lays zero pages over the rest of it and sets the slot's cut mark, so an owner copies first and
 * asks WasCut afterwards. Other faults go to the handler installed before.
 */
#include "platform/mapguard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace kx::plat {

namespace {

// The handler reads the table, so it holds plain atomics and no allocation.
constexpr int kSlots = 64;
struct Slot {
    std::atomic<bool> used{false};
    std::atomic<uintptr_t> begin{0}, end{0};
    std::atomic<int> cut{0};
};
Slot slots[kSlots];
std::atomic<uintptr_t> pageMask{0};

std::mutex installLock;
struct sigaction previous {};

void OnBusError(int sig, siginfo_t* info, void* context) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
    for (Slot& s : slots) {
        const uintptr_t b = s.begin.load(std::memory_order_acquire), e = s.end.load(std::memory_order_acquire);
        if (b == 0 || at < b || at >= e) continue;
        // Zeros in place of the cut pages let the faulting copy finish.
        const uintptr_t page = at & pageMask.load(std::memory_order_relaxed);
        // The zeros run from the faulting page to the end of the range. With 4096-byte pages, a
        // range of 0x10000 to 0x15000 and a fault at 0x12010, page is 0x12000 and 0x3000 bytes are
        // replaced; the two pages before it still show the file.
        if (::mmap(reinterpret_cast<void*>(page), e - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
            MAP_FAILED)
            break;
        s.cut.store(1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return;
    }
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
    } else {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    }
}

}  // namespace

void GuardMappedReads() {
    std::lock_guard<std::mutex> hold(installLock);
    struct sigaction now {};
    if (::sigaction(SIGBUS, nullptr, &now) != 0) return;
    // With our handler already in front, saving it as previous would make it call itself on a
    // fault it does not own.
    if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == OnBusError) return;
    previous = now;
    struct sigaction ours {};
    ours.sa_sigaction = OnBusError;
    ours.sa_flags = SA_SIGINFO;
    sigemptyset(&ours.sa_mask);
    ::sigaction(SIGBUS, &ours, nullptr);
}

bool GuardedMapping::Map(int fd, size_t length) {
    Unmap();
    if (length == 0) return false;
    if (pageMask.load(std::memory_order_relaxed) == 0) {
        long size = ::sysconf(_SC_PAGESIZE);
        pageMask.store(~uintptr_t((size > 0 ? size : 4096) - 1), std::memory_order_relaxed);
    }
    GuardMappedReads();
    int slot = -1;
    for (int i = 0; i < kSlots && slot < 0; ++i) {
        bool expected = false;
        if (slots[i].used.compare_exchange_strong(expected, true)) slot = i;
    }
    if (slot < 0) return false;
    void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        slots[slot].used.store(false);
        return false;
    }
    Slot& s = slots[slot];
    s.cut.store(0, std::memory_order_relaxed);
    // The end goes in before the begin: the handler skips a slot whose begin is 0, so it cannot
    // act on half a range.
    s.end.store(reinterpret_cast<uintptr_t>(p) + length, std::memory_order_release);
    s.begin.store(reinterpret_cast<uintptr_t>(p), std::memory_order_release);
    base_ = static_cast<char*>(p);
    length_ = length;
    slot_ = slot;
    return true;
}

void GuardedMapping::Unmap() {
    if (!base_) return;
    Slot& s = slots[slot_];
    // The range is withdrawn before munmap, so the handler cannot lay zeros over addresses that
    // may by then belong to something else. The slot is released last, so no other Map claims it
    // meanwhile.
    s.begin.store(0, std::memory_order_release);
    s.end.store(0, std::memory_order_release);
    ::munmap(base_, length_);
    s.used.store(false, std::memory_order_release);
    base_ = nullptr;
    length_ = 0;
    slot_ = -1;
}

bool GuardedMapping::WasCut() const {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return slot_ >= 0 && slots[slot_].cut.load(std::memory_order_relaxed) != 0;
}

}  // namespace kx::plat
