/*
 * Holds the running program's ProgramInfo and builds its start, its ways out and its error
 * handling on it. RunProgramLoop opens the database when it is closed, then runs one pass at a
 * time inside Guarded. A failure goes to HandleError, which picks a table row, shows its message
 * and returns a Resume; Guarded deals with Retry and Continue itself and throws ResumeAt for the
 * rest, which the loop carries into its next round. The transfers close the files before the
 * target starts, so a transfer the user gives up comes back to a closed database.
 */
#include "common/suite/program.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/console.h"
#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"
#include "common/ui/getinkey.h"
#include "common/ui/screens.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/exitfiles.h"
#include "platform/system.h"

namespace kx {

namespace {

ProgramInfo program;

void CloseAtExit() { CloseAllFiles(); }

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty: it would be found at every step and the loop
// would not end.
void ReplaceAll(std::string& s, const std::string& what, const std::string& with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

// An empty code list starts as a match. A rule naming an operation does not match a failure
// reported as opAny; only opAny in the rule is a wildcard.
bool Matches(const ErrorRule& rule, int code, int operation) {
    bool codeMatches = rule.codes.empty();
    for (int c : rule.codes) codeMatches = codeMatches || c == code;
    return codeMatches && (rule.operation == opAny || rule.operation == operation);
}

// The leaving steps of a transfer: notice, files closed, cursor home, exit colour.
void LeaveFor(const std::string& caption) {
    ShowTransferNotice(program.style, caption);
    CloseAllFiles();
    SetCursor(1, 1);
    plat::SetScreenColor(uint8_t(ca.colorExit));
}

}  // namespace

void SetCurrentProgram(const ProgramInfo& info) {
    program = info;
    plat::AddExitHook(CloseAtExit);
}

StartKind StartUtility(const ProgramInfo& info, int argc, char** argv) {
    SetCurrentProgram(info);
    StartKind kind = info.needsCommonArea ? StartSatellite(argc, argv, info.name) : StartProgram(argc, argv, info.name);
    SetEntryVariant(info.entry);
    UseSortKeyReader(info.sortKeyReader);
    InstallRollbackNotice();
    return kind;
}

void InstallRollbackNotice() {
    if (plat::IsHeadless()) {
        SetRollbackNotifier({});  // stderr
        return;
    }
    SetRollbackNotifier([](const std::string& text) { ShowNotice(text); });
}

const ProgramInfo& CurrentProgram() { return program; }

void OpenCurrentDatabase() {
    try {
        OpenDatabaseFiles(plat::RecordFile::ReadWrite);
    } catch (const SuiteError& e) {
        // Only a refused permission earns the second try; other errors, and a failure of the
        // read-only open, go to the caller.
        if (e.code() != errPermissionDenied) throw;
        OpenDatabaseFiles(plat::RecordFile::ReadOnly);
    }
}

void CheckDatabaseWritable() {
    // One read-only file of the two is enough to refuse.
    if (!db.data.File().Writable() || !db.index.File().Writable())
        KX_THROW(errPermissionDenied, ca.databaseName + " is write protected");
}

ErrorTable WithDatabaseRules(ErrorTable rows) {
    ErrorTable t = {
        {.codes = {errFileNotFound, errPathNotFound},
         .operation = opOpenDatabase,
         .message = " A file of the database is missing",
         .beep = true},
        {.codes = {errPermissionDenied, errPathAccess},
         .operation = opOpenDatabase,
         .message = " A file of the database cannot be read",
         .beep = true},
        {.codes = {errBadFormat, errInputPastEnd, errTypeMismatch, errSubscriptRange},
         .operation = opOpenDatabase,
         .message = " The database files are damaged",
         .beep = true},
        {.codes = {errPermissionDenied},
         .operation = opWriteDatabase,
         .message = " The database is write protected",
         .beep = true},
    };
    // The first match decides, so the caller's rows must come second: a catch-all row there would
    // otherwise hide the database messages. It also keeps the caller's last row at the end, where
    // HandleError looks for the general resume place.
    t.insert(t.end(), rows.begin(), rows.end());
    return t;
}

// Can run more than once on one way out (LeaveFor, then the exit hook), so closeFiles must cope
// with files already closed.
void CloseAllFiles() {
    if (program.closeFiles) program.closeFiles();
    CloseDatabaseFiles();
}

bool TransferToProgram(const std::string& caption, const std::string& target) {
    return StartWithRetry([&] { LeaveFor(caption); }, target, InsertDiskText(program.style, target), 24);
}

bool TransferToSort(const std::string& caption, const std::string& target) {
    ca.returnProgram = program.fileName;
    return TransferToProgram(caption, target);
}

bool TransferToMain(const std::string& caption, const std::string& target) {
    return TransferToProgram(caption, target);
}

void TransferBack(const std::function<void()>& ending) {
    // A copy, so the start and the disk message use the same name whatever ending does to the
    // common area.
    const std::string target = ca.returnProgram;
    StartWithRetry(
        [&] {
            // Runs before the files are closed, so it can still use them.
            ending();
            CloseAllFiles();
            plat::SetCursorPos(1, 1);
            plat::SetScreenColor(uint8_t(ca.colorExit));
        },
        target, "Please insert the disk with " + target + " program", 24);
    // Reached when the user gives up the start; the function must not return.
    EndProgram(0);
}

void ConfirmQuit() {
    if (!AskQuit()) return;
    if (program.closeFiles) program.closeFiles();
    NormalTermination(program.terminationText, program.reminderText);
}

std::string ErrorText(const ErrorRule& rule, const SuiteError& e) {
    std::string text = rule.message;
    ReplaceAll(text, "{code}", NumberText(e.code()));
    ReplaceAll(text, "{where}", NumberText(e.line()));
    return text;
}

namespace {

// A loop whose open does not open db.data must set isOpen, or the open would run again before
// every pass.
bool DatabaseIsOpen(const ProgramLoop& loop) { return loop.isOpen ? loop.isOpen() : db.data.IsOpen(); }

// The message of a failed open waits over a cleared screen with the ways
// out on row 24.
void OpenFailed(const ProgramLoop& loop, const SuiteError& e) {
    // A copy, because the change below must not reach the program's own table.
    ErrorTable table = *loop.errors;
    for (auto& rule : table) rule.clearScreen = false;  // the hint stays
    SetNormalColors();
    PrintHotkeyText(loop.openHint, 24, CentreColumn41(int(loop.openHint.size())), ca.colorNormal, ca.colorPrompt);
    // An error without a matching row is thrown from here and leaves RunProgramLoop as well.
    const ErrorOutcome out = HandleError(table, e, opOpenDatabase);
    ClearRow(24);
    if (out.resume == Resume::EndProgram) EndProgram(0);
    if (out.key == ca.keyEsc) {
        if (loop.leave) loop.leave();
    } else if (out.key == 'Q' || out.key == 'q' || out.key == '0') {
        SetNormalColors();
        ConfirmQuit();
    }
}

// Opens until it works: the user leaves from the failure's message.
void OpenUnderTable(const ProgramLoop& loop) {
    for (;;) {
        try {
            loop.open();
            return;
        } catch (const SuiteError& e) {
            OpenFailed(loop, e);
        } catch (const std::bad_alloc&) {
            OpenFailed(loop, SuiteError(errOutOfMemory, "out of memory", __FILE__, __LINE__));
        } catch (const ResumeAt& r) {
            // A guarded step of the open (a record read) sent the user on.
            if (r.where == Resume::EndProgram) EndProgram(0);
            // The files may already have been open when the step failed; then a pass can run,
            // otherwise the open is tried again.
            if (DatabaseIsOpen(loop)) return;
        }
    }
}

}  // namespace

void RunProgramLoop(const ProgramLoop& loop) {
    std::optional<ResumeAt> resume;
    for (;;) {
        if (!DatabaseIsOpen(loop)) OpenUnderTable(loop);
        try {
            // Failures that no inner Guarded took arrive as opAny, so only rows without an
            // operation match them.
            Guarded(*loop.errors, opAny, [&] {
                if (resume && loop.resumed) {
                    // Cleared before the call: if resumed fails and the table says Retry, Guarded
                    // runs this body again and it takes pass instead.
                    const ResumeAt r = *resume;
                    resume.reset();
                    loop.resumed(r);
                } else {
                    resume.reset();
                    loop.pass();
                }
            });
        } catch (const ResumeAt& r) {
            if (r.where == Resume::EndProgram) EndProgram(0);
            resume = r;
        }
    }
}

ErrorOutcome HandleError(const ErrorTable& table, const SuiteError& e, int operation) {
    // A database another program holds (or replaced meanwhile): its own
    // text, then where the program goes after any other failure.
    if (e.code() == errDatabaseInUse && !table.empty()) {
        WarningBeep();
        ErrorOutcome out;
        out.resume = table.back().then;
        // The last row stands for the program's general way on. Retry would run straight into the
        // held database again and Continue would pretend success, so both become Menu;
        // NewSpecification, for example, stays.
        if (out.resume == Resume::Retry || out.resume == Resume::Continue) out.resume = Resume::Menu;
        out.key = CentredMessage(25, e.what(), ca.colorError);
        return out;
    }
    for (const auto& rule : table) {
        if (!Matches(rule, e.code(), operation)) continue;
        // The order matters: clearing the screen after the message would wipe it, and the files
        // are closed before the wait for a key.
        if (rule.closeFiles) CloseAllFiles();
        if (rule.clearScreen) SetNormalColors();
        if (rule.beep) WarningBeep();
        ErrorOutcome out;
        out.resume = rule.then;
        const std::string text = ErrorText(rule, e);
        switch (rule.line) {
            // Returns with key 0, so onEsc has no effect on a row without a message.
            case MessageLine::None: return out;
            case MessageLine::Notice24: out.key = CentredMessage(24, text, ca.colorPrompt); break;
            case MessageLine::Error25: out.key = CentredMessage(25, text, ca.colorError); break;
            case MessageLine::Notice25: out.key = CentredMessage(25, text, ca.colorPrompt); break;
        }
        if (rule.escDiffers && out.key == ca.keyEsc) out.resume = rule.onEsc;
        return out;
    }
    // Also reached by errDatabaseInUse when the table is empty.
    throw e;
}

}  // namespace kx
