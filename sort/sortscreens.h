// The index sort's screens and program: the Sort Section dialogue, the
// sort's own key reader, the screens of a run and the way out (the engine is
// sortengine.h).
#pragma once
#include <cstdint>
#include <string>

#include "sort/sortengine.h"

namespace kx::csort {

// kx-sort's host: the run's boxes, counters and questions on the screen,
// and Esc from the keyboard.
class ScreenSortHost : public SortHost {
public:
    void Planning() override;
    void Planned() override;
    void NotEnoughRoom() override;
    bool AskWorkDrive(std::string& driveText, int& driveNumber) override;
    bool WorkSpaceShort(int64_t freeBytes, int64_t need) override;
    void WorkDriveTaken() override;
    void LoadingGroup(int64_t first, int64_t last) override;
    void SortingGroup() override;
    // Esc waiting at the keyboard cancels; any other waiting key is dropped.
    bool PassBegins(int pass) override;
    void WritingFirstRun() override;
    void MergingToDisk() override;
    void IndexBegins(IndexFrom from) override;
    void IndexProgress(int64_t position) override;

private:
    int progressColor_ = 0;
};
// The one kx-sort draws through.
ScreenSortHost& SortScreens();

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
