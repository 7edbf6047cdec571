// The Record Selection screen (ShowSelectionScreen) and the formula error
// line of row 25 (ShowFormulaError) are declared with the chain's steps in
// report/chain.h; this adds the field window's paging.
#pragma once
#include "report/chain.h"

namespace kx::rpt {

// The ten fields from offset + 1 in the field window (rows 7-16).
void ShowFieldPage(int offset);

}  // namespace kx::rpt
