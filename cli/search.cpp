// The search jobs: duplicates, search and replace, search and delete, run
// by kx-srch's engine with its list file; a dry run lists and writes nothing.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/kx.h"
#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "platform/errors.h"
#include "platform/system.h"
#include "search/csrch.h"

namespace kx::cli {

namespace {

using Clock = std::chrono::steady_clock;
using namespace kx::csrch;

// The engine's user: no screen, no question; the pairs of --delete first
// are answered as the confirm-each question's "delete the left one".
class CliHost : public SearchHost {
public:
    // The total comes from RecordTotal() at this point, so a host is built only after Start has
    // loaded the database.
    CliHost(const char* command, int decision, bool quiet) : decision_(decision), progress_(command, RecordTotal(), quiet) {}
    bool Step(int64_t first, int64_t) override {
        progress_.At(first);
        return false;
    }
    // One answer, fixed at construction, serves for every pair: Dupes passes decisionLeft,
    // ReplaceOrDelete decisionNone.
    int DecidePair(const std::string&, int64_t, const std::string&, int64_t) override { return decision_; }
    csrch::Confirm ConfirmRecord(int64_t, int64_t) override { return csrch::Confirm::Yes; }
    void ScreenLine(const std::string&) override {}
    void Changed() override {}
    // The message is kept rather than printed, since the engine is still running; ReplaceOrDelete
    // shows it once the run has come back as cancelled.
    void SelectionError(const std::string& message) override { error = message; }

    std::string error;

private:
    int decision_;
    Progress progress_;
};

// The database and the engine's state as kx-srch starts a function.
void Start(const Args& a, const char* extension) {
    FillCommonDefaults(ca, DefaultsOptions{});
    LoadDatabaseIntoCommonArea(a.database);
    OpenDatabaseFiles();
    // The state is cleared before this run's options go into it. The callers add the selection,
    // the replacements or the compare fields after Start for the same reason.
    ResetSearchState();
    srch.dryRun = a.dryRun;
    srch.outputKind = outputDisk;
    // Either way srch.listFileName should name the list, because Finish reports it. With a name
    // from the command line it is set here by hand; otherwise only the extension is given.
    if (a.list.empty()) {
        OpenListFile(extension);
    } else {
        srch.listFileName = a.list;
        srch.listFile.Open(a.list);
    }
}

// Last step of a run that got as far as the engine: closes the files, then prints the JSON object
// if asked for. The code is both reported and returned, so the two can't differ.
int Finish(const char* command, const Args& a, nlohmann::json& summary, Clock::time_point start, int code) {
    CloseDatabaseFiles();
    if (a.json) {
        summary["command"] = command;
        summary["list"] = srch.listFileName;
        summary["dry_run"] = a.dryRun;
        summary["exit"] = code;
        // The callers take the start time before Start, so the seconds include loading and opening
        // the database.
        summary["seconds"] = std::chrono::duration<double>(Clock::now() - start).count();
        std::cout << summary.dump() << "\n";
    }
    return code;
}

// One body for both jobs; the flag picks the command's name, the list's extension and the engine's
// mode. The selection and all replacements are compiled before the engine runs, so a bad formula
// is refused with no record touched.
int ReplaceOrDelete(const Args& a, bool replace) {
    const char* command = replace ? "replace" : "delete";
    const auto start = Clock::now();
    Start(a, replace ? ".RPL" : ".DEL");
    std::string message;
    if (!SetSelection(a.where, message)) {
        Say(command, message);
        return exitUsage;
    }
    const DbLayout layout = LayoutFromCommonArea();
    for (const std::string& s : a.set) {
        // The split is at the first "=", so the formula may hold others: A=B=C sets field A to the
        // formula B=C. A missing "=" gives field 0, the same as an unknown name, and both end in
        // the one message below.
        const size_t eq = s.find('=');
        const int field = eq == std::string::npos ? 0 : FieldOf(layout, s.substr(0, eq));
        if (field == 0) {
            Say(command, "--set " + s + ": FIELD=FORMULA with a field of the database");
            return exitUsage;
        }
        if (srch.replacements.size() >= size_t(kMaxReplacements)) {
            Say(command, "more than " + std::to_string(kMaxReplacements) + " replacements");
            return exitUsage;
        }
        Replacement r;
        r.field = field;
        r.text = s.substr(eq + 1);
        // Compiled before it is added, so srch.replacements holds only formulas that compiled.
        if (!CompileReplacement(r.text, r.formula, message)) {
            Say(command, message);
            return exitUsage;
        }
        srch.replacements.push_back(r);
    }
    CliHost host(command, decisionNone, a.json);
    const RunEnd end = RunReplaceOrDelete(host, replace);
    nlohmann::json summary;
    if (end == RunEnd::Cancelled) {
        // The list of a cancelled run is dropped, not closed. The summary is still a null value
        // here; Finish's first key makes it an object, and the JSON then has no counts.
        DropListFile();
        Say(command, host.error.empty() ? "stopped" : host.error);
        return Finish(command, a, summary, start, exitUsage);
    }
    if (srch.changed == 0 && srch.refused == 0) {
        CloseListFile();
        Say(command, "no matching records");
    } else {
        std::vector<std::string> lines = {ChangedCountLine(replace)};
        if (srch.refused > 0) lines.push_back(RefusedCountLine());
        ResultLines(lines);
        // The "dry run: " prefix is for the messages only; ResultLines was given the lines without
        // it.
        for (const std::string& line : lines) Say(command, (a.dryRun ? "dry run: " : "") + line);
    }
    summary["changed"] = srch.changed;
    summary["refused"] = srch.refused;
    // Refusals outweigh changes: 5 changed and 1 refused gives exitRejects, 5 and 0 exitDone, 0
    // and 0 exitNothing.
    return Finish(command, a, summary, start,
                  srch.refused > 0 ? exitRejects : srch.changed > 0 ? exitDone : exitNothing);
}

}  // namespace

int Replace(const Args& a) { return ReplaceOrDelete(a, true); }
int Delete(const Args& a) { return ReplaceOrDelete(a, false); }

int Dupes(const Args& a) {
    const auto start = Clock::now();
    const bool within = a.second.empty();
    Start(a, within ? ".D1" : ".D2");
    // The header is enough to check the --by fields against the second database; its files are
    // opened only after every field has been accepted.
    if (!within) {
        ReadSecondHeader(DatabaseBaseOf(a.second));
    }
    const DbLayout layout = LayoutFromCommonArea();
    if (a.by.size() > size_t(kMaxCompareFields)) {
        Say("dupes", "more than " + std::to_string(kMaxCompareFields) + " fields to compare");
        return exitUsage;
    }
    for (const std::string& by : a.by) {
        std::string spec = by, first, other;
        int length = 0;
        bool sound = false;
        // The parts are taken off from the right. NAME=CITY:10:sound loses :sound first, then :10,
        // which leaves NAME=CITY and a length of 10. That is why the colon is looked for again
        // after "sound" is removed.
        size_t colon = spec.rfind(':');
        if (colon != std::string::npos && UpperAscii(spec.substr(colon + 1)) == "SOUND") {
            sound = true;
            spec.resize(colon);
            colon = spec.rfind(':');
        }
        if (colon != std::string::npos) {
            const std::string n = spec.substr(colon + 1);
            // At most three digits, and nothing else, so the conversion below can't fail or
            // overflow.
            if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos) {
                Say("dupes", "--by " + by + ": FIELD[:N][:sound] with N a number of characters");
                return exitUsage;
            }
            length = std::stoi(n);
            spec.resize(colon);
        }
        const size_t eq = spec.find('=');
        first = spec.substr(0, eq);
        // Without "=" the same name is looked up in both databases. Within one database this
        // second name is not used.
        other = eq == std::string::npos ? first : spec.substr(eq + 1);
        CompareField cf;
        cf.field1 = FieldOf(layout, first);
        if (!within) cf.field2 = FieldOf(srch.second.layout, other);
        if (cf.field1 == 0 || (!within && cf.field2 == 0)) {
            Say("dupes", "--by " + by + ": no such field");
            return exitUsage;
        }
        // As the menus allow: up to the field's length (the shorter field's between two).
        int most = layout.fields[size_t(cf.field1)].length;
        // With fields of 30 and 20 characters the limit is 20, so :25 is refused and no number at
        // all means 20.
        if (!within) most = std::min(most, srch.second.layout.fields[size_t(cf.field2)].length);
        if (length == 0) length = most;
        if (length < 1 || length > most) {
            Say("dupes", "--by " + by + ": compare 1 to " + std::to_string(most) + " characters");
            return exitUsage;
        }
        cf.length = length;
        cf.sound = sound;
        srch.compare.push_back(cf);
    }
    srch.printAllFields = !a.comparedOnly;
    srch.deleteDuplicates = !a.deleteWhich.empty();
    // The second record goes as in the menus' automatic mode; the first as
    // their confirm-each answer for the left one.
    srch.confirmEach = a.deleteWhich == "first";
    if (!within) OpenSecondDatabase();
    nlohmann::json summary;
    CliHost host("dupes", decisionLeft, a.json);
    // A pair needs two records, so a smaller database skips the run and reports the counts as they
    // stand. Between two databases the engine always runs.
    if (!within || RecordTotal() >= 2) {
        const RunEnd end = within ? FindDuplicatesWithin(host) : FindDuplicatesBetween(host);
        if (end == RunEnd::Cancelled) {
            DropListFile();
            return Finish("dupes", a, summary, start, exitUsage);
        }
    }
    ResultLines({DuplicatesCountLine(within, true)});
    CloseSecondDatabase();
    Say("dupes", (a.dryRun ? "dry run: " : "") + DuplicatesCountLine(within, false));
    // A warning only: the exit code below depends on srch.duplicates alone, not on the index order
    // or on whether anything was deleted.
    if (srch.outOfOrder > 0) Say("dupes", "the index is not in order of these fields: duplicates may be missed, sort first");
    summary["duplicates"] = srch.duplicates;
    summary["groups"] = srch.groups;
    return Finish("dupes", a, summary, start, srch.duplicates > 0 ? exitDone : exitNothing);
}

}  // namespace kx::cli
