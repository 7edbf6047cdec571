// The reference the sort's multi-way merge is checked against: every group
// merged into one growing run in the work file, entry by entry, the group's
// entry first on equal keys, the last group merged into the new index. Slow
// (the run is read and written again for every group) but plain enough to
// trust; it tells the host what the sort tells it, so the screens match too.
#pragma once

namespace kxtest {

// As kx::csort::RunGroups after PlanSort, on the one thread; false when
// cancelled.
bool RunGroupsPairwise();

}  // namespace kxtest
