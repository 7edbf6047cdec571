// The tests' one temporary directory: created fresh, removed with all it
// holds at the end of its scope (write permissions a test took away are
// given back first).
#pragma once
#include <filesystem>
#include <string>

namespace kxtest {

class TempDir {
public:
    explicit TempDir(const std::string& tag = "t");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // Writes bytes to a file of the directory (subdirectories created).
    void Put(const std::string& name, const std::string& bytes) const;

private:
    std::string dir_;
};

// A fixture's files: a TempDir under the short names the tests use.
class TempFiles {
protected:
    std::string Path(const std::string& name) const { return temp_.Path(name); }
    void Put(const std::string& name, const std::string& bytes) const { temp_.Put(name, bytes); }
    static std::string Slurp(const std::string& path);

    TempDir temp_;
    std::filesystem::path dir_ = temp_.Dir();
};

}  // namespace kxtest
