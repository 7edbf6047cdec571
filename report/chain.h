// The steps of the design chain that the layout editor and the printing
// engine provide. The chain (crpt.cpp) calls them in order and follows what
// they return; each works on rs.design and the common area.
#pragma once
#include <string>

namespace kx::rpt {

// --- layout editor (layout_editor.cpp) ---

enum class EditorEntry {
    NewDesign,    // menu choice 1 or a new name: the design was just cleared
    EditDesign,   // choice 3 or a loaded design: starting with the title
    BackFromOptions,  // Esc at the optional specifications
};
enum class EditorExit { Finished, FinishedForPrint, Abandoned };
// Runs the editor on rs.design. Finished: F10; FinishedForPrint: Alt-P;
// Abandoned: Esc confirmed (the menu comes back, the design stays).
EditorExit RunLayoutEditor(EditorEntry entry);

// --- printing chain (print_chain.cpp) ---

enum class StepExit { Next, Back, SkipToPrint };
// Step::Options: the optional specifications with "<Alt-P> skip to Print" on row 25
// at column 58. F10: Next; Esc: Back (to the editor); Alt-P: SkipToPrint.
StepExit OptionalSpecifications();
// Step::Subtotals, called only when level-1 subtotals or totals are on. Next: on to
// the selection; Back: the optional specifications; SkipToPrint: "When ready".
StepExit SubtotalSpecifications();
// The "Record Selection" screen: edits text; returns the ending key.
int ShowSelectionScreen(std::string& text);
// The formula error line on row 25 (an empty message: "Formula Error" +
// number + ","); waits for a key.
void ShowFormulaError(const std::string& message, int number);
// Step::Output: the output options into rs.print. Next: "When ready"; Back: the
// record selection.
StepExit OutputOptions();
// Step::Print: prints the report and shows "End of Report.  Printed N records".
void PrintReport();
// Closes the disk destination if it is open (every menu pass, every way out).
void CloseOutputFile();

}  // namespace kx::rpt
