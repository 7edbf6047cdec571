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
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/query/query.h"

namespace {

int Usage() {
    std::fputs("usage: kx-query [--eval [--width W]] [--today MM-DD-YY or MM-DD-YYYY] DATABASE FORMULA\n", stderr);
    return 2;
}

int Run(const std::vector<std::string>& args) {
    using namespace kx::tools;
    QueryRequest q;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--eval") {
            q.eval = true;
        } else if (a == "--width" && i + 1 < args.size()) {
            if (!ParseWholeNumber(args[++i], q.width, 1, 250)) return Usage();
        } else if (a == "--today" && i + 1 < args.size()) {
            if (!ParseToday(args[++i])) return Usage();
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return Usage();
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2 || (q.width > 0 && !q.eval)) return Usage();
    q.database = positional[0];
    q.formula = positional[1];
    switch (RunQuery(q).outcome) {
        case QueryOutcome::Done: return 0;
        case QueryOutcome::FormulaError: return 1;
        case QueryOutcome::Unreadable: return 2;
    }
    return 2;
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
