// Write-fault sweep: an operation that writes files is run again and again
// with its 1st, 2nd, 3rd ... write, close, sync or rename failing, until a
// run passes every point. After each failed run the error must be the one
// the fault stands for, the guarded files byte-identical to what they were
// and no new file (a temporary) left in the directory.
#pragma once
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace kxtest {

struct FaultSweep {
    std::string dir;                     // no file may appear here
    std::vector<std::string> unchanged;  // byte-identical after a failure
    int err = ENOSPC;                    // what the failing point reports
    int expectedCode = kx::errDiskFull;  // the suite's code the operation must throw
    std::function<void()> prepare;       // before each run (may be empty)
    std::function<void()> run;           // the operation
    std::function<void()> afterFailure;  // what the program does after the error (may be empty)
    // Checks the result of a run that completed: the last one, and any run
    // whose fault the operation rightly absorbed (the close of a scratch
    // file it removes). Without it an absorbed fault fails the sweep.
    std::function<void()> verifyDone;
};

// Returns the number of faults that fired (each one checked through gtest).
int SweepWriteFaults(const FaultSweep& sweep);

}  // namespace kxtest
