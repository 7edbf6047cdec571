// kx-main: the suite's main menu. Opens a database, fills the common area and
// starts the utilities by transfer; every transfer back lands here again.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/console.h"
#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"
#include "common/suite/program.h"
#include "common/suite/defaults.h"
#include "common/ui/screens.h"
#include "common/db/dates.h"
#include "common/suite/transfer.h"
#include "platform/screen.h"
#include "platform/system.h"

using namespace kx;

namespace {

// Goes to stdout for --help and to stderr when an argument is missing or unknown, so asking for
// help leaves stderr empty.
const char kUsage[] =
    "usage: kx-main [options] DATABASE\n"
    "       kx-main --common FILE          (started by a transfer)\n"
    "options:\n"
    "  --mono                 monochrome colours\n"
    "  --no-sound             no key clicks or warning beeps\n"
    "  --run NAME             go straight to: report, exchange, import, export, clone,\n"
    "                         sort, dup-within, dup-between, replace, delete\n"
    "  --lpt1 TARGET          printer port 1 (also --lpt2, --lpt3): a device, a file,\n"
    "                         or |COMMAND for a spooler (default LPTn.PRN in the data directory)\n"
    "  --drive X=DIR          map drive letter X: to directory DIR (repeatable)\n"
    "  --insert1 TEXT         text typed by the first insert-text key (Alt-1); --insert2 (Alt-2)\n"
    "  --century YEAR         first year of the window for two-digit years (default 1940:\n"
    "                         40-99 are 1940-1999, 00-39 are 2000-2039); also KESTRIX_CENTURY\n";

// One menu row, which also serves --run. key is matched against the key pressed, runName against
// the option's value, and target and caption are handed to TransferTo. mode is a pointer to a
// member, so a constant table can name a field of ca whose value is read only when the transfer
// happens.
struct Choice {
    const char* key;
    const char* label;
    const char* runName;
    const char* target;
    const char* caption;
    int CommonArea::*mode;  // programMode to set; null = 0
};

// Rows with the same target differ in mode: 3, 4 and 5 all start kProgExchange, while 2 starts it
// with mode 0. The ten entries fill screen rows 8 to 17, with Undo on 18 and Quit on 19. One more
// entry still fits, but a second would put Quit on row 21, where the last sort is shown.
const Choice kChoices[] = {
    {"1", "Report", "report", kProgReport, "Report", nullptr},
    {"2", "Import/Export/Clone", "exchange", kProgExchange, "Import/Export", nullptr},
    {"3", "Import", "import", kProgExchange, "Import", &CommonArea::modeImportMenu},
    {"4", "Export", "export", kProgExchange, "Export", &CommonArea::modeExportMenu},
    {"5", "Clone the database", "clone", kProgExchange, "Clone", &CommonArea::modeCloneMenu},
    {"6", "Sort the Index", "sort", kProgSort, "Sort", nullptr},
    {"7", "Duplicates within the database", "dup-within", kProgSearch, "Search", &CommonArea::modeDupWithin},
    {"8", "Duplicates between two databases", "dup-between", kProgSearch, "Search", &CommonArea::modeDupBetween},
    {"9", "Search and Replace", "replace", kProgSearch, "Search", &CommonArea::modeReplace},
    {"0", "Search and Delete", "delete", kProgSearch, "Search", &CommonArea::modeDelete},
};

// Returns when the target could not be started and the user pressed Esc.
void Transfer(const Choice& c) {
    // Set on every transfer, to 0 as well, so that the mode of an earlier choice is not carried
    // into this one.
    ca.programMode = c.mode ? ca.*(c.mode) : 0;
    // The std::string makes this a comparison of characters; two plain pointers would compare
    // addresses.
    if (c.target == std::string(kProgSort)) ca.returnProgram = kProgMain;
    TransferTo(TransferStyle::Exchange, c.caption, c.target);
}

std::string RecordCountText() {
    char buf[32];
    // The count is a floating-point value; "%.0f" prints it whole, so 12000 appears as "12000"
    // with no decimals or exponent.
    std::snprintf(buf, sizeof buf, "%.0f", ca.recordCount);
    return buf;
}

void ShowMenu() {
    SetNormalColors();
    BoxInColor(2, 20, 38, 3, ca.colorHighlight);
    PrintAt(3, 31, "Kestrix Utilities", ca.colorHighlight);
    std::string db = "Database: " + ca.databaseName + "   Records: " + RecordCountText();
    PrintCentred(6, 41, db, ca.colorInfo);
    int row = 8;
    for (const auto& c : kChoices) {
        PrintHotkeyText(std::string("<") + c.key + "> " + c.label, row, 24, ca.colorNormal, ca.colorHighlight);
        ++row;
    }
    PrintHotkeyText("<U> Undo the last change", row, 24, ca.colorNormal, ca.colorHighlight);
    PrintHotkeyText("<Esc> Quit", row + 1, 24, ca.colorNormal, ca.colorHighlight);
    // Field 0 names no field, so the line is left out then. The test also keeps the index into
    // fieldName within the fields of this database.
    if (ca.lastSortField > 0 && ca.lastSortField <= ca.fieldCount) {
        std::string s = "Last sorted on " + ca.fieldName[ca.lastSortField];
        // Trims in place, source and result being the same string. It has to come before the
        // suffix, or the name's padding would stand between the two.
        TrimRight(s, s);
        s += ca.lastSortOrder == 1 ? " (ascending)" : " (descending)";
        PrintCentred(21, 41, s, ca.colorPrompt);
    }
    PrintAt(23, 24, "Your choice: ", ca.colorPrompt);
    plat::SetCursorVisible(true);
}

// The last completed change of the database, offered with what it was,
// when and how many records, and taken back on Y.
void UndoChoice() {
    const std::string base = DatabaseBaseOf(ca.dataFileName);
    // The offer is looked up afresh for each request. Without one, its reason is shown as the
    // message and the files are left alone.
    const UndoOffer offer = LastChange(base);
    if (!offer.available) {
        WarningBeep();
        ShowErrorMessage(offer.reason);
        return;
    }
    QuestionBox q;
    q.box = BoxSpec{10, 3, 76, 3};
    q.box.clearScreen = true;
    const std::string text = "Undo the " + offer.description + "? (Y/N) ";
    // The cut at 70 characters bounds the answer column: text starting in column 5 puts the answer
    // in column 75 at most, still on the 80-column screen.
    q.question = ScreenText{11, 5, text.substr(0, 70), ca.colorInfo};
    q.defaultAnswer = "N";
    q.answerColumn = 5 + int(q.question.text.size());
    if (!AskYesNo(q, false)) return;
    // An empty result means success; anything else is the reason to show.
    const std::string why = UndoLastChange(base);
    if (!why.empty()) {
        WarningBeep();
        ShowErrorMessage(why);
        return;
    }
    // The common area still describes the files as they were before the undo. Reloading it gives
    // the menu the right record count and last sort.
    LoadDatabaseIntoCommonArea(ca.dataFileName);
    ShowNotice("The last change to " + ca.databaseName + " has been undone");
}

// Code 1 is what the key reader returns after the screen-dump key.
constexpr int kScreenDumpDone = 1;

// Handles one key and returns. The loop then calls it again, so the menu is drawn anew after every
// notice, question or failed transfer.
void MenuChoice() {
    ShowMenu();
    // The key arrives as a code and as upper-case text, so "u" and "U" or "q" and "Q" choose the
    // same thing.
    GetKeyUpper(ca.keyCode, ca.keyText);
    // Back from the screen dump or the shell: nothing to choose.
    if (ca.keyCode == kScreenDumpDone || ca.keyCode == ca.keyShell) return;
    // Answering no to the quit question just returns, and the menu comes back.
    if (ca.keyCode == ca.keyEsc || ca.keyText == "Q") {
        if (AskQuit()) NormalTermination("Kestrix normal termination.  ", "");
        return;
    }
    for (const auto& c : kChoices) {
        if (ca.keyText == c.key) {
            Transfer(c);
            return;
        }
    }
    if (ca.keyText == "U") {
        UndoChoice();
        return;
    }
    WarningBeep();
}

// There is no way out of the loop itself: the program ends inside a call, or by an exception that
// is not a SuiteError, since only that type is caught here.
void MenuLoop() {
    for (;;) {
        // A failure under the menu (the screen dump on a full or read-only
        // disk, say) is reported and the menu comes back.
        try {
            MenuChoice();
        } catch (const SuiteError& e) {
            WarningBeep();
            std::string text = "Error" + NumberText(e.code()) + ": " + e.what();
            // Leaves space on the line for the continue text. With 25 characters of it the message
            // may take 54. Counting at most 40 keeps at least 39 for the message and the
            // subtraction from going below zero.
            const size_t room = 79 - std::min<size_t>(ca.continueText.size(), 40);
            if (text.size() > room) text.resize(room);
            ShowErrorMessage(text);
        }
    }
}

// Returns the exit status, so that main can report and leave in one statement.
int Fail(const std::string& msg) {
    std::fprintf(stderr, "kx-main: %s\n", msg.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    DefaultsOptions opts;
    std::string commonFile, database, runName;
    // The environment gives the starting values. Each --drive adds to the table, while --century
    // replaces the value altogether.
    std::string drives = plat::GetEnv("KESTRIX_DRIVES");
    std::string century = plat::GetEnv("KESTRIX_CENTURY");
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, i being captured by reference. Whatever
        // follows is taken, even if it starts with a dash; with nothing left the program ends with
        // status 2.
        auto value = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kx-main: %s needs a value\n%s", what, kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--mono") {
            opts.mono = true;
        } else if (a == "--no-sound") {
            opts.sound = false;
        } else if (a == "--run") {
            runName = value("--run");
        } else if (a == "--common") {
            commonFile = value("--common");
        } else if (a == "--lpt1" || a == "--lpt2" || a == "--lpt3") {
            // The sixth character is the port digit, so "--lpt2" sets KESTRIX_LPT2.
            plat::SetEnv("KESTRIX_LPT" + a.substr(5), value(a.c_str()));
        } else if (a == "--drive") {
            std::string d = value("--drive");
            // The shortest valid form is three characters, such as "D=x": letter, equals sign and
            // at least one character of directory.
            if (d.size() < 3 || d[1] != '=' || !std::isalpha((unsigned char)d[0]))
                return Fail("--drive wants X=DIR, not '" + d + "'");
            drives = AddDriveTableEntry(drives, d[0], d.substr(2));
        } else if (a == "--insert1") {
            opts.insertText1 = value("--insert1");
        } else if (a == "--insert2") {
            opts.insertText2 = value("--insert2");
        } else if (a == "--century") {
            century = value("--century");
            // Only checks the option, so the message can name it. The year itself is parsed again
            // below, together with one from the environment.
            if (int y = 0; !ParseCenturyYear(century, y))
                return Fail("--century wants a year from 1000 to 9900, not '" + century + "'");
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "kx-main: unknown option '%s'\n%s", a.c_str(), kUsage);
            return 2;
        } else if (database.empty()) {
            database = a;
        } else {
            return Fail("only one database may be named");
        }
    }
    const Choice* run = nullptr;
    if (!runName.empty()) {
        for (const auto& c : kChoices)
            if (runName == c.runName) run = &c;
        // An unknown name is refused here, before a database is opened or the screen taken.
        if (!run) return Fail("--run does not know '" + runName + "'");
    }
    if (opts.mono) plat::SetEnv("KESTRIX_MONO", "1");
    if (!century.empty()) {
        int y = 0;
        // An option was checked above, so a failure here concerns the environment's value, which
        // is why the message names the variable.
        if (!ParseCenturyYear(century, y))
            return Fail("KESTRIX_CENTURY wants a year from 1000 to 9900, not '" + century + "'");
        // The environment carries it to every program the suite starts.
        plat::SetEnv("KESTRIX_CENTURY", century);
        SetCenturyStart(y);
    }

    if (!commonFile.empty()) {
        // Back from a utility: its common area, as it left it.
        std::vector<std::string> args = {"kx-main", "--common", commonFile};
        // Filled only once args is complete: growing args could move the strings and leave these
        // pointers dangling.
        std::vector<char*> av;
        for (auto& s : args) av.push_back(s.data());
        if (StartProgram(int(av.size()), av.data(), "kx-main") != StartKind::Loaded) return 2;
        InstallRollbackNotice();
    } else {
        if (database.empty()) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        // A roll-back at open is told once the screen is up.
        std::vector<std::string> rolledBack;
        // The lambda refers to rolledBack, which lives only in this block, so it must not stay
        // installed afterwards. The failure path clears it before returning.
        SetRollbackNotifier([&](const std::string& text) { rolledBack.push_back(text); });
        try {
            // Defaults go in first because the load then fills the same common area with the
            // database's own values.
            FillCommonDefaults(ca, opts);
            LoadDatabaseIntoCommonArea(database);
        } catch (const std::exception& e) {
            SetRollbackNotifier({});
            // The platform has not been started yet, so roll-back texts and the error go to
            // stderr.
            for (const auto& t : rolledBack) std::fprintf(stderr, "%s\n", t.c_str());
            return Fail(e.what());
        }
        plat::SetEnv("KESTRIX_DRIVES", drives);
        DefaultDataDrive();
        ca.suiteActive = ca.trueValue;
        StartPlatform();
        InstallRollbackNotice();
        for (const auto& t : rolledBack) {
            SetNormalColors();
            if (plat::IsHeadless())
                std::fprintf(stderr, "%s\n", t.c_str());
            else
                ShowNotice(t);
        }
    }
    if (run) {
        // Comes back only if the target could not be started; the user then lands in the ordinary
        // menu.
        Transfer(*run);
    }
    MenuLoop();
    return 0;
}
