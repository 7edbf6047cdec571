// The sort program: start, the program-wide error handler, the ending and
// the removal of the work file and an unfinished index on every way out.
#include <cmath>
#include <cstdlib>
#include <new>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/suite/program.h"
#include "common/ui/screens.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "sort/sortengine.h"
#include "sort/sortscreens.h"

namespace kx::csort {

namespace {

void KeepIndexOrder() {
    sortState.indexSortField = ca.lastSortField;
    sortState.indexSortOrder = ca.lastSortOrder;
}

void RestoreIndexOrder() {
    ca.lastSortField = sortState.indexSortField;
    ca.lastSortOrder = sortState.indexSortOrder;
}

// The program-wide handler: memory runs out -> the specification is too
// complex; anything else is shown with its code and line. Both remove the
// work file and an unfinished index and begin a new specification.
const ErrorTable& SortErrors() {
    static const ErrorTable table = WithDatabaseRules({
        {.codes = {errOutOfMemory, errOutOfStringSpace},
         .message = " Sort specifications too complex",
         .clearScreen = true,
         .beep = true,
         .closeFiles = true,
         .then = Resume::NewSpecification},
        {.message = " Error {code} in {where}", .beep = true, .closeFiles = true, .then = Resume::NewSpecification},
    });
    return table;
}

void CloseSortFiles() {
    CleanupFiles();
    CloseDataFile();
}

ProgramInfo SortProgramInfo() {
    ProgramInfo info;
    info.name = kProgSort;
    info.fileName = "KX-SORT.EXE";
    info.needsCommonArea = false;
    info.entry = EntryVariant::Sort;
    info.sortKeyReader = true;
    info.closeFiles = CloseSortFiles;
    return info;
}

}  // namespace

void Finish() {
    TransferBack([] {
        SetNormalColors();
        BoxInColor(9, 20, 40, 4, ca.colorHighlight);
        if (sortState.sortCancelled) {
            AbandonSortRun();
            PrintAt(10, 35, "Cancelled...", ca.colorHighlight);
        } else {
            // Shown, then the ending goes on: a handler that began a new
            // specification would meet the same failure at every way out.
            // The index and the sort information go together: without the
            // one, the other is taken back.
            try {
                WriteSortInfo();
                CompleteSortRun();
                ca.sortPending = ca.falseValue;
            } catch (const SuiteError& e) {
                AbandonSortRun();
                RestoreIndexOrder();
                HandleError(SortErrors(), e, opSaveFile);
            }
        }
        plat::SetCursorVisible(false);
        PrintAt(11, 24, "Transferring back to " + ca.returnProgram, ca.colorHighlight);
    });
}

namespace {

// One specification, the sort it asks for and the transfer back.
void SpecificationPass() {
    sortState.sortCancelled = false;
    SpecOutcome outcome = RunSpecification();
    // A data file that a failed transfer back closed is opened before the
    // records are read.
    if (outcome != SpecOutcome::Finish && !DataFileOpen()) OpenDataFile();
    // An index that may not be written is said so before any work.
    if (outcome != SpecOutcome::Finish)
        Guarded(SortErrors(), opWriteDatabase, [] { plat::CheckWritable(ca.indexFileName); });
    if (outcome != SpecOutcome::Finish) TakeDatabase();
    switch (outcome) {
        case SpecOutcome::Sort:
            if (PlanSort() && RunGroups() && !sortState.sortCancelled)
                KeepIndexOrder();
            else
                RestoreIndexOrder();
            Finish();
        case SpecOutcome::RecordNumberOrder:
            IndexRecordNumberOrder();
            KeepIndexOrder();
            Finish();
        case SpecOutcome::Finish:
            RestoreIndexOrder();
            Finish();
    }
}

}  // namespace

int SortMain(int argc, char** argv) {
    StartKind kind = StartUtility(SortProgramInfo(), argc, argv);
    // Started on its own: end at once, showing nothing.
    if (kind == StartKind::NoCommonArea) return 0;
    if (!IsTrue(ca.suiteActive)) EndProgram(0);
    SetSortHost(&SortScreens());
    KeepIndexOrder();
    ProgramLoop loop;
    loop.errors = &SortErrors();
    loop.open = OpenDataFile;
    loop.isOpen = DataFileOpen;
    loop.pass = SpecificationPass;
    loop.leave = [] {
        sortState.sortCancelled = true;
        RestoreIndexOrder();
        Finish();
    };
    loop.openHint = "<Esc> to go back, <Q> to Quit, any other key to try again";
    RunProgramLoop(loop);
}

}  // namespace kx::csort
