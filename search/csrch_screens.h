// The search program's screens and dialogues, and the program around them.
#pragma once
#include <string>

#include "common/suite/program.h"
#include "common/ui/screens.h"
#include "search/csrch.h"

namespace kx::csrch {

enum class Function { Replace, Delete, DupWithin, DupBetween };
// programMode as the main program set it; any other value: between.
Function CurrentFunction();
// The title row of a replace or delete run.
std::string RunTitle(Function f);

// --- shared questions (dialogs.cpp) ---
// Output question; false on Esc. "D" opens the list file with extension.
bool AskOutput(const std::string& extension);
void AskListFields();
// false on Esc.
bool AskDeleteDuplicates();
// false on Esc; sets srch.confirmEach.
bool AskAutomaticOrConfirm(bool replace);
// The ready notice; returns the key.
int ReadyNotice();

// --- the field list windows ---
// The 14-row window of a database's fields at column, width wide (number,
// name, length, marker); heading after "#  field name  length".
struct FieldWindow {
    const DbLayout* layout = nullptr;
    std::string fileName;  // its last 30 characters centred on row 3
    int column = 25, width = 30;
    std::string headingExtra;
    std::string hint = "\x10 PgUp or PgDn to scroll \x11";
    std::vector<std::string> marker;  // by field number
    int offset = 0;                   // first field shown - 1
};
void DrawFieldWindow(FieldWindow& w);
void ShowFieldWindowPage(FieldWindow& w);

// --- the dialogues of the functions ---
// Comparison fields within the current database; false on Esc.
bool ChooseCompareFields();
// Name and header of the second database; false on Esc.
bool NameSecondDatabase();
// Comparison field pairs; false on Esc.
bool ChooseComparePairs();
// The selection of search and replace/delete; false when the user leaves.
bool EnterSelection(bool replace);
// The replacement list; false to ask the selection again.
bool ChooseReplacements();

// --- screens of a run (screens.cpp) ---
class ScreenHost : public SearchHost {
public:
    explicit ScreenHost(Function f);
    bool Step(int64_t first, int64_t second) override;
    int DecidePair(const std::string& left, int64_t leftNumber, const std::string& right,
                   int64_t rightNumber) override;
    Confirm ConfirmRecord(int64_t position, int64_t record) override;
    void ScreenLine(const std::string& line) override;
    void Changed() override;
    void SelectionError(const std::string& message) override;
    // The start of a run's screen: "<Spacebar> - pause" shown.
    void StartRun();
    // The duplicate searches' position of the last step on row 25, as each
    // step would have left it (Step shows it only now and then).
    void ShowPosition();

private:
    void DrawPanels();
    void PrintPosition(int col, int64_t n);
    void ShowRecord(const std::string& record, const DbLayout& layout, int p);
    void ShowRecordPage(int64_t position);
    void ShowChangedLine();
    Function function_;
    PauseCheck pause_;
    PrinterWaitsOn printerWaits_{pause_};
    bool panelsDrawn_ = false;
    bool firstShown_ = false;  // shownFirst_ stands at row 25 (until a screen is drawn over it)
    int64_t shownFirst_ = 0;
    static constexpr int kStepsPerPosition = 1024;
    bool positionPending_ = false;
    int64_t pendingFirst_ = 0, pendingSecond_ = 0;
    int stepsUnshown_ = 0;
    std::string positionText_;
    int scrollTop_ = 1;
    // Row 25 after the last changed line of replace or delete: the screen's
    // generation when only position numbers have been printed over it since
    // (0: not known), how many cells they covered, the count's width and
    // where the cursor was left.
    uint64_t changedShown_ = 0;
    int coveredCells_ = 0;
    size_t countWidth_ = 0;
    int cursorRow_ = 0, cursorCol_ = 0;
};

// Results notices.
void DuplicatesResults(bool within);
// The results of search and replace/delete; true for "Compare additional
// fields" answered Y.
bool ChangeResults(bool replace);
// "Compare additional fields" alone (after a failed transfer).
bool AskCompareAdditional();
// "More comparisons"; true for Y.
bool AskMoreComparisons();

// --- the program (program.cpp) ---
const ErrorTable& SearchErrors();
// One function from its first question to its end of run; true to start it
// again.
bool RunFunction(Function f);
int SearchMain(int argc, char** argv);

}  // namespace kx::csrch
