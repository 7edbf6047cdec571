// Read-only mappings of files that another program may cut while they are
// mapped. Touching a page past a file's new end raises SIGBUS, which would end
// the program; the guard's handler instead turns the pages from the fault on
// into zeros and marks the mapping cut, so the copy under way finishes and its
// owner, seeing the mark, reads from the file as if nothing had been mapped.
#pragma once
#include <cstddef>

namespace kx::plat {

class GuardedMapping {
public:
    GuardedMapping() = default;
    GuardedMapping(const GuardedMapping&) = delete;
    GuardedMapping& operator=(const GuardedMapping&) = delete;
    ~GuardedMapping() { Unmap(); }
    // Maps the first length bytes of fd for reading. False when it cannot
    // (nothing is then mapped and reads go to the file).
    bool Map(int fd, size_t length);
    void Unmap();
    bool IsMapped() const { return base_ != nullptr; }
    const char* Data() const { return base_; }
    size_t Length() const { return length_; }
    // True when a page was found cut since Map; what was copied from the
    // mapping since then may hold zeros for the file's bytes.
    bool WasCut() const;

private:
    char* base_ = nullptr;
    size_t length_ = 0;
    int slot_ = -1;
};

// Puts the guard's SIGBUS handler in front of the one installed now (which
// still gets every fault that is not a cut mapping's). Mapping does this;
// whoever installs its own SIGBUS handler later calls it again.
void GuardMappedReads();

}  // namespace kx::plat
