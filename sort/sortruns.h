// Runs and the multi-way merge. Every group before the last is written to
// the work file as a sorted run of its own; one merge of all the runs and the
// last group then writes the new index. Equal keys come out in exactly the
// order that merging each group into one growing run gives (the group's
// entry, then the run's, alternately), so both ways write the same index.
#pragma once
#include <cstdint>
#include <vector>

namespace kx::csort {

// MultiWay is the sort's way; Pairwise merges every group into one growing
// run and is kept as the reference the multi-way merge is checked against.
// PlanSort sets it from KESTRIX_SORT_MERGE ("pairwise").
enum class MergeMethod { MultiWay, Pairwise };
extern MergeMethod mergeMethod;

// Bytes for the merge's run buffers (KESTRIX_SORT_MERGE_MEMORY caps it).
extern int64_t mergeMemory;

// Where each run lies in the work file and which runs are merged in passes
// before the last merge, when there are more runs than the merge's memory
// reads at once. A pass merges the base (groups 1..firstRun-1, at
// baseStart..end) with runs firstRun..lastRun into newStart..end; the runs of
// a pass lie just before newStart, so the writer never reaches an entry not
// yet read. The work file never holds more than runs x groupSize entries.
struct RunPlan {
    struct Pass {
        int64_t firstRun = 0, lastRun = 0, baseStart = 0, newStart = 0;
    };
    int64_t runs = 0;            // groups before the last
    int64_t groupSize = 0;       // entries of each run
    int fanIn = 0;               // runs read at once, the base and the last group included
    std::vector<int64_t> start;  // start[g]: first entry of group g's run (g from 1)
    std::vector<Pass> passes;    // in order; pass k follows the storing of its lastRun
    int64_t baseGroups = 0;      // groups in the base at the last merge (0: no base)
    int64_t baseStart = 0;
};
RunPlan PlanRuns(int64_t runs, int64_t groupSize, int fanIn);
// Runs the merge reads at once with mergeMemory and the work-file layout.
int MergeFanIn();

// Writes the sorted group number g (from 1, not the last) as its run, and
// merges a pass when one is due. The first call opens the work file.
void StoreRun(int64_t g, int64_t runs);
// Merges the last group and every run into the new index.
void FinalMultiWayMerge();

}  // namespace kx::csort
