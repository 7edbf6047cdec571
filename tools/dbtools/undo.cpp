// kx-undo NAME: takes back the last completed change of database NAME (the
// import, replace, delete, duplicate deletion ... that wrote its journal
// last), byte for byte. Exit status 0 when done; otherwise the reason on
// stderr and status 1 (2 for bad usage). --show only tells what it would undo.
#include <ostream>

#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"
#include "platform/errors.h"
#include "tools/dbtools/dbtools.h"

namespace kx::tools {

int UndoMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool show = false;
    std::string name;
    for (const std::string& a : args) {
        if (a == "--show")
            show = true;
        else if (name.empty() && !a.empty() && a[0] != '-')
            name = a;
        else {
            err << "usage: kx-undo [--show] DATABASE\n";
            return 2;
        }
    }
    if (name.empty()) {
        err << "usage: kx-undo [--show] DATABASE\n";
        return 2;
    }
    const std::string base = DatabaseBaseOf(name);
    try {
        RecoverDatabase(base);
        const UndoOffer offer = LastChange(base);
        if (!offer.available) {
            err << "kx-undo: " << offer.reason << "\n";
            return 1;
        }
        if (show) {
            out << "kx-undo: the last change: " << offer.description << "\n";
            return 0;
        }
        const std::string why = UndoLastChange(base);
        if (!why.empty()) {
            err << "kx-undo: " << why << "\n";
            return 1;
        }
        out << "kx-undo: undid the " << offer.description << "\n";
        return 0;
    } catch (const SuiteError& e) {
        err << "kx-undo: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace kx::tools
