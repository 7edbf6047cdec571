// The record walk every program shares: the current database's records in
// index order or in record-number order, with an optional selection tested
// first on the entry's key parts and then on the record.
//
// Rules, in index order, for entry k = first .. last:
// - an entry beyond the end of the index file ends the walk;
// - a pointer below 1 (negative: a deleted entry; 0: no record) or above
//   the record count names no record: the entry is skipped;
// - the selection's entry stage may reject the entry without the record
//   being read; Undecided (key parts too short to tell) passes it on;
// - the record is read; one the data file does not hold is an error
//   (SuiteError errBadFormat naming both files), as is any read failure;
//   after such an error the walk stays on the entry: the next call visits
//   it again (a retry); a selection that throws lets the walk go on;
// - with skipDeletedRecords, a record whose first character is "~" or the
//   deletion mark is skipped;
// - the selection's record stage decides.
// In record-number order the same holds for n = first .. last without the
// entry: every record the data file holds, none beyond it.
//
// Next() reports every entry (Skipped or Selected) so that callers can show
// progress and poll for a pause between entries; NextSelected() goes on to
// the next selected record. The walk allocates nothing per record.
#pragma once
#include <cstdint>

#include "common/db/dbfiles.h"

namespace kx {

enum class WalkOrder { Index, RecordNumber };

enum class StageVerdict { Reject, Accept, Undecided };

// A compiled selection as the walk calls it. Either stage may throw (a
// formula that fails to run).
class WalkSelection {
public:
    virtual ~WalkSelection() = default;
    // The key parts of the entry in index's buffer; the record is not read.
    virtual StageVerdict TestEntry(const IndexFile& index, int64_t recordNumber) = 0;
    // The record in data's buffer; true selects it.
    virtual bool TestRecord(const DataFile& data, int64_t recordNumber) = 0;
};

struct WalkOptions {
    WalkOrder order = WalkOrder::Index;
    WalkSelection* selection = nullptr;  // nullptr: every record
    bool skipDeletedRecords = false;
    int deleteMark = 254;
    int64_t first = 1;  // first entry (index order) or record
    int64_t last = -1;  // last one; -1: the record count
};

enum class WalkStep { End, Skipped, Selected };

class RecordWalk {
public:
    // index may be null in record-number order. The files stay the caller's.
    RecordWalk(DataFile& data, IndexFile* index, int64_t recordCount, const WalkOptions& options = {});
    WalkStep Next();
    bool NextSelected();
    // The entry (index order) or record (record-number order) just visited.
    int64_t Position() const { return position_; }
    // The record it names (0 for a skipped entry that named none).
    int64_t RecordNumber() const { return record_; }
    // Entries or records visited so far.
    int64_t Checked() const { return position_ - options_.first + 1; }

private:
    WalkStep Visit();
    DataFile& data_;
    IndexFile* index_;
    int64_t recordCount_;
    WalkOptions options_;
    int64_t last_;
    int64_t position_;
    int64_t record_ = 0;
    bool ended_ = false;
    bool recordReadLast_ = false;  // the last entry's record was read
};

}  // namespace kx
