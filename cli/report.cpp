// kx report: a saved report format printed by kx-rpt's engine to a file or
// stdout, with no screen; the options the menus' output screen would take
// come from the command line.
#include <cstdio>
#include <string>

#include "cli/kx.h"
#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "report/design.h"
#include "report/engine.h"
#include "report/output.h"

namespace kx::cli {

namespace {

// The run's user: formula errors on stderr, the progress on a terminal.
class CliReportHost : public rpt::ReportHost {
public:
    explicit CliReportHost(bool quiet) : progress_("report", int64_t(ca.recordCount), quiet) {}
    void FormulaError(const std::string& message) override {
        ++errors;
        Say("report", message);
    }
    void Record(int64_t counter) override { progress_.At(counter); }
    int errors = 0;

private:
    Progress progress_;
};

// A page number of --pages: 1-999 for the first, up to 32700 or LAST for
// the last, as the output screen takes them.
bool PageNumber(const std::string& text, int most, bool last, int& out) {
    const std::string t = UpperAscii(text);
    if (last && (t == "LAST" || t == "END" || t == "ALL" || t.empty())) {
        out = rpt::kLastPage;
        return true;
    }
    if (t.empty() || t.size() > 5 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(t);
    return out >= 1 && out <= most;
}

bool ParsePages(const std::string& pages, rpt::PrintSettings& o) {
    if (pages.empty()) return true;
    const size_t dash = pages.find('-');
    const std::string from = pages.substr(0, dash);
    if (!PageNumber(from, 999, false, o.firstPage)) return false;
    if (dash == std::string::npos) {
        o.lastPage = o.firstPage;
        return true;
    }
    return PageNumber(pages.substr(dash + 1), rpt::kLastPage, true, o.lastPage) && o.lastPage >= o.firstPage;
}

// FORMAT: a saved format's name beside the database, or a .REP file.
std::string FormatFile(const std::string& format) {
    const std::string upper = UpperAscii(format);
    if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".REP") == 0) return format;
    return ca.dataPath + upper + ".REP";
}

}  // namespace

int Report(const Args& a) {
    Summary sum("report");
    const bool toStdout = a.output == "-";
    if (toStdout && a.json) {
        Say("report", "--json needs -o FILE: stdout holds the report");
        return exitUsage;
    }
    rpt::PrintSettings o;
    if (!ParsePages(a.pages, o)) {
        Say("report", "--pages " + a.pages + ": FROM-TO with FROM 1 to 999 and TO a page from FROM or LAST");
        return exitUsage;
    }
    OpenIntoCommonArea(a.database);
    const std::string file = FormatFile(a.report);
    if (!plat::FileExists(file)) {
        Say("report", "no report format " + file);
        return exitFile;
    }
    const int dbFields = ca.fieldCount;
    rpt::ReportDesign d;
    rpt::ClearDesign(d);
    rpt::LoadDesign(file, d, dbFields);
    rpt::InstallFormulaFields(d, dbFields);
    rpt::ComputeReportWidth(d);
    if (!a.where.empty()) {
        // What the record selection screen does with a typed selection.
        FormulaPtr compiled;
        std::string trimmed;
        TrimBoth(a.where, trimmed);
        const bool all = UpperAscii(trimmed) == "ALL";
        if (!all && !CompileWhere("report", a.where, compiled)) return exitUsage;
        d.selectionText = a.where;
        d.selectAll = Flag(all);
    }

    o.destination = rpt::Destination::Disk;
    o.leftColumn = 1;
    o.rightColumn = d.paperWidth;
    if (toStdout) {
        o.stream = [](std::string_view bytes) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
                KX_THROW(errDeviceIO, "stdout: write failed");
        };
    } else {
        o.outputPath = a.output;
        if (IsFileOfCurrentDatabase(o.outputPath)) {
            Say("report", "the file can't be one of the database's files");
            return exitUsage;
        }
        if (plat::FileExists(o.outputPath) && !Confirm("report", o.outputPath + " exists: replace it", a.yes))
            return exitUsage;
    }

    DatabaseLock lock;
    BeginRunOnCurrentDatabase(lock, false);
    CliReportHost host(a.json);
    const rpt::PrintSummary s = rpt::PrintDesign(d, o, host);
    if (toStdout && std::fflush(stdout) != 0) KX_THROW(errDeviceIO, "stdout: write failed");
    CloseDatabaseFiles();
    sum["records"] = int64_t(ca.recordCount);
    sum["printed"] = s.printed;
    sum["formulaErrors"] = host.errors;
    sum["file"] = toStdout ? "-" : o.outputPath;
    if (s.cutLines > 0) sum["cutLines"] = s.cutLines;
    if (s.printerFault) KX_THROW(errDeviceIO, o.outputPath + ": the report could not be put in place");
    return sum.Done(a.json, host.errors > 0 ? exitUsage : s.printed > 0 ? exitDone : exitNothing);
}

}  // namespace kx::cli
