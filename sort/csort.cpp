// The sort program: start, the program-wide error handler, the ending and
// the removal of the work file and an unfinished index on every way out.
#include <cmath>
#include <cstdlib>
#include <new>

#include "common/allsubs.h"
#include "common/common_area.h"
#include "common/screens.h"
#include "common/getchar4.h"
#include "common/getinkey.h"
#include "common/transfer.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "sort/csort.h"

namespace kx::csort {

namespace {

// The order the index really has: the dialogue stores the first level in
// lastSortField and lastSortOrder as it is entered, so a sort that does not
// rewrite the index puts these back.
int indexSortField = 0;
int indexSortOrder = orderAscending;

void KeepIndexOrder() {
    indexSortField = ca.lastSortField;
    indexSortOrder = ca.lastSortOrder;
}

void RestoreIndexOrder() {
    ca.lastSortField = indexSortField;
    ca.lastSortOrder = indexSortOrder;
}

void TooComplex() {
    WarningBeep();
    SetNormalColors();
    CentredMessage(25, " Sort specifications too complex", ca.colorError);
}

void HandleError(const SuiteError& e) {
    if (e.code() == errOutOfMemory || e.code() == errOutOfStringSpace) {
        TooComplex();
        return;
    }
    WarningBeep();
    CentredMessage(25, " Error " + NumberText(e.code()) + " in " + NumberText(e.line()), ca.colorError);
}

}  // namespace

void Finish() {
    for (;;) {
        SetNormalColors();
        BoxInColor(9, 20, 40, 4, ca.colorHighlight);
        if (sortCancelled) {
            PrintAt(10, 35, "Cancelled...", ca.colorHighlight);
        } else {
            ca.sortPending = ca.falseValue;
            // Shown, then the ending goes on: a handler that began a new
            // specification would meet the same failure at every way out.
            try {
                WriteSortInfo();
            } catch (const SuiteError& e) {
                HandleError(e);
            }
        }
        plat::SetCursorVisible(false);
        PrintAt(11, 24, "Transferring back to " + ca.returnProgram, ca.colorHighlight);
        CleanupFiles();
        CloseDataFile();
        plat::SetCursorPos(1, 1);
        plat::SetScreenColor(uint8_t(ca.colorExit));
        try {
            StartTarget(ca.returnProgram);
        } catch (const SuiteError& e) {
            if (e.code() != errFileNotFound) throw;
        }
        SetNormalColors();
        WarningBeep();
        int key = CentredMessage(24, "Please insert the disk with " + ca.returnProgram + " program", ca.colorPrompt);
        if (key == ca.keyEsc) EndProgram(0);
        OpenDataFile();
    }
}

int SortMain(int argc, char** argv) {
    StartKind kind = StartProgram(argc, argv, kProgSort);
    // Started on its own: end at once, showing nothing.
    if (kind == StartKind::NoCommonArea) return 0;
    if (!IsTrue(ca.suiteActive)) EndProgram(0);
    UseSortKeyReader(true);
    SetEntryVariant(EntryVariant::Sort);
    KeepIndexOrder();
    bool started = false;
    for (;;) {
        try {
            if (!started) {
                started = true;
                OpenDataFile();
            }
            sortCancelled = false;
            SpecOutcome outcome = RunSpecification();
            // A data file that could not be opened, or that a failed transfer
            // back closed, is opened before the records are read.
            if (outcome != SpecOutcome::Finish && !DataFileOpen()) OpenDataFile();
            switch (outcome) {
                case SpecOutcome::Sort:
                    if (PlanSort() && RunGroups() && !sortCancelled)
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
        } catch (const SuiteError& e) {
            CleanupFiles();
            HandleError(e);
        } catch (const std::bad_alloc&) {
            CleanupFiles();
            TooComplex();
        }
    }
}

}  // namespace kx::csort
