// Walks every index entry of a database reading its record (baseline), then
// the same with PauseCheck::Cancelled() after each entry; best of three.
#include <chrono>
#include <cstdio>
#include <string>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "common/db/records.h"
#include "common/ui/screens.h"
#include "platform/backend.h"
#include "platform/system.h"

using namespace kx;

namespace {

// Calls f three times and returns the shortest run in seconds. The start value of 1e30 lies far
// above a real run, so the first run replaces it.
template <class F>
double Best(F&& f) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        if (d.count() < best) best = d.count();
    }
    return best;
}

// Opens a new RecordWalk on each call, so the repeated runs start afresh on the same open files. A
// null check gives the baseline. Entries that are not Selected are walked but not counted.
int64_t Walk(PauseCheck* check) {
    RecordWalk walk(db.data, &db.index, int64_t(ca.recordCount));
    int64_t selected = 0;
    for (WalkStep s; (s = walk.Next()) != WalkStep::End;) {
        if (s == WalkStep::Selected) ++selected;
        // A cancel ends the walk early and leaves the count short, which main notices when it
        // compares a with b.
        if (check && check->Cancelled()) break;
    }
    return selected;
}

}  // namespace

int main(int argc, char** argv) {
    // --terminal: the terminal backend's poll (run it in a terminal; the
    // figures are printed after the screen is given back).
    const bool terminal = argc == 3 && std::string(argv[1]) == "--terminal";
    if (argc != 2 && !terminal) {
        std::fprintf(stderr, "usage: kx-pause-bench [--terminal] DATABASE\n");
        return 2;
    }
    FillCommonDefaults(ca, DefaultsOptions{});
    LoadDatabaseIntoCommonArea(argv[argc - 1]);
    if (terminal) {
        if (!plat::InitPlatform(plat::StartOptions{})) return 2;
    } else {
        plat::SetBackend(plat::MakeHeadlessBackend());
    }
    OpenDatabaseFiles(plat::RecordFile::ReadOnly);
    PausePrompts prompts;
    prompts.paused = {25, 21, "<Esc> to cancel, <Spacebar> to continue"};
    prompts.running = {25, 28, "Press <Spacebar> to pause"};
    PauseCheck check(prompts);
    int64_t a = 0, b = 0;
    const double bare = Best([&] { a = Walk(nullptr); });
    const double polled = Best([&] { b = Walk(&check); });
    if (terminal) plat::CurrentBackend().Suspend();
    // a and b hold the counts of the last run of each kind. The ratio has a meaning when both
    // walks did the same work, so unequal counts end the program without figures.
    if (a != b) {
        std::fprintf(stderr, "the walks differ: %lld and %lld records\n", (long long)a, (long long)b);
        return 1;
    }
    std::printf("%.0f records, %lld selected\n", ca.recordCount, (long long)a);
    std::printf("walk (baseline)          %.3f s\n", bare);
    std::printf("walk + pause check       %.3f s\n", polled);
    // A baseline of 0.50 s and 0.55 s with the check print 1.10, a cost of ten percent.
    std::printf("ratio (with / baseline)  %.2f\n", polled / bare);
    return 0;
}
