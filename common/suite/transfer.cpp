/*
 * Carries one program of the suite into the next. StartTarget writes the common area ca to a
 * temporary file and starts the target with --common; StartProgram in the new process reads that
 * file into ca, deletes it and brings up the platform. StartWithRetry wraps the start in the
 * insert-disk loop, and TransferTo supplies its notice and clean-up. Drive mappings are held in
 * the KESTRIX_DRIVES environment variable, which must be complete before StartPlatform maps it.
 * Smaller shared pieces follow: beeps, number text, the quit question and the closing screen.
 */
#include "common/suite/transfer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/console.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "common/ui/getinkey.h"
#include "common/ui/keynames.h"
#include "common/ui/screens.h"
#include "platform/exitfiles.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace kx {

namespace {

void InstallKeyScriptDecoder() {
    // DecodeKeyNames rewrites its argument in place, so the decoder gives it a copy and returns
    // that.
    plat::SetKeyScriptDecoder([](const std::string& text) {
        std::string t = text;
        DecodeKeyNames(t);
        return t;
    });
}

// A directory of the drive table as DriveTableEntry writes it, decoded.
std::string UnescapeDriveDir(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // One pass that does not look at its own output again, so "%253B" gives "%3B" and not ";".
        // A "%" followed by another code or by too few characters is kept as it stands.
        if (s[i] == '%' && i + 2 < s.size()) {
            const std::string code = UpperAscii(s.substr(i + 1, 2));
            if (code == "25" || code == "3B") {
                out += code == "25" ? '%' : ';';
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// A program name as a file name: ".EXE" appended where it has no extension.
std::string WithExe(const std::string& target) {
    return target.find('.') == std::string::npos ? target + ".EXE" : target;
}

void LoadDriveTable() {
    for (const auto& [letter, dir] : ParseDriveTable(plat::GetEnv("KESTRIX_DRIVES"))) plat::MapDrive(letter, dir);
}

}  // namespace

std::vector<std::pair<char, std::string>> ParseDriveTable(const std::string& spec) {
    std::vector<std::pair<char, std::string>> entries;
    size_t pos = 0;
    while (pos < spec.size()) {
        // The split comes before decoding, so a ";" inside a directory, written %3B, cannot end an
        // entry: "C=/a%3Bb;D=/c" gives C with "/a;b" and D with "/c".
        size_t end = spec.find(';', pos);
        if (end == std::string::npos) end = spec.size();
        const std::string item = spec.substr(pos, end - pos);
        const char letter = item.empty() ? 0 : item[0];
        const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
        // Three characters are the least: "C=" has no directory and is dropped. A letter that
        // occurs twice gives two entries, in table order.
        if (isLetter && item.size() >= 3 && item[1] == '=') entries.emplace_back(letter, UnescapeDriveDir(item.substr(2)));
        pos = end + 1;
    }
    return entries;
}

StartKind StartProgram(int argc, char** argv, const char* programName) {
    std::string commonFile, dbName;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option in last place has no value, fails the i + 1 test and ends up as an unknown
        // argument.
        if (a == "--common" && i + 1 < argc) {
            commonFile = argv[++i];
        } else if (a == "--db" && i + 1 < argc) {
            dbName = argv[++i];
        } else {
            std::fprintf(stderr, "%s: unknown argument '%s' (start it from kx-main, or use --db NAME)\n",
                         programName, a.c_str());
            plat::DiscardHandedOverKeys();
            std::exit(2);
        }
    }
    // The files a transfer handed over are this program's to remove at every
    // way out, a signal before they are read included.
    const std::string keysFile = plat::GetEnv("KESTRIX_KEYS_DECODED");
    if (!commonFile.empty()) plat::RemoveAtExit(commonFile);
    if (!keysFile.empty()) plat::RemoveAtExit(keysFile);
    plat::CatchFatalSignals();
    StartKind kind = StartKind::NoCommonArea;
    try {
        if (!commonFile.empty()) {
            try {
                LoadCommonArea(commonFile, ca);
            } catch (...) {
                plat::DeleteFile(commonFile);
                throw;
            }
            plat::DeleteFile(commonFile);
            // The file is already deleted, so its name is taken off the exit list.
            plat::KeepAtExit(commonFile);
            // A program trusts the layout of the open database from here on.
            if (IsTrue(ca.suiteActive)) {
                try {
                    CheckCommonAreaDatabase(ca);
                } catch (const SuiteError& e) {
                    // Keeps the error code and only adds where the trouble lies, for the line the
                    // outer handler writes to stderr.
                    KX_THROW(e.code(), std::string("common area: ") + e.what());
                }
            }
            kind = StartKind::Loaded;
        } else if (!dbName.empty()) {
            FillCommonDefaults(ca, DefaultsOptions{});
            LoadDatabaseIntoCommonArea(dbName);
            // Uses ca.dataPath, so it has to follow the two steps that fill ca, and it must
            // precede StartPlatform, which maps the table.
            DefaultDataDrive();
            kind = StartKind::Development;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", programName, e.what());
        plat::DiscardHandedOverKeys();
        std::exit(2);
    }
    if (kind == StartKind::NoCommonArea) {
        // This path returns before StartPlatform, so StartSatellite can still write its message to
        // a plain stderr.
        ca.suiteActive = ca.falseValue;
        return kind;
    }
    StartPlatform(kind == StartKind::Loaded);  // reads and removes the keys file
    // The keys file stays on the exit list until the platform has read it, so an exit inside
    // StartPlatform still removes it.
    if (!keysFile.empty()) plat::KeepAtExit(keysFile);
    return kind;
}

StartKind StartSatellite(int argc, char** argv, const char* programName) {
    StartKind kind = StartProgram(argc, argv, programName);
    if (kind == StartKind::NoCommonArea) {
        std::fprintf(stderr, "%s: start it from kx-main (or use --db NAME for development)\n", programName);
        std::exit(2);
    }
    return kind;
}

void DefaultDataDrive() {
    std::string drives = plat::GetEnv("KESTRIX_DRIVES");
    for (const auto& entry : ParseDriveTable(drives))
        if (entry.first == 'C' || entry.first == 'c') return;
    // With no C: entry yet, "D=/x" and a dataPath of "/work" become "D=/x;C=/work". The existing
    // entries keep their places.
    const std::string dir = ca.dataPath.empty() ? plat::CurrentDirectory() : ca.dataPath;
    plat::SetEnv("KESTRIX_DRIVES", AddDriveTableEntry(drives, 'C', dir));
}

std::string DriveTableEntry(char letter, const std::string& dir) {
    std::string out(1, letter);
    out += '=';
    // Escaping "%" as well as ";" keeps the writing reversible: a directory really named "a%3Bb"
    // is written "a%253Bb" and UnescapeDriveDir gives back the same name.
    for (char c : dir) {
        if (c == '%')
            out += "%25";
        else if (c == ';')
            out += "%3B";
        else
            out += c;
    }
    return out;
}

std::string AddDriveTableEntry(const std::string& table, char letter, const std::string& dir) {
    return table + (table.empty() ? "" : ";") + DriveTableEntry(letter, dir);
}

void StartPlatform(bool insideSession) {
    // Decoder and drive mappings are in place before InitPlatform, so the keys file and any drive
    // path it handles can already use them.
    InstallKeyScriptDecoder();
    LoadDriveTable();
    plat::StartOptions opts;
    opts.mono = plat::GetEnv("KESTRIX_MONO") == "1";
    opts.insideSession = insideSession;
    if (!plat::InitPlatform(opts)) std::exit(2);
    if (!ca.dataPath.empty()) plat::SetPrinterDefaultDir(ca.dataPath);
    ca.waitRetrace = 1;
}

std::string ProgramBaseName(const std::string& target) {
    std::string n = target;
    // The suffix matches in either case but needs a name before it: "kx-sort.exe" gives "kx-sort",
    // while ".EXE" alone comes back whole.
    if (n.size() > 4) {
        std::string ext = UpperAscii(n.substr(n.size() - 4));
        if (ext == ".EXE") n.resize(n.size() - 4);
    }
    return n;
}

void StartTarget(const std::string& target) {
    const std::string name = WithExe(target);
    // The common area carries keys typed ahead; the terminal's buffer ends with this process.
    QueueWaitingKeys(UpperAscii(ProgramBaseName(target)) == kProgSort);
    std::string file;
    try {
        file = plat::MakeTempFile("kestrix-common-");
        // Listed before the save begins, so that an exit or a caught signal in the middle of it
        // does not leave a partly written file.
        plat::RemoveAtExit(file);
        SaveCommonArea(ca, file);
    } catch (const SuiteError& e) {
        if (!file.empty()) {
            plat::KeepAtExit(file);
            plat::DeleteFile(file);
        }
        // Only a missing program asks for its disk: a missing temporary
        // directory is a path not found, a full one the disk full error.
        const std::string what = e.what();
        // Keeps the text after the last ": ", so "a: b: disk full" is cut to "disk full" before
        // the new prefix and the directory are put around it.
        const size_t colon = what.rfind(": ");
        const std::string cause = colon == std::string::npos ? what : what.substr(colon + 2);
        KX_THROW(e.code() == errFileNotFound ? errPathNotFound : e.code(),
                 "common area: " + cause + " (" + plat::TempDirectory() + ")");
    }
    plat::ExecSibling(name, {"--common", file}, {file});
}

void ShowTransferNotice(TransferStyle style, const std::string& caption) {
    SetNormalColors();
    // DrawBox sets the frame flag it is given to false on return, so a copy is passed and
    // ca.framedDialogs survives for the next box.
    int frame = ca.framedDialogs;
    if (style == TransferStyle::Report) {
        DrawBox(9, 20, 40, 3, frame);
        std::string text = "Transferring to " + caption;
        plat::SetCursorVisible(false);
        PrintCentred(10, 40, text, ca.colorInfo, HalfColumn::EvenColumn);
        return;
    }
    // The text takes 16 columns for "Transferring to ", the caption, then 8 for " section" or 7
    // for "section". That is one or two columns less than the width passed here.
    BoxInColor(10, 23, int(caption.size()) + 25, 3, ca.colorHighlight, frame);
    plat::SetCursorVisible(false);
    std::string text = "Transferring to " + caption + (style == TransferStyle::Exchange ? " section" : "section");
    PrintAt(11, 25, text, ca.colorInfo);
}

std::string InsertDiskText(TransferStyle style, const std::string& target) {
    if (style == TransferStyle::Report) return "Insert disk with " + ProgramBaseName(target);
    return "Please insert the disk with " + WithExe(target) + " program";
}

bool StartWithRetry(const std::function<void()>& leave, const std::string& target, const std::string& insertDisk,
                    int messageRow) {
    for (;;) {
        // Runs before every attempt, because the warning below has cleared the screen. It must
        // therefore bear being repeated, as closing the files in TransferTo is.
        leave();
        try {
            StartTarget(target);
        } catch (const SuiteError& e) {
            // A missing target is the one failure that falls through to the insert-disk message;
            // the rest go up to the caller.
            if (e.code() != errFileNotFound) throw;
        }
        SetNormalColors();
        WarningBeep();
        const int key = messageRow == 24 ? ShowNotice(insertDisk) : ShowErrorMessage(insertDisk);
        if (key == ca.keyEsc) return false;
    }
}

bool TransferTo(TransferStyle style, const std::string& caption, const std::string& target) {
    return StartWithRetry(
        [&] {
            // The notice sets the normal colours itself, so the exit colour has to come last. When
            // the user gives up with Esc, the database files have already been closed here.
            ShowTransferNotice(style, caption);
            CloseDatabaseFiles();
            SetCursor(1, 1);
            plat::SetScreenColor(uint8_t(ca.colorExit));
        },
        target, InsertDiskText(style, target), 25);
}

void WarningBeep() {
    if (ca.soundOn != ca.trueValue) return;
    plat::Tone(700, 1);
    plat::Tone(400, 1);
}

void Click(double ticks) {
    if (ca.soundOn == ca.trueValue) plat::Tone(500, ticks);
}

std::string NumberText(double n) {
    char buf[64];
    // Whole numbers (every progress counter, once per record) skip printf.
    if (n == std::floor(n) && std::fabs(n) < 1e15 && !(n == 0 && std::signbit(n))) {
        // Digits start at buf + 1 and leave buf[0] for the blank: 12 gives " 12", -5 gives "-5".
        // Below 1e15 the cast to long long cannot overflow. Negative zero is kept off this path
        // because the cast would lose its sign.
        const auto r = std::to_chars(buf + 1, buf + sizeof buf, static_cast<long long>(n));
        if (n >= 0) {
            buf[0] = ' ';
            return std::string(buf, r.ptr);
        }
        return std::string(buf + 1, r.ptr);
    }
    // Fractions and large numbers keep seven significant digits: 0.5 gives " 0.5", 1234567.89
    // gives " 1234568" and 1e15 gives " 1e+15".
    if (n == std::floor(n) && std::fabs(n) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", n);
    else
        std::snprintf(buf, sizeof buf, "%.7g", n);
    std::string s = buf;
    return n >= 0 ? " " + s : s;
}

bool AskQuit() {
    QuestionBox q;
    q.box = {5, 19, 42, 3, ca.colorAlertFrame, ca.framedDialogs, true};
    q.question = {6, 21, "Are you sure you want to Quit (Y/N)? ", ca.colorEmphasis};
    q.defaultAnswer = "Y";
    // The question starts in column 21 and is 37 characters long with its closing blank, so the
    // answer stands at 21 + 37 = 58.
    q.answerColumn = 58;
    return AskYesNo(q, true);
}

void NormalTermination(const std::string& text, const std::string& reminder) {
    // Packs text colour into the low four bits and background into the next four: text 14 on
    // background 1 gives 14 + 16 = 30.
    plat::SetScreenColor(uint8_t((ca.colorDosText % 16) + 16 * (ca.colorDosBack % 16)));
    plat::ClearScreen();
    CloseDatabaseFiles();
    ca.textColor = ca.colorDosText;
    SetCursor(12, 1);
    ca.messageText = text;
    PrintText();
    // The cursor is not moved in between, so the reminder continues where the termination text
    // ended.
    if (!reminder.empty()) {
        ca.messageText = reminder;
        ca.textColor = ca.colorReminder;
        PrintText();
    }
    plat::ExitProgram(0, text + reminder);
}

void EndProgram(int status) { plat::ExitProgram(status); }

}  // namespace kx
