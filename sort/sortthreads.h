// The group sort on worker threads (the multi-way merge's group loop).
#pragma once
#include <cstdint>

#include "sort/sortengine.h"

namespace kx::csort {

constexpr int kDefaultSortThreads = 8;
constexpr int kMaxSortThreads = 64;

// Threads sorting groups: KESTRIX_SORT_THREADS, else the cores but one, at
// most kDefaultSortThreads. 1 keeps the whole sort on the one thread.
int SortThreads();

// Loads, sorts (on threads workers) and stores every group of the n
// records, runs of them (all but the last), then merges them into the new
// index. False when the host cancelled.
bool RunGroupsOnThreads(int64_t n, int64_t runs, const GroupPlan& plan, int threads);

}  // namespace kx::csort
