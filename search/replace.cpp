// Search and replace, search and delete: the records a selection picks, in
// index order.
#include <memory>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/db/records.h"
#include "common/suite/transfer.h"
#include "formula/selection.h"
#include "search/csrch.h"

namespace kx::csrch {

// Stores the trimmed text before compiling, so it is kept even when the formula is refused. The
// old formula is dropped first, so a failed compile cannot leave it active. ALL, in upper or lower
// case, needs no formula and sets selectAll instead.
bool SetSelection(const std::string& text, std::string& message) {
    std::string t;
    TrimBoth(text, t);
    srch.selection = t;
    srch.selectionFormula.reset();
    srch.selectAll = UpperAscii(t) == "ALL";
    if (srch.selectAll) return true;
    FormulaPtr f;
    if (CompileFormula(t, FormulaContext::IndexSelection, f, message) != 0) return false;
    srch.selectionFormula = f;
    return true;
}

bool CompileReplacement(const std::string& text, FormulaPtr& out, std::string& message) {
    return CompileFormula(text, FormulaContext::Replacement, out, message) == 0;
}

std::string ReplacementValue(const Formula& f, int field) {
    const int length = ca.fieldLength[field];
    FormulaResult r;
    EvaluateFormula(f, FieldSource::Record, r, length);
    if (r.error == 1) throw SelectionError(r.message);
    std::string text = FormatFormulaResult(f, r, length, ca.fieldDecimals[field]);
    // A text field takes the formatted text as it is: the blanks of a value
    // or of RJUST and CENTER are part of it. Only a number that the
    // formatting set to the right by default goes to the left of the field.
    if (ca.fieldType[field] < ca.typeNumeric) {
        if (r.type >= ca.typeNumeric && f.switches.justify == 0) TrimLeft(text, text);
        text.resize(size_t(length), ' ');
    }
    return text;
}

void ApplyReplacements() {
    // Works in list order on the buffer alone. If a later formula throws, earlier values are
    // already in the buffer, but the database is untouched.
    for (const Replacement& rp : srch.replacements) ca.fieldBuffer[rp.field] = ReplacementValue(*rp.formula, rp.field);
}

namespace {

RunEnd ReplaceOrDeleteWalk(SearchHost& host, bool replace) {
    srch.changed = 0;
    srch.refused = 0;
    std::unique_ptr<FormulaSelection> selection;
    if (!srch.selectAll && srch.selectionFormula) selection = std::make_unique<FormulaSelection>(*srch.selectionFormula);
    WalkOptions options;
    options.selection = selection.get();
    RecordWalk walk(db.data, &db.index, RecordTotal(), options);
    for (;;) {
        WalkStep step;
        try {
            step = walk.Next();
        } catch (const SelectionError& e) {
            host.SelectionError(e.what());
            return RunEnd::Cancelled;
        }
        if (step == WalkStep::End) break;
        const int64_t p = walk.Position(), r = walk.RecordNumber();
        if (host.Step(p, 0)) return RunEnd::Cancelled;
        if (step != WalkStep::Selected) continue;
        ca.recordNumber = double(r);
        RecordToCommonArea();
        if (replace) {
            try {
                ApplyReplacements();
            } catch (const SelectionError& e) {
                host.SelectionError(e.what());
                return RunEnd::Cancelled;
            }
            // "\" first in field 1 is the end-of-data mark: the records after
            // it would vanish from every reader of the data file.
            if (!ca.fieldBuffer[1].empty() && ca.fieldBuffer[1][0] == kEndOfDataMark) {
                ++srch.refused;
                OutputLine(host, NumberText(double(r)) + " - Not replaced: field 1 would begin with \\");
                FlushOutput();
                continue;
            }
        }
        if (srch.confirmEach) {
            const Confirm c = host.ConfirmRecord(p, r);
            if (c == Confirm::Stop) return RunEnd::Cancelled;
            if (c == Confirm::No) continue;
            if (c == Confirm::Automatic) srch.confirmEach = false;
        }
        // A list or a change that fails rolls the whole run back (ChangeRun).
        OutputLine(host, NumberText(double(r)) + (replace ? " - Replaced" : " - Deleted"));
        if (replace)
            WriteReplacedRecord(p, r);
        else
            DeleteSelectedRecord(p, r);
        ++srch.changed;
        host.Changed();
    }
    return RunEnd::Finished;
}

}  // namespace

RunEnd RunReplaceOrDelete(SearchHost& host, bool replace) {
    ChangeRun run(replace ? ChangeKind::Replace : ChangeKind::Delete, true, false);
    const RunEnd end = ReplaceOrDeleteWalk(host, replace);
    run.Done(ChangeCountLines(replace));
    return end;
}

std::string ChangedCountLine(bool replace) {
    return (replace ? "Made replacements in" : "Deleted") + NumberText(double(srch.changed)) + " records";
}

std::string RefusedCountLine() {
    return "Not replaced in" + NumberText(double(srch.refused)) + " records: field 1 would begin with \\";
}

std::vector<std::string> ChangeCountLines(bool replace) {
    if (srch.changed == 0 && srch.refused == 0) return {};
    if (srch.refused == 0) return {ChangedCountLine(replace)};
    return {ChangedCountLine(replace), RefusedCountLine()};
}

}  // namespace kx::csrch
