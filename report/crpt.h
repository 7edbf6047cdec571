// CRPT: the report program's skeleton. Start-up, the Report Menu loop, the
// choice of a saved report format (erase, rename), the transfers, and the
// chain of steps from a design to a printed report with its save dialogue.
// The steps owned by the layout editor and the printing engine are the seams
// of report/chain.h.
#pragma once
#include <string>
#include <vector>

#include "common/suite/program.h"
#include "report/design.h"
#include "report/output.h"

namespace kx::rpt {

// The program's state: one structure, reset by tests.
struct ReportState {
    ReportDesign design;
    int savedFieldCount = 0;  // the database's field count, restored at every menu pass
    int totalFieldCount = 0;  // database fields + the design's formula fields
    int fieldBoxPages = 1;    // pages of the layout editor's field list box
    bool skipToPrint = false;  // the editor was left with Alt-P
    std::vector<int> usedFields;  // built before the options screens
    PrintSettings print;
    bool outputToScreen = false;
    bool outputToDisk = false;
    bool abortPrinting = false;
    // The report-format list (names without ".REP", sorted), from index 1.
    std::vector<std::string> reportList;
    int reportCount = 0;
};
extern ReportState rs;

constexpr const char* kProgramFile = "KX-RPT.EXE";
// Characters of a report name: digits, letters and these.
constexpr const char* kNamePunctuation = "!@#$%^&()_-{}'/";
constexpr int kMaxNameLength = 8;

// Operations of this program for its error table (besides the skeleton's).
enum ReportOperation : int {
    opLoadReport = opProgram,  // reading a report format file
    opRenameFile,
};

// The program's error handler table.
const ErrorTable& ReportErrorTable();
// The state at start-up: defaults, a cleared design, the field counts and
// page counts of the open database's field table.
void ResetReportState();
// The total field count (database + formula fields) and the field-list page
// counts; the formula fields are written into the common area's field table.
void SetTotalFieldCount();

// The program: start-up as kx-rpt, then the menu loop (does not return).
int ReportMain(int argc, char** argv);
// Opens the database's files and reads record 1.
void OpenReportDatabase();
// The Report Menu loop; returns only when a test's keys run out.
[[noreturn]] void MenuLoop();
// One pass of the menu: the restoring of the field table, the menu screen,
// the key and what it chooses.
void MenuPass();

// Choice 2: the report-format list, erase, rename, load or a new name.
void ChooseExistingReport();
// The report format file of a name: dataPath + name + ".REP".
std::string ReportFileOf(const std::string& name);
// Reads the file into the design ("Loading Report..."); a refused file
// leaves a cleared design and goes to the error handler.
void LoadReport(const std::string& name);

// How the chain begins: the editor on a new or the current design, or the
// output options (print the report again).
enum class ChainStart { NewDesign, EditDesign, PrintAgain };
// The chain from the layout editor to the printed report; returns to the menu.
void RunChain(ChainStart start);
// Step::Selection: the record selection; false on Esc.
bool SelectRecords();
// Step::Save: "Save Report Format (Y/N)?" and its name and overwrite questions;
// false on Esc (back to the selection).
bool SaveDialogue();
// Step::WhenReady: the "When ready" box; false on Esc.
bool WhenReady();

}  // namespace kx::rpt
