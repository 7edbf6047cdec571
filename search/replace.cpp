// Search and replace, search and delete: the records a selection picks, in
// index order.
#include "common/allsubs.h"
#include "common/common_area.h"
#include "common/transfer.h"
#include "search/csrch.h"

namespace kx::csrch {

namespace {

bool EvaluationFailed(SearchHost& host, Verdict v, const std::string& message) {
    if (v != Verdict::Error) return false;
    host.SelectionError(message.empty() ? std::string(" Formula Error ") : message);
    return true;
}

}  // namespace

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
    if (r.error == 1) KX_THROW(errBadFormat, r.message);
    std::string text = FormatFormulaResult(f, r, length, ca.fieldDecimals[field]);
    // Numbers are stored right-justified; every other field holds its value
    // left-justified.
    if (ca.fieldType[field] < ca.typeNumeric) {
        TrimLeft(text, text);
        text.resize(size_t(length), ' ');
    }
    return text;
}

void ApplyReplacements() {
    for (const Replacement& rp : srch.replacements) ca.fieldBuffer[rp.field] = ReplacementValue(*rp.formula, rp.field);
}

RunEnd RunReplaceOrDelete(SearchHost& host, bool replace) {
    const int64_t n = RecordTotal();
    srch.changed = 0;
    const Formula* sel = srch.selectAll ? nullptr : srch.selectionFormula.get();
    const std::vector<int> used = sel ? FieldsRead(*sel) : std::vector<int>{};
    std::string message;
    for (int64_t p = 1; p <= n; ++p) {
        if (host.Step(p, 0)) return RunEnd::Cancelled;
        if (!db.index.Read(p)) continue;
        const double pointer = db.index.Pointer();
        if (pointer < 1) continue;
        const int64_t r = PointerRecord(pointer);
        if (r > n) continue;
        ca.recordNumber = double(r);
        if (sel) {
            for (int i : used) ca.indexKeyBuffer[i].assign(db.index.KeyPart(i));
            const Verdict v = TestSelection(*sel, FieldSource::IndexEntry, &message);
            if (EvaluationFailed(host, v, message)) return RunEnd::Cancelled;
            if (v == Verdict::Reject) continue;
        }
        if (!db.data.Read(r)) continue;
        if (sel) {
            for (int i : used) ca.fieldBuffer[i].assign(db.data.Field(i));
            const Verdict v = TestSelection(*sel, FieldSource::Record, &message);
            if (EvaluationFailed(host, v, message)) return RunEnd::Cancelled;
            if (v != Verdict::Accept) continue;
        }
        RecordToCommonArea();
        if (replace) {
            try {
                ApplyReplacements();
            } catch (const SuiteError& e) {
                if (e.code() != errBadFormat) throw;
                host.SelectionError(e.what());
                return RunEnd::Cancelled;
            }
        }
        if (srch.confirmEach) {
            const Confirm c = host.ConfirmRecord(p, r);
            if (c == Confirm::Stop) return RunEnd::Cancelled;
            if (c == Confirm::No) continue;
            if (c == Confirm::Automatic) srch.confirmEach = false;
        }
        // The line reaches the list before the database changes, so a list
        // that cannot be written stops the run with nothing changed.
        OutputLine(host, NumberText(double(r)) + (replace ? " - Replaced" : " - Deleted"));
        FlushOutput();
        if (replace)
            WriteReplacedRecord(p, r);
        else
            DeleteSelectedRecord(p, r);
        ++srch.changed;
        host.Changed();
    }
    return RunEnd::Finished;
}

std::string ChangedCountLine(bool replace) {
    return (replace ? "Made replacements in" : "Deleted") + NumberText(double(srch.changed)) + " records";
}

}  // namespace kx::csrch
