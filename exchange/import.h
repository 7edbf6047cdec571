// Import: records from an outside file (or another database) appended to
// the open database, each with its index entry, the end-of-data record
// after the last.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/dbfiles.h"
#include "exchange/readers.h"

namespace kx::exch {

enum class ImportKind { Regular, Special, WordPerfect, Dif, Fixed, TextEditor, Append };

// Mail-merge imports count a record before the pause check, so a cancel
// keeps it; the others count it after.
inline bool CountsBeforePause(ImportKind k) { return k == ImportKind::Regular || k == ImportKind::Special; }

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
    int deleteMark = 254;
};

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
// Leaves the database consistent after a failure: the end-of-data record
// after the last counted record, or, when even that cannot be written, the
// data file cut to the counted records. Never throws.
void EndAfterFailure(OpenDatabase& db, int64_t count);

// The run of an import: source records appended to db after record count.
// A mail-merge record is counted before the pause check (a cancel keeps it),
// any other after it. Records are flushed to disk in groups; on a failure
// the database keeps the records of the groups that reached the disk, each
// with its entry, and the end-of-data record after them (or the data file
// is cut there); count is set to them and the error thrown again.
struct ImportHooks {
    std::function<bool()> cancelled;                           // the pause check
    std::function<void(int64_t read, int64_t count)> counted;  // after each counted record
};
struct ImportResult {
    int64_t read = 0;     // "Records imported"
    int64_t skipped = 0;  // records whose first field would have marked the end
    bool cancelled = false;
};
ImportResult RunImportSource(OpenDatabase& db, ImportSource& source, ImportKind kind, int64_t& count,
                             const ImportHooks& hooks, int typeNumeric);

// The layout checks of an append, in order: the message of the first
// mismatch of each check ("" when it passes).
struct LayoutCheck {
    int row;
    std::string message;
    bool beep;
};
std::vector<LayoutCheck> CompareLayouts(const DbLayout& current, const DbLayout& other);

}  // namespace kx::exch
