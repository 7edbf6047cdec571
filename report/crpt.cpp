/*
 * Runs the report program: a menu whose choices lead to loading, designing, saving and printing a
 * report. MenuLoop gives RunProgramLoop the functions that open the database, run a menu pass and
 * leave. A pass clears up after the last one and acts on the choice; designing and printing go
 * through RunChain, which moves between screens by what each returns. The steps share their data
 * through rs and the common area ca. Disk work such as loading and saving runs under Guarded with
 * the rules of ReportErrorTable. After the design's formulas change, SetTotalFieldCount must run,
 * since field and page counts follow from them.
 */
#include "report/crpt.h"

#include <algorithm>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/console.h"
#include "common/db/dbfiles.h"
#include "common/ui/screens.h"
#include "common/suite/transfer.h"
#include "formula/formula.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "report/chain.h"
#include "report/rptscreens.h"

namespace kx::rpt {

ReportState rs;

namespace {

const ProgramInfo kReportProgram = [] {
    ProgramInfo p;
    p.name = "kx-rpt";
    p.fileName = kProgramFile;
    p.style = TransferStyle::Report;
    p.entry = EntryVariant::Report;
    p.terminationText = "Kestrix normal termination.  ";
    p.reminderText = "(Remember to make backups)";
    p.closeFiles = CloseOutputFile;
    return p;
}();

// Names on the disk are the upper-cased names the entries give.
bool SameName(const std::string& a, const std::string& b) { return UpperAscii(a) == UpperAscii(b); }

}  // namespace

// The table is built on the first call and kept for the life of the program, so MenuLoop can store
// its address. Rules are chosen by error code, operation or both; the last one names neither and
// gives the general message.
const ErrorTable& ReportErrorTable() {
    static const std::vector<int> fileFaults = {errFileNotFound, errBadFileName, errPermissionDenied,
                                                errDiskNotReady, errPathAccess,   errPathNotFound};
    static const std::string fileText = " Bad file name, disk not ready or write protect";
    // The output line, the record and the output file are tried again on any
    // key but Esc.
    auto retried = [](int op) {
        return ErrorRule{.codes = fileFaults,
                         .operation = op,
                         .message = fileText,
                         .then = Resume::Retry,
                         .onEsc = Resume::Menu,
                         .escDiffers = true};
    };
    static const ErrorTable table = WithDatabaseRules({
        {.operation = opProbe, .line = MessageLine::None, .then = Resume::Continue},
        {.codes = {errDiskFull}, .message = " Disk full. Can't save", .clearScreen = true, .beep = true},
        {.codes = {errDeviceIO, errDiskMedia}, .message = " Disk I/O error ", .clearScreen = true},
        retried(opWriteOutput),
        retried(opReadRecord),
        retried(opOpenOutput),
        // A format that cannot be written (write-protected, say): the menu,
        // where the design can be saved again under another name.
        {.codes = fileFaults, .operation = opSaveFile, .message = fileText},
        {.message = "Error{code} at{where}", .beep = true},
    });
    return table;
}

// Formula fields are counted after the saved database fields: 12 saved fields and 3 formulas make
// 15, and both page counts are worked out from that 15.
void SetTotalFieldCount() {
    rs.totalFieldCount = rs.savedFieldCount + rs.design.FormulaCount();
    ca.fieldListPages = FieldListPages(rs.totalFieldCount);
    rs.fieldBoxPages = FieldBoxPages(rs.totalFieldCount);
    InstallFormulaFields(rs.design, rs.savedFieldCount);
}

void ResetReportState() {
    rs = ReportState{};
    ClearDesign(rs.design);
    // This has to follow the assignment that empties rs and come before SetTotalFieldCount, which
    // adds the formulas to it. ca.fieldCount must hold the count without formulas here, because
    // MenuPass later restores it from this copy.
    rs.savedFieldCount = ca.fieldCount;
    rs.print.rightColumn = rs.design.paperWidth;
    SetTotalFieldCount();
}

void OpenReportDatabase() {
    OpenCurrentDatabase();
    // Record 1 is read under opReadRecord, so a file fault here can be retried, or left for the
    // menu with Esc.
    Guarded(ReportErrorTable(), opReadRecord, [] { ReadRecord(1); });
}

int ReportMain(int argc, char** argv) {
    StartUtility(kReportProgram, argc, argv);
    ResetReportState();
    MenuLoop();
}

void MenuLoop() {
    ProgramLoop loop;
    loop.errors = &ReportErrorTable();
    loop.open = OpenReportDatabase;
    loop.pass = MenuPass;
    loop.leave = [] { TransferToMain("Main", kProgMain); };
    RunProgramLoop(loop);
}

// Closing the output and restoring the field count come first because the previous pass may have
// ended at any step of the chain, or through an error. The design itself stays, so it can be
// edited or printed again.
void MenuPass() {
    CloseOutputFile();
    rs.outputToDisk = false;
    ca.fieldCount = rs.savedFieldCount;
    SetTotalFieldCount();

    const std::vector<MenuItem> items = ReportMenuItems(rs.design.reportWidth);
    ShowReportMenu(items);
    switch (ChooseMenuItem(items, {.passOverEnter = false, .clickTextless = false})) {
        case kDesignNew:
            ClearDesign(rs.design);
            // SaveDialogue hands the design's name to the name entry, so a name left here would
            // bring the former report's name to the new design.
            rs.design.reportName.clear();
            rs.design.reportFile.clear();
            SetTotalFieldCount();
            RunChain(ChainStart::NewDesign);
            return;
        case kChooseExisting: ChooseExistingReport(); return;
        case kEditCurrent: RunChain(ChainStart::EditDesign); return;
        case kPrintAgain: RunChain(ChainStart::PrintAgain); return;
        case kSortIndex: TransferToSort("Sort", kProgSort); return;
        case kQuitAll: ConfirmQuit(); return;
        default: TransferToMain("Main", kProgMain); return;
    }
}

// The parts are joined without a separator, so a dataPath that is not empty must end in one:
// "/data/" and "SALES" give "/data/SALES.REP".
std::string ReportFileOf(const std::string& name) { return ca.dataPath + name + ".REP"; }

// The name and file are set only after the whole design has been read. On failure the exception is
// thrown on after the clean-up, so ChooseExistingReport does not go on to open the editor.
void LoadReport(const std::string& name) {
    ClearGrids(rs.design);
    ShowFileNotice(0);
    try {
        Guarded(ReportErrorTable(), opLoadReport, [&] { LoadDesign(ReportFileOf(name), rs.design, rs.savedFieldCount); });
    } catch (const ResumeAt&) {
        // A design read in part is never used.
        ClearDesign(rs.design);
        rs.design.reportName.clear();
        rs.design.reportFile.clear();
        SetTotalFieldCount();
        throw;
    }
    rs.design.reportName = name;
    rs.design.reportFile = ReportFileOf(name);
    SetTotalFieldCount();
}

namespace {

// Asks for a list number until one in 1..count comes or Esc; 0 on Esc.
int ChooseFromList(const std::string& action) {
    // List numbers start at 1 and index rs.reportList directly, which leaves 0 free to mean Esc.
    // With 5 reports, an empty entry, 0 or 6 beeps and asks again.
    for (;;) {
        const int key = EnterFormatNumber(action);
        if (key == ca.keyEsc) return 0;
        const int n = int(ca.entryValue);
        if (ca.entryLength > 0 && n >= 1 && n <= rs.reportCount) return n;
        WarningBeep();
    }
}

void EraseFormat() {
    const int n = ChooseFromList("ERASE");
    if (n == 0) return;
    PrintAt(ListRow(n), ListColumn(n) + 3, rs.reportList[size_t(n)], ca.colorHighlight);
    const std::string question = "Delete format (Y/N)?";
    // The question is 20 characters long, so the answer goes to column 29 + 20 = 49, just after
    // it.
    if (AskYesNo({.box = kNoBox, .question = {23, 29, question, ca.colorPrompt}, .answerColumn = 29 + int(question.size())},
                 false))
        Guarded(ReportErrorTable(), opDeleteFile, [&] { plat::DeleteFile(ReportFileOf(rs.reportList[size_t(n)])); });
}

void RenameFormat() {
    const int n = ChooseFromList("RENAME");
    if (n == 0) return;
    PrintAt(21, 18, "Enter the NEW NAME for this format    ", ca.colorPrompt);
    const EntryRequest r = TextEntry(21, 56, kMaxNameLength, NameCharacters());
    if (RunEntry(r) == ca.keyEsc || ca.entryLength <= 0) return;
    const std::string name = UpperAscii(ca.entryText.substr(0, size_t(ca.entryLength)));
    const std::string& old = rs.reportList[size_t(n)];
    // Without this test the file check below would find the format's own file and report that the
    // name exists.
    if (SameName(name, old)) return;
    // Renaming onto another format would destroy it.
    if (plat::FileExists(ReportFileOf(name))) {
        WarningBeep();
        ShowErrorMessage(" " + name + ".REP exists");
        return;
    }
    Guarded(ReportErrorTable(), opRenameFile, [&] { plat::RenameFile(ReportFileOf(old), ReportFileOf(name)); });
}

}  // namespace

// The outer loop fetches and shows the list again, as it must after an erase or rename has changed
// it. The inner loop only repeats the number entry, after a number outside the list. An empty list
// goes straight back to the menu.
void ChooseExistingReport() {
    for (;;) {
        rs.reportCount = ShowFormatList(rs.reportList);
        if (rs.reportCount == 0) return;
        for (bool again = false; !again;) {
            const int key = EnterReportNumber();
            if (key == ca.keyEsc) return;
            if (key == ca.keyAltE || key == ca.keyAltR) {
                if (key == ca.keyAltE)
                    EraseFormat();
                else
                    RenameFormat();
                again = true;
                continue;
            }
            int n = int(ca.entryValue);
            // Enter without a number leads to choosing by name. A name from the list comes back
            // with its number and joins the path below; number 0 means a new name, which starts a
            // blank design.
            if (ca.entryLength <= 0) {
                const NameChoice c = EnterReportName(rs.reportList, rs.reportCount);
                if (!c.chosen) {
                    again = true;
                    continue;
                }
                if (c.number == 0) {
                    ClearDesign(rs.design);
                    rs.design.reportName = c.name;
                    rs.design.reportFile = ReportFileOf(c.name);
                    SetTotalFieldCount();
                    RunChain(ChainStart::NewDesign);
                    return;
                }
                n = c.number;
            }
            if (n < 1 || n > rs.reportCount) {
                WarningBeep();
                continue;
            }
            LoadReport(rs.reportList[size_t(n)]);
            RunChain(ChainStart::EditDesign);
            return;
        }
    }
}

// --- the chain ---------------------------------------------------------------

namespace {

// Menu is the end state of RunChain's loop, not a screen.
enum class Step { Editor, Options, Subtotals, Selection, Save, Output, WhenReady, Print, Menu };

}  // namespace

// With F10 throughout, the order is Editor, Options, Subtotals, Selection, Save, Output,
// WhenReady, Print. Steps going back do not simply reverse it, so each case names its own target.
void RunChain(ChainStart start) {
    // PrintAgain also gets EditDesign here, but the editor never sees it: that chain starts at
    // Output and can reach the editor only through Options, which sets BackFromOptions.
    EditorEntry entry = start == ChainStart::NewDesign ? EditorEntry::NewDesign : EditorEntry::EditDesign;
    Step step = start == ChainStart::PrintAgain ? Step::Output : Step::Editor;
    rs.skipToPrint = false;
    while (step != Step::Menu) {
        switch (step) {
            case Step::Editor: {
                const EditorExit out = RunLayoutEditor(entry);
                if (out == EditorExit::Abandoned) return;
                // Set anew after each run of the editor, so an earlier Alt-P does not linger once
                // the user has come back and finished with F10.
                rs.skipToPrint = out == EditorExit::FinishedForPrint;
                ComputeReportWidth(rs.design);
                SetTotalFieldCount();
                // This jump passes over Output, so rs.print keeps its earlier settings; Esc at
                // "When ready" still leads to the output options.
                if (rs.skipToPrint) {
                    step = Step::WhenReady;
                    break;
                }
                rs.usedFields = UsedFields(rs.design, rs.savedFieldCount);
                step = Step::Options;
                break;
            }
            case Step::Options: {
                const StepExit out = OptionalSpecifications();
                entry = EditorEntry::BackFromOptions;
                step = out == StepExit::Back          ? Step::Editor
                       : out == StepExit::SkipToPrint ? Step::WhenReady
                                                      : Step::Subtotals;
                break;
            }
            case Step::Subtotals: {
                const SubtotalLevel& one = rs.design.level[1];
                if (!IsTrue(one.printLevel) && !IsTrue(rs.design.totalsOn)) {
                    step = Step::Selection;
                    break;
                }
                const StepExit out = SubtotalSpecifications();
                step = out == StepExit::Back          ? Step::Options
                       : out == StepExit::SkipToPrint ? Step::WhenReady
                                                      : Step::Selection;
                break;
            }
            case Step::Selection:
                // Esc goes back to Options even when the subtotal screen was shown in between.
                step = SelectRecords() ? Step::Save : Step::Options;
                break;
            case Step::Save:
                step = SaveDialogue() ? Step::Output : Step::Selection;
                break;
            case Step::Output:
                // Needed here as well as in SelectRecords, because PrintAgain enters at this step.
                // A paper width of 80 gives columns 1 to 80 before the options are asked.
                rs.print.leftColumn = 1;
                rs.print.rightColumn = rs.design.paperWidth;
                // Back passes over Save and returns to the selection, also for PrintAgain, which
                // then runs on through the save question.
                step = OutputOptions() == StepExit::Back ? Step::Selection : Step::WhenReady;
                break;
            case Step::WhenReady:
                step = WhenReady() ? Step::Print : Step::Output;
                break;
            case Step::Print:
                PrintReport();
                step = Step::Menu;
                break;
            case Step::Menu:
                break;
        }
    }
}

bool SelectRecords() {
    ReportDesign& d = rs.design;
    for (;;) {
        // The screen edits a copy, so Esc leaves the design's selection as it was.
        std::string text = d.selectionText;
        const int key = ShowSelectionScreen(text);
        if (key == ca.keyEsc) return false;
        // Stored before it is checked, so that after a formula error the screen comes back with
        // the faulty text, ready to correct.
        d.selectionText = text;
        std::string trimmed;
        TrimBoth(text, trimmed);
        if (UpperAscii(trimmed) != "ALL" && !trimmed.empty()) {
            FormulaPtr compiled;
            std::string message;
            // Compiled only to check it; the result is dropped and the design keeps the text.
            if (CompileFormula(text, FormulaContext::RecordSelection, compiled, message) != 0) {
                ShowFormulaError(message, 0);
                continue;
            }
        }
        rs.print.leftColumn = 1;
        rs.print.rightColumn = d.paperWidth;
        if (trimmed.empty()) d.selectionText = "ALL";
        // trimmed is still empty when a blank entry has just become "ALL", hence the second test.
        // An entry such as " all " sets the flag too, but keeps its text as typed.
        d.selectAll = Flag(UpperAscii(trimmed) == "ALL" || trimmed.empty());
        return true;
    }
}

// False means going back to the selection. Answering N returns true, since the chain goes on to
// the output without saving.
bool SaveDialogue() {
    ReportDesign& d = rs.design;
    SetNormalColors();
    const char answer = AskSave();
    if (answer == '\0') return false;
    if (answer == 'N') return true;
    std::string name, file;
    for (;;) {
        if (!EnterFormatName(d.reportName, name) || name.empty()) continue;
        file = ReportFileOf(name);
        const bool exists =
            Guarded(ReportErrorTable(), opProbe, [&] { return plat::FileExists(file); });
        // A refused overwrite asks for another name; a file that does not exist needs no question.
        if (!exists || AskOverwrite(file)) break;
    }
    ShowFileNotice(1);
    Guarded(ReportErrorTable(), opSaveFile, [&] { SaveDesign(d, file); });
    // Reached only once Guarded has returned, so an error that leaves for the menu keeps the
    // design's former name and file.
    d.reportName = name;
    d.reportFile = file;
    return true;
}

bool WhenReady() {
    const std::string text = WhenReadyText();
    const int key =
        NoticeBox({10, 28, int(text.size()) + 2, 3, ca.colorHighlight, -1, true}, {{11, 30, text, ca.colorInfo}});
    // Any key but Esc starts printing; Esc returns to the output options.
    return key != ca.keyEsc;
}

}  // namespace kx::rpt
