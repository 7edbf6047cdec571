// READDIR: names of directory entries matching a pattern.
#pragma once
#include <string>
#include <vector>

namespace kx {

// names is indexed from 1 (names[0] unused); grows as needed; at most 90.
void ListFiles(const std::string& pattern, std::vector<std::string>& names, int& count,
               const std::string& extension);

}  // namespace kx
