// The SQLite form of an export: one table named after the database, a
// column "record" with each record's number and a column per slot (REAL for
// a numeric field, TEXT otherwise), the values as the CSV form gives them
// (blank numbers and dates NULL), written in one transaction into a new
// file that replaces the old one only when it is complete.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "exchange/exportrun.h"

namespace kx::exch {

// The records of db in index order that job's selection picks (deleted ones
// skipped), the slots of job.layout, into job.outputName. progress is told
// each entry visited. Returns the records written.
int64_t ExportSqlite(const ExportJob& job, const std::string& table, OpenDatabase& db, int64_t recordCount,
                     const std::function<void(int64_t)>& progress);

// The SQLite form read back for the CSV import: the rows of the table named
// table (or, unless exact, of the file's only table when there is none of
// that name) as
// CSV lines, the column names first, the column "record" left out (a new
// record gets its own number). SuiteError(errBadFormat) when the file has
// no such table.
std::string SqliteTableAsCsv(const std::string& path, const std::string& table, bool exact = false);

}  // namespace kx::exch
