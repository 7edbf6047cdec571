// The index sort's screens and program: the Sort Section dialogue, the
// sort's own key reader and the way out (the engine is sortengine.h).
#pragma once

namespace kx::csort {

// --- specification screens and program (sortspec.cpp, csort.cpp) ---
enum class SpecOutcome { Sort, RecordNumberOrder, Finish };
SpecOutcome RunSpecification();
void DrawSortSection();
// Waits for one key through the sort's key reader.
int WaitKey();
// Finish: sort information, "Transferring back to" and the transfer.
[[noreturn]] void Finish();
int SortMain(int argc, char** argv);

}  // namespace kx::csort
