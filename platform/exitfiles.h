// The one registry of what the program does on its way out: files that must
// not outlive it (work files, unfinished output), removed at every way out, a
// fatal signal included, unless kept first; and hooks run at an orderly exit.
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

// Removes every noted file and forgets it. Safe in a signal handler: it
// touches only slots whose path was wholly written before they were marked
// ready, and calls nothing but unlink().
void RemoveNotedFiles();

// Hooks run at an exit of the program (ExitProgram: a normal end, a used-up
// key script; an uncaught error), before the noted files go: they may flush
// and close files. Not run at a transfer or a fatal signal. A hook that
// throws is skipped.
void AddExitHook(void (*fn)());
void RunExitHooks();

}  // namespace kx::plat
