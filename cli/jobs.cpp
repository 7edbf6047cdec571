// The subcommands: each opens the database as a program of the suite does
// and hands the job to the engine the menus use.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/kx.h"
#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"
#include "common/suite/defaults.h"
#include "exchange/exportrun.h"
#include "exchange/import.h"
#include "exchange/slots.h"
#include "exchange/sqliteexport.h"
#include "formula/formula.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system.h"
#include "tools/dbtools/dbtools.h"
#include "tools/query/query.h"

namespace kx::cli {

using nlohmann::json;

// A yes/no question on the terminal; without one, --yes is the answer.
bool Confirm(const char* command, const std::string& question, bool yes) {
    // Tested first, so that a script giving --yes gets through with or without a terminal.
    if (yes) return true;
    if (!plat::IsTerminal(0)) {
        Say(command, question + ": not asked without a terminal; give --yes");
        return false;
    }
    // The question goes to stderr because stdout may be carrying the job's data.
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::string answer;
    // End of input counts as no, and so does an empty line. Otherwise the first character decides:
    // "yes" and "Y" agree, " y" does not.
    if (!std::getline(std::cin, answer)) return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// The database of a job into the common area, as kx-exp --db opens it (an
// interrupted change rolled back first).
void OpenIntoCommonArea(const std::string& name) {
    // The common area is global. Info, Export, Clone and Import call this before they read
    // ca.recordCount or take the layout from it.
    FillCommonDefaults(ca, DefaultsOptions{});
    LoadDatabaseIntoCommonArea(name);
}

// The fields --fields names, in order: names (case and blanks ignored) or
// numbers and ranges as the field-selection screen takes them; "FIELD:LEN"
// gives one field a new length where the menus offer the length changes.
// A length as the entries take it: up to three digits; 0 for anything else.
static int LengthOf(const std::string& text) {
    // The limit of three digits also keeps stoi within range. "080" gives 80, while "1000", "-5"
    // and "" give 0. "0" itself gives 0 too, so callers refuse a length below 1 with a single
    // test.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(text);
}

// An empty list takes the fields of the layout in their order. Otherwise each item between commas
// has its length cut off, is resolved to field numbers and is added to out at once, so after a
// false return out may hold part of the list and must not be used.
static bool ChooseFields(const char* command, const std::string& list, const DbLayout& layout, bool lengths,
                  exch::NewLayout& out) {
    out.Reset(layout.FieldCount());
    if (list.empty()) {
        for (int f = 1; f <= layout.FieldCount(); ++f) out.AddField(layout, f);
        return true;
    }
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        int length = 0;
        // The last colon splits the item, so "NAME:20" is NAME with length 20. A colon is always
        // read as the start of a length, even where the form allows none.
        const size_t colon = item.rfind(':');
        if (colon != std::string::npos) {
            const std::string n = item.substr(colon + 1);
            if (!lengths) {
                Say(command, item + ": this form takes no new lengths");
                return false;
            }
            if ((length = LengthOf(n)) < 1) {
                Say(command, item + ": FIELD:LENGTH with a length from 1");
                return false;
            }
            item.resize(colon);
        }
        std::vector<int> numbers;
        // Numbers and ranges are tried first, and the item is compared with the field names when
        // that fails. The clear() drops whatever the failed attempt left in numbers.
        if (!exch::ParseFieldEntry(item, layout.FieldCount(), numbers)) {
            numbers.clear();
            std::string want = UpperAscii(std::string(TrimBlanks(item)));
            // There is no stop at the first match: fields that share a name are all taken, in
            // layout order.
            for (int f = 1; f <= layout.FieldCount(); ++f)
                if (UpperAscii(std::string(TrimBlanks(layout.fields[size_t(f)].name))) == want) numbers.push_back(f);
            if (numbers.empty()) {
                Say(command, "no field " + item + " (kx info lists the fields)");
                return false;
            }
        }
        // "1-3:20" is refused here because it names three fields, and so is a name shared by two
        // fields when a length follows it.
        if (length > 0 && numbers.size() != 1) {
            Say(command, item + ": a new length goes with one field");
            return false;
        }
        for (int f : numbers)
            if (!out.AddField(layout, f)) {
                Say(command, "more than " + std::to_string(exch::kMaxSlots) + " fields");
                return false;
            }
        if (length > 0) {
            // The test above made sure that a length comes with exactly one field, so the slot
            // just added, the last one, is the one to change. The greatest length depends on that
            // slot, so it can be checked only now.
            exch::Slot& slot = out.slots.back();
            const int most = exch::MaxSlotLength(slot, ca.typeNumeric);
            if (length > most) {
                Say(command, item + ": at most " + std::to_string(most) + " characters");
                return false;
            }
            slot.length = length;
        }
    }
    return out.Count() > 0;
}

// --new NAME:LENGTH: a clone's new empty text fields, as Alt-N defines them
// (the name's characters and the length range of that entry). false
// (message given) for a bad one.
static bool AddNewFields(const std::vector<std::string>& items, exch::NewLayout& out) {
    // Takes each item apart at its last colon. "PHONE:14" gives a text field of 14 characters; an
    // item without a colon has an empty length, which LengthOf turns into 0, so it fails with the
    // same message as a bad length.
    for (const std::string& item : items) {
        const size_t colon = item.rfind(':');
        const std::string name = colon == std::string::npos ? item : item.substr(0, colon);
        const std::string n = colon == std::string::npos ? "" : item.substr(colon + 1);
        // A name of blanks alone passes the character test, since blanks are allowed in a name, so
        // it is refused separately.
        const bool nameOk = !name.empty() && name.size() <= 12 && !TrimBlanks(name).empty() &&
                            name.find_first_not_of(exch::NewLayout::NameCharacters()) == std::string::npos;
        const int length = LengthOf(n);
        if (!nameOk || length < 1 || length > exch::kMaxFieldLength) {
            Say("clone", "--new " + item + ": NAME:LENGTH, the name up to 12 letters, digits and blanks, the length 1-" +
                             std::to_string(exch::kMaxFieldLength));
            return false;
        }
        if (!out.AddNewField(name, length, ca.typeText)) {
            Say("clone", "more than " + std::to_string(exch::kMaxSlots) + " fields");
            return false;
        }
    }
    return true;
}

// The record selection of --where; false (message given) when it has an error.
bool CompileWhere(const char* command, const std::string& text, FormulaPtr& out) {
    // Without a text, out is left as it came and the caller goes on with no selection. This is a
    // success, not an error.
    if (text.empty()) return true;
    std::string message;
    if (CompileFormula(text, FormulaContext::RecordSelection, out, message) != 0) {
        Say(command, message);
        return false;
    }
    return true;
}

// The field named (case and blanks ignored) or numbered; 0 when none.
int FieldOf(const DbLayout& layout, const std::string& text) {
    // A number wins over a name: up to four digits are taken as a field number, and one outside
    // the layout gives 0 without a look at the names. Longer digit strings are compared as names.
    // Of fields that share a name the first is returned, where ChooseFields takes them all.
    const std::string want = UpperAscii(std::string(TrimBlanks(text)));
    if (!want.empty() && want.find_first_not_of("0123456789") == std::string::npos && want.size() < 5) {
        const int n = std::stoi(want);
        return n >= 1 && n <= layout.FieldCount() ? n : 0;
    }
    for (int f = 1; f <= layout.FieldCount(); ++f)
        if (UpperAscii(std::string(TrimBlanks(layout.fields[size_t(f)].name))) == want) return f;
    return 0;
}

namespace {

using Clock = std::chrono::steady_clock;

// Ties the name given to --format to its export target and its import kind, so that a name means
// the same form in both directions.
struct FormatName {
    const char* name;
    exch::Target target;
    exch::ImportKind kind;
};
// The csv row must stay first. "sqlite" has no row of its own, so FormatOf falls back to the first
// one, and Import relies on that to send SQLite rows through the CSV source.
const FormatName kFormatNames[] = {
    {"csv", exch::Target::Csv, exch::ImportKind::Csv},
    {"mailmerge", exch::Target::Regular, exch::ImportKind::Regular},
    {"mailmerge-special", exch::Target::Special, exch::ImportKind::Special},
    {"wordperfect", exch::Target::WordPerfect, exch::ImportKind::WordPerfect},
    {"dif", exch::Target::Dif, exch::ImportKind::Dif},
    {"fixed", exch::Target::Fixed, exch::ImportKind::Fixed},
    {"sdf", exch::Target::TextEditor, exch::ImportKind::TextEditor},
};
const FormatName& FormatOf(const std::string& name) {
    for (const FormatName& f : kFormatNames)
        if (name == f.name) return f;
    return kFormatNames[0];  // the option table admits no other name
}

// The export run over the open database, as the menus' run steps it.
int64_t RunExportJob(const char* command, exch::ExportJob& job, bool quiet) {
    // Opens the run, steps it once per index entry and finishes it. After any exception the run is
    // abandoned and the exception passed on, so that the caller can still tell a SelectionError
    // from a file problem.
    exch::ExportRun run(job, db, int64_t(ca.recordCount));
    try {
        run.Open();
        // Declared inside the try block so that its destructor wipes the progress line before the
        // handler runs and before a message is printed.
        Progress progress(command, run.RecordCount(), quiet);
        for (int64_t k = 1; k <= run.RecordCount(); ++k) {
            progress.At(k);
            run.Step();
            if (run.FlushDue()) run.Flush();
            // The run may reach its end before the count does, so the loop has two ways out.
            if (run.AtEnd()) break;
        }
        run.Finish();
    } catch (...) {
        run.Abandon();
        throw;
    }
    return run.Written();
}

// Called for a selection that compiled but failed on a record during the run. It ends with the
// same exit code as one that does not compile.
int SelectionFailed(const char* command, const SelectionError& e) {
    Say(command, e.what());
    return exitUsage;
}

// Reads all of stdin (for "-").
std::string ReadStdin() {
    // Reads in pieces of 65536 bytes and appends by count, so zero bytes in the input are kept.
    // The whole input is held in memory.
    std::string all;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) all.append(buf, n);
    return all;
}

}  // namespace

void Say(const char* command, const std::string& text) { std::fprintf(stderr, "kx %s: %s\n", command, text.c_str()); }

// Progress is shown when the job is not quiet and stderr is a terminal, so a redirected stderr
// gets no progress lines. The command text is kept for later output and must outlive the object.
Progress::Progress(const char* command, int64_t total, bool quiet)
    : command_(command), total_(total), on_(!quiet && plat::IsTerminal(2)) {}

Progress::~Progress() {
    // Overwrites the line with 60 blanks and returns to its start, so that the next message begins
    // on a clean line. Nothing is written if no progress was shown.
    if (shown_) std::fprintf(stderr, "\r%*s\r", 60, "");
}

void Progress::At(int64_t n) {
    // Lets through multiples of 1024 alone, so the clock is not read for each record: 1024 and
    // 2048 pass, 1500 does not. A run of 900 records never shows progress.
    if ((n & 1023) == 0) Update(n);
}

void Progress::Update(int64_t n) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    // At most one line is written in 200 ms, however fast the records go by.
    if (now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    shown_ = true;
    // A total of 0 stands for an unknown one, as Import passes it; the line then shows the count
    // alone.
    if (total_ > 0)
        std::fprintf(stderr, "\rkx %s: %lld of %lld", command_, (long long)n, (long long)total_);
    else
        std::fprintf(stderr, "\rkx %s: %lld records", command_, (long long)n);
}

// Collects the text and the JSON fields in one pass and then gives out one of the two, so a new
// property has to be added in both places.
int Info(const Args& a) {
    Summary sum("info");
    OpenIntoCommonArea(a.database);
    const std::string base = DatabaseBaseOf(a.database);
    const DbLayout layout = LayoutFromCommonArea();
    // Taken from the length of the file and not from the record count, so the two figures can
    // differ. A length of 4000 with entries of 40 bytes gives 100; a partial entry at the end is
    // not counted.
    const int64_t entries = plat::FileLength(ca.indexFileName) / layout.indexRecordLength;
    const UndoOffer undo = LastChange(base);
    json fields = json::array();
    std::ostringstream out;
    out << "database " << base << "\nrecords " << int64_t(ca.recordCount) << "\nentries " << entries << "\npointer "
        << layout.pointerWidth << "\nrecord-length " << layout.dataRecordLength << "\n";
    for (int f = 1; f <= layout.FieldCount(); ++f) {
        const FieldDef& d = layout.fields[size_t(f)];
        const std::string name(TrimBlanks(d.name));
        const char* type = d.type >= ca.typeNumeric ? "numeric" : d.type == ca.typeDate ? "date" : "text";
        out << "field " << f << " " << name << " length " << d.length << " key " << d.keyWidth << " " << type;
        if (d.type >= ca.typeNumeric) out << " decimals " << d.decimals;
        out << "\n";
        fields.push_back({{"number", f}, {"name", name}, {"length", d.length}, {"key", d.keyWidth}, {"type", type},
                          {"decimals", d.decimals}});
    }
    // A sort field of 0 or beyond the last field gives an empty name, printed as "none" in the
    // text and left empty in the JSON.
    std::string sortField = ca.lastSortField > 0 && ca.lastSortField <= layout.FieldCount()
                                ? std::string(TrimBlanks(layout.fields[size_t(ca.lastSortField)].name))
                                : "";
    out << "last-sort " << (sortField.empty() ? "none" : sortField + (ca.lastSortOrder == 1 ? " ascending" : " descending"))
        << "\njournal " << (undo.available ? undo.description : "nothing to undo (" + undo.reason + ")") << "\n";
    if (a.json) {
        sum["database"] = base;
        sum["records"] = int64_t(ca.recordCount);
        sum["entries"] = entries;
        sum["pointer"] = layout.pointerWidth;
        sum["fields"] = fields;
        sum["last_sort"] = sortField;
        sum["undo"] = undo.available ? undo.description : "";
    } else {
        std::cout << out.str();
    }
    return sum.Done(a.json, exitDone);
}

// Reads the header itself instead of loading the database into the common area, so that a bad
// header can be reported here. The defaults are still needed, because the key rules below use
// ca.typeNumeric.
int Check(const Args& a) {
    Summary sum("check");
    FillCommonDefaults(ca, DefaultsOptions{});
    const std::string base = DatabaseBaseOf(a.database);
    RecoverDatabase(base);
    const std::string hdr = HeaderPathOf(base), dta = DataPathOf(base), idx = IndexPathOf(base);
    for (const std::string& p : {hdr, dta, idx})
        if (!plat::FileExists(p)) KX_THROW(errFileNotFound, p + " not found");
    DbLayout layout;
    try {
        layout = ReadHeader(hdr);
    } catch (const SuiteError& e) {
        Say("check", hdr + ": " + e.what());
        return sum.Done(a.json, exitUsage);
    }
    DatabaseLock lock;
    lock.ForReading(base);
    std::vector<std::string> findings;
    const int64_t idxLen = plat::FileLength(idx);
    // With entries of 40 bytes a length of 4010 leaves 10 over and is a finding. The division
    // below then gives 100 whole entries, and the check goes on with those.
    if (idxLen % layout.indexRecordLength != 0)
        findings.push_back("index: length " + std::to_string(idxLen) + " is not a whole number of entries");
    const int64_t entries = idxLen / layout.indexRecordLength;
    const int64_t records = CountDatabaseRecords(dta, idx, layout);
    DataFile data;
    IndexFile index;
    data.Open(dta, layout, plat::RecordFile::ReadOnly);
    index.Open(idx, layout, plat::RecordFile::ReadOnly);
    // The end-of-data record has to follow the last record directly, so with 100 records it is
    // looked for at 101.
    if (!data.Read(records + 1) || !data.IsEndOfData())
        findings.push_back("data: no end-of-data record after record " + std::to_string(records));
    if (entries < records)
        findings.push_back("index: " + std::to_string(entries) + " entries for " + std::to_string(records) + " records");
    // One slot more than there are records, so that a record number is used directly as the index;
    // slot 0 stays unused.
    std::vector<int64_t> named(size_t(records) + 1, 0);
    for (int64_t k = 1; k <= entries; ++k) {
        index.Read(k);
        const int64_t n = PointerRecord(index.Pointer());
        // Must come before named[n] and data.Read(n), which both rely on a number from 1 to
        // records. Deleted entries go through this test as well.
        if (n < 1 || n > records) {
            findings.push_back("entry " + std::to_string(k) + ": names record " + std::to_string(n) + " of " +
                               std::to_string(records));
            continue;
        }
        // A deleted entry may name a record that a live entry names too, so it counts neither as a
        // duplicate nor for its keys.
        if (index.IsDeleted()) continue;
        ++named[size_t(n)];
        data.Read(n);
        // A key part that matches its record by neither the import nor the
        // sort rule lags behind a change of the record.
        for (int f = 1; f <= layout.FieldCount(); ++f) {
            const FieldDef& d = layout.fields[size_t(f)];
            if (d.keyWidth <= 0) continue;
            const std::string_view key = index.KeyPart(f);
            if (key != KeyPartImport(data.Field(f), d.type, d.keyWidth, ca.typeNumeric) &&
                key != KeyPartSort(data.Field(f), d.type, d.keyWidth, ca.typeNumeric)) {
                findings.push_back("entry " + std::to_string(k) + ": the key of " + std::string(TrimBlanks(d.name)) +
                                   " lags behind record " + std::to_string(n));
                // One finding per entry is enough: the first key part that lags ends the look at
                // this entry.
                break;
            }
        }
    }
    // Needs the finished counts, so it runs after the pass over the entries. A record that no live
    // entry names has 0 here and adds no finding.
    for (int64_t n = 1; n <= records; ++n)
        if (named[size_t(n)] > 1)
            findings.push_back("record " + std::to_string(n) + ": named by " + std::to_string(named[size_t(n)]) +
                               " entries");
    if (!a.json)
        for (const std::string& f : findings) std::cout << f << "\n";
    sum["database"] = base;
    sum["records"] = records;
    sum["entries"] = entries;
    sum["findings"] = findings;
    return sum.Done(a.json, findings.empty() ? exitDone : exitNothing);
}

// Builds an argument list for tools::MkdbMain: the layout, the input if there is one, then --out
// and the base. A refused replacement returns before anything is written.
int New(const Args& a) {
    const std::string base = DatabaseBaseOf(a.database);
    if (plat::FileExists(HeaderPathOf(base)) && !Confirm("new", base + " exists: replace it", a.yes)) return exitUsage;
    std::vector<std::string> args = {a.layout};
    std::string stdinCopy;
    if (a.input == "-") {
        // The CSV reader reads a file: stdin is kept beside the new database.
        stdinCopy = base + ".CSV.new";
        plat::ByteFile f;
        f.Open(stdinCopy, plat::ByteFile::Create);
        const std::string all = ReadStdin();
        f.AppendData(all.data(), all.size());
        // Closed before MkdbMain opens the copy by its name, so that the whole input is in the
        // file by then.
        f.Close();
        args.push_back(stdinCopy);
    } else if (!a.input.empty()) {
        args.push_back(a.input);
    }
    args.push_back("--out");
    args.push_back(base);
    std::ostringstream out, err;
    const int rc = tools::MkdbMain(args, out, err);
    // The copy goes away whatever code MkdbMain returned.
    if (!stdinCopy.empty()) plat::DeleteFile(stdinCopy);
    std::string e = err.str();
    if (!e.empty()) {
        // Cuts off the tool's own prefix, nine characters long, so that the message carries the
        // name of this command: "kx-mkdb: bad line" is shown as "kx new: bad line".
        if (e.rfind("kx-mkdb: ", 0) == 0) e = e.substr(9);
        std::fprintf(stderr, "kx new: %s", e.c_str());
    }
    return rc == 0 ? exitDone : exitUsage;
}

int Undo(const Args& a) {
    Summary sum("undo");
    const std::string base = DatabaseBaseOf(a.database);
    if (!plat::FileExists(HeaderPathOf(base))) KX_THROW(errFileNotFound, HeaderPathOf(base) + " not found");
    // Done before LastChange is asked, so that the offer describes the database after any
    // recovery.
    RecoverDatabase(base);
    const UndoOffer offer = LastChange(base);
    sum["database"] = base;
    if (!offer.available) {
        Say("undo", offer.reason);
        return sum.Done(a.json, exitNothing);
    }
    sum["change"] = offer.description;
    // --show names the change and stops ahead of the question, so it needs neither a terminal nor
    // --yes.
    if (a.show) {
        if (!a.json) std::cout << offer.description << "\n";
        return sum.Done(a.json, exitDone);
    }
    if (!Confirm("undo", offer.description + "?", a.yes)) return sum.Done(a.json, exitUsage);
    const std::string why = UndoLastChange(base);
    // UndoLastChange gives an empty string on success and otherwise the reason, which is passed on
    // with the exit code for file problems. "undone" enters the summary on success alone.
    if (!why.empty()) {
        Say("undo", why);
        return sum.Done(a.json, exitFile);
    }
    sum["undone"] = true;
    return sum.Done(a.json, exitDone);
}

int Query(const Args& a) {
    Summary sum("query");
    if (!a.today.empty() && !tools::ParseToday(a.today)) {
        Say("query", "--today takes MM-DD-YY or MM-DD-YYYY");
        return exitUsage;
    }
    if (a.width > 0 && !a.eval) {
        Say("query", "--width goes with --eval");
        return exitUsage;
    }
    // The records themselves go to stdout, so a summary there would mix with them.
    if (a.json) {
        Say("query", "--json: the records are the output; count them with wc -l");
        return exitUsage;
    }
    tools::QueryRequest q;
    q.tool = "kx query";
    q.database = a.database;
    q.formula = a.where;
    q.eval = a.eval;
    q.width = a.width;
    const tools::QueryResult r = tools::RunQuery(q);
    switch (r.outcome) {
        // A formula that selects no record is not an error, but it gets its own exit code so that
        // a script can tell it from a match.
        case tools::QueryOutcome::Done: return r.lines > 0 ? exitDone : exitNothing;
        case tools::QueryOutcome::FormulaError: return exitUsage;
        case tools::QueryOutcome::Unreadable: return exitFile;
    }
    return exitUsage;
}

// The option checks that need no database come first, so a bad combination is refused before any
// file is opened. The fields and the selection follow once the common area is filled, and the
// question about replacing a file comes last, just before the run.
int Export(const Args& a) {
    Summary sum("export");
    const bool toStdout = a.output == "-";
    if (toStdout && a.json) {
        Say("export", "--json needs -o FILE: stdout holds the data");
        return exitUsage;
    }
    if (a.separator.size() != 1) {
        Say("export", "--separator takes one character");
        return exitUsage;
    }
    if (a.format == "sqlite" && toStdout) {
        Say("export", "--format sqlite needs -o FILE");
        return exitUsage;
    }
    if (!a.table.empty() && a.format != "sqlite") {
        Say("export", "--table goes with --format sqlite");
        return exitUsage;
    }
    OpenIntoCommonArea(a.database);
    const FormatName& form = FormatOf(a.format);
    exch::ExportJob job;
    job.target = form.target;
    // The forms whose set-up has the length changes.
    const bool lengths = form.target == exch::Target::Fixed || form.target == exch::Target::TextEditor ||
                         form.target == exch::Target::Csv;
    if (!ChooseFields("export", a.fields, LayoutFromCommonArea(), lengths, job.layout)) return exitUsage;
    if (!CompileWhere("export", a.where, job.selection)) return exitUsage;
    // The menus' answers, their defaults where no option says otherwise.
    job.answers.flip = a.flip;
    job.answers.byteOrderMark = a.bom;
    job.answers.headings = !a.noHeadings;
    // These answers belong to the mailmerge-special form; the others keep the defaults of the job.
    // With --lines, keepBlanks is switched off even if the option was given.
    if (form.target == exch::Target::Special) {
        job.answers.separator = a.separator;
        job.answers.quotes = !a.noQuotes;
        job.answers.oneLine = !a.lines;
        job.answers.keepBlanks = a.lines ? false : a.keepBlanks;
    }
    job.pointerWidth = ca.indexPointerWidth;
    job.typeNumeric = ca.typeNumeric;
    job.typeDate = ca.typeDate;
    if (toStdout) {
        job.stream = [](const char* data, size_t n) {
            // A short write throws, which makes RunExportJob abandon the run instead of going on
            // with a gap in the output.
            if (std::fwrite(data, 1, n, stdout) != n) KX_THROW(errDeviceIO, "stdout: write failed");
        };
    } else {
        job.outputName = a.output;
        // Tested before the question about replacing, since writing over the data file would
        // destroy the records being read.
        if (plat::SameFile(job.outputName, ca.dataFileName)) {
            Say("export", "the file can't be the same as the database's data file");
            return exitUsage;
        }
        if (plat::FileExists(job.outputName) && !Confirm("export", job.outputName + " exists: replace it", a.yes))
            return exitUsage;
    }
    DatabaseLock lock;
    // The lock lives outside the try block and is held until the function returns. The flag is
    // false here and in Clone, which read the database, and true in Import, which changes it.
    BeginRunOnCurrentDatabase(lock, false);
    int64_t written = 0;
    try {
        if (a.format == "sqlite") {
            Progress progress("export", int64_t(ca.recordCount), a.json);
            written = exch::ExportSqlite(job, a.table.empty() ? ca.databaseName : a.table, db, int64_t(ca.recordCount),
                                         [&](int64_t k) { progress.At(k); });
        } else {
            written = RunExportJob("export", job, a.json);
        }
    } catch (const SelectionError& e) {
        return SelectionFailed("export", e);
    }
    // stdout is buffered, so a full disk may show only when the last bytes are pushed out. Without
    // this test such an export would end as a success.
    if (toStdout && std::fflush(stdout) != 0) KX_THROW(errDeviceIO, "stdout: write failed");
    CloseDatabaseFiles();
    sum["records"] = int64_t(ca.recordCount);
    sum["written"] = written;
    sum["file"] = toStdout ? "-" : job.outputName;
    return sum.Done(a.json, written > 0 ? exitDone : exitNothing);
}

// An export whose target is a whole database: data, header and index names all come from one base.
// Length changes are always allowed, unlike in Export, where they depend on the form.
int Clone(const Args& a) {
    Summary sum("clone");
    OpenIntoCommonArea(a.database);
    exch::ExportJob job;
    job.target = exch::Target::Clone;
    if (!ChooseFields("clone", a.fields, LayoutFromCommonArea(), true, job.layout)) return exitUsage;
    // Must follow ChooseFields, which resets the layout before it fills it.
    if (!AddNewFields(a.newFields, job.layout)) return exitUsage;
    if (!CompileWhere("clone", a.where, job.selection)) return exitUsage;
    job.answers.flip = a.flip;
    const std::string base = DatabaseBaseOf(a.second);
    job.outputName = DataPathOf(base);
    job.headerName = HeaderPathOf(base);
    job.indexName = IndexPathOf(base);
    if (plat::SameFile(job.outputName, ca.dataFileName)) {
        Say("clone", "the new database can't be the database itself");
        return exitUsage;
    }
    if (plat::FileExists(job.headerName) && !Confirm("clone", base + " exists: replace it", a.yes)) return exitUsage;
    job.pointerWidth = ca.indexPointerWidth;
    job.typeNumeric = ca.typeNumeric;
    job.typeDate = ca.typeDate;
    DatabaseLock lock;
    BeginRunOnCurrentDatabase(lock, false);
    int64_t written = 0;
    try {
        // The quiet flag is a.json, so no progress is shown when a summary is asked for.
        written = RunExportJob("clone", job, a.json);
    } catch (const SelectionError& e) {
        return SelectionFailed("clone", e);
    }
    CloseDatabaseFiles();
    sum["records"] = int64_t(ca.recordCount);
    sum["written"] = written;
    sum["database"] = base;
    return sum.Done(a.json, written > 0 ? exitDone : exitNothing);
}

// Prepares the input, takes the lock, makes a source for the form, begins the journal and lets
// RunImportSource add the records. The report is printed after the lock is released.
int Import(const Args& a) {
    Summary sum("import");
    if (a.separator.size() != 1) {
        Say("import", "--separator takes one character");
        return exitUsage;
    }
    if (!a.table.empty() && a.format != "sqlite") {
        Say("import", "--table goes with --format sqlite");
        return exitUsage;
    }
    OpenIntoCommonArea(a.database);
    const FormatName& form = FormatOf(a.format);  // sqlite: as csv
    // No input name means stdin, just as "-" does.
    const std::string inputName = a.input.empty() ? "-" : a.input;
    exch::ByteInput input;
    const bool sqlite = a.format == "sqlite";
    if (sqlite) {
        if (inputName == "-") {
            Say("import", "--format sqlite reads a file, not stdin");
            return exitUsage;
        }
        if (!plat::FileExists(inputName)) KX_THROW(errFileNotFound, inputName + " not found");
        // Its rows go through the CSV form's mapping, storing rules and report.
        input.OpenMemory(a.table.empty() ? exch::SqliteTableAsCsv(inputName, ca.databaseName)
                                          : exch::SqliteTableAsCsv(inputName, a.table, true));
    } else if (inputName == "-") {
        input.OpenMemory(ReadStdin());
    } else {
        if (!plat::FileExists(inputName)) KX_THROW(errFileNotFound, inputName + " not found");
        input.OpenFile(inputName);
    }
    exch::ImportOptions o;
    o.kind = form.kind;
    o.separator = a.separator;
    o.typeNumeric = ca.typeNumeric;
    o.typeDate = ca.typeDate;
    o.deleteMark = ca.deleteMark;
    const DbLayout layout = LayoutFromCommonArea();

    // The run as the Import menu's: the lock, the journal, the engine.
    DatabaseLock lock;
    BeginRunOnCurrentDatabase(lock, true);
    const std::string bad = exch::BadFilePathOf(ca.dataFileName);
    std::unique_ptr<exch::CsvBadFile> badFile;
    exch::CsvReport report;
    std::unique_ptr<exch::ImportSource> source;
    if (form.kind == exch::ImportKind::Csv) {
        // Removes the file of an earlier run, so that one found afterwards belongs to this import.
        plat::DeleteFile(bad);
        badFile = std::make_unique<exch::CsvBadFile>(bad, inputName, ca.dataFileName);
        // The callback holds references to local variables, so report must not be used beyond this
        // function. It is set before the source is made, so a bad line met at that point already
        // has a place to go.
        report.badLine = [&](const std::string& line) { badFile->Line(line); };
        source = exch::MakeCsvSource(o, input, layout, report);
    } else {
        bool noBot = false;
        source = exch::MakeSource(o, input, layout, &noBot);
        // Returns before the journal is begun and before a record is added, so the database stays
        // as it was.
        if (!source) {
            Say("import", inputName + ": no DIF header (BOT) before the end");
            return sum.Done(a.json, exitUsage);
        }
    }
    ChangeJournal journal;
    journal.Begin(CurrentDatabaseBase(), ChangeKind::Import, &db.data.File(), &db.index.File());
    int64_t count = int64_t(ca.recordCount);
    // RunImportSource raises count as it adds records while start stays put. From 100 to 120 means
    // 20 added, and the difference holds even if the run throws halfway.
    const int64_t start = count;
    Progress progress("import", 0, a.json);
    exch::ImportHooks hooks;
    hooks.counted = [&](int64_t read, int64_t) { progress.At(read); };
    exch::ImportResult result;
    try {
        result = exch::RunImportSource(db, *source, form.kind, count, hooks, ca.typeNumeric, &journal);
    } catch (...) {
        // The exception under way is passed on below, so closing must not put another one in its
        // place.
        if (badFile) badFile->CloseQuietly();
        Say("import", std::to_string(count - start) + " records added before the error");
        throw;
    }
    if (badFile) badFile->Close();
    lock.Release();
    CloseDatabaseFiles();
    if (result.full)
        Say("import", "the database is full: " + std::to_string(int64_t(MostRecords(layout.pointerWidth))) +
                          " records is the most it holds with " + std::to_string(layout.pointerWidth) + "-byte pointers");
    if (result.skipped > 0) Say("import", std::to_string(result.skipped) + " records skipped: first field began with \\");
    for (const std::string& line : exch::CsvReportLines(report, [&](int f) {
             return std::string(TrimBlanks(layout.fields[size_t(f)].name));
         }))
        Say("import", line);
    // Adds up the problems of all kinds. Only the CSV source is given the report, so for the other
    // forms the sum is 0.
    int64_t rejects = 0;
    for (const auto& entry : report.counts) rejects += entry.second;
    if (badFile && badFile->Made()) Say("import", "details in " + bad);
    sum["read"] = result.read;
    sum["added"] = count - start;
    sum["records"] = count;
    sum["problems"] = rejects;
    if (badFile && badFile->Made()) sum["bad_file"] = bad;
    // Rejects come before the other outcomes: 50 records added with 2 problems give exitRejects,
    // 50 with none give exitDone, and none added without a problem gives exitNothing.
    const int code = !report.counts.empty() ? exitRejects : count > start ? exitDone : exitNothing;
    return sum.Done(a.json, code);
}

}  // namespace kx::cli
