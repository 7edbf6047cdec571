// A file rewritten without risk to the one it replaces: the new contents go
// to a temporary file of a name no other file has, beside the target
// ("NAME.kx-XXXXXX.new"), which takes the target's place in one rename only
// when complete. A failure, a signal, an uncaught error or a Discard removes
// the temporary and leaves the old file as it was; a temporary that a killed
// program left is removed by the next replacement of the same target.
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
#include <string_view>

namespace kx::plat {

class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();  // discards what was not committed

    // Starts the replacement of target (a suite path). An existing target
    // that cannot be written is refused with the error writing to it would
    // give (a write-protected file, one without any write permission bit, is
    // not replaced behind the user's back, whoever runs the program); so is
    // a directory (75) or a device, FIFO or socket (64). A target that is a
    // symbolic link is not followed: the link itself is replaced. The
    // temporary is created anew (never through a link or over another file)
    // and noted for removal at every way out.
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

    // Whether a directory entry is a temporary of a replacement of the file
    // named target (a plain name, without directory).
    static bool IsTemporaryOf(const std::string& entry, const std::string& target);
    // Removes the temporaries of target (a suite path) that a killed program
    // left; Begin does this too. Never throws.
    static void RemoveStaleTemporaries(const std::string& target) noexcept;

private:
    // fsync and the target's permission bits; Discard and throw on failure.
    void Prepare();
    // The rename is done: the temporary is the target now.
    void Done();
    std::string target_, temp_;
    int fd_ = -1;  // the temporary, locked while this object owns it
    int exitHandle_ = -1;
};

// A file whose whole new contents are at hand: begun, written, closed and
// committed through a ReplacementFile.
void ReplaceContents(const std::string& target, std::string_view bytes);

}  // namespace kx::plat
