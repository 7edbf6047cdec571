// Start of a program, transfers between programs, message lines, the warning
// beep, the quit confirmation and the pieces of the common error handler.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"

namespace kx {

// Program names as the suite transfers to them.
constexpr const char* kProgMain = "KX-MAIN";
constexpr const char* kProgSort = "KX-SORT";
constexpr const char* kProgReport = "KX-RPT";
constexpr const char* kProgExchange = "KX-EXP";
constexpr const char* kProgSearch = "KX-SRCH";

enum class StartKind {
    Loaded,         // common area received from the previous program (--common FILE)
    Development,    // --db NAME: defaults filled as kx-main does
    NoCommonArea,   // started on its own
};

// Parses the command line of a satellite (--common FILE, --db NAME), starts
// the platform (terminal or headless), takes over the common area and stores
// 1 in waitRetrace. NoCommonArea leaves the common area at its defaults with
// suiteActive false. Exits with status 2 and a message when the screen is
// unusable or the common-area file is malformed.
StartKind StartProgram(int argc, char** argv, const char* programName);

// StartProgram for KX-RPT, KX-EXP and KX-SRCH, which cannot run without a
// common area: started on its own, one line on stderr naming kx-main and
// exit status 2.
StartKind StartSatellite(int argc, char** argv, const char* programName);

// Maps drive C: to the data directory (dataPath, else the current
// directory) in the run's drive table (KESTRIX_DRIVES) unless C: is mapped
// already; kx-main and a --db start do this before StartPlatform.
void DefaultDataDrive();
// One entry of KESTRIX_DRIVES, "X=DIR", with "%" and ";" of DIR written as
// %25 and %3B so that any directory name survives; and a table with the
// entry appended.
std::string DriveTableEntry(char letter, const std::string& dir);
std::string AddDriveTableEntry(const std::string& table, char letter, const std::string& dir);
// The entries of such a table, directories decoded, in order. An entry that
// is not a letter A-Z (either case), "=" and a directory is passed over, so
// a table set by hand cannot stop the program's start.
std::vector<std::pair<char, std::string>> ParseDriveTable(const std::string& spec);

// Starts the platform for a program whose common area is already filled:
// key-script decoder, drive table (KESTRIX_DRIVES), terminal or headless
// screen, waitRetrace = 1. Exits with status 2 when the screen is unusable;
// a terminal below 80x25 is unusable only for a program started on its own
// (insideSession false): one started by a transfer waits for a resize.
void StartPlatform(bool insideSession = false);

// Writes the common area, restores the terminal and starts target (".EXE"
// appended where missing, found beside this executable). Returns only when
// the target cannot be started, by throwing SuiteError(errFileNotFound).
void StartTarget(const std::string& target);

// How a program announces a transfer and words the insert-disk message.
enum class TransferStyle {
    Report,    // box at 9,20 of 40 columns; "Transferring to " + caption centred on column 40
    Exchange,  // box at 10,23 of caption + 25 columns; "Transferring to " + caption + " section"
    Search,    // as Exchange, but caption + "section" (its caption ends in a blank)
};
void ShowTransferNotice(TransferStyle style, const std::string& caption);
// The one insert-disk retry: runs leave (the notice, closing the files, the
// exit colour), then starts target. When the target is missing: the
// insert-disk text after SetNormalColors and the warning beep, on row 24
// (colorPrompt) or 25 (colorError); Esc returns false, any other key runs
// leave and the start again. Other failures of the start are thrown.
bool StartWithRetry(const std::function<void()>& leave, const std::string& target, const std::string& insertDisk,
                    int messageRow);
// kx-main's transfer: the notice, the database closed, cursor to (1,1),
// colorExit, the start; the insert-disk message on row 25.
bool TransferTo(TransferStyle style, const std::string& caption, const std::string& target);
// The insert-disk message of a style for a target.
std::string InsertDiskText(TransferStyle style, const std::string& target);

// The target program's plain name, "KX-SORT.EXE" -> "KX-SORT".
std::string ProgramBaseName(const std::string& target);

// Warning beep when soundOn: 700 Hz then 400 Hz, one clock tick each.
void WarningBeep();
// Click when soundOn: 500 Hz for ticks clock ticks.
void Click(double ticks = 0.25);

// A number as the suite writes it in messages: one leading blank for >= 0.
std::string NumberText(double n);

// "Are you sure you want to Quit (Y/N)? " box; true on Y or Enter.
bool AskQuit();
// Ends the suite after a confirmed quit: DOS colours, cleared screen, the
// termination text at row 12, column 1 (and the reminder when given).
[[noreturn]] void NormalTermination(const std::string& text, const std::string& reminder);

// Ends the program without a transfer (restores the terminal, writes the
// headless screen file).
[[noreturn]] void EndProgram(int status);

}  // namespace kx
