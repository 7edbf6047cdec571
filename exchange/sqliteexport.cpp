/*
 * Writes the records an export job picks into a table of a new SQLite file, and turns such a table
 * back into CSV text for import. Writing goes from a walk over the index, through the portable
 * form of each slot's field, to one prepared INSERT that is stepped once per picked record. Both
 * directions agree on the extra column for the record number, which the writer puts first and the
 * reader drops.
 */
#include "exchange/sqliteexport.h"

#include <set>

#include "common/ui/allsubs.h"
#include "common/db/csv.h"
#include "common/db/textnumber.h"
#include "platform/errors.h"
#include "platform/sqlite.h"

namespace kx::exch {

namespace {

// Column names: the field names (UTF-8, blanks dropped), made unique
// against "record" and each other.
std::vector<std::string> ColumnNames(const NewLayout& layout) {
    // SQLite ignores ASCII case in column names, so the set holds upper-case forms. Slots Name,
    // NAME and Record become Name, NAME_2 and Record_2.
    std::set<std::string> taken = {"RECORD"};
    std::vector<std::string> out;
    for (const Slot& s : layout.slots) {
        std::string name;
        AppendScreenTextAsUtf8(name, TrimBlanks(s.name));
        if (name.empty()) name = "FIELD";
        std::string unique = name;
        for (int n = 2; taken.count(UpperAscii(unique)); ++n) unique = name + "_" + std::to_string(n);
        taken.insert(UpperAscii(unique));
        out.push_back(unique);
    }
    return out;
}

}  // namespace

int64_t ExportSqlite(const ExportJob& job, const std::string& table, OpenDatabase& db, int64_t recordCount,
                     const std::function<void(int64_t)>& progress) {
    const NewLayout& layout = job.layout;
    const std::vector<std::string> columns = ColumnNames(layout);
    std::string create = "CREATE TABLE " + plat::SqliteFile::Quoted(table) + " (\"record\" INTEGER";
    // One placeholder for the record number and one per slot, so the VALUES list matches the
    // created columns in number and order.
    std::string insert = "INSERT INTO " + plat::SqliteFile::Quoted(table) + " VALUES (?";
    for (size_t i = 0; i < columns.size(); ++i) {
        create += ", " + plat::SqliteFile::Quoted(columns[i]) +
                  (layout.slots[i].type >= job.typeNumeric ? " REAL" : " TEXT");
        insert += ", ?";
    }
    create += ")";
    insert += ")";

    WalkOptions opts;
    opts.order = WalkOrder::Index;
    opts.skipDeletedRecords = true;
    opts.deleteMark = 254;
    // The options take a raw pointer, so the copy of the job's selection is owned out here, where
    // it outlives the walk.
    std::unique_ptr<FormulaSelection> selection;
    if (job.selection) {
        selection = std::make_unique<FormulaSelection>(*job.selection);
        opts.selection = selection.get();
    }
    RecordWalk walk(db.data, &db.index, recordCount, opts);

    plat::ReplacementFile file;
    file.Begin(job.outputName);
    int64_t written = 0;
    try {
        plat::SqliteFile out;
        out.Open(file.Path());
        out.Exec("BEGIN");
        out.Exec(create);
        out.Prepare(insert);
        std::string scratch, value;
        for (int64_t k = 1;; ++k) {
            const WalkStep step = walk.Next();
            if (step == WalkStep::End) break;
            if (progress) progress(k);
            if (step != WalkStep::Selected) continue;
            out.BindInt(1, walk.RecordNumber());
            for (size_t i = 0; i < layout.slots.size(); ++i) {
                const Slot& s = layout.slots[i];
                // SQLite numbers parameters from 1 and the record number takes the first, so slot
                // 0 binds to parameter 2.
                const int at = int(i) + 2;
                if (s.IsNew()) {
                    out.BindNull(at);
                    continue;
                }
                // Empty text stays an empty string, while an empty value of another kind becomes
                // NULL. A number value without a single digit is kept as text rather than
                // converted.
                const PortableKind kind =
                    PortableValue(s, db.data.Field(s.source), job.answers.flip, job.typeNumeric, job.typeDate, scratch, value);
                if (kind == PortableKind::Text)
                    out.BindText(at, value);
                else if (value.empty())
                    out.BindNull(at);
                else if (kind == PortableKind::Number && value.find_first_of("0123456789") != std::string::npos)
                    out.BindReal(at, TextToNumber(value));
                else
                    out.BindText(at, value);
            }
            out.Step();
            ++written;
        }
        // The transaction is committed and the database closed before the new file takes its final
        // place. On an exception, out is destroyed by unwinding before the handler discards the
        // file.
        out.Exec("COMMIT");
        out.Close();
        file.Commit();
    } catch (...) {
        file.Discard();
        throw;
    }
    return written;
}

std::string SqliteTableAsCsv(const std::string& path, const std::string& table, bool exact) {
    plat::SqliteFile in;
    in.Open(path, true);
    in.Prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    std::vector<std::string> tables;
    std::string chosen;
    while (in.NextRow()) {
        tables.push_back(in.ColumnText(0));
        // The comparison ignores case, but chosen keeps the file's own spelling for the SELECT
        // below.
        if (UpperAscii(tables.back()) == UpperAscii(table)) chosen = tables.back();
    }
    if (chosen.empty() && tables.size() == 1 && !exact) chosen = tables[0];
    if (chosen.empty())
        KX_THROW(errBadFormat, path + ": no table " + table +
                                   (exact || tables.empty() ? "" : " and more than one other"));
    in.Prepare("SELECT * FROM " + plat::SqliteFile::Quoted(chosen));
    std::string out;
    std::vector<bool> keep;
    bool first = true;
    while (in.NextRow()) {
        if (first) {
            // The header line, from the statement's columns.
            for (int i = 0; i < in.ColumnCount(); ++i) {
                // Decided once with the header and reused for each row, so header and rows leave
                // out the same columns.
                keep.push_back(UpperAscii(in.ColumnName(i)) != "RECORD");
                if (!keep.back()) continue;
                if (!out.empty()) out += ',';
                AppendCsvField(out, in.ColumnName(i));
            }
            out += "\r\n";
            first = false;
        }
        // By now out holds earlier lines, so a flag, not out.empty(), tells whether a comma is
        // due.
        bool any = false;
        for (int i = 0; i < in.ColumnCount(); ++i) {
            if (!keep[size_t(i)]) continue;
            if (any) out += ',';
            any = true;
            AppendCsvField(out, in.ColumnText(i));
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace kx::exch
