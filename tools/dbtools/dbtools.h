// The database tools (kx-mkdb, kx-dump, kx-gendb) as functions, so that the
// tests run them in-process. Each returns the exit status: 0 done, 2 bad
// usage or unusable input (with a message on err).
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"
#include "platform/replacefile.h"

namespace kx::tools {

int MkdbMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int DumpMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int GendbMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int UndoMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// main() of a tool: argv[1..] to a vector, std::cout / std::cerr.
int RunTool(int (*toolMain)(const std::vector<std::string>&, std::ostream&, std::ostream&), int argc,
            char** argv);

// Layout description of kx-mkdb (see mkdb.cpp). Throws std::runtime_error
// with "FILE:LINE: ..." for a bad line.
DbLayout ReadLayoutFile(const std::string& path);

// One CSV record: its values and the line it starts on.
struct CsvRecord {
    int line = 0;
    std::vector<std::string> values;
};
// RFC 4180 fields of a whole file through the suite's CSV reader (UTF-8
// converted to the screen's character set); empty lines are skipped.
// Throws std::runtime_error with "FILE:LINE: ..." for bad quoting or a
// character the character set lacks.
std::vector<CsvRecord> ReadCsvFile(const std::string& path);

// Decimal text with exactly `decimals` digits after "." (none and no "." for
// 0), rounded half away from zero; false when text is not a number.
bool FormatDecimal(const std::string& text, int decimals, std::string& result);

// Sets field i of the record in data from a value as kx-mkdb stores it
// (numbers right-justified to their decimals, other types left-justified);
// throws std::runtime_error when the value does not fit or is not a number.
void StoreValue(DataFile& data, int i, const std::string& value, int typeNumeric);

// A field as the tools and their tests describe one.
struct FieldSpec {
    const char* name;
    int length, keyWidth, type, decimals;
};
// The layout of these fields (names blank-padded to 12) with its offsets.
DbLayout LayoutOf(const std::vector<FieldSpec>& fields, int pointerWidth);

// A database being written: its three files go beside their names
// (NAME.new) and take their places together only when all are complete, so
// that a full disk or an error leaves an old database as it was and nothing
// partial behind.
struct NewDatabase {
    std::string base;
    DataFile data;
    IndexFile index;
    plat::ReplacementFile hdr, dta, idx;
    // Held from the start; the three renames go under the journal, so that
    // a kill leaves the old three files or the new three.
    DatabaseLock lock;
    ChangeJournal journal;
};
// Begins base.HDR, .DTA and .IDX for layout (which must outlive db): the
// name locked for writing (SuiteError(errDatabaseInUse) when another
// program holds it), the header written, the data and index files open for
// writing.
void CreateDatabase(const std::string& base, const DbLayout& layout, NewDatabase& db);
// Writes the end-of-data record after `count` records, closes both files,
// puts the three files in place (ReplacementFile::CommitAll) and reports
// "TOOL: wrote ..." on out.
void FinishDatabase(const char* tool, NewDatabase& db, int64_t count, std::ostream& out);

}  // namespace kx::tools
