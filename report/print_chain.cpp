// The printing steps of the design chain: the option screens, the run and
// its end message, the closing of the output.
#include "common/suite/common_area.h"
#include "report/chain.h"
#include "report/crpt.h"
#include "report/engine.h"
#include "report/optscreens.h"

namespace kx::rpt {

namespace {

StepExit ExitOf(int key) {
    if (key == ca.keyEsc) return StepExit::Back;
    if (key == ca.keyAltP) return StepExit::SkipToPrint;
    return StepExit::Next;
}

}  // namespace

StepExit OptionalSpecifications() { return ExitOf(OptionalSpecsScreen(rs.design)); }

StepExit SubtotalSpecifications() { return ExitOf(SubtotalSpecsScreens(rs.design, rs.usedFields)); }

StepExit OutputOptions() { return ExitOf(OutputOptionsScreen(rs.design, rs.print)); }

void PrintReport() {
    const PrintSummary s = PrintDesign(rs.design, rs.print);
    rs.abortPrinting = s.cancelled;
    ShowEndOfReport(s);
}

// The output is open only while a report runs; a way out of the program in
// the middle of a run writes what is pending and closes it.
void CloseOutputFile() { CloseActiveOutput(); }

}  // namespace kx::rpt
