// Test hook: makes one write-side operation fail as a full or broken disk
// would, so that tests can show that no failure point loses or damages data.
// The points counted are every write to a file, every close of a file that
// was written, and the sync and rename of a replacement file.
#pragma once
#include <cstdint>

namespace kx::plat {

// Whole programs: KESTRIX_WRITE_FAULT=PROGRAM:N:ERRNO sets the fault in
// the program of that executable name when it starts (InitPlatform);
// PROGRAM:N:kill ends it there with SIGKILL, as a crash would.

// The nth point from now on fails with the errno value err (once); n = 0
// turns the hook off. err = kWriteFaultKills: the process is killed there.
constexpr int kWriteFaultKills = -1;
// Sets the fault from KESTRIX_WRITE_FAULT when it names this program
// (InitPlatform does it; the tools without a screen call it themselves).
void WriteFaultFromEnvironment();
void SetWriteFault(int64_t n, int err);
void ClearWriteFault();
// Whether the fault set last has fired.
bool WriteFaultFired();
// Points passed since the fault was set.
int64_t WriteFaultPoints();

// For the platform's own write paths: the errno value to fail with at this
// point, or 0.
int WriteFaultCheck();

}  // namespace kx::plat
