// CEXP: the import/export program. Its run values live in one structure
// (tests reset it); the screens are procedures over it and the common area.
#pragma once
#include <string>

#include "common/suite/program.h"
#include "common/ui/screens.h"
#include "exchange/exportrun.h"
#include "exchange/import.h"
#include "exchange/slots.h"

namespace kx::cexp {

// kx-exp's own mode codes (the others come from the common area).
constexpr int modeExportText = 22;
constexpr int modeImportText = 23;
constexpr int modeExportCsv = 24;
constexpr int modeImportCsv = 25;

struct ExpState {
    std::string separator = ",";  // kept for the whole run
    bool cancelled = false;
    bool keepBlanks = false;      // reset at every main menu
    exch::Target target = exch::Target::Regular;
    exch::NewLayout layout;
    exch::ExportAnswers answers;
    std::string formulaText;      // the record selection, kept for the whole run
    FormulaPtr selection;   // compiled; null selects every record
    std::string outputName, headerName, indexName;
    int fieldPage = 1;  // current-field list page
    int slotPage = 1;   // slot list page
};
extern ExpState st;
void ResetState();

// The handler table of the program.
const ErrorTable& ExpErrors();
// Whether the file is there, asked through the handler table (a drive that
// is not ready can be retried).
bool Exists(const std::string& name);
// The operations of kx-exp besides the shared ones.
enum : int { opOpenExport = opProgram + 1 };

// --- menus (cexp.cpp) ---
int ExpMain(int argc, char** argv);
void MainMenu();

// --- export and clone set-up (setup.cpp) ---
// From the Export menu (or the main menu for a clone): the field selection
// and what follows it, then the run. Returns to the main menu.
void StartExport(exch::Target target);
// The default extension of a target's file.
const char* DefaultExtension(exch::Target t);
// The name typed at the file-name question made whole: the default
// extension where the last four characters hold no "." after a "\", and
// dataPath in front of a name without a drive or directory.
std::string ExportFileName(const std::string& typed, exch::Target t, const std::string& dataPath);

// The separator question of the special mail-merge; false on Esc.
bool AskSeparator();

// --- import (import_ui.cpp) ---
// true: back to the Import menu (Esc at the name, a DIF file without BOT);
// false: to the main menu.
bool RunImport(exch::ImportKind kind);
void CloseImportFiles();

// --- the run (run.cpp) ---
// The flip (and build-index) questions, the run with its progress screen,
// the closing notice. false when the new file could not be created and the
// user asked to try again (the file name is asked once more).
bool RunExport();
// The pause check of the import and export runs.
PausePrompts RunPausePrompts();

// Screen helpers of this program.
void Beep();
void StatusLine(const std::string& text, int column);
// A file the user named is one of the open database's: said on row 19
// until a key.
void SameAsCurrentFileNotice();

}  // namespace kx::cexp
