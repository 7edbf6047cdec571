// Runs and the multi-way merge. Every group before the last is written to
// the work file as a sorted run of its own; one merge of all the runs and the
// last group then writes the new index. Equal keys come out in exactly the
// order that merging each group into one growing run gives (the group's
// entry, then the run's, alternately), so both ways write the same index.
#pragma once
#include <cstdint>
#include <vector>

#include "sort/sortengine.h"

namespace kx::csort {

RunPlan PlanRuns(int64_t runs, int64_t groupSize, int fanIn);
// Runs the merge reads at once with mergeMemory and the work-file layout.
int MergeFanIn();

// Opens the work file and plans the runs; StoreRun of the first run does it
// when not done before.
void BeginRuns(int64_t runs);
// Writes the sorted group number g (from 1, not the last) as its run, and
// merges a pass when one is due. written: the run is in the work file
// already (a worker wrote it; only without passes).
void StoreRun(int64_t g, int64_t runs, bool written = false);
// Merges the last group and every run into the new index.
void FinalMultiWayMerge();

}  // namespace kx::csort
