/*
 * Creates a uniquely named directory under the system's temporary path and deletes the whole tree
 * on destruction, ignoring errors there so that cleanup does not throw.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "program_runner.h"

namespace fs = std::filesystem;

namespace kxtest {

TempDir::TempDir(const std::string& tag) {
    // mkdtemp overwrites the six X characters in place, so tmpl holds the real name afterwards.
    std::string tmpl = (fs::temp_directory_path() / ("kxtest-" + tag + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a directory like " + tmpl);
    dir_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner permissions return to each directory before increment descends into it, since listing
    // and deleting its entries need them.
    for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
}

void TempDir::Put(const std::string& name, const std::string& bytes) const {
    const fs::path p = fs::path(dir_) / name;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    WriteFile(p.string(), bytes);
}

std::string TempFiles::Slurp(const std::string& path) { return ReadFile(path); }

}  // namespace kxtest
