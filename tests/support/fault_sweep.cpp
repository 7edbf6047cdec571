/*
 * Repeats one operation with the write fault armed at point 1, 2, 3 and so on, until a run ends
 * without the fault firing. Each pass prepares, records file contents and directory names, arms
 * the fault, runs, disarms, and only then checks what is left. With three write points, runs 1 to
 * 3 fire, run 4 does not, and 3 is returned.
 */
#include "fault_sweep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/writefault.h"
#include "program_runner.h"

namespace kxtest {

namespace {

std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    // With the error_code a directory that cannot be opened lists as empty; subdirectories appear
    // by name but are not entered.
    for (auto& e : std::filesystem::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
}

// A sweep that never ends is a fault of the sweep, not of the operation.
constexpr int kMaxPoints = 100000;

}  // namespace

int SweepWriteFaults(const FaultSweep& s) {
    int fired = 0;
    for (int n = 1; n <= kMaxPoints; ++n) {
        if (s.prepare) s.prepare();
        std::map<std::string, std::string> before;
        for (const std::string& f : s.unchanged) before[f] = ReadFile(f);
        const std::set<std::string> names = Listing(s.dir);
        kx::plat::SetWriteFault(n, s.err);
        bool threw = false;
        try {
            s.run();
        } catch (const kx::SuiteError& e) {
            threw = true;
            EXPECT_TRUE(kx::plat::WriteFaultFired()) << "point " << n << ": failed without the fault: " << e.what();
            EXPECT_EQ(e.code(), s.expectedCode) << "point " << n << ": " << e.what();
        } catch (...) {
            // Disarmed before rethrowing, or the fault would stay armed for whatever runs next.
            kx::plat::ClearWriteFault();
            ADD_FAILURE() << "point " << n << ": the operation failed with something other than a SuiteError";
            throw;
        }
        // Asked before the fault is cleared, and cleared before the checks, so that verifyDone and
        // afterFailure run with no fault armed.
        const bool hit = kx::plat::WriteFaultFired();
        kx::plat::ClearWriteFault();
        if (!hit) {
            EXPECT_FALSE(threw);
            if (s.verifyDone) s.verifyDone();
            return fired;
        }
        ++fired;
        if (!threw) {
            // Absorbed (a scratch file's close, say): only a complete result will do.
            if (s.verifyDone)
                s.verifyDone();
            else
                ADD_FAILURE() << "point " << n << ": the failure was not reported";
            // HasFailure covers the whole current test, so a failure recorded before the sweep
            // also ends it here.
            if (::testing::Test::HasFailure()) return fired;
            continue;
        }
        if (s.afterFailure) s.afterFailure();
        for (const auto& [file, bytes] : before)
            EXPECT_TRUE(ReadFile(file) == bytes) << "point " << n << ": " << file << " changed";
        const std::set<std::string> after = Listing(s.dir);
        for (const std::string& name : after)
            EXPECT_TRUE(names.count(name)) << "point " << n << ": " << name << " left behind";
        if (::testing::Test::HasFailure()) return fired;  // one broken point is enough to read
    }
    ADD_FAILURE() << "more than " << kMaxPoints << " write points";
    return fired;
}

}  // namespace kxtest
