// A file rewritten without risk to the one it replaces: the new contents go
// to a temporary file beside it ("NAME.new"), which takes the old file's
// place in one rename only when complete. A failure, a signal, an uncaught
// error or a Discard removes the temporary and leaves the old file as it was.
//
//   plat::ReplacementFile out;
//   out.Begin(ca.indexFileName);
//   plat::RecordFile f;
//   f.Open(out.Path(), length, plat::RecordFile::Create);
//   ... f.Write(...) ...
//   f.Close();
//   out.Commit();
#pragma once
#include <initializer_list>
#include <string>

namespace kx::plat {

class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();  // discards what was not committed

    // Starts the replacement of target (a suite path). An existing target
    // that cannot be written is refused with the error writing to it would
    // give (a write-protected file is not replaced behind the user's back).
    // The temporary is created empty and noted for removal at every way out.
    void Begin(const std::string& target);
    bool Active() const { return !temp_.empty(); }
    // Host path of the temporary, to open with any of the file classes.
    const std::string& Path() const { return temp_; }
    // Host path of the file being replaced.
    const std::string& Target() const { return target_; }
    // The caller has closed its file: sync the temporary and rename it over
    // the target, with the target's permission bits. On failure the
    // temporary is removed and the error thrown; the target is untouched.
    void Commit();
    // Removes the temporary; never throws.
    void Discard() noexcept;

    // Several files that make one whole (a database's .HDR, .DTA and .IDX):
    // all are synced before any is renamed, and when a rename fails the
    // targets renamed before it get their old contents back, so that either
    // every target is replaced or none is. The caller has closed its files.
    static void CommitAll(std::initializer_list<ReplacementFile*> files);

private:
    // fsync and the target's permission bits; Discard and throw on failure.
    void Prepare();
    std::string target_, temp_;
    int exitHandle_ = -1;
};

}  // namespace kx::plat
