// kx-exp: start-up, the Import/Export/Clone menu, the Import and Export
// menus, the sort transfer, the way back to the main program, the quit
// question and the program's error handler table.
#include "exchange/cexp.h"

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/console.h"
#include "common/db/dbfiles.h"
#include "common/ui/screens.h"
#include "platform/files.h"
#include "platform/screen.h"

namespace kx::cexp {

// MainMenu clears some of these values on each pass, and ResetState clears them all. The separator
// and the record selection are left alone by MainMenu.
ExpState st;

// Assigning a default-built ExpState puts the "," separator back and lets go of the compiled
// selection. A member added later is reset here through its own initializer.
void ResetState() { st = ExpState{}; }

void Beep() { WarningBeep(); }

void StatusLine(const std::string& text, int column) {
    PrintHotkeyText(text, 25, column, ca.colorNormal, ca.colorPrompt);
}

void SameAsCurrentFileNotice() {
    PrintAt(19, 11, kSameAsCurrentFile + ca.continueText, ca.colorPrompt);
    GetKey(ca.keyCode, ca.keyText);
}

// The table is a function-local static, built on the first call, so the reference returned stays
// valid for the rest of the run. The rules go from the particular to the general: device faults
// while reading a record stand ahead of device faults in any operation, and the rule with neither
// codes nor operation comes last. Keep that order when adding one.
const ErrorTable& ExpErrors() {
    static const std::vector<int> deviceFaults = {errDeviceIO, errDiskNotReady, errDiskMedia};
    static const ErrorTable table = WithDatabaseRules({
        {.operation = opProbe, .line = MessageLine::None, .then = Resume::Continue},
        {.operation = opSound, .line = MessageLine::None, .then = Resume::Continue},
        {.codes = deviceFaults,
         .operation = opReadRecord,
         .message = " Disk not ready or write protected",
         .then = Resume::Retry,
         .onEsc = Resume::Menu,
         .escDiffers = true},
        {.codes = {errDiskFull}, .message = "Sorry, the Data Disk is full, can't save", .beep = true},
        {.operation = opOpenOutput,
         .message = " Bad file name",
         .then = Resume::Retry,
         .onEsc = Resume::Menu,
         .escDiffers = true},
        {.codes = deviceFaults, .message = " Disk I/O error has occurred", .clearScreen = true},
        {.message = "Program error has occurred. Error{code} at line{where}", .beep = true},
    });
    return table;
}

bool Exists(const std::string& name) {
    return Guarded(ExpErrors(), opProbe, [&] { return plat::FileExists(name); });
}

namespace {

void CloseExchangeFiles() { CloseImportFiles(); }

void SelectionPrompt() {
    PrintAt(24, 34, "Selection  ", ca.colorPrompt);
    SetCursor(24, 44);
    plat::SetCursorVisible(true);
}

void EscHint(int column, const std::string& text) {
    BoxInColor(22, column, int(text.size()) + 2, 3, ca.colorHighlight, ca.framedDialogs);
    PrintAt(23, column + 2, text, ca.colorInfo);
}

// The columns are fixed and the rows come from the caller, whose items have to lie inside the
// lower box. The Import menu passes row 6 and height 17, so that box ends on row 22.
void MenuBox(int titleRow, int titleWidth, const std::string& title, int titleColumn, int boxRow, int boxHeight) {
    SetNormalColors();
    BoxInColor(titleRow, 23, titleWidth, 3, ca.colorFrameAlt, ca.framedDialogs);
    PrintAt(titleRow + 1, titleColumn, title, ca.colorHeading);
    BoxInColor(boxRow, 19, 39, boxHeight, ca.colorAlertFrame, ca.framedDialogs);
}

// The import kinds in ImportKind's order.
std::vector<MenuItem> ImportItems() {
    // Both cases of each letter are listed because ImportMenu chooses with upperCase off. The
    // eighth item sits directly under the seventh, on row 21, since the box's bottom edge is on
    // row 22.
    return {{"Rr1", {8, 21, "1 - Regular Mail-merge (sequential)", ca.colorEmphasis}},
            {"Ss2", {10, 21, "2 - Special Mail-merge file", ca.colorEmphasis}},
            {"Ww3", {12, 21, "3 - WordPerfect merge file", ca.colorEmphasis}},
            {"Dd4", {14, 21, "4 - DIF file", ca.colorEmphasis}},
            {"Ff5", {16, 21, "5 - Fixed length file", ca.colorEmphasis}},
            {"tT6", {18, 21, "6 - Text Editor file (SDF)", ca.colorEmphasis}},
            {"aA7", {20, 21, "7 - Append Kestrix Database", ca.colorEmphasis}},
            {"Cc8", {21, 21, "8 - CSV (UTF-8, with a header line)", ca.colorEmphasis}}};
}

// Draws the whole menu again on each round, because RunImport puts its own screens over it. A true
// result from RunImport means back to this menu; Esc here or a false result returns to the caller.
void ImportMenu() {
    const std::vector<MenuItem> items = ImportItems();
    for (;;) {
        MenuBox(2, 31, "Import Menu", 34, 6, 17);
        ShowMenuItems(items);
        EscHint(48, "<Esc> to Import/Export Menu");
        SelectionPrompt();
        const int chosen = ChooseMenuItem(items, {.upperCase = false});
        // The position in the list is cast straight to ImportKind, so the items and the
        // enumeration must change together. The test for a negative choice has to come before the
        // cast.
        if (chosen < 0 || !RunImport(exch::ImportKind(chosen))) return;
    }
}

struct ExportItem {
    MenuItem item;
    exch::Target target;
    int mode;
};

// Unlike ImportMenu this does not loop: Esc and a finished export both return to the caller.
void ExportMenu() {
    SetNormalColors();
    MenuBox(1, 31, "Export Menu", 34, 5, 18);
    // Each row ties a menu item to its target and mode code, so the choice needs no second table.
    // The array is built on every call because most of the modes are read from the common area.
    const ExportItem exports[] = {
        {{"R1", {7, 21, "1 - Regular mail-merge (sequential)", ca.colorEmphasis}}, exch::Target::Regular, ca.modeExportRegular},
        {{"S2", {9, 21, "2 - Special mail-merge file", ca.colorEmphasis}}, exch::Target::Special, ca.modeExportSpecial},
        {{"W3", {11, 21, "3 - WordPerfect merge file", ca.colorEmphasis}}, exch::Target::WordPerfect, ca.modeExportWordPerfect},
        {{"D4", {13, 21, "4 - DIF file", ca.colorEmphasis}}, exch::Target::Dif, ca.modeExportDif},
        {{"F5", {15, 21, "5 - Fixed length file", ca.colorEmphasis}}, exch::Target::Fixed, ca.modeExportFixed},
        {{"T6", {17, 21, "6 - Text editor (SDF)", ca.colorEmphasis}}, exch::Target::TextEditor, modeExportText},
        {{"C7", {19, 21, "7 - CSV (UTF-8, with a header line)", ca.colorEmphasis}}, exch::Target::Csv, modeExportCsv}};
    // The menu routines take plain MenuItems. They are copied in the same order, which lets the
    // chosen index serve for exports as well.
    std::vector<MenuItem> items;
    for (const ExportItem& e : exports) items.push_back(e.item);
    ShowMenuItems(items);
    EscHint(48, "<Esc> to Import/Export Menu");
    SelectionPrompt();
    const int chosen = ChooseMenuItem(items);
    if (chosen < 0) return;
    ca.programMode = exports[chosen].mode;
    StartExport(exports[chosen].target);
}

// Reached both from the main menu and directly from MainMenu when the program was entered in clone
// mode. The mode is set before StartExport, as in ExportMenu.
void StartClone() {
    ca.programMode = ca.modeClone;
    StartExport(exch::Target::Clone);
}

// The values are positions in MainItems, since MainMenu switches on the index that ChooseMenuItem
// returns. Moving an item there means moving its name here.
enum MainChoice { kImport, kExport, kClone, kSort, kQuit };

std::vector<MenuItem> MainItems() {
    return {{"I1", {8, 25, "1 - Import a file", ca.colorEmphasis}},
            {"E2", {10, 25, "2 - Export a file", ca.colorEmphasis}},
            {"C3", {12, 25, "3 - Clone a new database", ca.colorEmphasis}},
            {"S4", {16, 25, "4 - Sort database Index", ca.colorEmphasis}},
            {"Q0", {18, 25, "O - QUIT all processing", ca.colorEmphasis}}};
}

void DrawMainMenu() {
    SetNormalColors();
    BoxInColor(2, 23, 30, 3, ca.colorFrameAlt, ca.framedDialogs);
    PrintAt(3, 27, "Import/Export/Clone Menu", ca.colorHeading);
    // Import files still open from an earlier choice are closed whenever the main menu is drawn.
    CloseExchangeFiles();
    BoxInColor(6, 19, 39, 17, ca.colorAlertFrame, ca.framedDialogs);
    ShowMenuItems(MainItems());
    EscHint(55, "<Esc> to Main Menu");
    SelectionPrompt();
}

}  // namespace

// One pass of the program loop: carries out a single choice and returns. The flags cleared first
// belong to one operation and must not reach the next.
void MainMenu() {
    st.cancelled = false;
    st.keepBlanks = false;
    st.answers.keepBlanks = false;
    // The test against 0 keeps a cleared programMode from matching a menu code that is itself 0.
    // The mode is not zeroed in this branch because StartClone overwrites it.
    if (ca.programMode != 0 && ca.programMode == ca.modeCloneMenu) {
        StartClone();
        return;
    }
    if (ca.programMode != 0 && ca.programMode == ca.modeImportMenu) {
        // Cleared before the menu opens, so that the request counts once. Otherwise the next pass
        // would land in the Import menu again and the main menu could not be reached.
        ca.programMode = 0;
        ImportMenu();
        return;
    }
    if (ca.programMode != 0 && ca.programMode == ca.modeExportMenu) {
        ca.programMode = 0;
        ExportMenu();
        return;
    }
    DrawMainMenu();
    switch (ChooseMenuItem(MainItems())) {
        case kImport: ImportMenu(); return;
        case kExport: ExportMenu(); return;
        case kClone: StartClone(); return;
        case kSort: TransferToSort("Sort"); return;
        case kQuit:
            SetNormalColors();
            ConfirmQuit();
            return;
        // Esc gives a negative index, which no case matches, and so leads back to the main
        // program.
        default: TransferToMain("Main Menu"); return;
    }
}

int ExpMain(int argc, char** argv) {
    ProgramInfo info;
    info.name = kProgExchange;
    info.fileName = "KX-EXP.EXE";
    info.style = TransferStyle::Exchange;
    info.terminationText = "Kestrix normal termination...";
    info.closeFiles = CloseExchangeFiles;
    StartUtility(info, argc, argv);
    ResetState();
    ProgramLoop loop;
    // The loop keeps a pointer, which is sound because ExpErrors returns a static table.
    loop.errors = &ExpErrors();
    loop.pass = MainMenu;
    loop.leave = [] { TransferToMain("Main Menu"); };
    RunProgramLoop(loop);
}

}  // namespace kx::cexp
