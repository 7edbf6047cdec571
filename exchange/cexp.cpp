// kx-exp: start-up, the Import/Export/Clone menu, the Import and Export
// menus, the sort transfer, the way back to the main program, the quit
// question and the program's error handler table.
#include "exchange/cexp.h"

#include "common/allsubs.h"
#include "common/common_area.h"
#include "common/console.h"
#include "common/dbfiles.h"
#include "common/screens.h"
#include "platform/files.h"
#include "platform/screen.h"

namespace kx::cexp {

ExpState st;

void ResetState() { st = ExpState{}; }

void Beep() { WarningBeep(); }

void StatusLine(const std::string& text, int column) {
    PrintHotkeyText(text, 25, column, ca.colorNormal, ca.colorPrompt);
}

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

void MenuBox(int titleRow, int titleWidth, const std::string& title, int titleColumn, int boxRow, int boxHeight) {
    SetNormalColors();
    BoxInColor(titleRow, 23, titleWidth, 3, ca.colorFrameAlt, ca.framedDialogs);
    PrintAt(titleRow + 1, titleColumn, title, ca.colorHeading);
    BoxInColor(boxRow, 19, 39, boxHeight, ca.colorAlertFrame, ca.framedDialogs);
}

void ImportMenu() {
    for (;;) {
        MenuBox(2, 31, "Import Menu", 34, 6, 17);
        const char* choices[] = {"1 - Regular Mail-merge (sequential)", "2 - Special Mail-merge file",
                                 "3 - WordPerfect merge file",          "4 - DIF file",
                                 "5 - Fixed length file",               "6 - Text Editor file (SDF)",
                                 "7 - Append Kestrix Database"};
        for (int i = 0; i < 7; ++i) PrintAt(8 + 2 * i, 21, choices[i], ca.colorEmphasis);
        PrintAt(21, 21, "8 - CSV (UTF-8, with a header line)", ca.colorEmphasis);
        EscHint(48, "<Esc> to Import/Export Menu");
        SelectionPrompt();
        for (;;) {
            GetKey(ca.keyCode, ca.keyText);
            Click();
            if (ca.keyCode == ca.keyEsc) return;
            if (ca.keyCode == ca.keyEnter) continue;
            const char* keys[] = {"Rr1", "Ss2", "Ww3", "Dd4", "Ff5", "tT6", "aA7", "Cc8"};
            int chosen = -1;
            if (ca.keyText.size() == 1)
                for (int i = 0; i < 8; ++i)
                    if (std::string(keys[i]).find(ca.keyText[0]) != std::string::npos) chosen = i;
            if (chosen < 0) {
                Beep();
                continue;
            }
            if (!RunImport(exch::ImportKind(chosen))) return;
            break;
        }
    }
}

void ExportMenu() {
    SetNormalColors();
    MenuBox(1, 31, "Export Menu", 34, 5, 18);
    const char* choices[] = {"1 - Regular mail-merge (sequential)", "2 - Special mail-merge file",
                             "3 - WordPerfect merge file",          "4 - DIF file",
                             "5 - Fixed length file",               "6 - Text editor (SDF)",
                             "7 - CSV (UTF-8, with a header line)"};
    for (int i = 0; i < 7; ++i) PrintAt(7 + 2 * i, 21, choices[i], ca.colorEmphasis);
    EscHint(48, "<Esc> to Import/Export Menu");
    SelectionPrompt();
    for (;;) {
        GetKeyUpper(ca.keyCode, ca.keyText);
        Click();
        if (ca.keyCode == ca.keyEsc) return;
        if (ca.keyCode == ca.keyEnter) continue;
        const char* keys[] = {"R1", "S2", "W3", "D4", "F5", "T6", "C7"};
        const exch::Target targets[] = {exch::Target::Regular, exch::Target::Special, exch::Target::WordPerfect,
                                        exch::Target::Dif,     exch::Target::Fixed,   exch::Target::TextEditor,
                                        exch::Target::Csv};
        const int modes[] = {ca.modeExportRegular, ca.modeExportSpecial, ca.modeExportWordPerfect,
                             ca.modeExportDif,     ca.modeExportFixed,   modeExportText,
                             modeExportCsv};
        for (int i = 0; i < 7; ++i) {
            if (ca.keyText.size() == 1 && std::string(keys[i]).find(ca.keyText[0]) != std::string::npos) {
                ca.programMode = modes[i];
                StartExport(targets[i]);
                return;
            }
        }
        Beep();
    }
}

void StartClone() {
    ca.programMode = ca.modeClone;
    StartExport(exch::Target::Clone);
}

void DrawMainMenu() {
    SetNormalColors();
    BoxInColor(2, 23, 30, 3, ca.colorFrameAlt, ca.framedDialogs);
    PrintAt(3, 27, "Import/Export/Clone Menu", ca.colorHeading);
    CloseExchangeFiles();
    BoxInColor(6, 19, 39, 17, ca.colorAlertFrame, ca.framedDialogs);
    PrintAt(8, 25, "1 - Import a file", ca.colorEmphasis);
    PrintAt(10, 25, "2 - Export a file", ca.colorEmphasis);
    PrintAt(12, 25, "3 - Clone a new database", ca.colorEmphasis);
    PrintAt(16, 25, "4 - Sort database Index", ca.colorEmphasis);
    PrintAt(18, 25, "O - QUIT all processing", ca.colorEmphasis);
    EscHint(55, "<Esc> to Main Menu");
    SelectionPrompt();
}

}  // namespace

void MainMenu() {
    st.cancelled = false;
    st.keepBlanks = false;
    st.answers.keepBlanks = false;
    if (ca.programMode != 0 && ca.programMode == ca.modeCloneMenu) {
        StartClone();
        return;
    }
    if (ca.programMode != 0 && ca.programMode == ca.modeImportMenu) {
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
    for (;;) {
        GetKeyUpper(ca.keyCode, ca.keyText);
        Click();
        const std::string& k = ca.keyText;
        if (ca.keyCode == ca.keyEnter) continue;
        if (k == "I" || k == "1") {
            ImportMenu();
            return;
        }
        if (k == "E" || k == "2") {
            ExportMenu();
            return;
        }
        if (k == "C" || k == "3") {
            StartClone();
            return;
        }
        if (k == "S" || k == "4") {
            TransferToSort("Sort");
            return;
        }
        if (ca.keyCode == ca.keyEsc) {
            TransferToMain("Main Menu");
            return;
        }
        if (k == "Q" || k == "0") {
            SetNormalColors();
            ConfirmQuit();
            return;
        }
        Beep();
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
    loop.errors = &ExpErrors();
    loop.pass = MainMenu;
    loop.leave = [] { TransferToMain("Main Menu"); };
    RunProgramLoop(loop);
}

}  // namespace kx::cexp
