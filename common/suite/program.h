// The skeleton every utility stands on: start from the common area, open the
// database, the program-wide error handler (a table from error code and
// failing operation to message and place to resume), the transfers to
// KX-SORT and KX-MAIN with the insert-disk retry, the transfer back of the
// sort, the quit confirmation, and the closing of files on every way out.
#pragma once
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "common/ui/getchar4.h"
#include "common/suite/transfer.h"
#include "platform/errors.h"

namespace kx {

// --- the program ---

struct ProgramInfo {
    const char* name = "";      // kProgReport ...: messages on stderr
    const char* fileName = "";  // "KX-RPT.EXE": stored in returnProgram before a sort
    TransferStyle style = TransferStyle::Exchange;  // transfer notice and insert-disk wording
    bool needsCommonArea = true;  // started on its own: a line naming kx-main, status 2
    EntryVariant entry = EntryVariant::ExchangeSearch;
    bool sortKeyReader = false;
    // Quit confirmation: the line printed at row 12 after a confirmed quit
    // ("Kestrix normal termination.  ", "Kestrix normal termination...") and
    // the reminder after it in colorReminder ("" for none).
    std::string terminationText = "Kestrix normal termination...";
    std::string reminderText;
    // Closes the program's own files (output, input, list file); the
    // database is closed by the skeleton. Runs at every way out.
    void (*closeFiles)() = nullptr;
};

// Starts the platform and takes over the common area (--common FILE, or
// --db NAME for development), selects the entry variant and key reader, and
// makes every way out close the files (CloseAllFiles). NoCommonArea is
// returned only when needsCommonArea is false.
StartKind StartUtility(const ProgramInfo& info, int argc, char** argv);
// What StartUtility does besides the start (tests use it on its own): keeps
// the info and makes every exit close the files.
void SetCurrentProgram(const ProgramInfo& info);
const ProgramInfo& CurrentProgram();

// The message after a roll-back at open ("The last change to NAME was
// interrupted and has been undone."): a notice on the screen, stderr when
// headless. StartUtility installs it.
void InstallRollbackNotice();

// The database named in the common area, data and index opened for records
// (a missing file is SuiteError 53, a layout that disagrees errBadFormat).
// Files the user may not write are opened for reading only: reports and
// exports still run, and CheckDatabaseWritable refuses the writing runs.
void OpenCurrentDatabase();
// SuiteError 70 ("write protected") unless the open database may be written;
// called before a run that changes it writes anything.
void CheckDatabaseWritable();
// The program's own files, then the database.
void CloseAllFiles();

// "Transferring to " + caption, files closed, colorExit, the target started.
// The insert-disk message (row 24) comes when the target is missing; Esc
// there returns false (back to the caller's menu), any other key retries.
bool TransferToProgram(const std::string& caption, const std::string& target);
// returnProgram <- the program's file name, then TransferToProgram.
bool TransferToSort(const std::string& caption, const std::string& target = "KX-SORT.EXE");
bool TransferToMain(const std::string& caption, const std::string& target = "KX-MAIN.EXE");
// The sort's way out: ending (its screen, the sort information) runs, then
// returnProgram is started; when it is missing, "Please insert the disk with "
// + returnProgram + " program" on row 24; Esc ends the program, any other key
// runs ending and the start again.
[[noreturn]] void TransferBack(const std::function<void()>& ending);

// The quit confirmation; returns when the answer is not Y or Enter. On Y or
// Enter: DOS colours, cleared screen, files closed, the program's
// termination text (and reminder) at row 12, column 1, and the end.
void ConfirmQuit();

// --- the program-wide error handler ---

// Where a program goes on after a failure.
enum class Resume {
    Menu,              // the program's menu (the search: the end of the run)
    Retry,             // the failed operation again
    NewSpecification,  // the sort: a new sort specification
    Continue,          // as if the operation had succeeded (a failed sound, a probe)
    EndProgram,        // end the program (status 0)
};

// What was being done when the failure came; programs number their own
// operations from opProgram on.
enum Operation : int {
    opAny = 0,       // in a rule: any operation
    opTransfer,      // starting another program
    opProbe,         // opening a file only to see whether it exists
    opSound,         // a beep or a click
    opReadRecord,    // a record of the index, the data file or an input file
    opOpenOutput,    // creating or replacing an output file
    opWriteOutput,   // a line or record of an output file
    opSaveFile,      // writing a file of the program's own (a report format)
    opDeleteFile,    // removing a file
    opOpenDatabase,  // opening the current database (OpenCurrentDatabase)
    opWriteDatabase, // the check before a run that changes the database
    opProgram = 100,
};

enum class MessageLine { None, Notice24, Error25, Notice25 };

// One row of a handler table. The first row whose codes (empty: any) and
// operation (opAny: any) match decides. In message, "{code}" becomes the
// error code and "{where}" the failing statement's line, each with its sign
// position (" 61"). Write rows with designated initializers, naming only
// what differs: {.codes = {errDiskFull}, .message = "...", .beep = true}.
struct ErrorRule {
    std::vector<int> codes = {};
    int operation = opAny;
    std::string message = {};
    MessageLine line = MessageLine::Error25;
    bool clearScreen = false;  // SetNormalColors before the message
    bool beep = false;         // the warning beep before the message
    bool closeFiles = false;   // CloseAllFiles before the message
    Resume then = Resume::Menu;
    Resume onEsc = Resume::Menu;  // used only when escDiffers
    bool escDiffers = false;
};
using ErrorTable = std::vector<ErrorRule>;

// The rows every program's table begins with: a database that cannot be
// opened (missing, unreadable, damaged) and one that may not be written,
// then the program's own rows.
ErrorTable WithDatabaseRules(ErrorTable rows);

struct ErrorOutcome {
    Resume resume = Resume::Menu;
    int key = 0;  // the key that answered the message (0 without one)
};

// Shows what the table says for the failure and tells where to go on.
// Without a matching row the error is thrown again.
ErrorOutcome HandleError(const ErrorTable& table, const SuiteError& e, int operation);
// The message a rule shows for a failure.
std::string ErrorText(const ErrorRule& rule, const SuiteError& e);

// Thrown by Guarded when the handler resumes elsewhere than here; the
// program's loop catches it at the menu or the new specification.
struct ResumeAt {
    Resume where;
    int key;
};

// Runs f as the operation op: a failure goes to the table; Retry runs f
// again, Continue returns a default value, anything else throws ResumeAt.
// Running out of memory counts as error 7.
template <class F>
auto Guarded(const ErrorTable& table, int op, F&& f) -> decltype(f()) {
    for (;;) {
        ErrorOutcome out;
        try {
            return f();
        } catch (const SuiteError& e) {
            out = HandleError(table, e, op);
        } catch (const std::bad_alloc&) {
            out = HandleError(table, SuiteError(errOutOfMemory, "out of memory", __FILE__, __LINE__), op);
        }
        if (out.resume == Resume::Retry) continue;
        if (out.resume == Resume::Continue) {
            if constexpr (std::is_void_v<decltype(f())>)
                return;
            else
                return decltype(f())();
        }
        throw ResumeAt{out.resume, out.key};
    }
}

// --- the program's loop ---

// What a utility's main loop is made of. The skeleton opens the database
// (again before a pass when a failed transfer closed it) and runs pass()
// under the table again and again.
struct ProgramLoop {
    const ErrorTable* errors = nullptr;
    std::function<void()> open = OpenCurrentDatabase;
    std::function<bool()> isOpen;  // empty: the current database's data file
    // One pass of the menu (the sort: one specification).
    std::function<void()> pass;
    // Runs instead of the next pass after the handler resumed at a menu or a
    // new specification (empty: the pass itself); the search asks its
    // end-of-run question here.
    std::function<void(const ResumeAt&)> resumed;
    // Esc after a failed open: the way back (kx-main; the sort: its caller).
    std::function<void()> leave;
    // Row 24 while a failed open's message waits.
    std::string openHint = "<Esc> to Main Menu, <Q> to Quit, any other key to try again";
};

// A failed open shows the table's message for it with openHint: Esc runs
// leave, Q or 0 the quit confirmation, any other key opens again. A resume
// at EndProgram ends the program.
[[noreturn]] void RunProgramLoop(const ProgramLoop& loop);

}  // namespace kx
