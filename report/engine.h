// The printing engine: a report design over the records of the open
// database, in index order, laid out on pages with titles, headings,
// subtotal and total blocks, and sent to the screen, the printer or a file.
#pragma once
#include <cstdint>
#include <string>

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

// Prints the report: walks the index, prints titles, headings, detail lines,
// subtotals and totals, and ends the last page. The design's split-records
// switch may be turned on (a record taller than a page). Does not show the
// end message. Output failures go to the program's error handler: a retry,
// or ResumeAt to the menu (the output is then closed).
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
