// The Import menu's imports: the input file name, the append's layout
// checks, the progress screen with the pause check, the closing notice.
#include <functional>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/console.h"
#include "common/db/dbjournal.h"
#include "common/ui/screens.h"
#include "exchange/cexp.h"
#include "exchange/import.h"
#include "platform/files.h"
#include "platform/screen.h"

namespace kx::cexp {

using exch::ImportKind;

namespace {

// Shared by the text and CSV imports. RunImport opens it and the sources read from it by
// reference, so it has to stay open until RunSource returns. An exception on the way passes over
// RunImport's own Close calls; CloseImportFiles closes it from outside. An append does not use it.
exch::ByteInput importInput;

void NotFound(const std::string& name) {
    BoxInColor(20, 5, 70, 3, ca.colorError);
    const std::string text = name + " not found" + ca.continueText;
    PrintAt(21, CentreColumn41(int(text.size())), text, ca.colorError);
    GetKey(ca.keyCode, ca.keyText);
}

// False, after the message for it, when the input cannot be read through:
// missing, or not a regular file (a FIFO or a device would never end).
bool InputFound(const std::string& name, const std::string& shownName) {
    const plat::PathKind kind = Guarded(ExpErrors(), opProbe, [&] { return plat::KindOfPath(name); });
    if (kind == plat::PathKind::Regular) return true;
    if (kind == plat::PathKind::Missing) {
        // An append passes NAME.DTA as the shown name for both of its files, so a missing NAME.HDR
        // is also reported as NAME.DTA.
        NotFound(shownName);
    } else {
        Beep();
        ShowErrorMessage(" Bad file name");
    }
    return false;
}

// The input file name; false on Esc.
bool AskInputName(std::string& name) {
    // Only Esc or a name that isn't blank leaves the loop.
    for (;;) {
        SetNormalColors();
        BoxInColor(10, 10, 60, 6, ca.colorHighlight);
        PrintAt(11, 29, "Enter name of INPUT file", ca.colorInfo);
        const int key = RunEntry(FileNameEntry(14, 21, 40));
        if (key == ca.keyEsc) return false;
        std::string typed;
        TrimBoth(ca.entryText, typed);
        if (typed.empty()) {
            Beep();
            continue;
        }
        // A bare name is looked for under ca.dataPath; one with a directory part is taken as
        // typed.
        name = plat::HasDirectoryPart(typed) ? typed : ca.dataPath + typed;
        return true;
    }
}

void HeaderNotInFormat(const std::string& why) {
    // Four rows, so that the message's row 11 lies inside the frame.
    BoxInColor(9, 11, 56, 4, ca.colorAlertFrame);
    ShowFileFault(14, why);
    PrintAt(11, 13, "Header File not in correct format" + ca.continueText, ca.colorEmphasis);
    GetKey(ca.keyCode, ca.keyText);
}

// The five layout checks; false when the user answered N to one.
bool LayoutChecksAccepted(const DbLayout& current, const DbLayout& other) {
    const auto checks = exch::CompareLayouts(current, other);
    if (checks.empty()) return true;
    SetNormalColors();
    for (const auto& c : checks) {
        if (c.beep) Beep();
        const std::string proceed = "...Would you like to proceed (Y/N)";
        // The question goes one row below its message, and the answer right after the question: 14
        // + 34 characters puts it at column 48.
        const char answer = AskChoice({.ask = {.box = kNoBox,
                                               .question = {c.row + 1, 14, proceed, ca.colorPrompt},
                                               .answerColumn = 14 + int(proceed.size())},
                                       .letters = "YN",
                                       .beep = false,
                                       .more = {{c.row, 1, c.message, ca.colorEmphasis}}});
        // The first N ends the checks, and the remaining mismatches are not shown.
        if (answer == 'N') return false;
    }
    return true;
}

void ProgressScreen() {
    ShowProgressBox({"Importing file into " + ca.dataFileName, {"Records imported :", "Current file size:"}, 27});
    PrintAt(15, kProgressValueColumn, NumberText(ca.recordCount) + " ", ca.colorNormal);
    plat::SetCursorVisible(false);
    ShowText(RunPausePrompts().running);
}

// With 2-byte pointers the text gives 32767 records. The cast makes std::to_string print a whole
// number, without decimals.
std::string FullText(int pointerWidth) {
    return "The database is full: " + std::to_string(int64_t(MostRecords(pointerWidth))) +
           " records is the most it holds with " + std::to_string(pointerWidth) + "-byte pointers";
}

void ShowCounters(int64_t read) {
    PrintAt(14, kProgressValueColumn, NumberText(double(read)) + " ", ca.colorNormal);
    PrintAt(15, kProgressValueColumn, NumberText(ca.recordCount) + " ", ca.colorNormal);
}

// What a CSV import could not store as it stood, one line per kind and
// field, in a box below the counters.
void ShowCsvReport(const exch::CsvReport& report, const std::string& badName) {
    std::vector<std::string> lines = exch::CsvReportLines(
        report, [](int f) { return std::string(TrimBlanks(ca.fieldName[size_t(f)])); });
    constexpr size_t kRoom = 4;
    // More than four lines are cut to three and a summary: of six, three stay and "and 3 more
    // kinds" stands for the rest. Exactly four are shown as they are.
    if (lines.size() > kRoom) {
        const size_t more = lines.size() - (kRoom - 1);
        lines.resize(kRoom - 1);
        lines.push_back("and " + std::to_string(more) + " more kinds");
    }
    // Added after the cut so that it cannot be dropped. Ignored columns alone do not bring it up,
    // since they are not in counts.
    if (!report.counts.empty()) lines.push_back("Details in " + badName);
    // At most five lines come here, so the box takes seven rows, 18 to 24, and stays clear of row
    // 25.
    BoxInColor(18, 5, 70, int(lines.size()) + 2, ca.colorAlertFrame);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string s = lines[i].substr(0, 66);
        PrintAt(19 + int(i), CentreColumn41(int(s.size())), s, ca.colorEmphasis);
    }
}

// The CSV source fills report by reference while it reads, so this object must outlive the source.
// RunCsv declares it first for that reason to hold.
struct CsvRun {
    exch::CsvReport report;
    std::string badName;
    std::function<void()> finish;  // closes NAME.BAD before the closing notice
};

// The box is one row higher when there are skipped records to tell of on row 10. Waits for a key
// before returning.
void Complete(int64_t skipped, const CsvRun* csv) {
    BoxInColor(8, 10, 60, skipped > 0 ? 4 : 3, ca.colorHighlight);
    PrintAt(9, 32, "Importing complete", ca.colorInfo);
    if (skipped > 0) {
        const std::string s = NumberText(double(skipped)) + " records skipped: first field began with \\";
        PrintAt(10, CentreColumn41(int(s.size())), s, ca.colorInfo);
    }
    if (csv && csv->report.Any()) ShowCsvReport(csv->report, csv->badName);
    ClearRow(25);
    GetKey(ca.keyCode, ca.keyText);
}

// Reads the source into the open database with the progress screen, under
// the database's lock and journal.
void RunSource(ImportKind kind, exch::ImportSource& source, const CsvRun* csv = nullptr) {
    // Declared before the journal, so that on every exit the journal is destroyed first, while the
    // lock object still exists.
    DatabaseLock lock;
    Guarded(ExpErrors(), opAny, [&] { BeginRunOnCurrentDatabase(lock, true); });
    ChangeJournal journal;
    Guarded(ExpErrors(), opAny, [&] {
        journal.Begin(CurrentDatabaseBase(), kind == ImportKind::Append ? ChangeKind::Append : ChangeKind::Import,
                      &db.data.File(), &db.index.File());
    });
    // RunImportSource updates count in place; start stays as it was, for the number added.
    // Starting at 100 and failing with 140 kept gives "40 records added".
    int64_t count = int64_t(ca.recordCount);
    const int64_t start = count;
    ProgressScreen();
    PauseCheck pause(RunPausePrompts());
    exch::ImportHooks hooks;
    hooks.cancelled = [&] { return pause.Cancelled(); };
    // ca.recordCount must be set before ShowCounters, which prints the file size from it.
    hooks.counted = [&](int64_t read, int64_t now) {
        ca.recordCount = double(now);
        ShowCounters(read);
    };
    exch::ImportResult result;
    try {
        result = exch::RunImportSource(db, source, kind, count, hooks, ca.typeNumeric, &journal);
    } catch (const SuiteError& e) {
        // The hook may have counted records that did not survive the failure, so the common area
        // goes back to the count the database kept.
        ca.recordCount = double(count);
        const std::string added = NumberText(double(count - start)) + " records added";
        ClearRow(24);
        PrintAt(24, CentreColumn41(int(added.size())), added, ca.colorPrompt);
        if (e.code() == errDiskFull) {
            Beep();
            ShowErrorMessage("Sorry, the Data Disk is full, can't save");
            throw ResumeAt{Resume::Menu, 0};
        }
        const ErrorOutcome out = HandleError(ExpErrors(), e, opWriteOutput);
        // Retry is turned into a return to the menu: the records kept are already in the database,
        // and reading the input again would append them a second time.
        throw ResumeAt{out.resume == Resume::Retry ? Resume::Menu : out.resume, out.key};
    }
    ca.recordCount = double(count);
    st.cancelled = result.cancelled;
    // Released before the notices, which wait for a key, so that the lock is not held while the
    // user reads.
    lock.Release();
    if (result.full) {
        Beep();
        ShowNotice(FullText(db.layout.pointerWidth));
    }
    // Close can fail on a write, so it comes before the notice that names the file for details.
    // The imported records are already in the database by then.
    if (csv && csv->finish) csv->finish();
    Complete(result.skipped, csv);
}

void RunCsv(const exch::ImportOptions& o, const DbLayout& layout, const std::string& inputName) {
    CsvRun run;
    // The problems of this import only: an older file goes first.
    const std::string bad = exch::BadFilePathOf(ca.dataFileName);
    // The name without its directory, for the notice: "C:\DATA\CLIENTS.BAD" gives "CLIENTS.BAD". A
    // path with no separator is used whole.
    run.badName = bad.substr(bad.find_last_of("/\\:") == std::string::npos ? 0 : bad.find_last_of("/\\:") + 1);
    Guarded(ExpErrors(), opWriteOutput, [&] { plat::DeleteFile(bad); });
    exch::CsvBadFile badFile(bad, inputName, ca.dataFileName);
    // Both callbacks hold badFile by reference, so they may be called only while this function
    // runs. They are set before the source is made, which gets the same report.
    run.report.badLine = [&](const std::string& line) { badFile.Line(line); };
    run.finish = [&] { Guarded(ExpErrors(), opWriteOutput, [&] { badFile.Close(); }); };
    std::unique_ptr<exch::ImportSource> source;
    Guarded(ExpErrors(), opReadRecord, [&] { source = exch::MakeCsvSource(o, importInput, layout, run.report); });
    try {
        RunSource(ImportKind::Csv, *source, &run);
    } catch (...) {
        // The quiet close cannot throw, so the failure that ended the import is the one passed on.
        badFile.CloseQuietly();
        throw;
    }
}

}  // namespace

void CloseImportFiles() { importInput.Close(); }

// Returns false once an import has run, even a cancelled one, or when the separator question is
// given up; true on Esc at the file name or a DIF input without its header. Bad input names and
// refused layouts ask for the name again.
bool RunImport(ImportKind kind) {
    Guarded(ExpErrors(), opWriteDatabase, CheckDatabaseWritable);
    // Indexed by the value of ImportKind, so the order must match the enum: Append is 6 and picks
    // modeAppend.
    const int modes[] = {ca.modeImportRegular, ca.modeImportSpecial, ca.modeImportWordPerfect, ca.modeImportDif,
                         ca.modeImportFixed,   modeImportText,        ca.modeAppend,
                         modeImportCsv};
    ca.programMode = modes[int(kind)];
    if (kind == ImportKind::Special && !AskSeparator()) return false;
    DbLayout layout = LayoutFromCommonArea();
    for (;;) {
        std::string name;
        if (!AskInputName(name)) return true;
        if (kind == ImportKind::Append) {
            // The name is typed without an extension: OLD stands for OLD.HDR and OLD.DTA, and both
            // must be there.
            const std::string hdr = name + ".HDR", dta = name + ".DTA";
            if (!InputFound(hdr, dta) || !InputFound(dta, dta)) continue;
            // Appending the database to itself would read from the very file being extended.
            if (plat::SameFile(dta, ca.dataFileName)) {
                SameAsCurrentFileNotice();
                continue;
            }
            DbLayout other;
            try {
                other = ReadHeader(hdr);
            } catch (const SuiteError& e) {
                HeaderNotInFormat(e.what());
                continue;
            }
            if (!LayoutChecksAccepted(layout, other)) continue;
            std::unique_ptr<exch::ImportSource> source;
            try {
                // Any suite error in opening the data file is shown as "not found", and the name
                // is asked again.
                source = exch::MakeAppendSource(dta, other, layout, ca.deleteMark);
            } catch (const SuiteError&) {
                NotFound(dta);
                continue;
            }
            RunSource(kind, *source);
            return false;
        }
        if (!InputFound(name, name)) continue;
        Guarded(ExpErrors(), opReadRecord, [&] { importInput.OpenFile(name); });
        exch::ImportOptions o;
        o.kind = kind;
        o.separator = st.separator;
        o.typeNumeric = ca.typeNumeric;
        o.typeDate = ca.typeDate;
        o.deleteMark = ca.deleteMark;
        if (kind == ImportKind::Csv) {
            RunCsv(o, layout, name);
            importInput.Close();
            return false;
        }
        bool noBot = false;
        // Made before RunSource takes the lock and begins the journal, so a DIF input without its
        // header leaves the database untouched.
        auto source = exch::MakeSource(o, importInput, layout, &noBot);
        if (!source) {
            importInput.Close();
            ShowErrorMessage(" Error found in DIF file");
            return true;
        }
        RunSource(kind, *source);
        importInput.Close();
        return false;
    }
}

}  // namespace kx::cexp
