// The operating system's advisory lock on a file (flock), held while the
// object lives. A crash releases it with the process, so a lock file left
// behind means nothing: only a held lock counts.
#pragma once
#include <string>

namespace kx::plat {

class FileLock {
public:
    enum Kind { Shared, Exclusive };
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { Unlock(); }

    // Locks the file (created when missing, never removed) without waiting.
    // Returns false when another open of it holds a lock that conflicts;
    // throws SuiteError when the file cannot be opened. Asking again with
    // another kind converts the lock held; a refused conversion leaves no
    // lock held (the system lets go of the old one first), so convert only
    // from exclusive to shared, which is never refused.
    bool TryLock(const std::string& suitePath, Kind kind);
    void Unlock() noexcept;
    bool Held() const { return fd_ >= 0; }
    Kind HeldKind() const { return kind_; }

private:
    int fd_ = -1;
    Kind kind_ = Shared;
};

}  // namespace kx::plat
