// The Record Selection screen and the formula error line of row 25, which
// the formula compiler's callers and the printing engine use as well.
#pragma once
#include <string>

namespace kx::rpt {

// Shows the screen and edits the selection text (an empty text is offered
// as "ALL"). Returns the edited text; the ending key is in ca.keyCode.
std::string ShowSelectionScreen(const std::string& selection);
// The ten fields from offset + 1 in the field window (rows 7-16).
void ShowFieldPage(int offset);
// The message (or "Formula Error N," when it is empty) and the continue
// text on row 25; waits for a key, then blanks the row.
void ShowFormulaError(const std::string& message, int number);

}  // namespace kx::rpt
