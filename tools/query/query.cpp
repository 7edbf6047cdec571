// The formula language over a database: what kx-query and kx query print
// (see kx-query.cpp for the forms and their output).
#include "tools/query/query.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"
#include "common/suite/defaults.h"
#include "common/db/records.h"
#include "formula/formula.h"
#include "formula/selection.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system.h"

namespace kx::tools {

// The length cap keeps std::stoi within int: six digits reach at most 999999, so no overflow
// exception can arise. Signs and blanks are refused and leading zeros pass, so "007" gives 7. Use
// v only when the result is true, since it is also written when the range test fails.
bool ParseWholeNumber(const std::string& s, int& v, int lo, int hi) {
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::stoi(s);
    return v >= lo && v <= hi;
}

// Sets shared clock state rather than returning a date, so call it before RunQuery evaluates
// anything. The length alone picks the form.
bool ParseToday(const std::string& s) {
    int m, d, y;
    if (s.size() == 10) {  // MM-DD-YYYY, the form of KESTRIX_TODAY
        if (!plat::ParseFixedDate(s, y, m, d)) return false;
        SetFormulaClock(y, m, d, 0, 0);
        return true;
    }
    // The length test comes first, so the indexing and substr calls stay inside the string.
    // "05-06-93" gives m=5, d=6, y=93.
    if (s.size() != 8 || s[2] != '-' || s[5] != '-' || !ParseWholeNumber(s.substr(0, 2), m, 1, 12) ||
        !ParseWholeNumber(s.substr(3, 2), d, 1, 31) || !ParseWholeNumber(s.substr(6, 2), y, 0, 99))
        return false;
    // Two-digit years always fall in the 1900s: 93 becomes 1993 and 00 becomes 1900.
    SetFormulaClock(1900 + y, m, d, 0, 0);
    return true;
}

namespace {

// Output gathered and written in large pieces.
class Out {
public:
    // Early returns still deliver the rows gathered so far.
    ~Out() { Flush(); }
    void Add(const std::string& s) {
        buf_ += s;
        if (buf_.size() > (1 << 16)) Flush();
    }
    // Numbers in their shortest round-trip form.
    template <class Number>
    void Add(Number v) {
        char b[64];
        auto r = std::to_chars(b, b + sizeof b, v);
        buf_.append(b, r.ptr);
    }
    void Add(char c) { buf_ += c; }
    void Flush() {
        if (!buf_.empty()) std::fwrite(buf_.data(), 1, buf_.size(), stdout);
        // Emptying the buffer makes a repeated Flush harmless, such as the destructor's after an
        // explicit one.
        buf_.clear();
    }

private:
    std::string buf_;
};

}  // namespace

QueryResult RunQuery(const QueryRequest& q) {
    QueryResult r;
    const bool eval = q.eval;
    const int width = q.width;
    const char* tool = q.tool.c_str();
    FillCommonDefaults(ca, DefaultsOptions{});

    const std::string base = DatabaseBaseOf(q.database);
    const std::string hdr = HeaderPathOf(base), dta = DataPathOf(base), idx = IndexPathOf(base);
    for (const std::string& p : {hdr, dta, idx}) {
        if (!plat::FileExists(p)) {
            std::fprintf(stderr, "%s: %s not found\n", tool, p.c_str());
            r.outcome = QueryOutcome::Unreadable;
            return r;
        }
    }
    // Held to the end: no writer changes the records while they are read.
    DatabaseLock lock;
    // The lock is taken before the header is read and the records counted, so both describe the
    // same state. The results go into ca because neither the compile nor OpenDatabaseFiles below
    // is passed the layout or the paths.
    try {
        lock.ForReading(base);
        const DbLayout layout = ReadHeader(hdr);
        LayoutToCommonArea(layout);
        ca.dataFileName = dta;
        ca.indexFileName = idx;
        ca.recordCount = double(CountDatabaseRecords(dta, idx, layout));
    } catch (const SuiteError& e) {
        std::fprintf(stderr, "%s: %s: %s\n", tool, hdr.c_str(), e.what());
        r.outcome = QueryOutcome::Unreadable;
        return r;
    }

    FormulaPtr formula;
    std::string message;
    // A nonzero return means the formula was refused. The compiler's message is printed without
    // the tool name in front.
    if (CompileFormula(q.formula, eval ? FormulaContext::ReportField : FormulaContext::RecordSelection, formula,
                       message) != 0) {
        std::fprintf(stderr, "%s\n", message.c_str());
        r.outcome = QueryOutcome::FormulaError;
        return r;
    }
    const Formula& f = *formula;

    try {
        OpenDatabaseFiles(plat::RecordFile::ReadOnly);
    } catch (const SuiteError& e) {
        std::fprintf(stderr, "%s: %s\n", tool, e.what());
        r.outcome = QueryOutcome::Unreadable;
        return r;
    }
    Out out;
    FormulaResult result;
    // Shared ending for errors met during the walk: rows already gathered are handed to stdout
    // before the message is printed.
    auto fail = [&](const std::string& text) {
        out.Flush();
        std::fprintf(stderr, "%s\n", text.c_str());
        r.outcome = QueryOutcome::FormulaError;
        return r;
    };
    FormulaSelection selection(f);
    WalkOptions options;
    // The walk keeps a pointer to selection, which must therefore outlive it. With eval no
    // selection is set, so the formula computes values and filters nothing.
    if (!eval) options.selection = &selection;
    RecordWalk walk(db.data, &db.index, int64_t(ca.recordCount), options);
    // Only the fields the formula reads are handed to it.
    const std::vector<int> used = FieldsRead(f);
    try {
        while (walk.NextSelected()) {
            const int64_t n = walk.RecordNumber();
            ++r.lines;
            if (!eval) {
                out.Add(n);
                out.Add('\n');
                continue;
            }
            ca.recordNumber = double(n);
            for (int i : used) ca.fieldBuffer[i].assign(db.data.Field(i));
            // An unset width is -1 and is passed as 0.
            EvaluateFormula(f, FieldSource::Record, result, std::max(width, 0));
            if (result.error == 1) return fail(result.message);
            out.Add(n);
            out.Add('\t');
            out.Add(result.type);
            out.Add('\t');
            out.Add(result.number);
            out.Add('\t');
            out.Add(width > 0 ? FormatFormulaResult(f, result, width) : result.text);
            out.Add('\n');
        }
    } catch (const SelectionError& e) {
        // A selection formula that fails on a record ends the run with the same outcome as a
        // failed evaluation.
        return fail(e.what());
    }
    out.Flush();
    CloseDatabaseFiles();
    return r;
}

}  // namespace kx::tools
