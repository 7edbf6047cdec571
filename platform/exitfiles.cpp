#include "platform/exitfiles.h"

#include <unistd.h>

#include <cstring>

#include "platform/files.h"
#include "platform/system.h"

namespace kx::plat {

namespace {

// Host paths prepared in advance: the cleanup may run in a signal handler,
// where only unlink() of a ready path is safe.
constexpr int kSlots = 8;
constexpr size_t kPathMax = 4096;
char paths[kSlots][kPathMax];

void RemoveNotedFiles() {
    for (auto& p : paths) {
        if (p[0] != '\0') {
            ::unlink(p);
            p[0] = '\0';
        }
    }
}

}  // namespace

int RemoveAtExit(const std::string& suitePath) { return RemoveHostPathAtExit(HostPath(suitePath)); }

int RemoveHostPathAtExit(const std::string& host) {
    if (host.empty() || host.size() >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (paths[i][0] == '\0') {
            std::memcpy(paths[i], host.c_str(), host.size() + 1);
            // The table runs once per registration; register again each time.
            AddCleanup(RemoveNotedFiles);
            return i;
        }
    }
    return -1;
}

void KeepAtExit(int handle) {
    if (handle >= 0 && handle < kSlots) paths[handle][0] = '\0';
}

void KeepAtExit(const std::string& suitePath) {
    const std::string host = HostPath(suitePath);
    for (auto& p : paths)
        if (p[0] != '\0' && host == p) p[0] = '\0';
}

}  // namespace kx::plat
