// kx-query [--today DATE] DATABASE FORMULA
// kx-query --eval [--width W] [--today DATE] DATABASE FORMULA
//
// The formula language on the command line. DATABASE is the base name, with
// or without a path, or one of its three file names.
//
// Without --eval, FORMULA is a record selection: the numbers of the selected
// records, one a line, in index order. Deleted entries are skipped; each
// entry is tested on its key parts and then on its record, as a report does.
//
// With --eval, FORMULA is a report formula field: one line per record in
// index order, "<record>\t<type>\t<number>\t<text>", the number in its
// shortest round-trip form. With --width W the text is the value as a report
// prints it in a placement of width W.
//
// --today MM-DD-YY or MM-DD-YYYY fixes the date of TODAY and the other clock
// keywords (time 0:00). Without it they take the computer's date, or the one
// KESTRIX_TODAY names, as every program of the suite does.
//
// Exit status: 0 done; 1 the formula has an error (the compiler's message on
// stderr); 2 bad usage, or a database that is missing or unreadable.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "common/dbfiles.h"
#include "common/defaults.h"
#include "common/records.h"
#include "formula/formula.h"
#include "formula/selection.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

using namespace kx;

int Usage() {
    std::fputs("usage: kx-query [--eval [--width W]] [--today MM-DD-YY or MM-DD-YYYY] DATABASE FORMULA\n", stderr);
    return 2;
}

bool ParseInt(const std::string& s, int& v, int lo, int hi) {
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::stoi(s);
    return v >= lo && v <= hi;
}

bool ParseToday(const std::string& s) {
    int m, d, y;
    if (s.size() == 10) {  // MM-DD-YYYY, the form of KESTRIX_TODAY
        if (!plat::ParseFixedDate(s, y, m, d)) return false;
        SetFormulaClock(y, m, d, 0, 0);
        return true;
    }
    if (s.size() != 8 || s[2] != '-' || s[5] != '-' || !ParseInt(s.substr(0, 2), m, 1, 12) ||
        !ParseInt(s.substr(3, 2), d, 1, 31) || !ParseInt(s.substr(6, 2), y, 0, 99))
        return false;
    SetFormulaClock(1900 + y, m, d, 0, 0);
    return true;
}

// Output gathered and written in large pieces.
class Out {
public:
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
        buf_.clear();
    }

private:
    std::string buf_;
};

int Run(const std::vector<std::string>& args) {
    bool eval = false;
    int width = -1;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--eval") {
            eval = true;
        } else if (a == "--width" && i + 1 < args.size()) {
            if (!ParseInt(args[++i], width, 1, 250)) return Usage();
        } else if (a == "--today" && i + 1 < args.size()) {
            if (!ParseToday(args[++i])) return Usage();
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return Usage();
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2 || (width > 0 && !eval)) return Usage();

    FillCommonDefaults(ca, DefaultsOptions{});

    const std::string base = DatabaseBaseOf(positional[0]);
    const std::string hdr = HeaderPathOf(base), dta = DataPathOf(base), idx = IndexPathOf(base);
    for (const std::string& p : {hdr, dta, idx}) {
        if (!plat::FileExists(p)) {
            std::fprintf(stderr, "kx-query: %s not found\n", p.c_str());
            return 2;
        }
    }
    try {
        const DbLayout layout = ReadHeader(hdr);
        LayoutToCommonArea(layout);
        ca.dataFileName = dta;
        ca.indexFileName = idx;
        ca.recordCount = double(CountRecords(dta, layout, plat::FileLength(idx) / layout.indexRecordLength));
    } catch (const SuiteError& e) {
        std::fprintf(stderr, "kx-query: %s: %s\n", hdr.c_str(), e.what());
        return 2;
    }

    FormulaPtr formula;
    std::string message;
    if (CompileFormula(positional[1], eval ? FormulaContext::ReportField : FormulaContext::RecordSelection, formula,
                       message) != 0) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    const Formula& f = *formula;

    try {
        OpenDatabaseFiles(plat::RecordFile::ReadOnly);
    } catch (const SuiteError& e) {
        std::fprintf(stderr, "kx-query: %s\n", e.what());
        return 2;
    }
    Out out;
    FormulaResult result;
    auto fail = [&](const std::string& text) {
        out.Flush();
        std::fprintf(stderr, "%s\n", text.c_str());
        return 1;
    };
    FormulaSelection selection(f);
    WalkOptions options;
    if (!eval) options.selection = &selection;
    RecordWalk walk(db.data, &db.index, int64_t(ca.recordCount), options);
    // Only the fields the formula reads are handed to it.
    const std::vector<int> used = FieldsRead(f);
    try {
        while (walk.NextSelected()) {
            const int64_t n = walk.RecordNumber();
            if (!eval) {
                out.Add(n);
                out.Add('\n');
                continue;
            }
            ca.recordNumber = double(n);
            for (int i : used) ca.fieldBuffer[i].assign(db.data.Field(i));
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
        return fail(e.what());
    }
    out.Flush();
    CloseDatabaseFiles();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return Run(args);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "kx-query: %s\n", e.what());
        return 2;
    }
}
