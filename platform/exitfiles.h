// Files that must not outlive the program (work files, unfinished output):
// removed at every way out, a fatal signal included, unless kept first.
#pragma once
#include <string>

namespace kx::plat {

// Notes the file for removal at exit; returns a handle (-1 when the table is
// full or the path too long, in which case nothing is noted).
int RemoveAtExit(const std::string& suitePath);
// The same for a host path taken as it stands (a file about to be created,
// which no lookup of another spelling may stand in for).
int RemoveHostPathAtExit(const std::string& hostPath);
// The file stays after all (it was finished, renamed or removed already).
void KeepAtExit(int handle);
// The same for every note of this file.
void KeepAtExit(const std::string& suitePath);

}  // namespace kx::plat
