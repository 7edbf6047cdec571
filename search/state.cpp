/*
 * Defines the shared search state and a reset that closes its files, then puts fields back to
 * starting values.
 */
#include "search/csrch.h"

namespace kx::csrch {

SearchState srch;

void ResetSearchState() {
    // Both closes run first, while the names and layout cleared below still hold their old values.
    CloseListFile();
    CloseSecondDatabase();
    srch.outputKind = outputScreen;
    srch.printAllFields = true;
    srch.deleteDuplicates = false;
    srch.confirmEach = false;
    srch.cancelled = false;
    srch.dryRun = false;
    srch.listFileName.clear();
    srch.compare.clear();
    srch.duplicates = 0;
    srch.groups = 0;
    srch.outOfOrder = 0;
    srch.second.base.clear();
    srch.second.dataName.clear();
    // Assigning a fresh DbLayout replaces every member at once, leaving nothing of the previous
    // layout.
    srch.second.layout = DbLayout{};
    srch.second.count = 0;
    srch.selection.clear();
    srch.selectAll = false;
    srch.selectionFormula.reset();
    srch.replacements.clear();
    srch.changed = 0;
    srch.refused = 0;
    srch.recordPage = 1;
}

}  // namespace kx::csrch
