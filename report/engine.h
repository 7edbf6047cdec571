// The printing engine: a report design over the records of the open
// database, in index order, laid out on pages with titles, headings,
// subtotal and total blocks, and sent to the screen, the printer or a file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "report/output.h"

namespace kx::rpt {

struct ReportDesign;

struct PrintSummary {
    int64_t printed = 0;     // records printed
    bool cancelled = false;  // the user cancelled at a pause
    bool pastLastPage = false;
    bool printerFault = false;  // the printer target failed at its end (a spooler command, a PDF not stored)
    int64_t cutLines = 0;       // PDF: lines wider than the paper
};

// What a run tells its user and asks of it. The program's host
// (ScreenReportHost) draws the echo, the record counter, the pause prompts
// and the formula errors and runs output failures through the program's
// error handler; the base draws nothing, never pauses, and lets an output
// failure end the run with its SuiteError (the output abandoned).
class ReportHost {
public:
    virtual ~ReportHost() = default;
    // Before the formulas are compiled.
    virtual void Begin() {}
    // A formula field or the selection that does not compile, or a record the
    // selection cannot decide; the run goes on without it.
    virtual void FormulaError(const std::string& message) { (void)message; }
    // A formula field that fails while a line is built.
    virtual void ValueError(const std::string& message) { FormulaError(message); }
    // The record about to print, counted from 1.
    virtual void Record(int64_t counter) { (void)counter; }
    // A line as it is sent (code-2 marks blanked).
    virtual void Line(std::string_view line) { (void)line; }
    // After each record: true when the run is to stop.
    virtual bool Poll() { return false; }
    // A page ended and the run pauses after each page: true on cancel.
    virtual bool PageEnded() { return false; }
    // An output step (operation, see common/suite/program.h) failed with e, which
    // is being handled: true takes the step up again, false goes on without
    // it; the base throws e on, ending the run.
    virtual bool OutputFailed(int operation, const SuiteError& e) {
        (void)operation;
        (void)e;
        throw;
    }
    // The run ended (cancelled or not), its output closed.
    virtual void End() {}
};

// Prints the report: walks the index, prints titles, headings, detail lines,
// subtotals and totals, and ends the last page. The design's split-records
// switch may be turned on (a record taller than a page). Does not show the
// end message. Output failures go to the host (under the program's: a
// retry, or ResumeAt to the menu); a run left that way closes its output.
PrintSummary PrintDesign(ReportDesign& d, const PrintSettings& o, ReportHost& host);
// The same under the program's screens.
PrintSummary PrintDesign(ReportDesign& d, const PrintSettings& o);

// Writes what is pending and closes the output of a run that the program
// leaves in the middle (an exit while the run waits for a key).
void CloseActiveOutput();

// "End of Report.  Printed N records" and the continue text on row 25; waits
// for a key. A printer that failed at the end is reported first.
void ShowEndOfReport(const PrintSummary& s);

// The date and page line of a page: "Dec. 5, 2026", blanks, "Page 3".
std::string DatePageLine(int paperWidth, int leftMargin, int page);

}  // namespace kx::rpt
