// The search program: start, the function the main program chose, the end of
// a run, the error handler and the transfer back to KX-MAIN.
#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/ui/screens.h"
#include "platform/files.h"
#include "search/csrch_screens.h"

namespace kx::csrch {

namespace {

// Serves two callers: it is the closeFiles hook set in Info, and RunFunction calls it after a
// duplicates run and after an error. The main database is left open.
void CloseSearchFiles() {
    DropListFile();
    CloseSecondDatabase();
}

const ProgramInfo& Info() {
    static ProgramInfo info = [] {
        ProgramInfo i;
        i.name = "kx-srch";
        i.fileName = "KX-SRCH.EXE";
        i.style = TransferStyle::Search;
        i.entry = EntryVariant::ExchangeSearch;
        i.closeFiles = CloseSearchFiles;
        return i;
    }();
    return info;
}

bool Changes(Function f) { return f == Function::Replace || f == Function::Delete; }

// The end of a run after an error or a failed transfer: the question of the
// function.
bool EndOfRunQuestion(Function f) { return Changes(f) ? AskCompareAdditional() : AskMoreComparisons(); }

RunEnd Walk(Function f, ScreenHost& host) {
    SetNormalColors();
    host.StartRun();
    // The last position stands on the screen however the walk ends.
    struct Shown {
        ScreenHost& host;
        ~Shown() { host.ShowPosition(); }
    } shown{host};
    return f == Function::DupWithin ? FindDuplicatesWithin(host) : FindDuplicatesBetween(host);
}

// Duplicates within or between: questions, ready notice, walk, results.
void Duplicates(Function f) {
    const bool within = f == Function::DupWithin;
    if (within) {
        if (!ChooseCompareFields()) return;
    } else {
        if (!NameSecondDatabase() || !ChooseComparePairs()) return;
    }
    if (!AskOutput(within ? ".D1" : ".D2")) return;
    AskListFields();
    if (!AskDeleteDuplicates()) return;
    if (srch.deleteDuplicates) Guarded(SearchErrors(), opWriteDatabase, CheckDatabaseWritable);
    if (srch.deleteDuplicates && !AskAutomaticOrConfirm(false)) return;
    if (!within) {
        try {
            OpenSecondDatabase();
        } catch (const SuiteError& e) {
            if (e.code() != errFileNotFound) throw;
            WarningBeep();
            ShowErrorMessage(e.what());
            return;
        }
        // Either side of a pair may be deleted.
        if (srch.deleteDuplicates)
            Guarded(SearchErrors(), opWriteDatabase, [] {
                plat::CheckWritable(DataPathOf(srch.second.base));
                plat::CheckWritable(IndexPathOf(srch.second.base));
            });
    }
    if (ReadyNotice() == ca.keyEsc) return;
    if (within && RecordTotal() < 2) return;
    ScreenHost host(f);
    if (Walk(f, host) == RunEnd::Finished) DuplicatesResults(within);
}

// Search and replace or delete; true to start it again.
bool ChangeRecords(Function f, bool& leave) {
    const bool replace = f == Function::Replace;
    Guarded(SearchErrors(), opWriteDatabase, CheckDatabaseWritable);
    if (!EnterSelection(replace)) {
        leave = true;
        return false;
    }
    if (!AskOutput(replace ? ".RPL" : ".DEL")) return AskCompareAdditional();
    ReadyNotice();
    SetNormalColors();
    PrintAt(1, 24, RunTitle(f), ca.colorPrompt);
    ClearRow(25);
    ScreenHost host(f);
    host.StartRun();
    if (srch.outputKind == outputDisk) {
        BoxInColor(10, 20, 40, 4, ca.colorHighlight, ca.framedDialogs);
        PrintAt(11, 22, "Results being written to:", ca.colorInfo);
        PrintCentred(12, 40, srch.listFileName, ca.colorInfo);
    }
    RunReplaceOrDelete(host, replace);
    return ChangeResults(replace);
}

}  // namespace

// A mode that matches none of the three tests is treated as DupBetween.
Function CurrentFunction() {
    if (ca.programMode == ca.modeReplace) return Function::Replace;
    if (ca.programMode == ca.modeDelete) return Function::Delete;
    if (ca.programMode == ca.modeDupWithin) return Function::DupWithin;
    return Function::DupBetween;
}

const ErrorTable& SearchErrors() {
    static const ErrorTable table = WithDatabaseRules({
        {.codes = {errDiskFull}, .message = "Sorry, the Data Disk is full, can't save", .beep = true},
        {.codes = {errDeviceIO, errDiskNotReady, errDiskMedia},
         .message = " Disk I/O error has occurred",
         .clearScreen = true},
        {.message = "Program error has occurred. Error{code} at line{where}", .beep = true, .closeFiles = true},
    });
    return table;
}

bool RunFunction(Function f) {
    ResetSearchState();
    if (Changes(f)) {
        bool leave = false;
        const bool again = ChangeRecords(f, leave);
        return !leave && again;
    }
    Duplicates(f);
    CloseSearchFiles();
    return AskMoreComparisons();
}

namespace {

// Esc at the insert-disk message: the end of the run asks again.
void LeaveForMain(Function f) {
    while (!TransferToMain("Main ", kProgMain)) {
        if (EndOfRunQuestion(f)) return;
    }
}

// After an error the run ends as it would have: its results, then its question.
void EndOfRunAfterError(Function f) {
    CloseSearchFiles();
    srch.outputKind = outputScreen;
    const bool again = Changes(f) ? ChangeResults(f == Function::Replace) : AskMoreComparisons();
    if (!again) LeaveForMain(f);
}

}  // namespace

int SearchMain(int argc, char** argv) {
    StartUtility(Info(), argc, argv);
    const Function f = CurrentFunction();
    ProgramLoop loop;
    loop.errors = &SearchErrors();
    loop.pass = [f] {
        if (!RunFunction(f)) LeaveForMain(f);
    };
    loop.resumed = [f](const ResumeAt&) { EndOfRunAfterError(f); };
    loop.leave = [] { TransferToMain("Main ", kProgMain); };
    RunProgramLoop(loop);
}

}  // namespace kx::csrch
