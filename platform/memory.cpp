/*
 * Answers how much memory is left or was used, and hands out big tables aligned to 2 MiB.
 * AvailableMemory prefers the kernel's own estimate, falls back on free pages and, with neither,
 * assumes 64 MiB.
 */
#include "platform/memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace kx::plat {

int64_t AvailableMemory() {
    // MemAvailable counts reclaimable cache too, which free pages alone miss.
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        long long kb = -1;
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "MemAvailable:", 13) == 0) {
                std::sscanf(line + 13, "%lld", &kb);
                break;
            }
        }
        std::fclose(f);
        if (kb >= 0) return int64_t(kb) * 1024;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) return int64_t(pages) * size;
    return int64_t(64) << 20;
}

namespace {
constexpr size_t kLargePage = size_t(2) << 20;
}

LargeTable AllocateLargeTable(size_t bytes) {
    if (bytes == 0) return LargeTable();
    auto* p = static_cast<char*>(::operator new[](bytes, std::align_val_t(kLargePage)));
    // Only whole large pages are advised: a 5 MiB table gets the advice on its first 4 MiB. It is
    // a hint, so a refusal still leaves usable ordinary pages.
    if (bytes >= kLargePage) (void)::madvise(p, bytes / kLargePage * kLargePage, MADV_HUGEPAGE);
    return LargeTable(p);
}

// The alignment must be the one given to operator new[].
void LargeTableFree::operator()(char* p) const { ::operator delete[](p, std::align_val_t(kLargePage)); }

int64_t PeakMemory() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return int64_t(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

}  // namespace kx::plat
