#include <algorithm>
#include <iostream>

#include "platform/writefault.h"
#include "tools/dbtools/dbtools.h"

namespace kx::tools {

int RunTool(int (*toolMain)(const std::vector<std::string>&, std::ostream&, std::ostream&), int argc,
            char** argv) {
    plat::WriteFaultFromEnvironment();
    std::vector<std::string> args(argv + 1, argv + argc);
    const int rc = toolMain(args, std::cout, std::cerr);
    std::cout.flush();
    return rc;
}

DbLayout LayoutOf(const std::vector<FieldSpec>& fields, int pointerWidth) {
    DbLayout l;
    // Slot 0 stays a default entry, so fields count from 1: three specs give size 4.
    l.fields.resize(1);
    for (const FieldSpec& f : fields) {
        FieldDef d;
        d.name = FieldName12(f.name);
        d.length = f.length;
        d.keyWidth = f.keyWidth;
        d.type = f.type;
        d.decimals = f.decimals;
        l.fields.push_back(d);
    }
    l.pointerWidth = pointerWidth;
    l.Compute();
    return l;
}

void CreateDatabase(const std::string& base, const DbLayout& layout, NewDatabase& db) {
    db.base = base;
    db.lock.ForWriting(base);
    db.hdr.Begin(HeaderPathOf(base));
    db.dta.Begin(DataPathOf(base));
    db.idx.Begin(IndexPathOf(base));
    WriteHeader(db.hdr.Path(), layout);
    db.data.Open(db.dta.Path(), layout, plat::RecordFile::Create);
    db.index.Open(db.idx.Path(), layout, plat::RecordFile::Create);
}

void FinishDatabase(const char* tool, NewDatabase& db, int64_t count, std::ostream& out) {
    WriteEndOfDataTo(db.data, count);
    db.data.Close();
    db.index.Close();
    // Onto an existing database the old files are kept under the journal
    // (a kill leaves the old three or the new three, undo puts them back);
    // a new name has nothing to keep and nothing to undo.
    const std::vector<std::string> files = {HeaderPathOf(db.base), DataPathOf(db.base), IndexPathOf(db.base)};
    const bool replacing = std::any_of(files.begin(), files.end(), [](const std::string& f) { return plat::FileExists(f); });
    try {
        if (replacing) {
            db.journal.Begin(db.base, ChangeKind::Create, nullptr, nullptr);
            db.journal.KeepFiles(files);
        }
        plat::ReplacementFile::CommitAll({&db.hdr, &db.dta, &db.idx});
        db.journal.Complete(count);
    } catch (...) {
        try {
            db.journal.Rollback();
        } catch (...) {
        }  // left active: the next open rolls it back
        throw;
    }
    db.lock.Release();
    out << tool << ": wrote " << HeaderPathOf(db.base) << ", " << DataPathOf(db.base) << ", "
        << IndexPathOf(db.base) << " (" << count << " records)\n";
}

}  // namespace kx::tools
