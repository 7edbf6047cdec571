// Import: records from an outside file (or another database) appended to
// the open database, each with its index entry, the end-of-data record
// after the last.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"
#include "exchange/readers.h"
#include "platform/files.h"

namespace kx::exch {

enum class ImportKind { Regular, Special, WordPerfect, Dif, Fixed, TextEditor, Append, Csv };

// The text-file imports (mail-merge, CSV) count a record before the pause
// check, so a cancel keeps it; the others count it after.
inline bool CountsBeforePause(ImportKind k) {
    return k == ImportKind::Regular || k == ImportKind::Special || k == ImportKind::Csv;
}

enum class SourceStep { Record, Skipped, End };

// One import form read into the open database's record buffer.
class ImportSource {
public:
    virtual ~ImportSource() = default;
    // Record: the buffer holds a record to add. Skipped: one was read and
    // not added (deleted, or a first field that would read as the end of
    // the data). End: nothing more.
    virtual SourceStep Next(DataFile& target) = 0;
    // The skipped record would have become an end-of-data mark.
    bool LastSkipWasMark() const { return mark_; }

protected:
    bool mark_ = false;
};

struct ImportOptions {
    ImportKind kind = ImportKind::Regular;
    std::string separator = ",";
    int typeNumeric = 5;
    int typeDate = 2;
    int deleteMark = 254;
};

// What a CSV import could not store as it stood, per kind and field: shown
// with the closing notice and written, line by line, to NAME.BAD.
enum class CsvProblem { Cut, Unmapped, NotNumber, NotDate, OutsideWindow, ExtraValues };
const char* CsvProblemText(CsvProblem p);
struct CsvReport {
    bool header = false;      // the first line named the fields
    bool utf8 = false;        // the file was UTF-8 and was converted
    int ignoredColumns = 0;   // header columns that name no field
    std::vector<std::string> ignoredNames;
    // (problem, field) -> count; field 0 for a problem of the line.
    std::map<std::pair<CsvProblem, int>, int64_t> counts;
    // Called with each problem's text ("line N: ..."), when set.
    std::function<void(const std::string&)> badLine;
    bool Any() const { return !counts.empty() || ignoredColumns > 0; }
};

// The report as lines: the ignored columns first, then each problem with
// its field (named by fieldName) and count.
std::vector<std::string> CsvReportLines(const CsvReport& report, const std::function<std::string(int)>& fieldName);

// NAME.BAD beside the data file dataFileName (the extension replaced).
std::string BadFilePathOf(const std::string& dataFileName);
// NAME.BAD of one CSV import: made at the first problem, with the line
// "Import of INPUT into DATA" first, so that an import without problems
// leaves no file (the caller removes an older one before the run).
class CsvBadFile {
public:
    CsvBadFile(std::string path, std::string inputName, std::string dataName)
        : path_(std::move(path)), input_(std::move(inputName)), data_(std::move(dataName)) {}
    void Line(const std::string& line);
    void Close();  // throws on a failed write
    void CloseQuietly() noexcept;
    bool Made() const { return made_; }

private:
    std::string path_, input_, data_;
    plat::TextWriter file_;
    bool made_ = false;
};

// CSV over in (which must outlive the source): the whole input is read
// once first to tell UTF-8 from other bytes, then record by record.
std::unique_ptr<ImportSource> MakeCsvSource(const ImportOptions& o, ByteInput& in, const DbLayout& layout,
                                            CsvReport& report);

// The text and byte forms over in (which must outlive the source). For DIF
// the header is read first: null with difHeaderMissing set when the input
// ends before BOT.
std::unique_ptr<ImportSource> MakeSource(const ImportOptions& o, ByteInput& in, const DbLayout& layout,
                                         bool* difHeaderMissing = nullptr);
// Another database's data file, walked without its index; its fields go to
// the open database's fields by number.
std::unique_ptr<ImportSource> MakeAppendSource(const std::string& dataPath, const DbLayout& other,
                                               const DbLayout& layout, int deleteMark);

// Adds the record in db.data as record count + 1 with its entry; the caller
// raises count. Then, at the end, the end-of-data record at count + 1.
void AddImportedRecord(OpenDatabase& db, int64_t count, int typeNumeric);
// After a failure of an import that began at start and counted count
// (knownData / knownIndex: the records each file had on the disk at its
// last good flush; oldData / oldIndex: its whole records before the run):
// keeps every record that reached both files whole, the end-of-data record
// right after the last and the files ending there (one record less when
// the disk has no room even for that), completes the journal with them and
// returns the records the database now holds. Never throws; when nothing
// can be kept consistently the journal rolls the import back.
int64_t KeepWhatLanded(OpenDatabase& db, int64_t start, int64_t count, ChangeJournal* journal, int64_t knownData,
                       int64_t knownIndex, int64_t oldData, int64_t oldIndex) noexcept;

// The run of an import: source records appended to db after record count.
// A mail-merge record is counted before the pause check (a cancel keeps it),
// any other after it. Records go to the disk in batches (through the
// journal when one is given: it is completed at the end); on a failure the
// database keeps what KeepWhatLanded keeps, count is set to it and the error
// thrown again. With 2-byte pointers the run stops at 32767 records (full).
struct ImportHooks {
    std::function<bool()> cancelled;                           // the pause check
    std::function<void(int64_t read, int64_t count)> counted;  // after each counted record
};
struct ImportResult {
    int64_t read = 0;     // "Records imported"
    int64_t skipped = 0;  // records whose first field would have marked the end
    bool cancelled = false;
    bool full = false;  // stopped at the most records the pointers name
};
ImportResult RunImportSource(OpenDatabase& db, ImportSource& source, ImportKind kind, int64_t& count,
                             const ImportHooks& hooks, int typeNumeric, ChangeJournal* journal = nullptr);

// The layout checks of an append, in order: the message of the first
// mismatch of each check ("" when it passes).
struct LayoutCheck {
    int row;
    std::string message;
    bool beep;
};
std::vector<LayoutCheck> CompareLayouts(const DbLayout& current, const DbLayout& other);

}  // namespace kx::exch
