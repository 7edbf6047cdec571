/*
 * Gives a test a scratch directory that lives as long as its TempDir, and reads and writes whole
 * files as raw bytes.
 */
#include "tests/dbfiles/test_util.h"

#include "platform/files.h"

namespace kxtest {

using namespace kx::plat;

TempDir::TempDir() {
    dir_ = MakeTempFile("kx-dbfiles-");
    DeleteFile(dir_);
    MakeDirectory(dir_);
}

// Files go first, then the directory. Errors are swallowed because an exception leaving a
// destructor ends the program.
TempDir::~TempDir() {
    try {
        for (const std::string& name : FindFiles(dir_ + "/*")) DeleteFile(Path(name));
        RemoveDirectory(dir_);
    } catch (...) {
    }
}

std::string ReadBytes(const std::string& path) {
    ByteFile f;
    f.Open(path, ByteFile::ReadOnly);
    std::string s(size_t(f.Length()), '\0');
    s.resize(f.ReadAt(0, s.data(), s.size()));
    f.Close();
    return s;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    TextWriter w;
    w.Open(path);
    w.Write(bytes);
    w.Close();
}

}  // namespace kxtest
