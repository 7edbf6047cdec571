// The export run: flip and build-index questions, the progress screen with
// the pause check, the closing notice.
#include <algorithm>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/console.h"
#include "common/db/dbjournal.h"
#include "common/ui/screens.h"
#include "exchange/cexp.h"
#include "platform/screen.h"

namespace kx::cexp {

// Built from ca at each call, so the colours are those current when ProgressScreen or RunExport
// asks. Both texts and clearRow use row 25, which lets one prompt take the place of the other.
PausePrompts RunPausePrompts() {
    PausePrompts p;
    p.clearRow = 25;
    p.paused = ScreenText{25, 21, "<Esc> to cancel, <Spacebar> to continue", ca.colorNormal, ca.colorPrompt};
    p.running = ScreenText{25, 28, "Press <Spacebar> to pause", ca.colorNormal, ca.colorPrompt};
    return p;
}

namespace {

// The answer goes just past the text: the flip question's 43 characters from column 19 put it at
// 62, which is also the cursor column passed in.
bool AskFlag(int boxRow, int textRow, int textColumn, const std::string& text, int cursorColumn) {
    return AskYesNo({.box = {boxRow, 15, 50, 3, ca.colorHighlight, ca.trueValue},
                     .question = {textRow, textColumn, text, ca.colorInfo},
                     .defaultAnswer = "N",
                     .answerColumn = textColumn + int(text.size()),
                     .cursorColumn = cursorColumn},
                    false);
}

void ProgressScreen() {
    ShowProgressBox({"Creating new file called " + st.outputName,
                     {"Total Records   :", "Records checked :", "Records selected:"}});
    PrintAt(14, kProgressValueColumn, NumberText(ca.recordCount) + " ", ca.colorNormal);
    plat::SetCursorVisible(false);
    ShowText(RunPausePrompts().running);
}

}  // namespace

bool RunExport() {
    SetNormalColors();
    st.answers.flip = AskFlag(10, 11, 19, "Flip data containing tilde, <Y>es or <N>o  ", 62);
    // Only a clone is asked, so the flag is cleared first for the other targets.
    st.answers.buildIndex = false;
    if (st.target == exch::Target::Clone)
        st.answers.buildIndex = AskFlag(16, 17, 20, "Build index while Cloning, <Y>es or <N>o ", 61);

    exch::ExportJob job;
    job.target = st.target;
    job.layout = st.layout;
    job.answers = st.answers;
    job.outputName = st.outputName;
    job.headerName = st.headerName;
    job.indexName = st.indexName;
    job.selection = st.selection;
    job.pointerWidth = ca.indexPointerWidth;
    job.typeNumeric = ca.typeNumeric;
    job.typeDate = ca.typeDate;
    // Held while the records are read: no writer changes them meanwhile.
    DatabaseLock lock;
    Guarded(ExpErrors(), opAny, [&] { BeginRunOnCurrentDatabase(lock, false); });
    // Declared after lock, so it is destroyed first and the lock outlives the run.
    exch::ExportRun run(job, db, int64_t(ca.recordCount));
    try {
        run.Open();
    } catch (const SuiteError& e) {
        // A failed Open is abandoned before the error is handled. Retry comes back as false, which
        // makes StartExport ask for another name; other outcomes leave as ResumeAt.
        run.Abandon();
        const ErrorOutcome out = HandleError(ExpErrors(), e, opOpenOutput);
        if (out.resume == Resume::Retry) return false;
        throw ResumeAt{out.resume, out.key};
    }
    // Set only after Open has succeeded, so a refused name leaves it as it was.
    if (st.target == exch::Target::Fixed || st.target == exch::Target::TextEditor ||
        st.target == exch::Target::Clone)
        ca.exportLayoutDone = ca.trueValue;

    ProgressScreen();
    PauseCheck pause(RunPausePrompts());
    try {
        for (int64_t k = 1; k <= run.RecordCount(); ++k) {
            PrintAt(15, kProgressValueColumn, NumberText(double(k)) + " ", ca.colorNormal);
            if (pause.Cancelled()) break;
            // A step need not write a record, so the count is compared afterwards and row 16 is
            // redrawn only when it changed.
            const int64_t before = run.Written();
            Guarded(ExpErrors(), opReadRecord, [&] { run.Step(); });
            if (run.FlushDue()) Guarded(ExpErrors(), opWriteOutput, [&] { run.Flush(); });
            if (run.AtEnd()) break;
            if (run.Written() != before) PrintAt(16, kProgressValueColumn, NumberText(double(run.Written())) + " ", ca.colorNormal);
        }
        // Reached after a cancel too: the break leaves the loop, not the run.
        Guarded(ExpErrors(), opWriteOutput, [&] { run.Finish(); });
    } catch (const SelectionError& e) {
        // A formula that cannot be evaluated on a record ends the export.
        run.Abandon();
        std::string text = e.what();
        // Leaves room for ca.continueText in 79 columns: 29 characters of it allow 50 here. The
        // max stops a longer one from giving a negative size.
        const int room = 79 - int(ca.continueText.size());
        if (int(text.size()) > room) text.resize(size_t(std::max(room, 0)));
        ShowErrorMessage(text);
        throw ResumeAt{Resume::Menu, 0};
    } catch (...) {
        run.Abandon();
        throw;
    }
    st.cancelled = pause.WasCancelled();
    BoxInColor(8, 8, 64, 3, ca.colorHighlight);
    PrintAt(9, 19, "Exporting of File is complete" + ca.continueText, ca.colorInfo);
    ClearRow(25);
    GetKey(ca.keyCode, ca.keyText);
    // True after a cancel as well, so StartExport ends instead of asking for a name again.
    return true;
}

}  // namespace kx::cexp
